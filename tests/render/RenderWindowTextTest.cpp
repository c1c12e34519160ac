// The render window's texts and its start checks.

#include "render/RenderWindowText.h"

#include "render/RenderNames.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

TEST (RenderWindowText, Minutes)
{
    struct Case { double seconds; const char* text; };
    // Minutes are rounded to the nearest, with halves going to the even number: 90 s is 1.5 and
    // gives 2, 150 s is 2.5 and also gives 2, 210 s is 3.5 and gives 4. Nothing is shown below 1
    // min. Hours are split off after rounding, so 3630 s is 60.5, becomes 60 and reads "1 h 00
    // min".
    const Case cases[] = {
        { 0, "1 min" }, { 30, "1 min" }, { 89, "1 min" }, { 90, "2 min" }, { 150, "2 min" }, { 210, "4 min" },
        { 3540, "59 min" }, { 3569, "59 min" }, { 3630, "1 h 00 min" }, { 3900, "1 h 05 min" },
        { 7290, "2 h 02 min" }, { 36000, "10 h 00 min" },
    };
    for (auto& c : cases)
        EXPECT_EQ (renderMinutesText (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST (RenderWindowText, Estimate)
{
    RenderEstimate e;
    // 200 s is 3.33 minutes and reads as 3. The second estimate checks the plural of song and an
    // estimate above an hour.
    e.songs = 1; e.passes = 3; e.seconds = 200;
    EXPECT_EQ (renderEstimateText (e), "1 song, 3 passes, about 3 min");
    e.songs = 2; e.passes = 9; e.seconds = 3900;
    EXPECT_EQ (renderEstimateText (e), "2 songs, 9 passes, about 1 h 05 min");
}

TEST (RenderWindowText, ChannelItems)
{
    using Items = std::vector<std::pair<juce::String, int>>;
    // Turns the items into plain pairs, so that text, id and order are compared in one go.
    auto flat = [] (const juce::StringArray& names)
    {
        Items out;
        for (auto& i : renderChannelItems (names))
            out.push_back ({ i.text, i.id });
        return out;
    };

    EXPECT_EQ (flat ({}), (Items { { "This device has no inputs", 1 } }));
    EXPECT_EQ (flat ({ "In 1" }), (Items { { "Choose the input channels...", 1 }, { "In 1 (mono)", 1000 } }));
    EXPECT_EQ (flat ({ "In 1", "In 2" }),
               (Items { { "Choose the input channels...", 1 }, { "In 1 + In 2 (stereo)", 2000 },
                        { "In 1 (mono)", 1000 }, { "In 2 (mono)", 1001 } }));
    // The ids carry the choice: 1 is the line that chooses nothing, 1000 + n is input n alone,
    // 2000 + n is the pair that starts at n. Pairs do not overlap, so B + C is not offered and the
    // odd C is mono only.
    EXPECT_EQ (flat ({ "A", "B", "C" }),
               (Items { { "Choose the input channels...", 1 }, { "A + B (stereo)", 2000 },
                        { "A (mono)", 1000 }, { "B (mono)", 1001 }, { "C (mono)", 1002 } }));
}

TEST (RenderWindowText, StartChecksInOrder)
{
    juce::TemporaryFile tmp;
    // TemporaryFile only picks a free name, so a folder can be created under it.
    auto folder = tmp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const std::vector<juce::File> files { folder.getChildFile ("a.mid") };

    struct Case { bool files; bool folder; bool internal; const char* midiOut; int input; const char* problem; };
    // Each row passes one more check than the rows before it, which fixes the order of the
    // messages. An internal render needs neither a MIDI output nor input channels, so it passes
    // with both unset.
    const Case cases[] = {
        { false, false, false, "", 0, "Choose one or more MIDI files." },
        { true, false, false, "", 0, "Choose an output folder." },
        { true, true, true, "", 0, "" },
        { true, true, false, "", 0, "Choose the MIDI output." },
        { true, true, false, "test:loopback", 0, "Choose the input channels." },
        { true, true, false, "test:loopback", 2000, "" },
    };
    for (auto& c : cases)
    {
        RenderPrefs p;
        // A folder that is set but does not exist is refused with the same message as none.
        p.folder = c.folder ? folder : folder.getChildFile ("missing");
        p.internal = c.internal;
        p.midiOut = c.midiOut;
        p.input = c.input;
        EXPECT_EQ (renderStartProblem (c.files ? files : std::vector<juce::File> {}, p), juce::String (c.problem));
    }
    folder.deleteRecursively();
}

TEST (RenderWindowText, Overwrites)
{
    juce::TemporaryFile tmp;
    auto folder = tmp.getFile();
    ASSERT_TRUE (folder.createDirectory());

    std::vector<juce::File> files;
    // The songs themselves are never written; the output names are worked out from their paths.
    for (int i = 1; i <= 9; ++i)
        files.push_back (folder.getChildFile ("Song " + juce::String (i) + ".mid"));

    RenderPrefs p;
    p.folder = folder;
    p.demo = true;
    p.keepWav = true;

    const auto demoName = renderOutputName (files[0], true);
    ASSERT_TRUE (demoName.contains ("(demo 30s)"));
    folder.getChildFile (demoName + ".tavro").replaceWithText ("x");
    folder.getChildFile (demoName + "_wav").createDirectory();
    // A kept WAV folder counts as an overwrite of its own and is marked as a folder.
    EXPECT_EQ (renderOverwrites ({ files[0] }, p), juce::StringArray (demoName + ".tavro", demoName + "_wav (folder)"));

    // The WAV folder still exists, but it is not listed because this render would not write to it.
    p.keepWav = false;
    EXPECT_EQ (renderOverwrites ({ files[0] }, p), juce::StringArray (demoName + ".tavro"));
    // Without the demo mark the output has another name, so the files made above no longer clash.
    p.demo = false;
    EXPECT_TRUE (renderOverwrites ({ files[0] }, p).isEmpty());

    for (auto& f : files)
        folder.getChildFile (renderOutputName (f, false) + ".tavro").replaceWithText ("x");
    auto list = renderOverwrites (files, p);
    ASSERT_EQ (list.size(), 9);
    auto message = renderOverwriteMessage (folder, list);
    // The message names the first six of the nine and counts the rest.
    EXPECT_EQ (message, "These already exist in " + folder.getFileName() + ":\n\n"
                        + juce::StringArray (list.begin(), 6).joinIntoString ("\n")
                        + "\n... and 3 more\n\nOverwrite them?");
    EXPECT_EQ (renderOverwriteMessage (folder, { "a.tavro" }),
               "These already exist in " + folder.getFileName() + ":\n\na.tavro\n\nOverwrite them?");
    folder.deleteRecursively();
}

TEST (RenderWindowText, ProgressLines)
{
    RenderStatus s;
    // A status with nothing filled in must give usable text: a total of 0 seconds gives progress
    // 0, and the time left shows the smallest value, 1 min.
    auto t = renderProgressText (s, false);
    EXPECT_EQ (t.progress, 0.0);
    EXPECT_EQ (t.heading, "Rendering...");
    EXPECT_EQ (t.songLine, "");
    EXPECT_EQ (t.passLine, "Preparing...");
    EXPECT_EQ (t.timeLine, "About 1 min left");

    s.running = true; s.song = 2; s.songCount = 3; s.songName = "Intro";
    s.pass = 1; s.passCount = 4; s.passName = "1 drums"; s.phase = "Recording";
    // 100 of 1000 seconds give progress 0.1, and the remaining 900 seconds read as 15 min.
    s.doneSeconds = 100; s.totalSeconds = 1000; s.log.add ("one"); s.log.add ("two");
    t = renderProgressText (s, false);
    EXPECT_DOUBLE_EQ (t.progress, 0.1);
    EXPECT_EQ (t.songLine, "Song 2 of 3:  Intro");
    EXPECT_EQ (t.passLine, "Pass 1 of 4:  1 drums   (Recording)");
    EXPECT_EQ (t.timeLine, "About 15 min left");
    EXPECT_EQ (t.log, "one\ntwo");
    // With the second argument true, the time line no longer follows the remaining 900 seconds.
    EXPECT_EQ (renderProgressText (s, true).timeLine, "About 1 min left");

    // A render that takes longer than estimated keeps the bar at full instead of passing 1.
    s.doneSeconds = 2000;
    EXPECT_EQ (renderProgressText (s, false).progress, 1.0);

    // Once finished, the time line is empty and the pass line shows the phase alone, although the
    // pass fields are still set.
    s.finished = true; s.phase = "Done";
    t = renderProgressText (s, false);
    EXPECT_EQ (t.heading, "Done");
    EXPECT_EQ (t.passLine, "Done");
    EXPECT_EQ (t.timeLine, "");
    s.stopped = true; s.phase = "Stopped";
    EXPECT_EQ (renderProgressText (s, false).heading, "Stopped");
}

TEST (RenderWindowText, DelayField)
{
    struct Case { const char* text; double ms; };
    // Text without a number counts as 0, and values beyond the range are held at 4999.99 ms on
    // either side.
    const Case cases[] = {
        { "12.5", 12.5 }, { "-3", -3.0 }, { "abc", 0.0 }, { "", 0.0 }, { "99999999", 4999.99 }, { "-99999999", -4999.99 },
    };
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ (renderDelayFromText (c.text), c.ms) << c.text;
    EXPECT_EQ (renderDelayText (41.26), "41.3");
    EXPECT_EQ (renderDelayText (0.0), "0.0");
}

TEST (RenderPrefsStore, ThroughAPropertiesFile)
{
    juce::TemporaryFile tmp (".settings");
    juce::PropertiesFile::Options o;
    {
        // This file object is gone before the second one opens, so the values read below come from
        // the disk.
        juce::PropertiesFile file (tmp.getFile(), o);
        auto p = RenderPrefs::fromProperties (file);
        // With nothing stored, FLAC is the only switch that is on.
        EXPECT_TRUE (p.flac);
        EXPECT_FALSE (p.keepWav || p.gmReset || p.demo || p.internal);
        EXPECT_EQ (p.input, 0);
        EXPECT_EQ (p.delayMs, 0.0);
        EXPECT_EQ (p.folder, juce::File());

        p.midiOut = "test:loopback";
        p.inputDevice = "Loopback";
        p.input = 2000;
        p.delayMs = 41.25;
        p.folder = tmp.getFile().getParentDirectory();
        // Every switch gets the opposite of its default, so one that was not stored would show up
        // when read back.
        p.keepWav = true; p.flac = false; p.gmReset = true; p.demo = true; p.internal = true;
        p.toProperties (file);
        ASSERT_TRUE (file.save());
    }
    {
        juce::PropertiesFile file (tmp.getFile(), o);
        auto p = RenderPrefs::fromProperties (file);
        EXPECT_EQ (p.midiOut, "test:loopback");
        EXPECT_EQ (p.inputDevice, "Loopback");
        EXPECT_EQ (p.input, 2000);
        EXPECT_DOUBLE_EQ (p.delayMs, 41.25);
        EXPECT_EQ (p.folder, tmp.getFile().getParentDirectory());
        EXPECT_TRUE (p.keepWav && ! p.flac && p.gmReset && p.demo && p.internal);

        // The stored text can hold anything, so reading limits it just as the text field does. NaN
        // and infinity become 0 instead of a limit.
        for (auto [stored, want] : { std::pair<const char*, double> { "99999999", 4999.99 }, { "-8000", -4999.99 },
                                     { "nan", 0.0 }, { "inf", 0.0 }, { "-12.5", -12.5 } })
        {
            file.setValue ("render.delayMs", stored);
            EXPECT_DOUBLE_EQ (RenderPrefs::fromProperties (file).delayMs, want) << stored;
        }
    }
}
