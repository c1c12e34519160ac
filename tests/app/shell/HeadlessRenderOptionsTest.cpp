/*
 * Checks, without starting the program, how a command line is turned into render options and how
 * the state of a finished render is turned into an exit status. Both tests walk a table of rows
 * and hand each row to a static function of HeadlessRender, then compare the answer with the row's
 * last fields. A scoped trace or a row's text tells which row failed.
 */
#include "app/shell/HeadlessRender.h"

#include <gtest/gtest.h>

TEST (HeadlessRender, ReadsTheArgumentsOneByOne)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    struct Case
    {
        std::vector<const char*> arguments;
        // The expected return value of optionsFrom. Where it is false the fields below are not
        // compared, so those rows leave them blank.
        bool render;
        std::string soundFont;
        juce::String folder;
        std::vector<juce::String> files;   // relative to the working folder; "" for none
        bool demo;
    };
    // --demo counts only after the keyword, but it never becomes a file: the second row renders
    // with an empty file list, and the fourth lists x.mid and y.kar without it. The keyword must
    // match in case.
    const Case cases[] = {
        { { "--render-internal", "a.sf2", "out" }, false, "", "", {}, false },
        { { "--render-internal", "a.sf2", "out", "--demo" }, true, "a.sf2", "out", {}, true },
        { { "--demo", "--render-internal", "a.sf2", "out", "x.mid" }, true, "a.sf2", "out", { "x.mid" }, false },
        { { "--render-internal", "a.sf2", "out", "x.mid", "--demo", "y.kar" }, true, "a.sf2", "out", { "x.mid", "y.kar" }, true },
        { { "--render-internal", "my fonts/a b.sf2", "/abs/out", "a\tb.mid" }, true, "my fonts/a b.sf2", "/abs/out", { "a\tb.mid" }, false },
        { { "--render-internal", "a.sf2", "out", "" }, true, "a.sf2", "out", { "" }, false },
        { { "--render-internal", "\"q.sf2\"", "out", "x.mid" }, true, "\"q.sf2\"", "out", { "x.mid" }, false },
        { { "x", "--Render-Internal", "a.sf2", "out", "x.mid" }, false, "", "", {}, false },
    };

    for (const auto& c : cases)
    {
        juce::StringArray arguments;
        for (auto* a : c.arguments)
            arguments.add (juce::String::fromUTF8 (a));
        SCOPED_TRACE (arguments.joinIntoString (" | "));

        RenderOptions o;
        ASSERT_EQ (HeadlessRender::optionsFrom (arguments, o), c.render);
        if (! c.render)
            continue;

        EXPECT_EQ (o.soundFontPath, c.soundFont);
        EXPECT_EQ (o.folder, cwd.getChildFile (c.folder));
        // Fatal on a mismatch, because the loop below indexes o.files by the expected count.
        ASSERT_EQ (o.files.size(), c.files.size());
        // An empty argument keeps its place in the list as an empty File and is not resolved to
        // the working folder.
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ (o.files[i], c.files[i].isEmpty() ? juce::File() : cwd.getChildFile (c.files[i]));
        EXPECT_EQ (o.demo, c.demo);
        // No argument in the table sets the values from here on, so they are the same for every
        // row that renders.
        EXPECT_TRUE (o.internal);
        EXPECT_TRUE (o.flac);
        EXPECT_FALSE (o.keepWav);
        EXPECT_FALSE (o.normalize);
        EXPECT_FALSE (o.gmReset);
        EXPECT_EQ (o.delayMs, 0.0);
        EXPECT_EQ (o.synth.gain, 50);
        EXPECT_EQ (o.synth.reverbLevel, 10);
    }
}

TEST (HeadlessRender, TheExitStatusTellsAFailure)
{
    struct Case { const char* what; juce::String error; bool stopped; juce::StringArray log; int namedFiles; int status; };
    // Without an error or a stop, the packages made are weighed against namedFiles: one "Created"
    // line for two named files gives 1. The empty argument logs a line but is not in namedFiles,
    // so one package for one name gives 0. A warning line changes nothing.
    const Case cases[] = {
        { "everything made", {}, false, { "Created a.tavro (1.0 MB)", "Warning: 1 drums clipped. Lower the SoundFont gain in Settings and render again.",
                                          "Created b.tavro (1.0 MB)" }, 2, 0 },
        { "nothing asked for", {}, false, {}, 0, 0 },
        { "an empty argument, skipped", {}, false, { "Skipped : cannot be read.", "Created b.tavro (1.0 MB)" }, 1, 0 },
        { "a file without notes", {}, false, { "Skipped a.mid: no notes.", "Created b.tavro (1.0 MB)" }, 2, 1 },
        { "only unreadable files", {}, false, { "Skipped a.mid: cannot be read.", "Skipped b.mid: cannot be read." }, 2, 1 },
        { "an error", "Cannot load the SoundFont: x", false, {}, 1, 1 },
        { "a failed pass", "Writing 1-drums.wav failed (disk full?)", false, { "Stopped on a: Writing 1-drums.wav failed (disk full?)" }, 1, 1 },
        { "stopped", {}, true, {}, 1, 1 },
        { "stopped after the last package", {}, true, { "Created a.tavro (1.0 MB)" }, 1, 1 },
        { "a package not made", {}, false, { "Created a.tavro (1.0 MB)", "Could not make b.tavro: Writing the zip file failed." }, 2, 1 },
    };
    for (const auto& c : cases)
    {
        RenderStatus s;
        s.finished = true;
        s.error = c.error;
        s.stopped = c.stopped;
        s.log = c.log;
        EXPECT_EQ (HeadlessRender::exitStatusFor (s, c.namedFiles), c.status) << c.what;
    }
}
