// Damaged song packages played through the real program on JACK's dummy
// driver under Xvfb: each gives its failure dialog within a second, a normal
// package loads and plays after them, and SIGINT still ends the program.

#include "tests/app/window/ProgramSetup.h"
#include "tests/app/window/RemoteRequests.h"
#include "tests/song/package/PackageTestSupport.h"

#include <algorithm>

using namespace tavro::test;

namespace
{
    const char* const key = "damaged-Key";
    const char* const failureTitle = "Could not load .tavro";

    // Adds this test's key. The call is qualified because this function's name hides the shared
    // one inside this namespace.
    std::string command (int port, const std::string& text)
    {
        return tavro::test::command (port, text, key);
    }

    // Goes by the exact window title, so it cannot tell one failure dialog from the next.
    bool showsFailure (RunningApp& app)
    {
        const auto titles = app.windowTitles();
        return std::find (titles.begin(), titles.end(), failureTitle) != titles.end();
    }

    /** The failure dialog's window, 0 when none is shown. */
    Window failureWindow (RunningApp& app)
    {
        // Looks only at direct children of the root window and stops at the first match. Xlib
        // allocates the child list, so it is freed here once the search is over.
        Display* display = app.xDisplay();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (display != nullptr && XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
                if (app.title (children[i]) == failureTitle)
                    found = children[i];
            XFree (children);
        }
        return found;
    }

    struct Damaged
    {
        const char* extension;
        bool withMidi;      // without, the program works out the song's length from the stems
    };
}

TEST (DamagedPackageEndToEnd, EachFailsWithinASecondThenANormalSongPlaysAndSigintEndsTheProgram)
{
    if (const auto missing = missingForPlaying(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto work = fs::temp_directory_path() / ("tavro-damaged-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);

    // Four formats, each with and without a MIDI file. The index is also the song's row in the
    // show, as used by playnow below.
    const std::vector<Damaged> damaged { { ".flac", true }, { ".wav", true }, { ".mp3", false }, { ".aiff", false },
                                         { ".flac", false }, { ".wav", false }, { ".mp3", true }, { ".aiff", true } };
    std::vector<fs::path> songs;

    for (size_t i = 0; i < damaged.size(); ++i)
    {
        const juce::File file ((work / ("Damaged " + std::to_string (i) + ".tavro")).string());
        // The stem goes in first and song.mid after it, since the damage below is meant for the
        // first entry.
        std::vector<Entry> entries { { juce::String ("1-drums") + damaged[i].extension, stemBytes (damaged[i].extension), 0 } };
        if (damaged[i].withMidi)
            entries.push_back ({ "song.mid", songMid(), 0 });
        writeZip (file, entries);
        pushFirstEntryPastTheEnd (file);
        songs.push_back (file.getFullPathName().toStdString());
    }

    // Added last, so its row is damaged.size(), which is 8. It has 20 seconds of sound, enough to
    // be caught playing.
    const juce::File normal ((work / "Normal Song.tavro").string());
    writeZip (normal, { { "song.mid", songMid (480 * 60), 0 }, { "1-drums.wav", makeAudio (AudioKind::wav16, 48000 * 20, 2, 48000.0), 0 } });
    songs.push_back (normal.getFullPathName().toStdString());

    RunningApp app (true, {}, [&] (const fs::path& home) { writeProgramSettings (home, key, "Stage PC", "Show", songs); }, true);
    ASSERT_TRUE (app.started);
    ASSERT_NE (waitForWindow (app, 900, 810, "Tavro    web:stagepc.local:" + std::to_string (app.webPort)), 0u) << app.output();
    const int port = app.webPort;

    // Up to 200 tries, 100 ms apart, until the key gives control. Commands sent before that might
    // be refused.
    for (int i = 0; i < 200 && ! contains (ask (port, "GET /api/state?key=" + std::string (key)), "\"control\":true"); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    for (size_t i = 0; i < damaged.size(); ++i)
    {
        // Taken before the command is sent, so the time of the request counts towards the second
        // allowed.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (command (port, "playnow:0:" + std::to_string (i)), "{\"ok\":true}");

        bool shown = false;
        // Waits up to 20 seconds although only one is allowed, so that a slow dialog is reported
        // with its time and not as missing.
        while (! (shown = showsFailure (app)) && std::chrono::steady_clock::now() - start < std::chrono::seconds (20))
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        // Measured before the checks, the printing and the screenshot, which would otherwise add
        // to it.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE (shown) << "no failure for " << damaged[i].extension << "\n" << app.output();
        EXPECT_LT (elapsed, std::chrono::seconds (1)) << damaged[i].extension << " with MIDI " << damaged[i].withMidi;

        std::cout << damaged[i].extension << (damaged[i].withMidi ? " with" : " without") << " MIDI: failure shown after "
                  << std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count() << " ms" << std::endl;

        if (i == 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500));   // painted
            takeScreenshot ("damaged-package.png");
        }

        // Closed as its window's close button does.
        const Window dialog = failureWindow (app);
        // Fatal, as there would be no window to send the close request to.
        ASSERT_NE (dialog, 0u);
        app.sendClose (dialog);
        // The dialog must be gone before the next row starts: a title left over would count at
        // once as the next package's failure.
        for (int k = 0; k < 200 && showsFailure (app); ++k)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ASSERT_FALSE (showsFailure (app));
    }

    // The normal package after them loads and plays (until the device is open
    // a loaded song cannot start, so ask again).
    std::string state;
    // Up to 30 requests, each followed by ten looks 100 ms apart, so about half a minute in all.
    // Both loops test the same state and end as soon as the song plays.
    for (int attempt = 0; attempt < 30 && ! contains (state, "\"playing\":true"); ++attempt)
    {
        EXPECT_EQ (command (port, "playnow:0:" + std::to_string (damaged.size())), "{\"ok\":true}");
        for (int k = 0; k < 10 && ! contains (state, "\"playing\":true"); ++k)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            state = ask (port, "GET /api/state");
        }
    }
    EXPECT_TRUE (contains (state, "\"playing\":true")) << state << app.output();
    // The title is the package's file name without its extension, which shows that the right row
    // was loaded.
    EXPECT_TRUE (contains (ask (port, "GET /api/song"), "\"song\":\"Normal Song\""));
    EXPECT_FALSE (showsFailure (app));

    // Sent while the song plays. Exit status 0 requires an orderly end, not death by the signal.
    kill (app.pid, SIGINT);
    EXPECT_EQ (app.waitForExit (60), 0) << app.output();
    fs::remove_all (work);
}
