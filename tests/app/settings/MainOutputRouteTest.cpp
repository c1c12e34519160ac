// The main output moved by the settings window on a JACK device with eight
// outputs (jackd's dummy driver): choosing the pair 3 + 4 sends the music
// there and nothing to 1 + 2, and the choice is stored. Real main window
// under Xvfb, recorded with jack_rec.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/window/JackRecording.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/support/MidiFileBuilder.h"

#include "app/settings/SettingsContent.h"
#include "app/settings/SettingsStore.h"
#include "app/window/MainComponent.h"

using namespace tavro::test;

namespace
{
    const char* const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    std::string whatIsMissing()
    {
        if (! displayPresent())
            return "no display: run under scripts/with-xvfb.sh";
        if (! haveJack())
            return "no JACK server: run under scripts/with-jackd.sh";
        if (! juce::File (soundFont).existsAsFile())
            return std::string ("needs ") + soundFont + " (Debian package timgm6mb-soundfont)";
        return {};
    }

    // JACK as the device, the music on outputs 1 and 2, the click off (its
    // automatic place is the first free pair), no update check.
    void writeSettings()
    {
        const auto file = juce::PropertiesFile (SettingsStore::makeOptions()).getFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n")
                              + "  <VALUE name=\"soundFontPath\" val=\"" + soundFont + "\"/>\n"
                              + "  <VALUE name=\"main.route\" val=\"200\"/>\n"
                              + "  <VALUE name=\"click.onAtStart\" val=\"0\"/>\n"
                              + "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n"
                              + "  <VALUE name=\"audioDeviceState\">\n"
                              + "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\""
                              + " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\n"
                              + "  </VALUE>\n</PROPERTIES>\n");
    }

    // Half a minute of piano notes.
    void writeSong (const juce::File& file)
    {
        MidiFileBuilder midi (0, 480);
        auto& track = midi.track();
        track.tempo (0, 500000).program (0, 0, 0);
        for (int i = 0; i < 60; ++i)
            track.noteOn (0, 0, 60 + (i % 12), 110).noteOff (240, 0, 60 + (i % 12));
        track.endOfTrack();
        midi.writeTo (file.getFullPathName().toStdString());
    }

    std::vector<size_t> soundingOutputs (const Recording& take)
    {
        std::vector<size_t> on;
        for (size_t c = 0; c < take.channels.size(); ++c)
            if (take.peak (c) > 1e-4f)
                on.push_back (c + 1);
        return on;
    }
}

TEST (MainOutputRoute, ThePairThreeAndFourChosenInTheSettingsCarriesTheMusic)
{
    if (const auto missing = whatIsMissing(); ! missing.empty())
        GTEST_SKIP() << missing;

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavro-main-route", "", false);
    ASSERT_TRUE (folder.createDirectory());
    ScopedEnv config ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());
    ScopedEnv defaultName ("TAVRO_SETTINGS_NAME", nullptr);
    writeSettings();
    const auto song = folder.getChildFile ("Piano.mid");
    writeSong (song);
    const std::filesystem::path wavFile = folder.getChildFile ("take.wav").getFullPathName().toStdString();

    {
        MainComponent main;
        main.setSize (900, 810);
        main.addToDesktop (0);
        main.setVisible (true);
        runMessages (500);
        const auto ports = programOutputPorts (8, 20);
        ASSERT_GE (ports.size(), 8u) << "the program opened fewer than 8 JACK outputs:\n" << commandOutput ("jack_lsp");

        // The stored route: the music on 1 + 2.
        main.openFile (song);
        runMessages (300);
        main.runControllerCommand ("play");
        Recording take;
        for (int attempt = 0; attempt < 10 && ! sounds (take, 0); ++attempt)
        {
            runMessages (100);
            take = record (ports, wavFile, 1);
        }
        ASSERT_TRUE (sounds (take, 0)) << "no sound after Play";
        EXPECT_EQ (soundingOutputs (take), (std::vector<size_t> { 1, 2 }));

        // The pair 3 + 4 chosen as a user does, on the Audio page.
        main.showAudioSettings();
        runMessages (300);
        auto* settings = main.settingsContent();
        ASSERT_NE (settings, nullptr);
        settings->selectTab (2);
        runMessages (100);
        ASSERT_EQ (settings->getTabs().getCurrentTabName(), "Audio");
        auto& choice = settings->mainRouteChoice;
        const int index = choice.indexOfItemId (2002);
        ASSERT_GE (index, 0) << "no pair 3 + 4 among " << choice.getNumItems() << " items";
        EXPECT_EQ (choice.getItemText (index), "playback_3 + playback_4");   // JACK names outputs after the ports they feed
        choice.setSelectedId (2002, juce::sendNotificationSync);
        runMessages (300);
        writeScreenshot (*settings, "settings-main-route-3-4");

        take = record (ports, wavFile, 2);
        ASSERT_EQ (take.channels.size(), 8u);
        EXPECT_TRUE (sounds (take, 2)) << "no music on output 3";
        EXPECT_TRUE (sounds (take, 3)) << "no music on output 4";
        // The first half second may still hold the last blocks of the old route.
        Recording tail;
        for (auto& c : take.channels)
            tail.channels.emplace_back (c.begin() + std::min<size_t> (c.size(), 24000), c.end());
        EXPECT_EQ (soundingOutputs (tail), (std::vector<size_t> { 3, 4 }));

        // The choice is the stored routing code.
        juce::PropertiesFile onDisk (SettingsStore::makeOptions());
        EXPECT_EQ (onDisk.getIntValue ("main.route"), 202);
        main.runControllerCommand ("stop");
    }
    runMessages (100);
    folder.deleteRecursively();
}
