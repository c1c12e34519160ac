/*
 * Builds a PackageManifest in layers, each able to override or adjust the one before. The values
 * of "manifest.json" come first, "tempo.json" then replaces tempo and metre, and "delay.json"
 * shifts the audio offset. Stems are gathered from the entry names before the manifest's own stem
 * list changes or extends them, so the parsed manifest is kept until then. A broken
 * "manifest.json" ends the reading with a message, while a broken tempo or delay file is ignored.
 * chooseMidiEntry belongs after readManifest, as it prefers the MIDI name stored there.
 */
#include "song/PackageManifest.h"

#include "song/PackageEntries.h"
#include "song/PackageJson.h"

#include <cmath>

namespace TavroPackage
{

namespace
{
    enum class SideFile { absent, parsed, unreadable, tooLarge };

    /** Finds a side file by its lower-case name (exactly, for the manifest) and parses it. */
    SideFile readSideFile (juce::ZipFile& archive, const juce::String& name, bool exactName, juce::var& value)
    {
        // Even an exact name may sit inside the common top folder, since findEntry also compares
        // normalised names.
        const auto entryName = exactName ? name : findEntryName (archive, name);
        const int index = entryName.isEmpty() ? -1 : findEntry (archive, entryName);

        if (index < 0)
            return SideFile::absent;

        juce::MemoryBlock bytes;
        const auto read = readEntry (archive, index, maxSideFileBytes, bytes);

        // An empty entry ends up here too, so an empty "manifest.json" counts as none.
        if (read == EntryRead::missing)
            return SideFile::absent;

        if (read == EntryRead::tooLarge)
            return SideFile::tooLarge;

        return parseSideFile (bytes, value) ? SideFile::parsed : SideFile::unreadable;
    }

    // Changes just what the object holds: a "tempo.json" with "bpm" alone keeps the time signature
    // of the manifest.
    void readTempo (const juce::var& object, PackageManifest& manifest)
    {
        const auto bpm = object["bpm"];

        if (isJsonNumber (bpm))
        {
            manifest.bpm = juce::jlimit (minBpm, maxBpm, (double) bpm);
            manifest.hasTempo = true;
        }

        const auto* signature = object["timeSignature"].getArray();

        if (signature != nullptr && signature->size() >= 2)
        {
            // Fractions are cut off and non-numbers count as 0 before clamping, so 4.9 gives 4 and
            // the text "3" gives 1.
            manifest.numerator = jsonInteger (signature->getReference (0), 1, 32);
            manifest.denominator = jsonInteger (signature->getReference (1), 1, 32);
        }
    }

    bool readManifestFile (juce::ZipFile& archive, PackageManifest& manifest, juce::var& object, juce::String& error)
    {
        const auto read = readSideFile (archive, "manifest.json", true, object);

        if (read == SideFile::tooLarge)
        {
            error = "manifest.json is too large.";
            return false;
        }

        // No manifest is no error; object stays void, and applyManifestStems then finds no stems
        // in it.
        if (read == SideFile::absent)
            return true;

        if (read != SideFile::parsed || ! isJsonObject (object))
        {
            error = "manifest.json is not valid JSON.";
            return false;
        }

        readTempo (object, manifest);
        manifest.durationSeconds = juce::jlimit (0.0, maxDurationSeconds, jsonNumber (object["durationSeconds"], 0.0));

        const auto timing = object["timing"];

        if (isJsonObject (timing))
        {
            manifest.audioOffsetSeconds = juce::jlimit (-maxAudioOffsetSeconds, maxAudioOffsetSeconds,
                                                        jsonNumber (timing["audioOffsetSeconds"], 0.0));

            if (timing["midi"].isString())
                manifest.midi = timing["midi"].toString();
        }

        return true;
    }

    // Must run after readManifestFile, which assigns the offset that is adjusted here.
    void readDelay (juce::ZipFile& archive, PackageManifest& manifest)
    {
        juce::var delay;

        if (readSideFile (archive, "delay.json", false, delay) != SideFile::parsed || ! isJsonObject (delay))
            return;

        const auto value = delay["audioDelayMs"];

        if (! delay.hasProperty ("audioDelayMs") || ! isJsonNumber (value))
            return;

        const double ms = (double) value;

        // The delay is taken off the offset: 0.5 s with a delay of 120 ms gives 0.38 s. A delay at
        // or past the limit is dropped whole, not clamped.
        if (std::abs (ms) < maxAudioDelayMs)
            manifest.audioOffsetSeconds = juce::jlimit (-maxAudioOffsetSeconds, maxAudioOffsetSeconds,
                                                        manifest.audioOffsetSeconds - ms / 1000.0);
    }

