/*
 * Checks how a folder of stems, a MIDI file and side files becomes one package: what planFolder()
 * picks, names and warns about, and what build() then writes. Tests fill an input folder with real
 * audio made by sox, plan it, and often build the plan into a separate output folder. Packages are
 * judged from outside with zipinfo, unzip, flac and metaflac, not by the code that wrote them.
 * Failure tests also look for half-written files and for damage to an older package, and the
 * fixture checks after each test that the temporary folder is empty.
 */
#include "render/TavroBuilder.h"

#include "RenderTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

using namespace tavro::test;

namespace
{
    /** A stem made by sox: a sine at a rate, in a sample format ("-b 16",
        "-e floating-point -b 32"), of a length. */
    void makeStem (const juce::File& file, int rate, const std::string& format, double seconds = 1.0, int frequency = 440)
    {
        // sox does not create missing folders, so this has to come first.
        file.getParentDirectory().createDirectory();
        int status = 0;
        // The input is sox's null device, and synth generates the tone. The format options stand
        // before the file name because they describe the output.
        const auto out = shell ("sox -n -r " + std::to_string (rate) + " -c 2 " + format + " " + quoted (file)
                                + " synth " + std::to_string (seconds) + " sine " + std::to_string (frequency) + " gain -6", &status);
        // A failed ASSERT leaves only this helper; the test goes on, with the failure recorded.
        ASSERT_EQ (status, 0) << out;
    }

    // The smallest useful MIDI file: one note of 480 ticks on one track.
    void makeMidi (const juce::File& file)
    {
        MidiFileBuilder b;
        note (b.track(), 0, 0, 60, 480).endOfTrack();
        file.getParentDirectory().createDirectory();
        b.writeTo (file.getFullPathName().toStdString());
    }

    // Names in plan order, which is also their order in the archive.
    std::vector<juce::String> storedNames (const TavroBuilder::Plan& plan)
    {
        std::vector<juce::String> names;
        for (const auto& e : plan.entries)
            names.push_back (e.storedName);
        return names;
    }

    // The progress callback decides whether a build goes on; returning false cancels it.
    const auto keepGoing = [] (float, const juce::String&) { return true; };

    // Decodes a file to left and right samples in turn, for comparing two files of integer audio.
    // The reader delivers integers at the top of 32 bits, so they are shifted down to their own
    // size: a 16-bit 0x1234 arrives as 0x12340000 and is shifted by 16. A file that no basic
    // format can read gives an empty list.
    std::vector<int> pcm (const juce::File& file, int bits)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};
        const int n = (int) reader->lengthInSamples;
        std::vector<int> left ((size_t) n), right ((size_t) n);
        int* channels[] = { left.data(), right.data(), nullptr };
        reader->read (channels, 2, 0, n, false);
        std::vector<int> all;
        for (int i = 0; i < n; ++i)
        {
            all.push_back (left[(size_t) i] >> (32 - bits));
            all.push_back (right[(size_t) i] >> (32 - bits));
        }
        return all;
    }
}

// The input folder is not created by the fixture. makeStem() and makeMidi() create it when needed;
// a test that uses neither first has to do so itself. Packages go to the separate output folder,
// so they never turn up in a scan.
class Builder : public RenderScratch
{
protected:
    juce::File folder() const { return root.getChildFile ("in"); }
};

