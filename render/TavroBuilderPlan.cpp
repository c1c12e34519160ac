// Planning a package from a folder: what goes in under which name, and the
// notes for the user.

#include "render/TavroBuilder.h"

#include "song/PackageEntries.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iomanip>
#include <map>
#include <sstream>

namespace
{
    // Indexed by the family number counted from 0, while the report shows it counted from 1: index
    // 1 reads "family 2 Bass". Index 7, the click, is exempt from the warning about doubled
    // families.
    const char* const familyNames[] = { "Drums", "Bass", "Guitars", "Keys", "Strings", "Winds", "Others", "Click" };

    // The names must be in lower case, as they are compared with a lower-cased file name; text
    // follows the name in the report line.
    struct SideFile { const char* name; const char* text; };
    const SideFile sideFiles[] = {
        { "chords.json",   "   chords (replace those from the MIDI file)" },
        { "lyrics.json",   "   lyrics (replace those from the MIDI file)" },
        { "tempo.json",    "   tempo and time signature" },
        { "delay.json",    "   recording delay (the stems are played earlier by this)" },
        { "manifest.json", "   optional settings" },
    };

    // Default notation drops trailing zeros, so 44100.0 gives "44100" and 44099.5 stays "44099.5".
    juce::String shortestDecimal (double value)
    {
        std::ostringstream out;
        out << std::setprecision (15) << value;
        return out.str();
    }

    // Goes by the name alone, in any letter case; the content is not looked at here.
    bool isConvertibleExtension (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();
        return extension == ".wav" || extension == ".aif" || extension == ".aiff";
    }

    // Neither search goes into further subfolders. Both lists are merged before sorting, so a
    // plan's order is by name across the two folders.
    juce::Array<juce::File> filesOf (const juce::File& folder)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        const auto stems = folder.getChildFile ("stems");
        if (stems.isDirectory())
            files.addArray (stems.findChildFiles (juce::File::findFiles, false));

