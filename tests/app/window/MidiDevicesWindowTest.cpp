// The main window's three MIDI devices on fake devices: stored choices that
// are absent, a stored empty controller, failed opens with their alerts, a
// replug at the same identifier, controller buttons reaching the transport,
// and song-info results reaching every entry of a file. Real windows: run
// under Xvfb.

#include "tests/app/JuceEnvironment.h"

#include "app/window/MainComponent.h"
#include "app/setlists/SetlistStore.h"
#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsStore.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/MidiFileBuilder.h"

#include <map>

using namespace tavro::test;
using Box = ControllerInput::Box;

namespace
{
    using Messages = std::vector<std::vector<uint8_t>>;

    // Each test runs one real window against fake devices and a settings folder of its own. A test
    // first fills the settings with store() and adds devices, then calls open(), and later reads
    // back what reached the disk with stored(). The fake counts two ways: opensSoFar is a running
    // total, while openCount falls again when a device is closed.
    class MidiDevicesWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! displayPresent())
                GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tavro-window-midi", "", false);
            ASSERT_TRUE (folder.createDirectory());
            config = std::make_unique<ScopedEnv> ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());
            cache = std::make_unique<ScopedEnv> ("XDG_CACHE_HOME", folder.getChildFile ("cache").getFullPathName().toRawUTF8());
        }

        void TearDown() override
        {
            // The window goes first, while the fake devices and its folder still exist. Ending an
            // alert's modal state only queues the work, so the message loop has to run before the
            // folder is deleted.
            window.reset();
            for (auto* alert : alerts ({}))
                alert->exitModalState (0);
            runMessages (50);
            folder.deleteRecursively();
        }

        // Call this before open(), since the window takes up its choices as it starts. A failed
        // assertion here leaves only this helper; the test itself goes on.
        void store (const std::map<juce::String, juce::String>& values)
        {
            juce::PropertiesFile file (SettingsStore::makeOptions());
            for (auto& [key, value] : values)
                file.setValue (key, value);
            ASSERT_TRUE (AtomicSettingsFile::save (file));
        }

        // Reads a fresh copy from disk, so a value the window holds but has not saved does not
        // show. The marker text keeps a missing key apart from a stored empty string, two cases
        // the controller choice treats differently.
        juce::String stored (const juce::String& key)
        {
            juce::PropertiesFile file (SettingsStore::makeOptions());
            return file.containsKey (key) ? file.getValue (key) : juce::String ("(absent)");
        }

        void open()
        {
            window = std::make_unique<MainComponent>();
            runMessages (120);
        }

        /** The alert windows shown, all of them for an empty title. */
        static std::vector<juce::AlertWindow*> alerts (const juce::String& title)
        {
            // The pointers are collected before anyone acts on them, so a caller can close alerts
            // without disturbing this walk over the top-level windows.
            std::vector<juce::AlertWindow*> found;
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                    if (title.isEmpty() || w->getName() == title)
                        found.push_back (w);
            return found;
        }

        void choose (Box box, int itemId)
        {
            // The synchronous notification runs the box's handler before this call returns; the
            // message loop afterwards lets queued work follow. Item 1 is the entry without a
            // particular device, so the first listed device has id 2.
            window->deviceBox (box).setSelectedId (itemId, juce::sendNotificationSync);
            runMessages (60);
        }

        /** Whether a label of the window shows that text (the title). */
        bool shows (const juce::String& text)
        {
            // Looks at direct children only; a label nested inside another component is not found.
            for (auto* child : window->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    if (label->getText() == text)
                        return true;
            return false;
        }

        juce::File folder;
        // Pointers, because the folder they point into is known only in SetUp.
        std::unique_ptr<ScopedEnv> config, cache;
        // JACK clients take their server's name from this variable, so a server running under the
        // default name is not picked up by the window.
        ScopedEnv noJack { "JACK_DEFAULT_SERVER", "tavro-tests-no-server" };
        ScopedEnv defaultName { "TAVRO_SETTINGS_NAME", nullptr };
        FakeMidiDevices devices;
        // Declared last so that it is destroyed first: the window must not outlive the fake
        // devices or the environment set above.
        std::unique_ptr<MainComponent> window;
    };

    // Compares whole messages, status byte included, and ignores order and repeats.
    bool contains (const Messages& sent, std::vector<uint8_t> message)
    {
        return std::find (sent.begin(), sent.end(), message) != sent.end();
    }
}

