/*
 * Turns a package archive into a cached MIDI file, a timing flag and loaded stems. Work on an
 * archive runs in a fixed order: check that it opened, read the manifest, then use its entries.
 * extractMidi() and open() share extractMidiFrom(), so both leave the same file in the cache, and
 * open() goes on to hand the archive to loadStems(). No state outlives a call except the cache
 * folder, and failures travel back as error text.
 */
#include "song/TavroPackage.h"

#include "song/MidiCache.h"
#include "song/PackageArchive.h"
#include "song/StemLoading.h"

namespace TavroPackage
{

namespace
{
    const char* const notAZip = notAZipError;
    const char* const cannotWrite = cannotWriteError;

    /** The index of the package's own MIDI entry when it has one with data, else -1. */
    int ownMidiEntry (const juce::ZipFile& archive, const PackageManifest& manifest)
    {
        const auto name = chooseMidiEntry (archive, manifest);
        const int index = name.isEmpty() ? -1 : findEntry (archive, name);

        // An empty entry counts as no MIDI part, so the caller builds a tempo-only file instead.
        if (index < 0 || archive.getEntry (index)->uncompressedSize <= 0)
            return -1;

        return index;
    }

    /** The longest readable stem, in seconds; 0 when none can be read. */
    double longestStemSeconds (juce::ZipFile& archive, const PackageManifest& manifest)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        double longest = 0.0;

        for (const auto& spec : manifest.stems)
        {
            const int index = findEntry (archive, spec.file);

            if (index < 0)
                continue;

            // A reader that works straight from the archive comes first; only when there is none
            // is the entry read whole into memory, up to maxStemEntryBytes. The bytes move into
            // the stream because the block ends before the reader is used.
            auto reader = openStreamingReader (formats, archive, index);

            if (reader == nullptr)
            {
                juce::MemoryBlock bytes;

                if (readEntry (archive, index, maxStemEntryBytes, bytes) == EntryRead::ok)
                    reader = createStemReader (formats, spec.file,
                                               std::make_unique<juce::MemoryInputStream> (std::move (bytes)));
            }

            // The cast keeps fractions of a second: 66150 samples at 44100 Hz give 1.5 s.
            if (isUsableStemReader (reader.get()))
                longest = std::max (longest, (double) reader->lengthInSamples / reader->sampleRate);
        }

        return longest;
    }

    /** extractMidi on an opened archive; ownMidi tells whether the file is the package's own. */
    juce::File extractMidiFrom (const juce::File& package, juce::ZipFile& archive, const PackageManifest& manifest,
                                const juce::File& cacheRoot, juce::String& error, bool& ownMidi)
    {
        const auto cacheFile = cachedMidiFile (package, cacheRoot);
        // Looked up before the cache test, because a cached file does not show whether it came
        // from the package or was synthesised, and open() needs to know.
        const int midiIndex = ownMidiEntry (archive, manifest);
        ownMidi = midiIndex >= 0;

        if (cacheFile.existsAsFile())
            return cacheFile;

        if (! createPrivateFolder (cacheFile.getParentDirectory()))
        {
            error = cannotWrite;
            return {};
        }

        if (midiIndex >= 0)
        {
            juce::MemoryBlock bytes;
            const auto read = readEntry (archive, midiIndex, maxMidiEntryBytes, bytes);

            // An oversized entry ends the extraction with an error, while other read failures fall
            // through to the tempo-only file.
            if (read == EntryRead::tooLarge)
            {
                error = "The MIDI file in this .tavro file is too large.";
                return {};
            }

            if (read == EntryRead::ok)
            {
                if (! writeFileAtomically (cacheFile, bytes.getData(), bytes.getSize()))
                {
                    error = cannotWrite;
                    return {};
                }

                return cacheFile;
            }

            // The file written below is synthesised, so it must not count as a real MIDI part in
            // hasTiming.
            ownMidi = false;
        }

        double seconds = manifest.durationSeconds;

        // Written as a negated comparison so that NaN is caught along with zero and negative
        // values. A usable duration in the manifest saves opening the stems.
        if (! (seconds > 0.0))
            seconds = longestStemSeconds (archive, manifest);

        if (! (seconds > 0.0))
        {
            error = "This .tavro file has no MIDI file and no readable stems (name stems like 1-drums.flac).";
            return {};
        }

        // The offset lengthens the file: 180 s of audio with an offset of 2 s give 182 s.
        const auto midi = synthesiseTempoMidi (manifest, seconds + manifest.audioOffsetSeconds);

        if (! writeFileAtomically (cacheFile, midi.getData(), midi.getSize()))
        {
            error = cannotWrite;
            return {};
        }

        return cacheFile;
    }
}

bool isPackageFile (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".tavro");
}

juce::File extractMidi (const juce::File& package, juce::String& error, const juce::File& cacheRoot)
{
    PackageArchive archive (package);

    if (! archive.isValid())
    {
        error = notAZip;
        return {};
    }

    PackageManifest manifest;

    if (! readManifest (archive, manifest, error))
        return {};

    bool ownMidi = false;
    return extractMidiFrom (package, archive, manifest, cacheRoot, error, ownMidi);
}

Contents open (const juce::File& package, double outputRate, Progress* progress, const juce::File& cacheRoot)
{
    Contents contents;
    // Shared because streamed stems keep the archive open after this function has returned.
    auto archive = std::make_shared<PackageArchive> (package);

    if (! archive->isValid())
    {
        contents.error = notAZip;
        return contents;
    }

    PackageManifest manifest;

    if (! readManifest (*archive, manifest, contents.error))
        return contents;

    bool ownMidi = false;
    contents.midiFile = extractMidiFrom (package, *archive, manifest, cacheRoot, contents.error, ownMidi);

    if (contents.error.isNotEmpty())
        return contents;

    // Only a real MIDI part or a side file's tempo makes the beat meaningful.
    contents.hasTiming = manifest.hasTempo || ownMidi;

    // A package without stems is a success: stems stays null and error empty.
    if (manifest.stems.empty())
        return contents;

    // Stands in when the caller passed no progress, since loadStems() takes a reference.
    Progress ownProgress;
    loadStems (std::move (archive), manifest, outputRate, progress != nullptr ? *progress : ownProgress, contents,
               contents.midiFile.getParentDirectory());
    return contents;
}

int countStems (const juce::File& package)
{
    PackageArchive archive (package);
    PackageManifest manifest;
    juce::String error;

    // The manifest is read only from a valid archive. The error text is dropped, so a failure
    // looks the same as a package without stems.
    if (! archive.isValid() || ! readManifest (archive, manifest, error))
        return 0;

    return (int) manifest.stems.size();
}

} // namespace TavroPackage
