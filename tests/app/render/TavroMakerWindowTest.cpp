// The package maker on folders of stems made with sox: target names, the
// report, a FLAC build read back and added once, "Show in Finder" through
// the opener, and a close during a held build that returns at once and
// leaves no target, ".part" or work folder. Under Xvfb, with pictures.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/window/WindowTestSupport.h"

#include "app/render/TavroMakerWindow.h"
#include "song/TavroPackage.h"

#include <cstdlib>

using namespace tavro::test;

namespace
{
    juce::File makeFolder (const juce::String& name)
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", false);
        f.createDirectory();
        return f;
    }

    bool sox (const juce::File& file, double seconds)
    {
        const auto command = "sox -n -r 44100 -c 2 -b 16 \"" + file.getFullPathName() + "\" synth "
                           + juce::String (seconds) + " sine 440 2>/dev/null";
        return std::system (command.toRawUTF8()) == 0;
    }

    int makerFolders()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .findChildFiles (juce::File::findDirectories, false, "Tavro2-maker-*").size();
    }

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
    for (const auto& c : { Case { "Live v1.2", "Live v1.2.tavro" }, Case { "song", "song.tavro" },
                           Case { "song.tavro", "song.tavro" }, Case { "SONG.TAVRO", "SONG.TAVRO" },
                           Case { "take.wav", "take.wav.tavro" } })
        EXPECT_EQ (TavroMakerContent::targetFor (dir.getChildFile (c.chosen)).getFileName(), juce::String (c.expected));

    EXPECT_EQ (TavroMakerContent::createdText (dir.getChildFile ("a.tavro"), 12345678), "Created a.tavro (11.8 MB)");
}

TEST (MakerReport, GoldenTexts)
{
    TavroBuilder::Plan empty;
    EXPECT_EQ (TavroMakerContent::reportFor (empty),
               "Nothing recognised in this folder.\n\nName the stems like 1-drums.wav, 2-bass.wav, 3-guitars.wav, 4-keys.wav, "
               "5-strings.wav, 6-winds.wav, 7-others.wav and 8-click.wav (flac and mp3 also work).\n");

    TavroBuilder::Plan plan;
    plan.entries.push_back ({ {}, "1-drums.wav", "1-drums.wav  (drums)", true });
    plan.otherFiles.add ("notes.txt");
    plan.warnings.add ("No MIDI file: the song has no tempo map.");
    EXPECT_EQ (TavroMakerContent::reportFor (plan),
               "This will go into the .tavro:\n  +  1-drums.wav  (drums)\n"
               "\nNot used (name not recognised):\n  -  notes.txt\n"
               "\nTo check:\n  !  No MIDI file: the song has no tempo map.\n");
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
    bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + folder.getFullPathName() + "/opened\"\n",
                                                   false, false, "\n");
    bin.getChildFile ("xdg-open").setExecutePermission (true);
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
    EXPECT_FALSE (content.chooseButton.isEnabled());
    waitUntilBuilt (content);
    ASSERT_FALSE (content.isBuilding());
    EXPECT_TRUE (content.statusLabel.getText().startsWith ("Created Live v1.2.tavro (")) << content.statusLabel.getText();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_FALSE (target.withFileExtension (".tavro.part").exists());
    EXPECT_EQ (TavroPackage::countStems (target), 2);
    const auto opened = TavroPackage::open (target, 48000.0, nullptr, folder.getChildFile ("cache"));
    EXPECT_TRUE (opened.error.isEmpty()) << opened.error;
    writeScreenshot (content, "maker-created");

    ASSERT_TRUE (content.addButton.isVisible());
    content.addButton.triggerClick();
    runMessages (50);
    content.addButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (added.size(), 1);
    EXPECT_FALSE (content.addButton.isEnabled());

    content.showButton.triggerClick();
    const auto openedFile = folder.getChildFile ("opened");
    for (int i = 0; i < 40 && ! openedFile.existsAsFile(); ++i)
        runMessages (50);
    runMessages (100);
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
    std::atomic<bool> entered { false };
    auto held = [&] (const TavroBuilder::Plan& p, bool flac, const juce::File& t,
                     const std::function<bool (float, const juce::String&)>& progress)
    {
        entered = true;
        release.wait (20000);
        return TavroBuilder::build (p, flac, t, progress);
    };

    std::vector<std::unique_ptr<TavroMakerContent::Worker>> kept;
    const auto target = folder.getChildFile ("Long.tavro");
    {
        auto window = std::make_unique<TavroMakerWindow> (std::make_unique<TavroMakerContent> (folder, held));
        auto* content = dynamic_cast<TavroMakerContent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        content->keepWorker = [&] (std::unique_ptr<TavroMakerContent::Worker> w) { kept.push_back (std::move (w)); };
        content->showPlan (stems);
        content->startBuild (target);
        for (int i = 0; i < 100 && ! entered; ++i)
            runMessages (20);
        ASSERT_TRUE (entered);
        writeScreenshot (*content, "maker-building");

        const auto start = juce::Time::getMillisecondCounterHiRes();
        window.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    }
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_TRUE (kept[0]->isThreadRunning());

    release.signal();
    kept.clear();   // joins: the builder saw the cancel at its first step
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (target.withFileExtension (".tavro.part").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
    EXPECT_EQ (makerFolders(), foldersBefore);
    folder.deleteRecursively();
}