TEST_F (MidiDevicesWindow, AbsentStoredDevicesOpenNothingWithoutAlertAndOpenOnReturn)
{
    store ({ { "midiOutIdentifier", "Module" }, { "midiInIdentifier", "Pad" }, { "ledOutChoice", "Pad LEDs" } });
    devices.addOutput ("Other");
    open();

    EXPECT_TRUE (alerts ({}).empty());
    // "Other" is present but must not be taken as a substitute for the missing "Module".
    EXPECT_EQ (devices.opensSoFar, 0);
    EXPECT_EQ (window->deviceBox (Box::playbackOutput).getSelectedId(), 1);
    EXPECT_EQ (window->deviceBox (Box::controllerInput).getSelectedId(), 1);
    EXPECT_EQ (window->deviceBox (Box::ledOutput).getSelectedId(), 1);     // shown as auto, opens nothing
    EXPECT_EQ (window->deviceBox (Box::ledOutput).getText(), "Auto (same controller)");

    // They come back: the stored choices open.
    devices.addOutput ("Module");
    devices.addInput ("Pad");
    devices.addOutput ("Pad LEDs");
    devices.notifyChange();
    runMessages (120);
    EXPECT_EQ (devices.openCount ("Module"), 1);
    EXPECT_EQ (devices.openCount ("Pad"), 1);
    EXPECT_EQ (devices.openCount ("Pad LEDs"), 1);
    EXPECT_EQ (window->deviceBox (Box::playbackOutput).getText(), "Module");
    EXPECT_EQ (window->deviceBox (Box::ledOutput).getText(), "Pad LEDs");
    EXPECT_TRUE (contains (devices.sent ("Pad LEDs"), { 0xB0, 42, 127 })) << "the timer lights the LEDs";

    // The fake belongs to the fixture, so what was sent while the window closed can still be read
    // below.
    window.reset();
    EXPECT_EQ (devices.openCount ("Module"), 0);
    EXPECT_EQ (devices.openCount ("Pad LEDs"), 0);
    const auto module = devices.sent ("Module");
    // Fatal, because back() below needs a list that is not empty.
    ASSERT_GE (module.size(), 48u);
    // 0xBF is a control change on channel 16 and controller 120 is All Sound Off, so the last
    // thing the module hears is the silencing of the highest channel.
    EXPECT_EQ (module.back(), (std::vector<uint8_t> { 0xBF, 120, 0 }));           // silenced on the way out
    EXPECT_TRUE (contains (devices.sent ("Pad LEDs"), { 0xB0, 42, 0 })) << "the LEDs go dark at quit";
    EXPECT_EQ (stored ("midiOutIdentifier"), "Module");
    EXPECT_EQ (stored ("midiInIdentifier"), "Pad");
    EXPECT_EQ (stored ("ledOutChoice"), "Pad LEDs");
}

TEST_F (MidiDevicesWindow, AStoredEmptyControllerOpensNoneBesideANanoKontrol)
{
    // The key exists with an empty value, which counts as a choice of no controller. The next test
    // leaves the key out and gets the automatic choice instead.
    store ({ { "midiInIdentifier", "" } });
    devices.addInput ("nanoKONTROL2 MIDI 1", "24-0");
    devices.addOutput ("nanoKONTROL2 MIDI 1", "24-0");
    open();
    EXPECT_EQ (devices.openCount ("nanoKONTROL2 MIDI 1"), 0);
    EXPECT_EQ (window->deviceBox (Box::controllerInput).getSelectedId(), 1);
}

