// Plays a generated song package through the real program on JACK's dummy
// driver under Xvfb: the window's own buttons are clicked, the program's
// output ports are recorded with jack_rec, and the levels per output tell
// where the music, the stem and the click went.

#include "tests/app/RunningApp.h"
#include "tests/app/window/JackRecording.h"
#include "tests/support/MidiFileBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>

using namespace tavro::test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double stemFrequency = 1500.0;   // 32 samples per period at 48 kHz
    constexpr float stemAmplitude = 0.3f;
    const char* const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    juce::MemoryBlock pianoSong()
    {
        MidiFileBuilder builder (0, 480);
        auto& track = builder.track();
        track.tempo (0, 500000).program (0, 0, 0);
        for (int i = 0; i < 120; ++i)
            track.noteOn (0, 0, 60 + (i % 12), 110).noteOff (240, 0, 60 + (i % 12));
        track.endOfTrack();
        const auto bytes = builder.bytes();
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    juce::MemoryBlock sineStem (double seconds)
    {
        juce::MemoryBlock block;
        {
            auto* stream = new juce::MemoryOutputStream (block, false);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 2, 16, {}, 0));
            if (writer == nullptr)
            {
                delete stream;
                return block;
            }
            const int frames = (int) (seconds * rate);
            juce::AudioBuffer<float> buffer (2, frames);
            for (int i = 0; i < frames; ++i)
            {
                const float s = stemAmplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * stemFrequency * i / rate);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        }
        return block;
    }

    void writePackage (const fs::path& file)
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (pianoSong(), true), 0, "song.mid", juce::Time::getCurrentTime());
        builder.addEntry (new juce::MemoryInputStream (sineStem (40.0), true), 0, "1-drums.wav", juce::Time::getCurrentTime());
        juce::FileOutputStream out (juce::File (file.string()));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    // JACK as the device, no update check, and the values given.
    void writeSettingsWith (const fs::path& home, const std::string& values)
    {
        const auto file = RunningApp::settingsFileIn (home);
        fs::create_directories (file.parent_path());
        std::ofstream out (file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" << values
            << "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
            << "  <VALUE name=\"audioDeviceState\">\n"
            << "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\""
            << " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\n"
            << "  </VALUE>\n</PROPERTIES>\n";
    }

    // The drums stem on outputs 3 and 4, the click on 5 and 6.
    void writeSettings (const fs::path& home)
    {
        writeSettingsWith (home, std::string ("  <VALUE name=\"soundFontPath\" val=\"") + soundFont + "\"/>\n"
                                 "  <VALUE name=\"main.route\" val=\"200\"/>\n"
                                 "  <VALUE name=\"stem.route.0\" val=\"202\"/>\n"
                                 "  <VALUE name=\"click.route\" val=\"204\"/>\n"
                                 "  <VALUE name=\"click.onAtStart\" val=\"1\"/>\n");
    }

    /** Clicks at a point of the window, as the pointer would. */
    void click (Display* display, Window w, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates (display, w, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
        XFlush (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
    }

    /** Why the program cannot be played and heard here, empty when it can. */
    std::string whatIsMissing()
    {
        if (! haveDisplay())
            return "no display: run under scripts/with-xvfb.sh";
        if (! haveJack())
            return "no JACK server: run under scripts/with-jackd.sh";
        if (! fs::exists (soundFont))
            return std::string ("needs ") + soundFont + " (Debian package timgm6mb-soundfont)";
        return {};
    }

    // The transport buttons' centres in the 900 x 810 window.
    constexpr int buttonY = 225, playX = 45, stopX = 121, nextX = 197;

    bool silent (const Recording& r)
    {
        for (size_t c = 0; c < r.channels.size(); ++c)
            if (r.peak (c) > 1e-4f)
                return false;
        return ! r.channels.empty();
    }
}

TEST (PlaybackEndToEnd, PlaysAPackageThroughJackWithTheStemOnItsOwnOutputs)
{
    if (const auto missing = whatIsMissing(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto work = fs::temp_directory_path() / ("tavro-playback-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);
    const auto package = work / "Test Song.tavro";
    writePackage (package);

    RunningApp app (true, { package.string() }, writeSettings, true);
    ASSERT_TRUE (app.started);
    Window w = waitForWindow (app, 900, 810, app.expectedTitle());
    ASSERT_NE (w, 0u) << app.output();

    const auto ports = programOutputPorts (8);
    ASSERT_GE (ports.size(), 8u) << "the program opened no JACK outputs:\n" << commandOutput ("jack_lsp") << app.output();
    Display* display = app.xDisplay();
    const auto wavFile = work / "take.wav";

    // The package opens 800 ms after the start; Play before that does nothing, so try again.
    Recording take;
    for (int attempt = 0; attempt < 20 && ! sounds (take, 0); ++attempt)
    {
        click (display, w, playX, buttonY);
        take = record (ports, wavFile, 1);
    }
    ASSERT_TRUE (sounds (take, 0)) << "no sound after pressing Play\n" << app.output();

    take = record (ports, wavFile, 2);
    takeScreenshot ("playing-window.png");
    ASSERT_EQ (take.channels.size(), 8u);

    // Outputs 1 and 2: the synthesizer's piano.
    EXPECT_TRUE (sounds (take, 0));
    EXPECT_TRUE (sounds (take, 1));
    // Outputs 3 and 4: the drums stem alone, a pure sine.
    for (size_t c : { 2u, 3u })
    {
        EXPECT_TRUE (sounds (take, c)) << c;
        EXPECT_GT (take.purity (c, stemFrequency, rate), 0.9) << "output " << c + 1 << " carries more than the stem";
        EXPECT_NEAR (take.peak (c), stemAmplitude, 0.05f) << c;
    }
    // Nothing of the sine on the main pair: the piano there is no pure tone.
    EXPECT_LT (take.purity (0, stemFrequency, rate), 0.5);
    // Outputs 5 and 6: the click; 7 and 8 silent.
    EXPECT_GT (take.peak (4), 0.01f);
    EXPECT_GT (take.peak (5), 0.01f);
    EXPECT_LT (take.peak (6), 1e-4f);
    EXPECT_LT (take.peak (7), 1e-4f);

    // Pause: silence everywhere at once; Play resumes.
    click (display, w, playX, buttonY);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_TRUE (silent (record (ports, wavFile, 1))) << "sound after Pause";
    click (display, w, playX, buttonY);
    EXPECT_TRUE (sounds (record (ports, wavFile, 1), 2)) << "no sound after resuming";

    // Stop: silence; Next without a setlist row loads nothing and starts nothing.
    click (display, w, stopX, buttonY);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_TRUE (silent (record (ports, wavFile, 1))) << "sound after Stop";
    click (display, w, nextX, buttonY);
    EXPECT_TRUE (silent (record (ports, wavFile, 1))) << "Next started something";

    // Play again after Stop plays from the start; Next while playing keeps it playing.
    click (display, w, playX, buttonY);
    EXPECT_TRUE (sounds (record (ports, wavFile, 1), 0)) << "no sound after Play from the start";
    click (display, w, nextX, buttonY);
    EXPECT_TRUE (sounds (record (ports, wavFile, 1), 0)) << "Next without a row stopped the song";

    w = waitForWindow (app, 900, 810, app.expectedTitle());
    ASSERT_NE (w, 0u);
    app.sendClose (w);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();
    fs::remove_all (work);
}

// Stored MIDI devices that this machine lacks: the program says nothing,
// plays through its SoundFont player, and keeps the stored choices.
TEST (PlaybackEndToEnd, AbsentMidiDevicesLeaveTheSoundFontPlayerAndTheirKeys)
{
    if (const auto missing = whatIsMissing(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto work = fs::temp_directory_path() / ("tavro-midi-absent-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);
    const auto song = work / "Piano.mid";
    {
        const auto bytes = pianoSong();
        juce::File (song.string()).replaceWithData (bytes.getData(), bytes.getSize());
    }

    const std::pair<const char*, const char*> devices[] = {
        { "midiOutIdentifier", "Absent Module" }, { "midiInIdentifier", "Absent Pad" }, { "ledOutChoice", "Absent LEDs" } };
    auto prepare = [&] (const fs::path& home)
    {
        writeSettings (home);
        auto text = readFile (RunningApp::settingsFileIn (home));
        std::string values;
        for (auto& [key, value] : devices)
            values += std::string ("  <VALUE name=\"") + key + "\" val=\"" + value + "\"/>\n";
        text.insert (text.find ("</PROPERTIES>"), values);
        std::ofstream (RunningApp::settingsFileIn (home)) << text;
    };

    RunningApp app (true, { song.string() }, prepare, true);
    ASSERT_TRUE (app.started);
    Window w = waitForWindow (app, 900, 810, app.expectedTitle());
    ASSERT_NE (w, 0u) << app.output();
    const auto ports = programOutputPorts (8);
    ASSERT_GE (ports.size(), 2u) << app.output();

    Recording take;
    const auto wavFile = work / "take.wav";
    for (int attempt = 0; attempt < 20 && ! sounds (take, 0); ++attempt)
    {
        click (app.xDisplay(), w, playX, buttonY);
        take = record (ports, wavFile, 1);
    }
    EXPECT_TRUE (sounds (take, 0)) << "the SoundFont player is not heard\n" << app.output();
    EXPECT_TRUE (sounds (take, 1));

    const auto titles = app.windowTitles();
    for (auto& t : titles)
        EXPECT_EQ (t.rfind ("Tavro", 0), 0u) << "a window besides the main one: " << t;

    app.sendClose (w);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();
    const auto settings = readFile (app.settingsFile());
    for (auto& [key, value] : devices)
        EXPECT_NE (settings.find (std::string ("name=\"") + key + "\" val=\"" + value + "\""), std::string::npos)
            << key << " changed:\n" << settings;
    fs::remove_all (work);
}

// A first start: no SoundFont stored. The system's General MIDI SoundFont is
// loaded, the song is heard, and its path is stored for the next start. A
// stored empty choice stays silent. The click is off, so only the synthesizer
// can sound.
TEST (PlaybackEndToEnd, AFirstStartPlaysAMidiFileThroughTheSystemSoundFont)
{
    const std::string systemSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
    if (! haveJack())
        GTEST_SKIP() << "no JACK server: run under scripts/with-jackd.sh";
    if (! fs::exists (systemSoundFont))
        GTEST_SKIP() << "needs " << systemSoundFont << " (Debian package timgm6mb-soundfont)";

    const auto work = fs::temp_directory_path() / ("tavro-first-start-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);
    const auto song = work / "Piano.mid";
    {
        const auto bytes = pianoSong();
        std::ofstream out (song, std::ios::binary);
        out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
    }
    const auto wavFile = work / "take.wav";
    const std::string storedPath = "<VALUE name=\"soundFontPath\" val=\"" + systemSoundFont + "\"/>";

    // Starts the program on the song, presses Play until it plays or 20 tries
    // have passed, and gives the last take and the settings file afterwards.
    auto playOnce = [&] (const std::string& values, bool expectSound, const std::string& screenshot)
    {
        RunningApp app (true, { song.string() },
                        [&] (const fs::path& home) { writeSettingsWith (home, values + "  <VALUE name=\"click.onAtStart\" val=\"0\"/>\n"); },
                        true);
        EXPECT_TRUE (app.started);
        Window w = waitForWindow (app, 900, 810, app.expectedTitle());
        EXPECT_NE (w, 0u) << app.output();
        const auto ports = programOutputPorts (2);
        EXPECT_GE (ports.size(), 2u) << "the program opened no JACK outputs:\n" << commandOutput ("jack_lsp") << app.output();
        if (w == 0 || ports.size() < 2)
            return std::pair<Recording, std::string> {};

        Recording take;
        for (int attempt = 0; attempt < (expectSound ? 20 : 4) && ! sounds (take, 0); ++attempt)
        {
            click (app.xDisplay(), w, playX, buttonY);
            take = record ({ ports[0], ports[1] }, wavFile, 1);
        }
        if (sounds (take, 0))
            take = record ({ ports[0], ports[1] }, wavFile, 2);
        if (! screenshot.empty())
            takeScreenshot (screenshot);

        auto settings = readFile (app.settingsFile());
        app.sendClose (w);
        EXPECT_EQ (app.waitForExit(), 0) << app.output();
        return std::pair { take, settings };
    };

    // The user's own choice of no SoundFont: nothing loaded, nothing heard, nothing stored.
    const auto [silentTake, keptSettings] = playOnce ("  <VALUE name=\"soundFontPath\" val=\"\"/>\n", false, {});
    EXPECT_TRUE (silent (silentTake)) << "sound without a SoundFont";
    EXPECT_EQ (keptSettings.find (storedPath), std::string::npos) << keptSettings;

    // No key: the system SoundFont plays the song, and its path is kept.
    const auto [take, settings] = playOnce ({}, true, "first-start-playing.png");
    EXPECT_TRUE (sounds (take, 0)) << "no sound after pressing Play on a first start";
    EXPECT_TRUE (sounds (take, 1));
    EXPECT_NE (settings.find (storedPath), std::string::npos) << settings;

    fs::remove_all (work);
}