TEST_F (Builder, PlansTheMidiFileAndSideFiles)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> files;
        std::vector<juce::String> stored;
        std::vector<juce::String> others;
        std::vector<juce::String> warnings;
        juce::String midiLine;
    };

    // Files are taken in name order, not in the order listed here: a.kar comes before b.mid and is
    // used, with a warning because the choice was a guess. A file named song.mid in any letter
    // case wins without a warning. Hidden and system files vanish silently, while notes.txt is
    // reported among the others.
    const Case cases[] = {
        { "song.mid in any case wins", { "Song.MID", "b.mid", "a.kar", "1-drums.wav" },
          { "song.mid", "1-drums.wav" }, { "a.kar", "b.mid" }, {},
          "Song.MID   tempo, lyrics, chords, MIDI parts" },
        { "the first candidate is saved as song.mid", { "b.mid", "a.kar", "1-drums.wav" },
          { "song.mid", "1-drums.wav" }, { "b.mid" },
          { "There are 2 MIDI files; a.kar is used. Name the one you want song.mid." },
          "a.kar   saved as song.mid   tempo, lyrics, chords, MIDI parts" },
        { "side files are stored in lower case at the root, junk is skipped",
          { "stems/Tempo.JSON", "chords.json", ".hidden", "Thumbs.db", "desktop.ini", "notes.txt", "1-drums.wav" },
          { "1-drums.wav", "chords.json", "tempo.json" }, { "notes.txt" }, {}, {} },
        { "no stems", { "x.mid" }, { "song.mid" }, {},
          { "No audio stems found. Name them like 1-drums.wav, 2-bass.wav, ... (number 1-8 or a family name)." },
          "x.mid   saved as song.mid   tempo, lyrics, chords, MIDI parts" },
        { "stems without MIDI or tempo", { "1-drums.wav" }, { "1-drums.wav" }, {},
          { "No MIDI file and no tempo.json: Tavro will not play its own click and shows no beat display "
            "(a click stem named 8-click works)." }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs an empty folder, or files of the case before would join its plan.
        folder().deleteRecursively();
        for (auto* name : c.files)
        {
            // The contents follow the extension: real audio and real MIDI where the plan may look
            // inside, and a bare "{}" for the rest.
            const auto file = folder().getChildFile (name);
            if (file.hasFileExtension ("wav"))
                makeStem (file, 48000, "-b 24");
            else if (file.hasFileExtension ("mid;kar;MID"))
                makeMidi (file);
            else
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("{}");
            }
        }

        const auto plan = TavroBuilder::planFolder (folder());
        EXPECT_EQ (storedNames (plan), c.stored);
        EXPECT_EQ (std::vector<juce::String> (plan.otherFiles.begin(), plan.otherFiles.end()), c.others);
        EXPECT_EQ (std::vector<juce::String> (plan.warnings.begin(), plan.warnings.end()), c.warnings);
        // An empty line means that the case has no MIDI file. If there is one, it must be the
        // first entry.
        if (c.midiLine.isNotEmpty())
        {
            ASSERT_TRUE (plan.hasMidi);
            EXPECT_EQ (plan.entries.front().line, c.midiLine);
        }
    }
}

TEST_F (Builder, ReportsStemsAndWhatLooksWrong)
{
    // The files differ in one respect at a time (rate, sample format, length, readability), so
    // that each warning can be traced to its stem.
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-b 24", 2.0);
    makeStem (folder().getChildFile ("1-Kick.wav"), 48000, "-b 16", 2.0);
    makeStem (folder().getChildFile ("2-bass.wav"), 44100, "-b 16", 2.0);
    makeStem (folder().getChildFile ("stems/2-bass-di.aiff"), 44100, "-b 16", 2.0);
    makeStem (folder().getChildFile ("3 Piano.wav"), 48000, "-e floating-point -b 32", 4.0);
    makeStem (folder().getChildFile ("8-click.wav"), 48000, "-b 16", 2.0);
    makeStem (folder().getChildFile ("click.wav"), 48000, "-b 16", 2.0);
    folder().getChildFile ("tempo.json").replaceWithText ("{}");
    folder().getChildFile ("7-broken.wav").replaceWithText ("not audio");

    const auto plan = TavroBuilder::planFolder (folder());
    // The unreadable file counts as a stem as well: it is planned by its name, and only a warning
    // tells that its contents are not audio.
    EXPECT_EQ (plan.stemCount, 8);
    EXPECT_TRUE (plan.hasTempoJson);
    EXPECT_FALSE (plan.hasMidi);

    std::vector<juce::String> lines;
    for (const auto& e : plan.entries)
        lines.push_back (e.line + (e.convertible ? " [c]" : ""));
    // Files from the stems folder are sorted in among those of the root. The number alone decides
    // the family: "3 Piano" goes to Guitars, and Piano is just the label. A stem whose name is
    // only the family word has no label to show.
    EXPECT_EQ (lines, (std::vector<juce::String> {
        "1-drums.wav   family 1 Drums (shown as \"drums\") [c]",
        "1-Kick.wav   family 1 Drums (shown as \"Kick\") [c]",
        "2-bass-di.aiff   family 2 Bass (shown as \"bass-di\") [c]",
        "2-bass.wav   family 2 Bass (shown as \"bass\") [c]",
        "3 Piano.wav   family 3 Guitars (shown as \"Piano\") [c]",
        "7-broken.wav   family 7 Others (shown as \"broken\") [c]",
        "8-click.wav   family 8 Click (shown as \"click\") [c]",
        "click.wav   family 8 Click [c]",
        "tempo.json   tempo and time signature" }));

    // Families 2 and 8 hold two stems each as well, but only family 1 gets the warning about
    // mixing.
    EXPECT_EQ (std::vector<juce::String> (plan.warnings.begin(), plan.warnings.end()), (std::vector<juce::String> {
        "2-bass-di.aiff has another sample rate (44100 Hz instead of 48000 Hz). Tavro converts it, but check the length.",
        "2-bass.wav has another sample rate (44100 Hz instead of 48000 Hz). Tavro converts it, but check the length.",
        "3 Piano.wav is in floating point: as FLAC it becomes 24-bit, and peaks above full scale clip.",
        "7-broken.wav cannot be read as audio.",
        "The stems differ in length (2.0 s to 4.0 s). They should all start at the same point and have the same length.",
        "More than one stem in family 1: they are mixed together." }));
}