TEST_F (MidiDevicesWindow, WithoutTheKeyANanoKontrolIsChosenAndLightsItsOwnPort)
{
    devices.addOutput ("nanoKONTROL2 MIDI 1", "28-0");      // another port of the same name
    devices.addInput ("nanoKONTROL2 MIDI 1", "24-0");
    devices.addOutput ("nanoKONTROL2 MIDI 1", "24-0");      // the input's own port
    open();
    // The count covers inputs and outputs of one name. A 1 here therefore also shows that the
    // output at 28-0, listed first under the same name, stayed closed.
    EXPECT_EQ (devices.openCount ("nanoKONTROL2 MIDI 1"), 1);          // the input
    EXPECT_EQ (devices.openCount ("nanoKONTROL2 MIDI 1 #2"), 1);       // its own port's output
    EXPECT_EQ (window->deviceBox (Box::controllerInput).getSelectedId(), 2);
    EXPECT_TRUE (contains (devices.sent ("nanoKONTROL2 MIDI 1 #2"), { 0xB0, 44, 127 }));
    // An automatic choice is not written back, so the key stays missing.
    EXPECT_EQ (stored ("midiInIdentifier"), "(absent)");
}

// LED controllers at 127 must never reach the sound module.
TEST_F (MidiDevicesWindow, TheLedsLeaveAnOutputThatBecomesThePlaybackOutput)
{
    store ({ { "midiInIdentifier", "Roland A" } });
    devices.addInput ("Roland A");
    devices.addOutput ("Roland A");
    devices.addOutput ("Roland A2");
    open();
    ASSERT_EQ (devices.openCount ("Roland A"), 2);        // the input and its like-named output
    EXPECT_EQ (devices.openCount ("Roland A2"), 0);

    // Until now "Roland A" was rightly the LED output. Its earlier LED messages must be dropped,
    // or the loop below would find them.
    devices.clearSent();
    choose (Box::playbackOutput, 2);                       // "Roland A" plays the song now
    EXPECT_EQ (window->deviceBox (Box::playbackOutput).getText(), "Roland A");
    EXPECT_EQ (devices.openCount ("Roland A2"), 1);        // the LEDs moved to the first-word match
    runMessages (120);
    // To a sound module controller 64 is the sustain pedal, so an LED message of { 0xB0, 64, 127 }
    // would hold its notes.
    for (auto& m : devices.sent ("Roland A"))
        EXPECT_FALSE (m.size() == 3 && m[0] == 0xB0 && m[1] >= 64 && m[1] <= 71 && m[2] == 127) << "an LED reached the module";
    EXPECT_TRUE (contains (devices.sent ("Roland A2"), { 0xB0, 42, 127 }));
}

TEST_F (MidiDevicesWindow, FailedOpensAlertAndResetTheirBox)
{
    devices.addOutput ("Module");
    devices.addInput ("Pad");
    devices.failOpens ("Module");
    devices.failOpens ("Pad");
    open();

    choose (Box::playbackOutput, 2);
    EXPECT_EQ (alerts ("MIDI out").size(), 1u);
    EXPECT_EQ (window->deviceBox (Box::playbackOutput).getSelectedId(), 1);
    // The box falls back to none, yet the stored choice remains.
    EXPECT_EQ (stored ("midiOutIdentifier"), "Module");       // as the handler stored it

    choose (Box::controllerInput, 2);
    EXPECT_EQ (alerts ("MIDI control in").size(), 1u);
    EXPECT_EQ (window->deviceBox (Box::controllerInput).getSelectedId(), 1);
    EXPECT_EQ (stored ("midiInIdentifier"), "Pad");
    // Only successful opens are counted, so two failed attempts leave the total at 0.
    EXPECT_EQ (devices.opensSoFar, 0);
}

TEST_F (MidiDevicesWindow, AReplugAtTheSameIdentifierReopensEveryDevice)
{
    store ({ { "midiOutIdentifier", "Module" }, { "midiInIdentifier", "Pad" } });
    devices.addOutput ("Module");
    devices.addInput ("Pad", "20-0");
    devices.addOutput ("Pad", "20-0");
    open();
    // "Module", the "Pad" input, and the "Pad" output that the automatic LED choice pairs with it.
    ASSERT_EQ (devices.opensSoFar, 3);

    // Back before the lists were looked at: equal lists, but the links are gone.
    devices.replug ("Pad");
    runMessages (60);
    // Input and output of "Pad" are both opened again, 3 + 2 = 5, and "Module" is left alone.
    // Replugging "Module" later adds one more, giving 6.
    EXPECT_EQ (devices.opensSoFar, 5);
    EXPECT_EQ (devices.openCount ("Pad"), 2);
    devices.clearSent();
    // Goes in through the reopened input and must come out at the reopened LED output, so both new
    // links are proved at once.
    ASSERT_TRUE (devices.deliver ("Pad", juce::MidiMessage::controllerEvent (1, 64, 127)));
    runMessages (120);
    EXPECT_TRUE (contains (devices.sent ("Pad"), { 0xB0, 64, 0 })) << "drums off, shown on the reopened LED output";

    devices.replug ("Module");
    runMessages (60);
    EXPECT_EQ (devices.opensSoFar, 6);
    EXPECT_EQ (devices.openCount ("Module"), 1);

    // Unplugged for good: closed, the choice kept for its return.
    devices.unplug ("Pad");
    runMessages (60);
    EXPECT_EQ (devices.openCount ("Pad"), 0);
    EXPECT_EQ (stored ("midiInIdentifier"), "Pad");
}

