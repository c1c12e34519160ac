// The package maker on folders of stems made with sox: target names, the
// report, a FLAC build read back and added once, "Show in Finder" through
// the opener, and a close during a held build that returns at once and
// leaves no target, ".part" or work folder. Under Xvfb, with pictures.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/window/WindowTestSupport.h"

#include "app/render/TavroMakerWindow.h"
#include "app/look/StyledDialog.h"
#include "song/TavroPackage.h"
#include "tests/support/MidiFileBuilder.h"

#include <cstdlib>

using namespace tavro::test;

namespace
{
    // Gives a folder for one test: getNonexistentChildFile adds a number when the name is taken,
    // so a folder left from an earlier run is not reused. The caller deletes it at its end.
    juce::File makeFolder (const juce::String& name)
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
        f.createDirectory();
        return f;
    }

    // Writes a stereo 16-bit sine of 440 Hz and tells from the shell's exit code whether that
    // worked. The message of sox is thrown away, so a machine without sox shows up as false, which
    // the callers assert on. The parent folder is made first because sox creates none, as for
    // "stems/5-strings.wav".
    bool sox (const juce::File& file, double seconds, int rate = 44100)
    {
        file.getParentDirectory().createDirectory();
        const auto command = "sox -n -r " + juce::String (rate) + " -c 2 -b 16 \"" + file.getFullPathName() + "\" synth "
                           + juce::String (seconds) + " sine 440 2>/dev/null";
        return std::system (command.toRawUTF8()) == 0;
    }

    // Counts the builder's work folders in the shared temp folder. Other runs may have left some
    // there, so compare a count from before with one from after and do not expect zero.
    int makerFolders()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .findChildFiles (juce::File::findDirectories, false, "Tavro2-maker-*").size();
    }

    // Runs the message loop in turns of 50 ms, at the default 600 turns or about 30 s, and calls
    // finishIfDone itself after each turn. Running out of time is silent: the caller has to check
    // isBuilding or the status text afterwards.
    void waitUntilBuilt (TavroMakerContent& c, int ms = 30000)
    {
        for (int i = 0; i < ms / 50 && c.isBuilding(); ++i)
        {
            runMessages (50);
            c.finishIfDone();
        }
    }
}

TEST (MakerTargets, ExtensionAppendedNotReplaced)
{
    const auto dir = juce::File ("/music");
    struct Case { const char* chosen; const char* expected; };
    // The part after the last dot of a chosen name may belong to the title: replacing it would
    // turn "Live v1.2" into "Live v1.tavro". A name that already ends in .tavro stays as it is, in
    // capitals too.
    for (const auto& c : { Case { "Live v1.2", "Live v1.2.tavro" }, Case { "song", "song.tavro" },
                           Case { "song.tavro", "song.tavro" }, Case { "SONG.TAVRO", "SONG.TAVRO" },
                           Case { "take.wav", "take.wav.tavro" } })
        EXPECT_EQ (TavroMakerContent::targetFor (dir.getChildFile (c.chosen)).getFileName(), juce::String (c.expected));

    // The size is counted in units of 1024 * 1024 bytes: 12345678 / 1048576 is 11.77, shown as
    // 11.8. Units of a million would give 12.3.
    EXPECT_EQ (TavroMakerContent::createdText (dir.getChildFile ("a.tavro"), 12345678), "Created a.tavro (11.8 MB)");
}

TEST (MakerReport, GoldenTexts)
{
    TavroBuilder::Plan empty;
    EXPECT_EQ (TavroMakerContent::reportFor (empty),
               "Nothing recognised in this folder.\n\nName the stems like 1-drums.wav, 2-bass.wav, 3-guitars.wav, 4-keys.wav, "
               "5-strings.wav, 6-winds.wav, 7-others.wav and 8-click.wav (flac and mp3 also work).\n");

    // A plan filled by hand tests the text apart from any folder scan. The third field of the
    // entry is the one printed, with its two spaces, and the sections keep the order used, not
    // used, to check, with an empty line between them.
    TavroBuilder::Plan plan;
    plan.entries.push_back ({ {}, "1-drums.wav", "1-drums.wav  (drums)", true });
    plan.otherFiles.add ("notes.txt");
    plan.warnings.add ("No MIDI file: the song has no tempo map.");
    EXPECT_EQ (TavroMakerContent::reportFor (plan),
               "This will go into the .tavro:\n  +  1-drums.wav  (drums)\n"
               "\nNot used (name not recognised):\n  -  notes.txt\n"
               "\nTo check:\n  !  No MIDI file: the song has no tempo map.\n");
}