        // Natural order puts "2-bass.wav" before "10-keys.wav". The sort must be stable: of two
        // files with the same name, the one directly in the folder stays ahead of the one in
        // "stems", and takeName keeps the first.
        std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural (b.getFileName(), false) < 0;
        });
        return files;
    }

    using Entry = TavroBuilder::Plan::Entry;

    /** Sorts a folder's files into a plan one at a time; finish then puts
        the MIDI file first and warns about the stems as a whole. */
    class FolderPlan
    {
    public:
        // The formats are registered once here and serve checkAudio for every stem.
        explicit FolderPlan (const juce::File& folder)
        {
            plan.folder = folder;
            formats.registerBasicFormats();
        }

        // The order of the tests matters: each file is handled by the first that fits, and only
        // what is left at the end is tried as a stem.
        void add (const juce::File& file)
        {
            const auto name = file.getFileName();
            const auto lower = name.toLowerCase();

            // Hidden and system files are passed over silently, without an entry in otherFiles.
            if (name.startsWith (".") || lower == "thumbs.db" || lower == "desktop.ini")
                return;

            if (! file.existsAsFile())   // a link that points nowhere
            {
                plan.otherFiles.add (name);
                return;
            }

            if (lower == "song.mid")
            {
                songMid = file;
                return;
            }

            // Only collected here: whether one of them is needed is known once all files have been
            // seen.
            if (file.hasFileExtension ("mid;midi;kar"))
            {
                candidates.add (file);
                return;
            }

            if (! addSideFile (file, lower))
                addStem (file);
        }

        // Call it once, after the last add, since it moves the plan out. addMidi comes first so
        // that the MIDI entry precedes the others and hasMidi is set when the stem warnings test
        // it.
        TavroBuilder::Plan finish()
        {
            addMidi();
            plan.entries.insert (plan.entries.end(), others.begin(), others.end());
            warnAboutTheStems();
            return std::move (plan);
        }

    private:
        // Names equal but for letter case would both land in the archive and the
        // reader would find only one of them: the first stays.
        bool takeName (const Entry& entry)
        {
            const auto name = entry.source.getFileName();
            const auto stored = entry.storedName.toLowerCase();
            if (auto taken = takenNames.find (stored); taken != takenNames.end())
            {
                plan.otherFiles.add (name);
                plan.warnings.add (name + " has the same name as " + taken->second
                                   + " in the package (letter case aside) and is left out.");
                return false;
            }
            // Recorded for entries that stay, so a later clash is reported against the file that
            // really goes in.
            takenNames[stored] = name;

            // A clash that exists only with FLAC: "2-bass.wav" and "2-bass.aif" can both be
            // stored, but both would become "2-bass.flac". The plan does not know yet whether
            // stems will be converted, so the entry stays and only a warning is added;
            // listContents in the builder then skips the later one.
            const auto flacName = TavroBuilder::archiveName (entry, true).toLowerCase();
            if (auto taken = takenFlacNames.find (flacName); taken != takenFlacNames.end())
                plan.warnings.add (name + " is left out with FLAC: as " + TavroBuilder::archiveName (entry, true)
                                   + " it would have the same name as " + taken->second + ".");
            else
                takenFlacNames[flacName] = name;
            return true;
        }

        /** False when the file is none of the side files. */
        bool addSideFile (const juce::File& file, const juce::String& lower)
        {
            // Says that the name is a side file's, not that it was taken: a second tempo.json from
            // "stems" still returns true, so that add does not go on to try it as a stem.
            bool isSideFile = false;
            for (const auto& side : sideFiles)
                if (lower == side.name)
                {
                    isSideFile = true;
                    // Stored under the lower-case name, whatever the case on disk: "Tempo.JSON"
                    // goes in as "tempo.json".
                    Entry entry { file, lower, lower + side.text, false };
                    if (takeName (entry))
                    {
                        others.push_back (entry);
                        if (lower == "tempo.json")
                            plan.hasTempoJson = true;
                    }
                }
            return isSideFile;
        }

        void addStem (const juce::File& file)
        {
            const auto name = file.getFileName();
            const int family = TavroPackage::stemFamilyFromName (name);
            // A negative family means that the name matches none; such a file is listed as left
            // out, without a warning.
            if (family < 0)
            {
                plan.otherFiles.add (name);
                return;
            }

            // The reader turns "\" into "/" and refuses unsafe names.
            if (! TavroPackage::isSafeEntryName (name) || name.containsChar ('\\'))
            {
                plan.otherFiles.add (name);
                plan.warnings.add (name + " cannot be stored in a package under this name and is left out.");
                return;
            }

            juce::String line = name + "   family " + juce::String (family + 1) + " " + familyNames[family];
            const auto label = TavroPackage::stemLabelFromName (name);
            if (label.isNotEmpty())
                line << " (shown as \"" << label << "\")";

            // The name must be taken before anything is counted, so that a stem left out as a
            // duplicate affects neither the count nor the family, length and rate warnings.
            Entry entry { file, name, line, isConvertibleExtension (file) };
            if (! takeName (entry))
                return;

            others.push_back (entry);
            ++plan.stemCount;
            stemFamilies.push_back (family);
            checkAudio (entry);
        }

        /** Notes the stem's length and warns about its rate and sample format. */
        void checkAudio (const Entry& entry)
        {
            // Only adds warnings: a stem that cannot be read as audio stays in the plan and in
            // stemCount, but contributes no length, so lengths can be shorter than stemFamilies.
            const auto name = entry.source.getFileName();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (entry.source));
            if (reader == nullptr)
            {
                plan.warnings.add (name + " cannot be read as audio.");
                return;
            }

            // The length is in seconds, so stems of different rates can be compared: 441000
            // samples at 44100 Hz give 10.0. A rate of 0 would divide by zero and counts as length
            // 0.
            lengths.push_back (reader->sampleRate > 0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0);
            // The first stem that could be read sets the reference, with 0.0 meaning none so far;
            // later ones may differ from it by up to 0.5 Hz.
            if (referenceRate == 0.0)
                referenceRate = reader->sampleRate;
            else if (std::abs (reader->sampleRate - referenceRate) > 0.5)
                plan.warnings.add (name + " has another sample rate (" + shortestDecimal (reader->sampleRate) + " Hz instead of "
                                   + shortestDecimal (referenceRate) + " Hz). Tavro converts it, but check the length.");

            // FLAC holds at most 24-bit integers: such a stem is not kept as it is.
            if (entry.convertible && reader->usesFloatingPointData)
                plan.warnings.add (name + " is in floating point: as FLAC it becomes 24-bit, and peaks above full scale clip.");
            else if (entry.convertible && reader->bitsPerSample > 24)
                plan.warnings.add (name + " has " + juce::String (reader->bitsPerSample) + " bits: as FLAC it becomes 24-bit.");
        }

        /** song.mid, or else the first other MIDI file, goes in as song.mid. */
        void addMidi()
        {
            // An empty File means that no song.mid was found. With a song.mid present the other
            // MIDI files are not weighed at all and go to otherFiles below without a warning.
            if (songMid == juce::File() && ! candidates.isEmpty())
            {
                // Taken out of the list so that the loop below names only the unused files. That
                // is why the warning adds 1: with three files, two are left and the text says 3.
                songMid = candidates.removeAndReturn (0);
                if (! candidates.isEmpty())
                    plan.warnings.add ("There are " + juce::String (candidates.size() + 1) + " MIDI files; " + songMid.getFileName()
                                       + " is used. Name the one you want song.mid.");
            }
            for (const auto& candidate : candidates)
                plan.otherFiles.add (candidate.getFileName());

            if (songMid != juce::File())
            {
                juce::String line = songMid.getFileName();
                if (! songMid.getFileName().equalsIgnoreCase ("song.mid"))
                    line << "   saved as song.mid";
                line << "   tempo, lyrics, chords, MIDI parts";
                // The source keeps its own name on disk while the entry is always "song.mid". It
                // does not pass through takeName.
                plan.entries.push_back ({ songMid, "song.mid", line, false });
                plan.hasMidi = true;
            }
        }

        void warnAboutTheStems()
        {
            // At most one of these two appears: without stems the note about the missing click is
            // not added.
            if (plan.stemCount == 0)
                plan.warnings.add ("No audio stems found. Name them like 1-drums.wav, 2-bass.wav, ... (number 1-8 or a family name).");
            else if (! plan.hasMidi && ! plan.hasTempoJson)
                plan.warnings.add ("No MIDI file and no tempo.json: Tavro will not play its own click and shows no beat display "
                                   "(a click stem named 8-click works).");

            // With fewer than two lengths there is nothing to compare. Stems of 180.0 and 180.4 s
            // pass, 180.0 and 181.0 s bring the warning.
            if (lengths.size() >= 2)
            {
                const auto [shortest, longest] = std::minmax_element (lengths.begin(), lengths.end());
                if (*longest - *shortest > 0.5)
                    plan.warnings.add ("The stems differ in length (" + juce::String (*shortest, 1) + " s to " + juce::String (*longest, 1)
                                       + " s). They should all start at the same point and have the same length.");
            }

            // The break limits this to one warning, for the first doubled family in stem order:
            // families 0, 1, 1, 0 report only "family 1". Several click stems (family 7) are
            // accepted.
            for (const int family : stemFamilies)
                if (family != 7 && std::count (stemFamilies.begin(), stemFamilies.end(), family) >= 2)
                {
                    plan.warnings.add ("More than one stem in family " + juce::String (family + 1) + ": they are mixed together.");
                    break;
                }
        }

        TavroBuilder::Plan plan;
        juce::AudioFormatManager formats;
        juce::File songMid;
        juce::Array<juce::File> candidates;
        // Side files and stems in the order they were added, held apart from plan.entries until
        // the MIDI entry is known.
        std::vector<Entry> others;
        std::map<juce::String, juce::String> takenNames, takenFlacNames;   // lower-case name -> file name
        // One number per stem in the plan, in the order added, counted from 0.
        std::vector<int> stemFamilies;
        std::vector<double> lengths;
        double referenceRate = 0.0;
    };
}