TEST_F (Builder, NamesThatWouldClashOrBreakTheReaderAreLeftOut)
{
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-b 16");
    // Everything is stored at the root of the package, so the subfolder does not keep this name
    // apart from 1-drums.wav. Names that differ only in letter case count as equal.
    makeStem (folder().getChildFile ("stems/1-Drums.wav"), 48000, "-b 16");
    // Differs from 1-drums.wav as it stands, but both would become 1-drums.flac.
    makeStem (folder().getChildFile ("1-drums.aiff"), 48000, "-b 16");
    // A backslash, two dots in a row and a colon are legal in file names here but not accepted as
    // names in a package.
    makeStem (folder().getChildFile ("2-a\\b.wav"), 48000, "-b 16");
    makeStem (folder().getChildFile ("3-x..y.wav"), 48000, "-b 16");
    makeStem (folder().getChildFile ("4-c:d.wav"), 48000, "-b 16");
    // The two tempo files differ in content, so that the package shows which one was stored.
    folder().getChildFile ("tempo.json").replaceWithText ("{\"bpm\": 100}");
    folder().getChildFile ("stems/Tempo.JSON").replaceWithText ("{\"bpm\": 50}");
    makeMidi (folder().getChildFile ("song.mid"));

    const auto plan = TavroBuilder::planFolder (folder());
    // 1-drums.wav stays in the plan, because the plan is made before it is known whether the stems
    // become FLAC.
    EXPECT_EQ (storedNames (plan), (std::vector<juce::String> { "song.mid", "1-drums.aiff", "1-drums.wav", "tempo.json" }));
    EXPECT_EQ (std::vector<juce::String> (plan.otherFiles.begin(), plan.otherFiles.end()),
               (std::vector<juce::String> { "1-Drums.wav", "2-a\\b.wav", "3-x..y.wav", "4-c:d.wav", "Tempo.JSON" }));
    EXPECT_EQ (std::vector<juce::String> (plan.warnings.begin(), plan.warnings.end()), (std::vector<juce::String> {
        "1-drums.wav is left out with FLAC: as 1-drums.flac it would have the same name as 1-drums.aiff.",
        "1-Drums.wav has the same name as 1-drums.wav in the package (letter case aside) and is left out.",
        "2-a\\b.wav cannot be stored in a package under this name and is left out.",
        "3-x..y.wav cannot be stored in a package under this name and is left out.",
        "4-c:d.wav cannot be stored in a package under this name and is left out.",
        "Tempo.JSON has the same name as tempo.json in the package (letter case aside) and is left out.",
        "More than one stem in family 1: they are mixed together." }));

    // The same plan is built both ways. Without FLAC both drum stems are stored; with it the AIFF
    // takes the name 1-drums.flac and the WAV is left out, as the warning said.
    for (const bool flac : { false, true })
    {
        const auto target = out.getChildFile (flac ? "flac.tavro" : "plain.tavro");
        const auto result = TavroBuilder::build (plan, flac, target, keepGoing);
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (zipNames (target), flac ? (std::vector<std::string> { "song.mid", "1-drums.flac", "tempo.json" })
                                           : (std::vector<std::string> { "song.mid", "1-drums.aiff", "1-drums.wav", "tempo.json" }));
        EXPECT_EQ (shell ("unzip -p " + quoted (target) + " tempo.json"), "{\"bpm\": 100}");
    }
}

