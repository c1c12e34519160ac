// Starts the built program under a display (Xvfb), finds its window through
// X11, checks it, takes a screenshot and quits it the two ways a user does.

#include "tests/app/RunningApp.h"
#include "tests/support/MidiFileBuilder.h"

#include <algorithm>

#include <sys/time.h>

using namespace tavro::test;

// One full life of the program from empty settings: the window appears, takes the close command
// and the process ends with 0. What it saved is judged afterwards from the settings file.
TEST (ApplicationWindow, StartsWithEmptySettingsAndClosesOnTheCloseCommand)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    RunningApp app;
    ASSERT_TRUE (app.started);
    ASSERT_NE (app.findWindow(), 0u) << app.output();

    // 900 x 810 with the title that names the remote page.
    Window w = waitForWindow (app, 900, 810, app.expectedTitle());
    ASSERT_NE (w, 0u);

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));   // let it paint
    takeScreenshot ("main-window.png");
    // The window is looked up again after the pause, which shows that it kept its size and title
    // while painting and gives the close command a current handle.
    w = waitForWindow (app, 900, 810, app.expectedTitle());
    ASSERT_NE (w, 0u);

    app.sendClose (w);
    // The exit has to come before the file is read; otherwise the test could see settings that are
    // still being written.
    EXPECT_EQ (app.waitForExit(), 0) << app.output();

    ASSERT_TRUE (fs::exists (app.settingsFile())) << app.settingsFile();
    const auto settings = readFile (app.settingsFile());
    EXPECT_NE (settings.find ("<PROPERTIES>"), std::string::npos) << settings;
    EXPECT_NE (settings.find ("checkForUpdates"), std::string::npos) << settings;
    // A first start stores its one empty setlist.
    EXPECT_NE (settings.find ("\"setlistCount\" val=\"1\""), std::string::npos) << settings;
    EXPECT_NE (settings.find ("Setlist 1"), std::string::npos) << settings;
}

namespace
{
    // A short song with a known modification time, so that stored measurements count.
    std::string writeSong (const fs::path& path, time_t modified)
    {
        // One note at 500000 microseconds a quarter note, which is 120 beats a minute.
        MidiFileBuilder midi;
        midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (960, 0, 60).endOfTrack();
        midi.writeTo (path.string());
        // utimes() takes the access time and then the modification time, each as seconds and
        // microseconds. Whole seconds are used so that the time matches the stored milliseconds
        // exactly.
        const timeval times[2] = { { modified, 0 }, { modified, 0 } };
        utimes (path.c_str(), times);
        return path.string();
    }

    // The attributes are pasted in as they are, so they must already be valid XML, and a caller
    // joining two groups has to put the blank between them.
    std::string songElement (const std::string& file, const std::string& attributes)
    {
        return "<s file=\"" + file + "\" " + attributes + "/>";
    }
}

// Starts the program on a prepared settings file with two setlists, closes it and checks that the
// file written on quit still holds the same names, songs and attributes.
TEST (ApplicationWindow, ShowsStoredSetlistsAndKeepsThemOnQuit)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    // The settings count in milliseconds: 1700000000 seconds is the fileTime 1700000000000 below.
    // If the two differed, the stored measurements would no longer belong to the files.
    const time_t modified = 1700000000;
    // The length of 205 does not come from the short song that writeSong() makes. Finding it again
    // after the quit shows that the stored measurement was kept and not replaced by a new one.
    const std::string measured = " fileTime=\"1700000000000\" length=\"205.0\" lyrics=\"1\" chords=\"0\" midi=\"1\" audio=\"0\"";

    RunningApp app (true, {}, [&] (const fs::path& home)
    {
        const auto opener = writeSong (home / "Opener.mid", modified);
        const auto ballad = writeSong (home / "Ballad.mid", modified);
        const auto unmeasured = writeSong (home / "New song.mid", modified);
        // Listed in the setlist but not written, to show that a song whose file is missing stays
        // in the list.
        const auto missing = (home / "Gone.mid").string();

        // An ofstream creates no folders, so the parent folder has to be made first.
        fs::create_directories (RunningApp::settingsFileIn (home).parent_path());
        std::ofstream out (RunningApp::settingsFileIn (home));
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
            << "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
            << "  <VALUE name=\"setlistCount\" val=\"2\"/>\n"
            << "  <VALUE name=\"selectedSetlist\" val=\"0\"/>\n"
            << "  <VALUE name=\"setlist.0.name\" val=\"Friday\"/>\n"
            << "  <VALUE name=\"setlist.0.songsXml\"><songs>"
            << songElement (opener, "name=\"Big opener\" transpose=\"2\"" + measured)
            << songElement (missing, "fileTime=\"0\" length=\"-1\"")
            << songElement (unmeasured, "fileTime=\"0\" length=\"-1\"")
            << songElement (ballad, "volume=\"-3\"" + measured)
            << "</songs></VALUE>\n"
            << "  <VALUE name=\"setlist.1.name\" val=\"Encores\"/>\n"
            << "  <VALUE name=\"setlist.1.songsXml\"><songs>"
            << songElement (ballad, measured)
            << "</songs></VALUE>\n"
            << "</PROPERTIES>\n";
    });
    ASSERT_TRUE (app.started);

    Window w = waitForWindow (app, 900, 810, app.expectedTitle());
    ASSERT_NE (w, 0u) << app.output();
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));   // let it paint
    takeScreenshot ("main-window-setlists.png");

    app.sendClose (w);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();

    // Nothing the window did on the way lost a setlist or a song.
    const auto settings = readFile (app.settingsFile());
    // The last text has no closing quote, so both "205" and "205.0" pass.
    for (auto* expected : { "\"setlistCount\" val=\"2\"", "Friday", "Encores", "Big opener", "Gone.mid",
                            "New song.mid", "transpose=\"2\"", "volume=\"-3\"", "length=\"205" })
        EXPECT_NE (settings.find (expected), std::string::npos) << expected << "\n" << settings;
    // Four songs in the first setlist and one in the second make five. Ballad.mid stands in both
    // and counts twice; each search starts one character on so that it does not find the same
    // place again.
    size_t songs = 0;
    for (auto at = settings.find ("<s file="); at != std::string::npos; at = settings.find ("<s file=", at + 1))
        ++songs;
    EXPECT_EQ (songs, 5u) << settings;
}

// The signal is sent once the window is there, so it meets a program that is fully up. A status of
// 0 with a settings file means that SIGINT leads to an orderly quit and not to the default death
// by signal.
TEST (ApplicationWindow, QuitsCleanlyOnSigint)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    RunningApp app;
    ASSERT_TRUE (app.started);
    const Window w = app.findWindow();
    ASSERT_NE (w, 0u) << app.output();

    kill (app.pid, SIGINT);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();
    EXPECT_TRUE (fs::exists (app.settingsFile())) << app.settingsFile();
}

// This test needs no display and therefore does not skip. The program must end by itself with
// status 1.
TEST (ApplicationWindow, WithoutADisplayItSaysSoAndFails)
{
    RunningApp app (false);
    ASSERT_TRUE (app.started);
    EXPECT_EQ (app.waitForExit(), 1);
    const auto text = app.output();
    EXPECT_NE (text.find ("display"), std::string::npos) << text;
    // One line break in total: the message is a single line and nothing else is printed with it.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
}