TEST (MakerReport, GoldenTextsOfStemFolders)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    // "name" a stem of one second at 44.1 kHz, "name@rate:seconds" another one,
    // a ".mid" a short song, anything else a small text file.
    struct Case
    {
        const char* what;
        std::vector<const char*> files;
        // True as soon as the plan has something to put in, so a MIDI file without stems is
        // enough, while a folder with nothing but unknown files leaves the button off.
        bool createEnabled;
        // Compared as a whole, so spaces, line ends and the order of the sections count.
        const char* report;
    };
    // The files are listed here out of order on purpose of the check: "notes.txt" is made before
    // "cover.jpg" but reported after it, and of "b.mid" and "a.mid" the second is used. The
    // position in the table matters too, since cases 1 and 6 are the ones pictured.
    const Case cases[] = {
        { "every family, a MIDI file, side files and a stem in stems/",
          { "song.mid", "1-drums.wav", "2-bass.wav", "3-guitars.wav", "4-keys.wav", "stems/5-strings.wav", "6-winds.wav",
            "7-others.wav", "8-click.wav", "chords.json", "lyrics.json" },
          true,
          "This will go into the .tavro:\n"
          "  +  song.mid   tempo, lyrics, chords, MIDI parts\n"
          "  +  1-drums.wav   family 1 Drums (shown as \"drums\")\n"
          "  +  2-bass.wav   family 2 Bass (shown as \"bass\")\n"
          "  +  3-guitars.wav   family 3 Guitars (shown as \"guitars\")\n"
          "  +  4-keys.wav   family 4 Keys (shown as \"keys\")\n"
          "  +  5-strings.wav   family 5 Strings (shown as \"strings\")\n"
          "  +  6-winds.wav   family 6 Winds (shown as \"winds\")\n"
          "  +  7-others.wav   family 7 Others (shown as \"others\")\n"
          "  +  8-click.wav   family 8 Click (shown as \"click\")\n"
          "  +  chords.json   chords (replace those from the MIDI file)\n"
          "  +  lyrics.json   lyrics (replace those from the MIDI file)\n" },
        { "unknown files beside a stem, hidden ones left out, no MIDI",
          { "1-drums.wav", "9-extra.wav", "notes.txt", "cover.jpg", ".DS_Store", "Thumbs.db" },
          true,
          "This will go into the .tavro:\n"
          "  +  1-drums.wav   family 1 Drums (shown as \"drums\")\n"
          "\nNot used (name not recognised):\n"
          "  -  9-extra.wav\n"
          "  -  cover.jpg\n"
          "  -  notes.txt\n"
          "\nTo check:\n"
          "  !  No MIDI file and no tempo.json: Tavro will not play its own click and shows no beat display "
          "(a click stem named 8-click works).\n" },
        { "nothing recognised",
          { "notes.txt", "mixdown.txt" },
          false,
          "\nNot used (name not recognised):\n"
          "  -  mixdown.txt\n"
          "  -  notes.txt\n"
          "\nTo check:\n"
          "  !  No audio stems found. Name them like 1-drums.wav, 2-bass.wav, ... (number 1-8 or a family name).\n"
          "Nothing recognised in this folder.\n\nName the stems like 1-drums.wav, 2-bass.wav, 3-guitars.wav, 4-keys.wav, "
          "5-strings.wav, 6-winds.wav, 7-others.wav and 8-click.wav (flac and mp3 also work).\n" },
        { "an empty folder", {}, false,
          "\nTo check:\n"
          "  !  No audio stems found. Name them like 1-drums.wav, 2-bass.wav, ... (number 1-8 or a family name).\n"
          "Nothing recognised in this folder.\n\nName the stems like 1-drums.wav, 2-bass.wav, 3-guitars.wav, 4-keys.wav, "
          "5-strings.wav, 6-winds.wav, 7-others.wav and 8-click.wav (flac and mp3 also work).\n" },
        { "MIDI alone, under another name",
          { "Take 2.mid" },
          true,
          "This will go into the .tavro:\n"
          "  +  Take 2.mid   saved as song.mid   tempo, lyrics, chords, MIDI parts\n"
          "\nTo check:\n"
          "  !  No audio stems found. Name them like 1-drums.wav, 2-bass.wav, ... (number 1-8 or a family name).\n" },
        { "warnings: another rate, other lengths, two stems of a family, two MIDI files",
          { "b.mid", "a.mid", "1-drums.wav@48000:1", "1-kick.wav@48000:1", "2-bass.wav@44100:3" },
          true,
          "This will go into the .tavro:\n"
          "  +  a.mid   saved as song.mid   tempo, lyrics, chords, MIDI parts\n"
          "  +  1-drums.wav   family 1 Drums (shown as \"drums\")\n"
          "  +  1-kick.wav   family 1 Drums (shown as \"kick\")\n"
          "  +  2-bass.wav   family 2 Bass (shown as \"bass\")\n"
          "\nNot used (name not recognised):\n"
          "  -  b.mid\n"
          "\nTo check:\n"
          "  !  2-bass.wav has another sample rate (44100 Hz instead of 48000 Hz). Tavro converts it, but check the length.\n"
          "  !  There are 2 MIDI files; a.mid is used. Name the one you want song.mid.\n"
          "  !  The stems differ in length (1.0 s to 3.0 s). They should all start at the same point and have the same length.\n"
          "  !  More than one stem in family 1: they are mixed together.\n" },
    };

    auto root = makeFolder ("tavro-maker-reports");
    // One content serves all the cases, so showPlan also has to replace the report, the button
    // state and the folder label left by the case before.
    TavroMakerContent content (root);
    content.setVisible (true);
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A folder of its own keeps the files of one case out of the next one's report. The
        // counter goes up first, so the names run from case1 to case6.
        auto folder = root.getChildFile ("case" + juce::String (++n));
        folder.createDirectory();
        for (auto* spec : c.files)
        {
            // Without an "@" this returns the whole text, so a plain "1-drums.wav" comes through
            // unchanged.
            const juce::String name = juce::String (spec).upToFirstOccurrenceOf ("@", false, false);
            const auto file = folder.getChildFile (name);
            if (file.hasFileExtension ("wav"))
            {
                // Empty when there is no "@", which selects the defaults below.
                // "2-bass.wav@44100:3" gives "44100:3", hence a rate of 44100 and 3.0 seconds.
                const juce::String shape = juce::String (spec).fromFirstOccurrenceOf ("@", false, false);
                const int rate = shape.isEmpty() ? 44100 : shape.upToFirstOccurrenceOf (":", false, false).getIntValue();
                const double seconds = shape.isEmpty() ? 1.0 : shape.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
                ASSERT_TRUE (sox (file, seconds, rate));
            }
            else if (file.hasFileExtension ("mid"))
            {
                tavro::test::MidiFileBuilder midi;
                // 500000 microseconds per quarter note is 120 beats per minute. The tempo event
                // gives the song a tempo map, and the note gives it some content.
                midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (480, 0, 60).endOfTrack();
                midi.writeTo (file.getFullPathName().toStdString());
            }
            else
            {
                file.getParentDirectory().createDirectory();
                // An empty object is valid JSON, which suits chords.json and lyrics.json. For the
                // other names the content plays no part in the expected report.
                file.replaceWithText ("{}");
            }
        }
        content.showPlan (folder);
        EXPECT_EQ (content.report.getText(), juce::String (c.report));
        EXPECT_EQ (content.createButton.isEnabled(), c.createEnabled);
        EXPECT_EQ (content.folderLabel.getText(), folder.getFullPathName());
        if (n == 1 || n == 6)
            writeScreenshot (content, "maker-report-" + juce::String (n));
    }
    root.deleteRecursively();
}