    // Must run after the scan of entry names, so that a listed file updates its existing stem
    // instead of being added again.
    bool applyManifestStems (const juce::var& object, PackageManifest& manifest, juce::String& error)
    {
        const auto* stems = isJsonObject (object) ? object["stems"].getArray() : nullptr;

        if (stems == nullptr)
            return true;

        for (const auto& element : *stems)
        {
            // Limited to the int range alone, so that the message can show the number given. A
            // missing family becomes 0 and is refused.
            const int family = jsonInteger (element["family"], std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());

            if (family < 1 || family > 8)
            {
                error = "A stem has family " + juce::String (family) + "; use 1 to 8.";
                return false;
            }

            const auto file = element["file"].toString();

            if (! isSafeEntryName (file))
            {
                error = "Invalid stem file name: " + file;
                return false;
            }

            const double gainDb = juce::jlimit (minGainDb, maxGainDb, jsonNumber (element["gainDb"], 0.0));
            // Decibels to a linear factor: 20 dB gives 10, -6 dB about 0.5.
            const auto gain = (float) std::pow (10.0, gainDb / 20.0);
            bool matched = false;

            for (auto& spec : manifest.stems)
            {
                // Compared case-sensitively with the normalised name. The loop runs on after a
                // match, so entries with the same name all get the values.
                if (spec.file == file)
                {
                    spec.family = family - 1;
                    spec.gain = gain;
                    matched = true;
                }
            }

            // A file the scan did not yield is added without a label.
            if (! matched)
                manifest.stems.push_back ({ family - 1, file, {}, gain });

            // Stops a long list early; the count is then already above the limit, which
            // readManifest reports.
            if (manifest.stems.size() > maxStems)
                break;
        }

        return true;
    }
}

// On false the manifest may be partly filled.
bool readManifest (juce::ZipFile& archive, PackageManifest& manifest, juce::String& error)
{
    juce::var object;

    if (! readManifestFile (archive, manifest, object, error))
        return false;

    juce::var tempo;

    if (readSideFile (archive, "tempo.json", false, tempo) == SideFile::parsed && isJsonObject (tempo))
        readTempo (tempo, manifest);

    readDelay (archive, manifest);

    const auto top = commonTopFolder (archive);

    // The scan may reach maxStems + 1, here 65, and then stops: enough for the check below to see
    // the excess without collecting more.
    for (int i = 0; i < archive.getNumEntries() && manifest.stems.size() <= maxStems; ++i)
    {
        const auto name = normalisedEntryName (archive.getEntry (i)->filename, top);
        const int family = stemFamilyFromName (name);

        if (family >= 0 && ! name.startsWith ("__MACOSX"))
            manifest.stems.push_back ({ family, name, stemLabelFromName (name), 1.0f });
    }

    if (! applyManifestStems (object, manifest, error))
        return false;

    if (manifest.stems.size() > maxStems)
    {
        error = "This .tavro file has more than " + juce::String ((int) maxStems) + " stems.";
        return false;
    }

    return true;
}

// A name from the manifest is returned without a lookup, so it need not match an entry.
juce::String chooseMidiEntry (const juce::ZipFile& archive, const PackageManifest& manifest)
{
    if (manifest.midi.isNotEmpty())
        return manifest.midi;

    const auto songMid = findEntryName (archive, "song.mid");

    if (songMid.isNotEmpty())
        return songMid;

    const auto top = commonTopFolder (archive);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto name = normalisedEntryName (archive.getEntry (i)->filename, top);
        const auto lower = name.toLowerCase();

        // The "/" test rules out subfolders and ignoredEntryName alike.
        if (! name.containsChar ('/') && ! name.startsWithChar ('.')
             && (lower.endsWith (".mid") || lower.endsWith (".midi") || lower.endsWith (".kar")))
            return name;
    }

    return {};
}

} // namespace TavroPackage