TEST_F (Builder, ALinkIsStoredAsTheFileItPointsTo)
{
    makeStem (root.getChildFile ("elsewhere/real.wav"), 48000, "-b 16");
    folder().createDirectory();
    ASSERT_EQ (symlink (root.getChildFile ("elsewhere/real.wav").getFullPathName().toRawUTF8(),
                        folder().getChildFile ("1-drums.wav").getFullPathName().toRawUTF8()), 0);
    // A link that leads nowhere gives no entry in the plan and does not stop the planning.
    ASSERT_EQ (symlink ("/nonexistent/file.wav", folder().getChildFile ("2-bass.wav").getFullPathName().toRawUTF8()), 0);

    const auto plan = TavroBuilder::planFolder (folder());
    EXPECT_EQ (storedNames (plan), (std::vector<juce::String> { "1-drums.wav" }));

    const auto target = out.getChildFile ("x.tavro");
    ASSERT_TRUE (TavroBuilder::build (plan, false, target, keepGoing).ok);
    juce::MemoryBlock real;
    root.getChildFile ("elsewhere/real.wav").loadFileAsData (real);
    // shell() appends by length, so zero bytes in the audio survive and the stored data can be
    // compared byte for byte.
    const auto stored = shell ("unzip -p " + quoted (target) + " 1-drums.wav");
    EXPECT_EQ (stored.size(), real.getSize());
    EXPECT_TRUE (stored == real.toString().toStdString() || std::memcmp (stored.data(), real.getData(), real.getSize()) == 0);
}

TEST_F (Builder, FlacStemsKeepTheirSamplesAndTheArchiveIsStoredAtTheRoot)
{
    // One stem for each way through the build: 16-bit and 24-bit integers, floating point, and an
    // MP3 that is not converted.
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-b 16", 3.0);
    makeStem (folder().getChildFile ("stems/2-bass.aiff"), 44100, "-b 24", 3.0, 110);
    makeStem (folder().getChildFile ("3-keys.wav"), 48000, "-e floating-point -b 32", 3.0);
    // Made outside the input folder, so that only the MP3 encoded from it is planned.
    makeStem (root.getChildFile ("4.wav"), 48000, "-b 16", 3.0);
    int status = 0;
    shell ("lame --quiet " + quoted (root.getChildFile ("4.wav")) + " " + quoted (folder().getChildFile ("4-strings.mp3")), &status);
    ASSERT_EQ (status, 0);
    makeMidi (folder().getChildFile ("stems/tune.mid"));

    const auto plan = TavroBuilder::planFolder (folder());
    const auto target = out.getChildFile ("song.tavro");
    // Collects the progress over the whole build. It must never go back and must end at exactly 1.
    std::vector<float> fractions;
    const auto result = TavroBuilder::build (plan, true, target, [&] (float f, const juce::String&) { fractions.push_back (f); return true; });
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.sizeBytes, target.getSize());
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_EQ (fractions.back(), 1.0f);

    // The subfolder is dropped from the names and tune.mid is stored as song.mid. The MP3 keeps
    // its format even with FLAC switched on, since encoding it again would gain nothing.
    EXPECT_EQ (zipNames (target), (std::vector<std::string> { "song.mid", "1-drums.flac", "2-bass.flac", "3-keys.flac", "4-strings.mp3" }));
    shell ("unzip -t " + quoted (target), &status);
    EXPECT_EQ (status, 0);

    const auto unpacked = root.getChildFile ("unpacked");
    shell ("unzip -q " + quoted (target) + " -d " + quoted (unpacked), &status);
    ASSERT_EQ (status, 0);
    for (auto* name : { "1-drums.flac", "2-bass.flac", "3-keys.flac" })
    {
        shell ("flac -t -s " + quoted (unpacked.getChildFile (name)), &status);
        EXPECT_EQ (status, 0) << name;
    }
    // Integer stems keep their depth, 16 or 24 bits; the floating-point stem becomes 24-bit. The
    // rate stays that of the stem, so 44100 is not raised to the 48000 of the others.
    EXPECT_EQ (shell ("metaflac --show-bps " + quoted (unpacked.getChildFile ("1-drums.flac"))), "16\n");
    EXPECT_EQ (shell ("metaflac --show-bps " + quoted (unpacked.getChildFile ("2-bass.flac"))), "24\n");
    EXPECT_EQ (shell ("metaflac --show-bps " + quoted (unpacked.getChildFile ("3-keys.flac"))), "24\n");
    EXPECT_EQ (shell ("metaflac --show-sample-rate " + quoted (unpacked.getChildFile ("2-bass.flac"))), "44100\n");

    // FLAC is lossless, so integer stems must come back sample for sample. The floating-point stem
    // is not compared, because its values are rounded to 24 bits.
    EXPECT_EQ (pcm (unpacked.getChildFile ("1-drums.flac"), 16), pcm (folder().getChildFile ("1-drums.wav"), 16));
    EXPECT_EQ (pcm (unpacked.getChildFile ("2-bass.flac"), 24), pcm (folder().getChildFile ("stems/2-bass.aiff"), 24));

    juce::MemoryBlock mp3;
    folder().getChildFile ("4-strings.mp3").loadFileAsData (mp3);
    EXPECT_EQ ((juce::int64) mp3.getSize(), unpacked.getChildFile ("4-strings.mp3").getSize());
}