TEST (MakerWindow, ReplacingTheFileOfTheAppendedNameIsAsked)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
    auto folder = makeFolder ("tavro-maker-replace");
    auto stems = folder.getChildFile ("Live v1.2");
    ASSERT_TRUE (sox (stems.getChildFile ("1-drums.wav"), 1.0));
    const auto existing = folder.getChildFile ("Live v1.2.tavro");
    // A known text instead of a package: reading it back shows that a dismissed question left the
    // file alone, and counting stems later shows that it was replaced.
    ASSERT_TRUE (existing.replaceWithText ("the older package"));

    auto window = std::make_unique<TavroMakerWindow> (std::make_unique<TavroMakerContent> (folder));
    window->setVisible (true);
    // The window owns the content, so this pointer is good until window.reset() below.
    auto* content = dynamic_cast<TavroMakerContent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    content->showPlan (stems);

    // Gives the dialog 150 ms to appear, then looks it up by its title. Null means no such window,
    // which the checks below use as "nothing was asked".
    auto question = [&]() -> StyledDialog*
    {
        runMessages (150);
        if (auto* w = findWindow<juce::DialogWindow> ("Replace the file?"))
            return dynamic_cast<StyledDialog*> (w->getContentComponent());
        return nullptr;
    };

    // "Live v1.2" chosen: the chooser asked nothing about "Live v1.2.tavro".
    content->saveAs (stems);
    auto* dialog = question();
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (content->isBuilding());
    writeScreenshot (*dialog, "maker-replace-question");
    dialog->dismiss();
    // Time for the dismissed dialog to go away and for a wrongly started build to show itself
    // before the checks.
    runMessages (300);
    EXPECT_EQ (question(), nullptr);
    EXPECT_FALSE (content->isBuilding());
    EXPECT_EQ (existing.loadFileAsString(), "the older package");
    EXPECT_TRUE (content->createButton.isEnabled());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);

    // Replace: the build runs and the package takes the file's place.
    content->saveAs (stems);
    dialog = question();
    ASSERT_NE (dialog, nullptr);
    dialog->accept();
    runMessages (50);
    // One second of audio may be packed within the 50 ms just run, so a finished build is accepted
    // as well as a running one.
    EXPECT_TRUE (content->isBuilding() || content->statusLabel.getText().startsWith ("Created"));
    waitUntilBuilt (*content);
    // The size in brackets depends on the encoded data, so it is cut off before the comparison.
    EXPECT_EQ (content->statusLabel.getText().upToFirstOccurrenceOf (" (", false, false), "Created Live v1.2.tavro");
    EXPECT_EQ (TavroPackage::countStems (existing), 1);

    // The name the chooser showed and warned about is not asked again, nor a new name.
    for (const auto& chosen : { existing, folder.getChildFile ("Fresh") })
    {
        // "Live v1.2.tavro" is already its own target, so the chooser has asked about that very
        // file. "Fresh" becomes "Fresh.tavro", which does not exist yet. Neither leaves anything
        // to ask.
        content->saveAs (chosen);
        EXPECT_EQ (question(), nullptr) << chosen.getFileName();
        EXPECT_TRUE (content->isBuilding() || content->statusLabel.getText().startsWith ("Created"));
        waitUntilBuilt (*content);
        EXPECT_EQ (TavroPackage::countStems (TavroMakerContent::targetFor (chosen)), 1);
    }
    window.reset();
    folder.deleteRecursively();
}

