// The real program with a settings file damaged between two starts: a save
// keeps the file it replaces, and the next start keeps the damaged bytes,
// takes the setlists from the previous save and says so once in an alert.

#include "tests/app/RunningApp.h"
#include "tests/remote/SocketClient.h"
#include "tests/support/MidiFileBuilder.h"

using namespace tavro::test;

namespace
{
    const char* const key = "settings-key";

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    template <typename Check>
    bool waitUntil (Check check, int seconds = 20)
    {
        for (int i = 0; i < seconds * 10; ++i)
        {
            if (check())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return check();
    }

    void writeBytes (const fs::path& path, const std::string& bytes)
    {
        fs::create_directories (path.parent_path());
        std::ofstream (path, std::ios::binary) << bytes;
    }

    std::string writeSong (const fs::path& path)
    {
        MidiFileBuilder midi;
        midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (960, 0, 60).endOfTrack();
        return midi.writeTo (path.string());
    }
}

TEST (DamagedSettingsFile, TheNextStartShowsTheSetlistsOfThePreviousSave)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    const auto work = fs::temp_directory_path() / ("tavro-damaged-settings-" + std::to_string (getpid()));
    fs::create_directories (work);
    const auto opener = writeSong (work / "Opener.mid");
    const auto ballad = writeSong (work / "Ballad.mid");
    // Not yet measured: the scanner measures it, and the program saves.
    const auto unmeasured = writeSong (work / "New song.mid");
    const std::string written =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
        "  <VALUE name=\"webControlKey\" val=\"" + std::string (key) + "\"/>\n"
        "  <VALUE name=\"setlistCount\" val=\"2\"/>\n"
        "  <VALUE name=\"selectedSetlist\" val=\"0\"/>\n"
        "  <VALUE name=\"setlist.0.name\" val=\"Friday\"/>\n"
        "  <VALUE name=\"setlist.0.songsXml\"><songs><s file=\"" + opener + "\" name=\"Big opener\"/>"
        "<s file=\"" + unmeasured + "\" fileTime=\"0\" length=\"-1\"/></songs></VALUE>\n"
        "  <VALUE name=\"setlist.1.name\" val=\"Encores\"/>\n"
        "  <VALUE name=\"setlist.1.songsXml\"><songs><s file=\"" + ballad + "\" name=\"Last ballad\"/></songs></VALUE>\n"
        "</PROPERTIES>\n";

    // First start: the two setlists are saved again, the file they replace kept.
    std::string saved, previous;
    {
        RunningApp app (true, {}, [&] (const fs::path& home) { writeBytes (RunningApp::settingsFileIn (home), written); });
        ASSERT_TRUE (app.started);
        ASSERT_NE (waitForWindow (app, 900, 810, app.expectedTitle()), 0u) << app.output();
        const auto previousFile = fs::path (app.settingsFile().string() + ".previous");
        EXPECT_TRUE (waitUntil ([&] { return fs::exists (previousFile); })) << "no save kept the file it replaced";
        kill (app.pid, SIGINT);
        ASSERT_EQ (app.waitForExit(), 0) << app.output();
        saved = readFile (app.settingsFile());
        previous = readFile (previousFile);
    }
    ASSERT_TRUE (contains (saved, "Encores") && contains (saved, "Friday")) << saved;
    ASSERT_TRUE (contains (previous, "Encores") && contains (previous, "Friday")) << previous;

    // The file cut to two thirds, as a disk fault or a stopped copy leaves it.
    const auto cut = saved.substr (0, saved.size() * 2 / 3);
    RunningApp app (true, {}, [&] (const fs::path& home)
    {
        writeBytes (RunningApp::settingsFileIn (home), cut);
        writeBytes (RunningApp::settingsFileIn (home).string() + ".previous", previous);
        writeBytes (RunningApp::settingsFileIn (home).parent_path() / "TavroGuiTest_temp5e1f.settings", cut);
    });
    ASSERT_TRUE (app.started);
    ASSERT_NE (waitForWindow (app, 900, 810, app.expectedTitle()), 0u) << app.output();

    // Both setlists are in the running program.
    for (auto [song, setlist] : { std::pair { "opener", "Friday" }, std::pair { "ballad", "Encores" } })
    {
        std::string found;
        waitUntil ([&]
        {
            found = ask (app.webPort, "GET /api/search?q=" + std::string (song) + "&key=" + key);
            return contains (found, setlist);
        });
        EXPECT_TRUE (contains (found, std::string ("\"setlistName\":\"") + setlist + "\"")) << found;
    }

    // Told once, in an alert of its own, and on the log.
    EXPECT_TRUE (waitUntil ([&]
    {
        const auto titles = app.windowTitles();
        return std::find (titles.begin(), titles.end(), "Settings file damaged") != titles.end();
    })) << app.output();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));   // let it paint
    takeScreenshot ("settings-damaged-alert.png");

    // The damaged bytes are kept byte for byte; the temporary file is gone.
    const auto folder = app.settingsFile().parent_path();
    std::vector<fs::path> kept;
    for (auto& entry : fs::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();
        EXPECT_EQ (name.find ("_temp"), std::string::npos) << name;
        if (name.rfind ("TavroGuiTest.settings.unreadable-", 0) == 0)
            kept.push_back (entry.path());
    }
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_EQ (readFile (kept[0]), cut);
    const auto log = app.output();
    EXPECT_TRUE (contains (log, app.settingsFile().string() + " could not be read")) << log;
    EXPECT_TRUE (contains (log, kept[0].string())) << log;
    EXPECT_TRUE (contains (log, "previous save")) << log;

    kill (app.pid, SIGINT);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();
    const auto after = readFile (app.settingsFile());
    EXPECT_TRUE (contains (after, "Encores") && contains (after, "Last ballad")) << after;
    fs::remove_all (work);
}
