// Songs played one after another in the real program on JACK's dummy driver:
// a song that turned its channel down leaves the next one as loud as on a
// fresh start, and a family fader moved away and back leaves the level.
// The program's outputs are recorded with jack_rec.

#include "tests/app/window/JackRecording.h"
#include "tests/app/window/ProgramSetup.h"
#include "tests/app/window/RemoteRequests.h"

#include <cmath>

using namespace tavro::test;

namespace
{
    const char* const key = "levels-Key";

    /** One organ chord held for a minute on channel 1 (the keys), at a steady
        level; the first song also turns the channel down to 20. */
    void writeOrganSong (const fs::path& file, bool turnedDown)
    {
        MidiFileBuilder builder (0, 480);
        auto& track = builder.track();
        track.tempo (0, 500000).program (0, 0, 19);
        if (turnedDown)
            track.controller (0, 0, 7, 20);
        track.noteOn (0, 0, 60, 100).noteOn (0, 0, 64, 100).noteOn (0, 0, 67, 100)
             .noteOff (480 * 120, 0, 60).noteOff (0, 0, 64).noteOff (0, 0, 67).endOfTrack();
        const auto bytes = builder.bytes();
        std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    }

    double levelDb (const Recording& take)
    {
        double sum = 0.0;
        size_t n = 0;
        for (size_t c = 0; c < std::min<size_t> (2, take.channels.size()); ++c)
            for (float s : take.channels[c])
            {
                sum += (double) s * s;
                ++n;
            }
        return n == 0 ? -300.0 : 10.0 * std::log10 (sum / (double) n + 1e-30);
    }
}

TEST (ChannelStateEndToEnd, NoChannelStateCarriesToTheNextSongAndFadersComeBackToTheSongsLevel)
{
    if (const auto missing = missingForPlaying(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto work = fs::temp_directory_path() / ("tavro-levels-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);
    const auto songA = work / "Quiet Organ.mid", songB = work / "Organ.mid";
    writeOrganSong (songA, true);
    writeOrganSong (songB, false);

    RunningApp app (true, {}, [&] (const fs::path& home) { writeProgramSettings (home, key, "levels", "Show", { songA, songB }); }, true);
    ASSERT_TRUE (app.started);
    ASSERT_NE (waitForWindow (app, 900, 810, "Tavro    web:levels.local:" + std::to_string (app.webPort)), 0u) << app.output();
    const int port = app.webPort;
    ASSERT_TRUE (contains (waitFor (port, "GET /api/state?key=" + std::string (key),
                                    [] (const std::string& b) { return contains (b, "\"control\":true"); }),
                           "\"control\":true")) << app.output();

    const auto ports = programOutputPorts (2);
    ASSERT_GE (ports.size(), 2u) << commandOutput ("jack_lsp") << app.output();
    const std::vector<std::string> mainPair (ports.begin(), ports.begin() + 2);
    const auto wavFile = work / "take.wav";

    // Plays a row from the start and returns its level once the chord stands.
    const auto playRow = [&] (int row)
    {
        Recording take;
        for (int attempt = 0; attempt < 20 && ! sounds (take, 0); ++attempt)
        {
            command (port, "playnow:0:" + std::to_string (row), key);
            take = record (mainPair, wavFile, 1);
        }
        EXPECT_TRUE (sounds (take, 0)) << "row " << row << " does not sound\n" << app.output();
        return levelDb (record (mainPair, wavFile, 2));
    };

    const double fresh = playRow (1);
    const double quiet = playRow (0);
    EXPECT_LT (quiet, fresh - 20.0) << "the first song turns its channel down";

    const double after = playRow (1);
    std::printf ("fresh %.2f dB, after the quiet song %.2f dB (the quiet one %.2f dB)\n", fresh, after, quiet);
    EXPECT_NEAR (after, fresh, 0.1) << "the song after a quiet one";

    // The keys fader away and back to full.
    const std::string family = "GET /api/family?family=3&enabled=1&key=" + std::string (key) + "&volume=";
    EXPECT_EQ (ask (port, family + "40"), "{\"ok\":true}");
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_LT (levelDb (record (mainPair, wavFile, 1)), fresh - 3.0) << "the fader turns the keys down";
    EXPECT_EQ (ask (port, family + "127"), "{\"ok\":true}");
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_NEAR (levelDb (record (mainPair, wavFile, 2)), fresh, 0.1) << "the fader back at full";

    fs::remove_all (work);
}