TEST (MakerWindow, FlacBuildReadBackAddedOnceAndShown)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
    auto folder = makeFolder ("tavro-maker-stems");
    auto stems = folder.getChildFile ("Live v1.2");
    stems.createDirectory();
    ASSERT_TRUE (sox (stems.getChildFile ("1-drums.wav"), 1.0));
    ASSERT_TRUE (sox (stems.getChildFile ("2-bass.wav"), 1.0));
    stems.getChildFile ("notes.txt").replaceWithText ("x");

    // A fake desktop opener that writes its argument.
    auto bin = folder.getChildFile ("bin");
    bin.createDirectory();
    // The script writes its first argument without a line end, so the file can be compared
    // exactly. The "\n" line ending is passed because JUCE writes "\r\n" by default, and a
    // carriage return after /bin/sh would keep the script from starting.
    bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + folder.getFullPathName() + "/opened\"\n",
                                                   false, false, "\n");
    bin.getChildFile ("xdg-open").setExecutePermission (true);
    // The fake folder comes first in the search path, so its xdg-open is found before the
    // system's. The old path stays behind it for the other tools.
    ScopedEnv path ("PATH", (bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8());

    TavroMakerContent content (folder);
    content.setVisible (true);
    writeScreenshot (content, "maker-empty");
    EXPECT_FALSE (content.createButton.isEnabled());
    content.showPlan (stems);
    EXPECT_TRUE (content.createButton.isEnabled());
    EXPECT_TRUE (content.report.getText().startsWith ("This will go into the .tavro:\n  +  "));
    EXPECT_TRUE (content.report.getText().contains ("  -  notes.txt\n"));
    writeScreenshot (content, "maker-planned");

    juce::Array<juce::File> added;
    content.addToSetlist = [&] (const juce::File& f) { added.add (f); };
    const auto target = TavroMakerContent::targetFor (folder.getChildFile ("Live v1.2"));
    content.startBuild (target);
    // Checked before any message runs, so startBuild itself has to disable the button, not a later
    // timer or callback.
    EXPECT_FALSE (content.chooseButton.isEnabled());
    waitUntilBuilt (content);
    ASSERT_FALSE (content.isBuilding());
    EXPECT_TRUE (content.statusLabel.getText().startsWith ("Created Live v1.2.tavro (")) << content.statusLabel.getText();
    EXPECT_TRUE (target.existsAsFile());
    // withFileExtension replaces just the last ".tavro", so this looks for "Live v1.2.tavro.part"
    // beside the target.
    EXPECT_FALSE (target.withFileExtension (".tavro.part").exists());
    EXPECT_EQ (TavroPackage::countStems (target), 2);
    // Opened at 48000 Hz although the stems are at 44100 Hz, so the package must also open at a
    // rate other than its own. The cache lies inside the test folder and is deleted with it.
    const auto opened = TavroPackage::open (target, 48000.0, nullptr, folder.getChildFile ("cache"));
    EXPECT_TRUE (opened.error.isEmpty()) << opened.error;
    writeScreenshot (content, "maker-created");

    ASSERT_TRUE (content.addButton.isVisible());
    // triggerClick posts a message instead of calling the handler, so the loop must run after each
    // click. The second click meets a disabled button and must add nothing.
    content.addButton.triggerClick();
    runMessages (50);
    content.addButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (added.size(), 1);
    EXPECT_FALSE (content.addButton.isEnabled());

    content.showButton.triggerClick();
    const auto openedFile = folder.getChildFile ("opened");
    // The opener is a process of its own, so its file is polled for up to 40 * 50 ms, about 2
    // seconds.
    for (int i = 0; i < 40 && ! openedFile.existsAsFile(); ++i)
        runMessages (50);
    // The shell creates the file before printf fills it, so its existence does not yet mean that
    // the text is there.
    runMessages (100);
    // The opener receives the folder that holds the package, not the package itself.
    EXPECT_EQ (openedFile.loadFileAsString(), folder.getFullPathName());
    folder.deleteRecursively();
}