// Without an audio device Play does nothing; Next loads the next setlist row.
TEST_F (MidiDevicesWindow, ControllerButtonsReachTheTransport)
{
    devices.addInput ("Pad");
    store ({ { "midiInIdentifier", "Pad" } });
    MidiFileBuilder midi;
    midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (960, 0, 60).endOfTrack();
    for (auto* name : { "first song.mid", "second song.mid" })
        midi.writeTo (folder.getChildFile (name).getFullPathName().toStdString());
    open();
    ASSERT_TRUE (window->getSetlistStore().addFile (folder.getChildFile ("first song.mid")));
    ASSERT_TRUE (window->getSetlistStore().addFile (folder.getChildFile ("second song.mid")));
    window->songFilesAdded();
    window->activateSong (0);
    runMessages (60);
    ASSERT_TRUE (shows ("first song"));

    ASSERT_TRUE (devices.deliver ("Pad", juce::MidiMessage::controllerEvent (1, 44, 127)));
    // No messages have run since the delivery, so the title cannot have changed yet.
    EXPECT_TRUE (shows ("first song")) << "the command waits for the message thread";
    runMessages (100);
    EXPECT_TRUE (shows ("second song"));
    EXPECT_EQ (window->lastControllerNumber.load(), 44);
    EXPECT_EQ (window->lastControllerValue.load(), 127);

    devices.deliver ("Pad", juce::MidiMessage::controllerEvent (1, 44, 100));   // not a press
    runMessages (100);
    EXPECT_TRUE (shows ("second song"));
    // These fields follow the last controller message received, whether or not it led to a
    // command.
    EXPECT_EQ (window->lastControllerValue.load(), 100);
}

TEST_F (MidiDevicesWindow, ASongInTwoSetlistsGetsOneResultInBothEntries)
{
    MidiFileBuilder midi;
    midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (960, 0, 60).endOfTrack();
    const auto song = folder.getChildFile ("shared.mid");
    midi.writeTo (song.getFullPathName().toStdString());
    open();

    auto& setlists = window->getSetlistStore();
    // A new store already holds one setlist; this adds the second, so indexes 0 and 1 are both
    // valid below.
    window->addSetlist();
    for (int i = 0; i < 2; ++i)
    {
        // addFile puts the song into the selected setlist, so the selection must move before each
        // call.
        window->setlistSelected (i);
        ASSERT_TRUE (setlists.addFile (song));
    }
    window->songFilesAdded();
    // A negative length marks an entry without a result yet. The wait ends once both entries have
    // one; after 200 rounds it gives up and the checks below fail.
    for (int i = 0; i < 200; ++i)
    {
        runMessages (20);
        if (setlists.getSetlists()[0].songs[0].length >= 0.0 && setlists.getSetlists()[1].songs[0].length >= 0.0)
            break;
    }
    for (int i = 0; i < 2; ++i)
    {
        const auto& entry = setlists.getSetlists()[(size_t) i].songs[0];
        // 960 ticks at 480 to the quarter are two quarters, each 500000 microseconds long: 2 x 0.5
        // s = 1.0 s.
        EXPECT_NEAR (entry.length, 1.0, 1e-6) << i;
        EXPECT_EQ (entry.midi, 1) << i;
        EXPECT_EQ (entry.fileTime, SongInfoScanner::fileTimeMs (song)) << i;
    }
}
