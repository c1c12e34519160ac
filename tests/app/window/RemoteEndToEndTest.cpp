// The remote control against the real program on JACK's dummy driver under
// Xvfb: commands with the control key play, mix, back up, restore and
// picture the window, and SIGINT under a stream of requests ends it cleanly.

#include "tests/app/window/ProgramSetup.h"
#include "tests/app/window/RemoteRequests.h"
#include "tests/support/StrictJson.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

using namespace tavro::test;

namespace
{
    const char* const key = "e2e-Key";

    std::string command (int port, const std::string& text)
    {
        return tavro::test::command (port, text, key);
    }
}

TEST (RemoteEndToEnd, CommandsWithTheKeyDriveTheProgram)
{
    if (const auto missing = missingForPlaying(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto work = fs::temp_directory_path() / ("tavro-remote-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);
    const auto first = work / "First Song.mid", second = work / "Second Song.mid", third = work / "Restored Song.mid";
    writeSong (first, 240);
    writeSong (second, 16);
    writeSong (third, 16);

    const auto writeSettings = [&] (const fs::path& home)
    {
        writeProgramSettings (home, key, "Stage PC!", "Show", { first, second });
    };

    RunningApp app (true, {}, writeSettings, true, { "TAVRO_DEV=1" });
    ASSERT_TRUE (app.started);
    // The title names the label the responder answers, made from the setting.
    Window w = waitForWindow (app, 900, 810, "Tavro    web:stagepc.local:" + std::to_string (app.webPort));
    ASSERT_NE (w, 0u) << app.output();
    const int port = app.webPort;

    const auto before = waitFor (port, "GET /api/state?key=" + std::string (key),
                                 [] (const std::string& b) { return contains (b, "\"control\":true"); });
    ASSERT_TRUE (contains (before, "\"control\":true")) << before << app.output();
    EXPECT_TRUE (StrictJson::isValid (before)) << before;
    EXPECT_EQ (member (before, "playing"), "false");

    // Without the key nothing is accepted.
    EXPECT_EQ (ask (port, "POST /api/control?cmd=play"), "{\"ok\":false,\"error\":\"unauthorized\"}");

    // Play the first row out of order: a new song, playing. Until the audio
    // device is open the song loads but cannot start, so ask again.
    std::string playing;
    for (int attempt = 0; attempt < 30 && member (playing, "playing") != "true"; ++attempt)
    {
        EXPECT_EQ (command (port, "playnow:0:0"), "{\"ok\":true}");
        for (int i = 0; i < 10 && member (playing, "playing") != "true"; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            playing = ask (port, "GET /api/state");
        }
    }
    EXPECT_EQ (member (playing, "playing"), "true") << playing << app.output();
    EXPECT_NE (member (playing, "songRev"), member (before, "songRev")) << playing;
    const auto song = ask (port, "GET /api/song");
    EXPECT_TRUE (contains (song, "\"song\":\"First Song\"")) << song.substr (0, 200);
    EXPECT_TRUE (StrictJson::isValid (song));
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    takeScreenshot ("remote-play.png");

    // A click on strip 2 through the remote: family 1 off.
    EXPECT_EQ (command (port, "click:1"), "{\"ok\":true}");
    const auto families = waitFor (port, "GET /api/families", [] (const std::string& b)
    {
        return contains (b, "{\"families\":[{\"volume\":127,\"enabled\":true,") && contains (b, "},{\"volume\":127,\"enabled\":false,");
    });
    EXPECT_TRUE (contains (families, "},{\"volume\":127,\"enabled\":false,")) << families;

    // A family change from the web reaches the strips and comes back in the document.
    EXPECT_EQ (ask (port, "GET /api/family?family=3&volume=64&enabled=1&key=" + std::string (key)), "{\"ok\":true}");
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_TRUE (contains (ask (port, "GET /api/families"), "{\"volume\":64,\"enabled\":true,"));

    // Backup, then a restore from a generated backup, seen in the setlist document.
    const auto backup = work / "all.backup";
    EXPECT_EQ (command (port, "backupto:" + backup.string()), "{\"ok\":true}");
    for (int i = 0; i < 100 && ! fs::exists (backup); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const auto backupText = readFile (backup);
    EXPECT_TRUE (contains (backupText, "<tavrobackup")) << backupText;
    EXPECT_TRUE (contains (backupText, "Second Song.mid"));

    const auto restore = work / "restore.backup";
    std::ofstream (restore) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tavrobackup version=\"1\" selected=\"0\">"
                            << "<setlist name=\"Restored\"><s file=\"" << third.string() << "\"/></setlist></tavrobackup>\n";
    EXPECT_EQ (command (port, "restorefrom:" + restore.string()), "{\"ok\":true}");
    const auto list = waitFor (port, "GET /api/setlist?key=" + std::string (key),
                               [] (const std::string& b) { return contains (b, "\"name\":\"Restored\""); });
    EXPECT_TRUE (contains (list, "\"name\":\"Restored\"")) << list;
    EXPECT_TRUE (contains (list, "\"title\":\"Restored Song\"")) << list;

    // A picture of the window.
    const auto snapshot = work / "window.png";
    EXPECT_EQ (command (port, "snapshot:" + snapshot.string()), "{\"ok\":true}");
    juce::Image image;
    for (int i = 0; i < 100 && ! image.isValid(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (fs::exists (snapshot))
            image = juce::ImageFileFormat::loadFrom (juce::File (snapshot.string()));
    }
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 810);

    // A picture of the settings window's Audio tab, which then closes.
    const auto settingsPicture = work / "settings-audio.png";
    EXPECT_EQ (command (port, "settings:2:" + settingsPicture.string()), "{\"ok\":true}");
    juce::Image settingsImage;
    for (int i = 0; i < 100 && ! settingsImage.isValid(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (fs::exists (settingsPicture))
            settingsImage = juce::ImageFileFormat::loadFrom (juce::File (settingsPicture.string()));
    }
    EXPECT_EQ (settingsImage.getWidth(), 700);
    EXPECT_EQ (settingsImage.getHeight(), 640);

    // SIGINT while family and control requests keep coming: a clean exit.
    std::atomic<bool> hammering { true };
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back ([&, t]
        {
            for (int i = 0; hammering; ++i)
            {
                if (t % 2 == 0)
                    ask (port, "GET /api/family?family=" + std::to_string (i % 8) + "&volume=" + std::to_string (i % 128)
                                   + "&enabled=1&key=" + key);
                else
                    command (port, i % 2 == 0 ? "next" : "play");
            }
        });
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    kill (app.pid, SIGINT);
    const int status = app.waitForExit (60);
    hammering = false;
    for (auto& c : clients)
        c.join();
    EXPECT_EQ (status, 0) << app.output();
    fs::remove_all (work);
}

TEST (RemoteEndToEnd, Port80TakenTheProgramServes8888AndSaysSo)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    // This test runs in a network namespace of its own: port 80 there is its to take.
    const int blocker = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl (INADDR_ANY);
    a.sin_port = htons (80);
    if (::bind (blocker, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0 || ::listen (blocker, 1) != 0)
    {
        ::close (blocker);
        GTEST_SKIP() << "cannot take port 80 here";
    }

    RunningApp app (true, {}, {}, false, { "TAVRO_WEB_PORT=" });
    ASSERT_TRUE (app.started);
    Window w = waitForWindow (app, 900, 810, "Tavro    web:tavro.local:8888");
    ASSERT_NE (w, 0u) << app.output();
    const auto state = waitFor (8888, "GET /api/state", [] (const std::string& b) { return ! b.empty(); });
    EXPECT_TRUE (StrictJson::isValid (state)) << state;
    app.sendClose (w);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();
    ::close (blocker);
}