TEST (MakerWindow, CloseDuringAHeldBuildReturnsAtOnceAndLeavesNothing)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
    auto folder = makeFolder ("tavro-maker-held");
    auto stems = folder.getChildFile ("Long");
    stems.createDirectory();
    ASSERT_TRUE (sox (stems.getChildFile ("1-drums.wav"), 600.0));   // ten minutes to convert
    const int foldersBefore = makerFolders();

    juce::WaitableEvent release;
    // Set on the worker thread and read on the message thread, hence atomic.
    std::atomic<bool> entered { false };
    // Stands in for the builder: it reports that it was entered, waits, then runs the real build
    // with the same progress callback, through which the cancel arrives. The limit of 20 s keeps a
    // test that fails early from hanging for good.
    auto held = [&] (const TavroBuilder::Plan& p, bool flac, const juce::File& t,
                     const std::function<bool (float, const juce::String&)>& progress)
    {
        entered = true;
        release.wait (20000);
        return TavroBuilder::build (p, flac, t, progress);
    };

    // Declared after release, entered and held, so it is destroyed before them: a worker still
    // running on an early exit is joined while the things its builder refers to exist.
    std::vector<std::unique_ptr<TavroMakerContent::Worker>> kept;
    const auto target = folder.getChildFile ("Long.tavro");
    {
        auto window = std::make_unique<TavroMakerWindow> (std::make_unique<TavroMakerContent> (folder, held));
        auto* content = dynamic_cast<TavroMakerContent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        // Takes over the worker that is still building when the window closes, so the test can
        // look at its thread and decide when to join it.
        content->keepWorker = [&] (std::unique_ptr<TavroMakerContent::Worker> w) { kept.push_back (std::move (w)); };
        content->showPlan (stems);
        content->startBuild (target);
        // Waits up to about 2 s for the worker to be inside the builder. Closing sooner could test
        // a build that had not begun.
        for (int i = 0; i < 100 && ! entered; ++i)
            runMessages (20);
        ASSERT_TRUE (entered);
        writeScreenshot (*content, "maker-building");

        const auto start = juce::Time::getMillisecondCounterHiRes();
        window.reset();
        // A close that waited for the held builder would take up to the 20 s of its wait, far
        // above this limit of one second.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    }
    ASSERT_EQ (kept.size(), 1u);
    // The builder has not been released yet, so a running thread shows that the close handed the
    // worker over instead of ending it.
    EXPECT_TRUE (kept[0]->isThreadRunning());

    // Has to come before the clear, which would otherwise sit in the join until the builder's wait
    // runs out.
    release.signal();
    kept.clear();   // joins: the builder saw the cancel at its first step
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (target.withFileExtension (".tavro.part").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
    EXPECT_EQ (makerFolders(), foldersBefore);
    folder.deleteRecursively();
}