TEST_F (Builder, ACancelInTheSecondConversionLeavesNothing)
{
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-b 16", 4.0);
    makeStem (folder().getChildFile ("2-bass.wav"), 48000, "-b 16", 4.0);
    const auto target = out.getChildFile ("x.tavro");

    // The callback agrees until the text names the second stem, so the first conversion is already
    // done when the build is cancelled. Its result must be cleared away too, which the fixture
    // checks in the temporary folder.
    const auto result = TavroBuilder::build (TavroBuilder::planFolder (folder()), true, target,
                                             [] (float, const juce::String& text) { return ! text.contains ("2-bass"); });
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.cancelled);
    // A cancel is not an error, so there is no message to show.
    EXPECT_EQ (result.message, "");
    EXPECT_FALSE (target.exists());
    // The package is written under this name first, so a build that ends early must remove it as
    // well.
    EXPECT_FALSE (out.getChildFile ("x.tavro.part").exists());
}

TEST_F (Builder, FailuresSayWhyAndLeaveTheOlderPackage)
{
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-b 16", 2.0);
    const auto plan = TavroBuilder::planFolder (folder());

    // Nothing to put in.
    const auto empty = root.getChildFile ("empty");
    empty.createDirectory();
    EXPECT_EQ (TavroBuilder::build (TavroBuilder::planFolder (empty), false, out.getChildFile ("e.tavro"), keepGoing).message,
               "Nothing to put in the file.");

    // The parent is a file.
    const auto blocker = root.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    // A path below a plain file cannot be created. The system's own reason is added to the
    // message.
    auto result = TavroBuilder::build (plan, false, blocker.getChildFile ("a.tavro"), keepGoing);
    EXPECT_EQ (result.message, "Cannot write " + blocker.getChildFile ("a.tavro").getFullPathName() + " (Not a directory)");

    // The target is a folder that is not empty.
    const auto folderTarget = out.getChildFile ("busy.tavro");
    // create() also makes the missing parent, which turns the target into a folder with something
    // in it. The finished package cannot take its place, and the folder's contents must survive.
    folderTarget.getChildFile ("inside").create();
    result = TavroBuilder::build (plan, false, folderTarget, keepGoing);
    EXPECT_EQ (result.message, "Could not save " + folderTarget.getFullPathName());
    EXPECT_TRUE (folderTarget.getChildFile ("inside").exists());
    EXPECT_FALSE (out.getChildFile ("busy.tavro.part").exists());

    // Too large for the archive format (with the limit lowered), and a full disk.
    const auto older = out.getChildFile ("old.tavro");
    older.replaceWithText ("the older package");
    // The last argument lowers the size limit to 100000 bytes. Two seconds of 16-bit stereo at
    // 48000 Hz take 384000 bytes, so the plan is too large without writing gigabytes.
    result = TavroBuilder::build (plan, false, older, keepGoing, 100000);
    EXPECT_EQ (result.message, "The package would be larger than 4 GB, which the zip format used here cannot hold. "
                               "Use FLAC or MP3, or split the song.");
    // The first limit fails in the middle of the stem. The second has room for the stem and 100
    // bytes more, but the zip records need at least 120 (a 30-byte header, a 46-byte directory
    // entry, the 11-letter name in both, and a 22-byte end), so the failure comes at the very end.
    for (rlim_t limit : { (rlim_t) 20000, (rlim_t) folder().getChildFile ("1-drums.wav").getSize() + 100 })
    {
        // Lives for one round only, so the limit is lifted before the next file is made.
        ScopedFileSizeLimit full (limit);
        result = TavroBuilder::build (plan, false, older, keepGoing);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, "Writing the zip file failed.") << limit;
    }
    const auto flacPackage = out.getChildFile ("flac.tavro");
    // Built without a limit first, to learn the size of the complete package.
    ASSERT_TRUE (TavroBuilder::build (plan, true, flacPackage, keepGoing).ok);
    // One byte less than the package still lets the conversion finish, since the FLAC file is
    // smaller than the archive around it. The other limit may strike in either step, so both
    // messages are accepted.
    for (rlim_t limit : { (rlim_t) 2000, (rlim_t) flacPackage.getSize() - 1 })
    {
        ScopedFileSizeLimit full (limit);
        result = TavroBuilder::build (plan, true, older, keepGoing);
        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (result.message == "Writing FLAC failed for 1-drums.wav" || result.message == "Writing the zip file failed.")
            << result.message;
    }
    // Checked after all the failed builds aimed at this file: a package is replaced only by a
    // complete one.
    EXPECT_EQ (older.loadFileAsString(), "the older package");
    EXPECT_FALSE (out.getChildFile ("old.tavro.part").exists());

    // A stem that cannot be read.
    juce::String error;
    EXPECT_FALSE (TavroBuilder::convertToFlac (blocker, root.getChildFile ("x.flac"), nullptr, error));
    EXPECT_EQ (error, "Cannot read blocker");
    // The blocker is a file, so nothing can be created below it and the destination does not open.
    EXPECT_FALSE (TavroBuilder::convertToFlac (folder().getChildFile ("1-drums.wav"), blocker.getChildFile ("x.flac"), nullptr, error));
    EXPECT_EQ (error, "Cannot write to the temporary folder.");

    // FLAC holds no such rate: no writer, and the stream it would have owned is freed once.
    makeStem (root.getChildFile ("fast.wav"), 700000, "-b 16", 0.01);
    EXPECT_FALSE (TavroBuilder::convertToFlac (root.getChildFile ("fast.wav"), root.getChildFile ("fast.flac"), nullptr, error));
    EXPECT_EQ (error, "Cannot create a FLAC file for fast.wav");
}