juce::String TavroBuilder::archiveName (const Plan::Entry& entry, bool convertToFlac)
{
    // MIDI, side files and stems in other formats keep their stored name even when FLAC is chosen.
    if (! convertToFlac || ! entry.convertible)
        return entry.storedName;

    // Only the last extension is replaced: "2-bass.v2.wav" becomes "2-bass.v2.flac".
    return entry.storedName.upToLastOccurrenceOf (".", false, false) + ".flac";
}

void TavroBuilder::useConverted (Plan& plan, const juce::File& stem, const juce::File& flac)
{
    if (! flac.existsAsFile())
        return;

    for (auto& entry : plan.entries)
        if (entry.convertible && entry.source == stem)
        {
            // The name must be worked out while convertible is still true, as archiveName would
            // otherwise return it unchanged. Clearing the flag afterwards makes build store the
            // FLAC file as it is instead of converting it again.
            entry.storedName = archiveName (entry, true);
            entry.source = flac;
            entry.convertible = false;
            // Stops at the first match; the entry's report line and the plan's warnings stay as
            // they were.
            return;
        }
}

TavroBuilder::Plan TavroBuilder::planFolder (const juce::File& folder)
{
    // Files are added in sorted order, which decides which of two equal names stays, which MIDI
    // file is used without a song.mid and which stem sets the reference rate.
    FolderPlan plan (folder);
    for (const auto& file : filesOf (folder))
        plan.add (file);
    return plan.finish();
}
