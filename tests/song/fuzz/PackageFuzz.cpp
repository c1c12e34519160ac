// libFuzzer target for whole song packages: any bytes are written as a
// ".tavro" file and go through the reader as TavroPackage::open uses it (the
// archive, the side files, the MIDI part or the stems' lengths, every stem
// opened: a streaming reader read at its start, middle and end, or the entry
// decoded), then the song reader on the MIDI part, the chords and lyrics, and
// the stem count. With TAVRO_FUZZ_OPEN=full each input also goes through
// TavroPackage::open itself, whose stem streamers allocate and zero their
// blocks (about 12 MB a stem), a cost that has nothing to do with the input.
// What the reader promises about its result is checked. Built and run by
// scripts/fuzz.sh.

#include "song/InflatedEntryStream.h"
#include "song/MidiFileReader.h"
#include "song/PackageArchive.h"
#include "song/PackageManifest.h"
#include "song/StemLoading.h"
#include "song/Song.h"
#include "song/TavroPackage.h"
#include "song/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::cerr << "broken promise: " << what << std::endl;
        std::abort();
    }

    void check (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    const juce::File& folder()
    {
        static const juce::File f = [] {
            auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tavro-package-fuzz-" + juce::String ((int) ::getpid()));
            made.createDirectory();
            return made;
        }();
        return f;
    }

    bool fullOpen()
    {
        static const bool full = juce::SystemStats::getEnvironmentVariable ("TAVRO_FUZZ_OPEN", {}) == "full";
        return full;
    }

    /** A few blocks of a stem's reader, at its start, middle and end. */
    void readAround (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> samples (2, 256);

        for (const auto start : { (juce::int64) 0, reader.lengthInSamples / 2, reader.lengthInSamples - 100 })
            reader.read (&samples, 0, 256, start, true, true);
    }

    /** Each stem opened as the stem phase opens it. */
    void openStems (const juce::File& package, const juce::File& cache)
    {
        PackageArchive archive (package);
        TavroPackage::PackageManifest manifest;
        juce::String error;

        for (int i = 0; i < archive.getNumEntries(); ++i)
            check (isValidUtf8 (archive.getEntry (i)->filename.toStdString()), "an entry name is not UTF-8");

        if (! archive.isValid() || ! TavroPackage::readManifest (archive, manifest, error))
            return;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        for (const auto& spec : manifest.stems)
        {
            check (spec.family >= 0 && spec.family <= 7, "a stem family outside 0..7");
            const int index = TavroPackage::findEntry (archive, spec.file);

            if (index < 0)
                continue;

            if (TavroPackage::isDeflatedEntry (archive, index))
            {
                // Inflated into a file of the cache folder, then read from it.
                InflatedEntryStream* inflating = nullptr;
                bool cannotWrite = false;
                cache.createDirectory();

                if (auto reader = TavroPackage::openInflatingReader (formats, archive, index, cache, inflating, cannotWrite))
                {
                    check (TavroPackage::isUsableStemReader (reader.get()), "an unusable inflating reader");
                    readAround (*reader);

                    while (inflating->inflateMore())
                        ;

                    readAround (*reader);
                    continue;
                }
            }

            if (auto reader = TavroPackage::openStreamingReader (formats, archive, index))
            {
                check (TavroPackage::isUsableStemReader (reader.get()), "an unusable streaming reader");
                readAround (*reader);
                continue;
            }

            juce::MemoryBlock bytes;
            std::vector<float> left, right;

            if (TavroPackage::readEntry (archive, index, TavroPackage::maxStemEntryBytes, bytes) == TavroPackage::EntryRead::ok
                 && TavroPackage::decodeStem (formats, spec.file, bytes, 48000.0, nullptr, {}, left, right))
                check (left.size() == right.size() && ! left.empty(), "a decoded stem's channels differ in length");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto package = folder().getChildFile ("fuzz.tavro");
    const auto cache = folder().getChildFile ("cache");

    // Each input is a new package to the cache (its time changes), so the
    // cache is emptied every run instead of growing.
    cache.deleteRecursively();

    if (! package.replaceWithData (data, size))
        fail ("cannot write the package");

    TavroPackage::Contents contents;

    if (fullOpen())
    {
        contents = TavroPackage::open (package, 48000.0, nullptr, cache);
        check (contents.error.isEmpty() || contents.stems == nullptr, "a failed open has stems");
    }
    else
    {
        contents.midiFile = TavroPackage::extractMidi (package, contents.error, cache);
        openStems (package, cache);
    }

    check (contents.error.isNotEmpty() || contents.midiFile.existsAsFile(), "an open without error has no MIDI file");

    if (contents.stems != nullptr)
    {
        for (const auto& stem : contents.stems->stems)
        {
            check (stem.family >= 0 && stem.family <= 7, "a stem family outside 0..7");
            check (stem.left.size() == stem.right.size(), "a decoded stem's channels differ in length");

            if (stem.streamer != nullptr)
            {
                float left[64], right[64];
                stem.streamer->read (0, 64, left, right);
            }
        }
    }

    Song song;

    // The song reader refuses a damaged MIDI part by throwing, as its callers expect.
    if (contents.error.isEmpty())
    {
        try
        {
            song = MidiFileReader().read (contents.midiFile.getFullPathName().toStdString(), 48000.0);
        }
        catch (const std::exception&)
        {
        }
    }

    TavroPackage::readChordsAndLyrics (package, song);

    for (const auto& chord : song.chords)
        check (chord.endSeconds >= chord.startSeconds, "a chord ends before it starts");

    const int stems = TavroPackage::countStems (package);
    check (stems >= 0, "a negative stem count");
    return 0;
}