TEST_F (Builder, AConversionReplacesAnOlderDestination)
{
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-b 16", 1.0);
    const auto destination = root.getChildFile ("d.flac");
    // 300000 bytes of old text, more than the new file can need: one second of this stem is 192000
    // bytes even uncompressed. If the old contents were only written over, their tail would remain
    // and the size would not fall below 300000.
    destination.replaceWithText (juce::String::repeatedString ("old", 100000));
    juce::String error;
    ASSERT_TRUE (TavroBuilder::convertToFlac (folder().getChildFile ("1-drums.wav"), destination, nullptr, error)) << error;
    int status = 0;
    shell ("flac -t -s " + quoted (destination), &status);
    EXPECT_EQ (status, 0);
    EXPECT_LT (destination.getSize(), 300000);
}

TEST_F (Builder, WarnsWhenFlacWouldNotKeepAStemAsItIs)
{
    // 32-bit integers lose their lowest 8 bits in FLAC, which gets a warning of its own. The
    // 24-bit stem fits and must give none.
    makeStem (folder().getChildFile ("1-drums.wav"), 48000, "-e signed-integer -b 32");
    makeStem (folder().getChildFile ("2-bass.wav"), 48000, "-b 24");
    makeStem (folder().getChildFile ("3-keys.wav"), 48000, "-e floating-point -b 32");
    // Keeps the warning about a missing MIDI file and tempo.json out of the list. The stems share
    // one rate and length for the same reason.
    makeMidi (folder().getChildFile ("song.mid"));
    const auto plan = TavroBuilder::planFolder (folder());
    EXPECT_EQ (std::vector<juce::String> (plan.warnings.begin(), plan.warnings.end()), (std::vector<juce::String> {
        "1-drums.wav has 32 bits: as FLAC it becomes 24-bit." ,
        "3-keys.wav is in floating point: as FLAC it becomes 24-bit, and peaks above full scale clip." }));

    const auto target = out.getChildFile ("x.tavro");
    ASSERT_TRUE (TavroBuilder::build (plan, true, target, keepGoing).ok);
    const auto unpacked = root.getChildFile ("unpacked");
    shell ("unzip -q " + quoted (target) + " -d " + quoted (unpacked));
    // Confirms that the package does what the warning announced.
    EXPECT_EQ (shell ("metaflac --show-bps " + quoted (unpacked.getChildFile ("1-drums.flac"))), "24\n");
}
