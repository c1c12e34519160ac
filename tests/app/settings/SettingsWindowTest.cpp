// The settings window in real windows (Xvfb): its pages over a device
// manager holding a test device type with named outputs, its widgets'
// effects through the context's callbacks, and one window per main window
// that Escape frees. Writes a picture of every tab.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/window/WindowTestSupport.h"

#include "app/settings/SettingsContent.h"
#include "app/settings/SettingsStore.h"
#include "app/window/MainComponent.h"

using namespace tavro::test;

namespace
{
    // Held by reference in the device type and its devices, so it has to outlive the device
    // manager that owns them.
    struct Counts { int opens = 0; };

    // A device without hardware: it opens at once, remembers what it was asked for and plays
    // nothing. The names it reports let the tests predict each routing item.
    class TestDevice : public juce::AudioIODevice
    {
    public:
        TestDevice (const juce::String& name, int outputs, Counts& c) : juce::AudioIODevice (name, "Test"), counts (c)
        {
            for (int i = 1; i <= outputs; ++i)
                names.add ("Out " + juce::String (i));
        }
        juce::StringArray getOutputChannelNames() override  { return names; }
        juce::StringArray getInputChannelNames() override   { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
        int getDefaultBufferSize() override { return 512; }
        // Input channels are ignored. A rate or size of 0 falls back to 48000 and 512, and the
        // empty string returned tells the manager that opening worked.
        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
        {
            // Counted so that a test can prove that choosing a route does not open the device
            // again.
            ++counts.opens;
            active = outputs;
            sampleRate = rate > 0 ? rate : 48000.0;
            bufferSize = size > 0 ? size : 512;
            isOpenNow = true;
            return {};
        }
        void close() override { isOpenNow = false; }
        bool isOpen() override { return isOpenNow; }
        // The callback is not kept, so no audio block is ever requested and no audio thread runs
        // beside the test.
        void start (juce::AudioIODeviceCallback*) override { playing = true; }
        void stop() override { playing = false; }
        bool isPlaying() override { return playing; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return bufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return active; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        Counts& counts;
        juce::StringArray names;
        juce::BigInteger active;
        double sampleRate = 48000.0;
        int bufferSize = 512;
        bool isOpenNow = false, playing = false;
    };

    // Offers a single output device and no inputs. There is nothing to scan, as the name is fixed
    // and the number of outputs comes from the test.
    class TestDeviceType : public juce::AudioIODeviceType
    {
    public:
        TestDeviceType (int n, Counts& c) : juce::AudioIODeviceType ("Test"), outputs (n), counts (c) {}
        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool inputs) const override { return inputs ? juce::StringArray() : juce::StringArray { "Test device" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        // Index 0 is the one output device. For inputs, or for no device, -1 means that nothing is
        // selected.
        int getIndexOfDevice (juce::AudioIODevice* d, bool inputs) const override { return d != nullptr && ! inputs ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& out, const juce::String&) override
        {
            // The caller takes ownership of the new device. An unknown name gives null.
            return out == "Test device" ? new TestDevice (out, outputs, counts) : nullptr;
        }
    private:
        int outputs;
        Counts& counts;
    };

    // Records what the window reports through the context, in order, so that a test can check both
    // the values and that no extra call was made.
    struct Calls
    {
        juce::StringArray keys;
        std::vector<int> mainRoutes, stemRoutes, clickRoutes;
        int controllerSaves = 0, toggleHandlers = 0;
    };

    // Builds the settings window over the test device. Each test calls open itself, because the
    // number of outputs differs from test to test.
    class SettingsPages : public ::testing::Test
    {
    protected:
        // A skip here keeps the test body from running, so open is not called and TearDown meets a
        // null window, which reset accepts.
        void SetUp() override
        {
            if (! displayPresent())
                GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
        }

        // Sets up the device first, then the context, then the window, because the pages are built
        // from the device and the values in the context.
        void open (int outputs)
        {
            // The type must be registered before initialise, which looks for the preferred device
            // by name.
            manager.addAudioDeviceType (std::make_unique<TestDeviceType> (outputs, counts));
            manager.initialise (0, 2, nullptr, false, "Test device", nullptr);
            // initialise asks for two outputs. The rest are switched on here, and with eight
            // outputs a test expects all eight to be active.
            enableAllOutputs (manager);

            for (size_t i = 0; i < mainToggles.size(); ++i)
                mainToggles[i].onClick = [this] { ++calls.toggleHandlers; };

            // The context points into this fixture and its lambdas capture it, so the window must
            // be gone before the fixture's members are.
            SettingsContext c { manager };
            c.toggleButtons = { &mainToggles[0], &mainToggles[1], &mainToggles[2], &mainToggles[3] };
            c.webControlKey = "abc";
            c.setWebControlKey = [this] (const juce::String& k) { calls.keys.add (k); };
            c.controlAssignments = &assignments;
            c.saveControllerSettings = [this] { ++calls.controllerSaves; };
            c.setMainRoute = [this] (int code) { calls.mainRoutes.push_back (code); };
            c.setClickRoute = [this] (int code, int) { calls.clickRoutes.push_back (code); };
            c.setStemRoute = [this] (int, int code) { calls.stemRoutes.push_back (code); };
            // Code 210 needs outputs 11 and 12, which none of these tests offers, so the second
            // stem has a stored route that is missing.
            c.stemRoutes = { 0, 210, 0, 0, 0, 0, 0 };
            c.lastControllerText = [this] { return SettingsRules::lastControllerText (lastNumber, 64); };
            // Asked again on a tick, so a test changes the state by setting engineOpen and calling
            // tick.
            c.renderEngineOpen = [this] { return engineOpen; };
            c.midiInputChoice = &midiIn;
            midiIn.addItem ("None", 1);
            midiIn.addItem ("nanoKONTROL2", 2);
            midiIn.setSelectedId (2, juce::dontSendNotification);
            // The window takes ownership on the next line. The raw pointer stays for the tests and
            // is valid only while the window exists.
            content = new SettingsContent (c);
            window = std::make_unique<AudioSettingsWindow> (std::unique_ptr<SettingsContent> (content));
            window->setVisible (true);
            runMessages (100);
        }

        // The window goes first, while the device manager it refers to is still open. The message
        // loop then runs once more for whatever was posted meanwhile.
        void TearDown() override
        {
            window.reset();
            manager.closeAudioDevice();
            runMessages (50);
        }

        // Declared before the manager and therefore destroyed after it, as the devices keep a
        // reference to it.
        Counts counts;
        Calls calls;
        juce::AudioDeviceManager manager;
        std::array<juce::ToggleButton, 4> mainToggles;
        juce::ComboBox midiIn;
        MidiControlAssignments assignments;
        int lastNumber = -1;
        bool engineOpen = false;
        SettingsContent* content = nullptr;
        std::unique_ptr<AudioSettingsWindow> window;
    };
}

TEST_F (SettingsPages, RouteChoicesRebuildOnlyOnAChangeAndNeverNotify)
{
    open (8);
    EXPECT_EQ (content->mainRouteChoice.getSelectedId(), 2000);   // 200: the first pair
    EXPECT_EQ (content->mainRouteChoice.getNumItems(), 4 + 8);
    EXPECT_EQ (content->stemRouteChoices[1].getSelectedId(), 1);  // 210 is missing: main output
    EXPECT_EQ (content->clickRouteChoice.getItemText (1), "In the main mix");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 8);

    // Taken after the window is built, so that the later comparisons count just what the test
    // itself causes.
    const int rebuilds = content->rebuilds, opens = counts.opens;
    content->tick();
    content->tick();
    EXPECT_EQ (content->rebuilds, rebuilds);

    // Synchronous notification runs the handler within this call, so code 202 for item 2002 is
    // recorded before the next line.
    content->mainRouteChoice.setSelectedId (2002, juce::sendNotificationSync);
    EXPECT_EQ (calls.mainRoutes, (std::vector<int> { 202 }));
    content->tick();   // the signature holds the new code: one rebuild, no handler
    // Gives a late notification from the rebuild time to arrive; without this the check for a
    // single recorded call could pass too early.
    runMessages (100);
    EXPECT_EQ (content->rebuilds, rebuilds + 1);
    EXPECT_EQ (calls.mainRoutes, (std::vector<int> { 202 }));
    EXPECT_TRUE (calls.stemRoutes.empty());
    EXPECT_TRUE (calls.clickRoutes.empty());
    EXPECT_EQ (content->mainRouteChoice.getSelectedId(), 2002);
    // With all outputs already active, a new route needs no new opening of the device.
    EXPECT_EQ (counts.opens, opens);
}

// The main route starts as the first pair, which one output cannot provide, so the choice falls
// back to its only item, the mono 1000.
TEST_F (SettingsPages, OneOutputOffersOnlyItsMono)
{
    open (1);
    EXPECT_EQ (content->mainRouteChoice.getNumItems(), 1);
    EXPECT_EQ (content->mainRouteChoice.getItemText (0), "Out 1 (mono)");
    EXPECT_EQ (content->mainRouteChoice.getSelectedId(), 1000);
}

TEST_F (SettingsPages, DeviceChoicesDisabledWhileTheEngineIsOpen)
{
    open (2);
    content->tick();
    EXPECT_TRUE (content->deviceChoice.isEnabled());
    EXPECT_TRUE (content->rateChoice.isEnabled());
    // Changing the flag has no effect by itself; the next tick reads it and enables or disables
    // the four device choices. The main route stays available throughout.
    engineOpen = true;
    content->tick();
    for (auto* c : { &content->driverChoice, &content->deviceChoice, &content->rateChoice, &content->bufferChoice })
        EXPECT_FALSE (c->isEnabled());
    EXPECT_TRUE (content->mainRouteChoice.isEnabled());
    engineOpen = false;
    content->tick();
    EXPECT_TRUE (content->bufferChoice.isEnabled());
}

TEST_F (SettingsPages, KeyFieldStoresEachKeystrokeAndRefusesOthers)
{
    open (2);
    auto& field = content->keyField;
    field.grabKeyboardFocus();
    // The field starts with "abc" from the context, and typing has to continue after it.
    field.moveCaretToEnd();
    // The exclamation mark is refused without a callback, so three key presses store two values,
    // "abcd" and "abcde".
    for (auto c : juce::String ("d!e"))
    {
        field.keyPressed (juce::KeyPress ((int) c, 0, c));
        // The message loop runs after each key, so that each accepted one is reported separately.
        runMessages (30);
    }
    EXPECT_EQ (field.getText(), "abcde");
    EXPECT_EQ (calls.keys, (juce::StringArray { "abcd", "abcde" })) << calls.keys.joinIntoString ("|");
    EXPECT_TRUE (content->webLabel.getText().contains ("/?key=abcde"));

    // 32 characters is the longest key the field takes. Its own change is reported first, so the
    // count taken below already includes it.
    field.setText (juce::String::repeatedString ("k", 32), true);
    runMessages (30);
    const auto stored = calls.keys.size();
    field.moveCaretToEnd();
    runMessages (30);
    // A 33rd character must neither show up nor cause another store.
    field.keyPressed (juce::KeyPress ('z', 0, 'z'));
    runMessages (30);
    EXPECT_EQ (field.getText().length(), 32);
    EXPECT_EQ (calls.keys.size(), stored);

    // Clearing the field is a change as well: the empty key is stored and the label switches to
    // the view-only text.
    field.setText ({}, true);
    runMessages (30);
    EXPECT_EQ (content->webLabel.getText(), "Empty: the web page is view-only and can never control Tavro.");
    EXPECT_EQ (calls.keys[calls.keys.size() - 1], "");
}

TEST_F (SettingsPages, CheckBoxSetsItsToggleOnce)
{
    open (2);
    // triggerClick posts its click, so the message loop has to run before the result can be seen.
    content->toggles[1].triggerClick();
    runMessages (100);
    EXPECT_TRUE (content->toggles[1].getToggleState());
    EXPECT_TRUE (mainToggles[1].getToggleState());
    // A count of one shows that the main window's toggle ran its handler once, not a second time
    // through a change passed back.
    EXPECT_EQ (calls.toggleHandlers, 1);
    content->toggles[1].triggerClick();
    runMessages (100);
    EXPECT_FALSE (mainToggles[1].getToggleState());
    EXPECT_EQ (calls.toggleHandlers, 2);

    // The other direction: the main toggle changes silently, and syncToggles copies its state into
    // the settings window.
    mainToggles[3].setToggleState (true, juce::dontSendNotification);
    content->syncToggles();
    EXPECT_TRUE (content->toggles[3].getToggleState());
}

TEST_F (SettingsPages, SlidersControllerBoxesAndTheLastController)
{
    open (2);
    auto& delay = content->clickDelaySlider;
    // Values outside the range are clipped to its ends, -50 and 300, instead of being refused.
    delay.setValue (400.0, juce::sendNotificationSync);
    EXPECT_EQ (delay.getValue(), 300.0);
    delay.setValue (-100.0, juce::sendNotificationSync);
    EXPECT_EQ (delay.getValue(), -50.0);
    EXPECT_TRUE (delay.isDoubleClickReturnEnabled());
    EXPECT_EQ (delay.getDoubleClickReturnValue(), 0.0);
    // A double click resets the click delay to 0 but is switched off on the synth sliders.
    for (auto& s : content->synthSliders)
        EXPECT_FALSE (s.isDoubleClickReturnEnabled());

    // The assignments are spoiled first, so that the defaults found after the reset must come from
    // the button.
    for (auto& a : assignments.faders) a = 99;
    assignments.play = 1;
    content->resetButton.triggerClick();
    runMessages (100);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (assignments.faders[(size_t) i].load(), i);
        EXPECT_EQ (assignments.enables[(size_t) i].load(), 64 + i);
    }
    EXPECT_EQ (assignments.play.load(), 41);
    EXPECT_EQ (assignments.stop.load(), 42);
    EXPECT_EQ (assignments.next.load(), 44);
    EXPECT_EQ (assignments.panic.load(), 45);
    // At least one save is required; the exact number is left open.
    EXPECT_GT (calls.controllerSaves, 0);

    content->tick();
    // No controller has arrived yet, as lastNumber is still -1. Once it is 7, the next tick shows
    // it with the fixed value 64 from the fixture.
    EXPECT_EQ (content->lastControllerLabel.getText(), "");
    lastNumber = 7;
    content->tick();
    EXPECT_EQ (content->lastControllerLabel.getText(), "CC07:64");
    // The MIDI page mirrors the main window's input choice, here its two entries and the selected
    // id 2.
    EXPECT_EQ (content->midiChoices[0].getNumItems(), 2);
    EXPECT_EQ (content->midiChoices[0].getSelectedId(), 2);
}

TEST_F (SettingsPages, PictureOfEveryTab)
{
    open (8);
    const auto folder = juce::File (TAVRO_SCREENSHOT_FOLDER);
    folder.createDirectory();
    // The order must follow the tab indices, since each picture is named by its position: 2 is the
    // Audio page and 4 is Tools.
    const char* names[] = { "general", "soundfont", "audio", "midi", "tools" };
    for (int i = 0; i < 5; ++i)
    {
        content->selectTab (i);
        runMessages (100);
        EXPECT_EQ (content->getTabs().getCurrentTabIndex(), i);
        // The component paints itself into an image, so windows lying over it on the display do
        // not matter.
        auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
        auto file = folder.getChildFile ("settings-" + juce::String (names[i]) + ".png");
        // FileOutputStream appends to an existing file, so an old picture has to go first or the
        // new one would be written after it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

TEST (SettingsWindow, OneWindowThatEscapeFrees)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavro-settings-window", "", false);
    folder.createDirectory();
    // Set before the main window exists, so that it reads and writes its settings in the temporary
    // folder and not in the user's own.
    ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
    // Names a server that is not running, so the test does not depend on a JACK server that
    // happens to be present.
    ScopedEnv noJack ("JACK_DEFAULT_SERVER", "tavro-tests-no-server");
    ScopedEnv defaultName ("TAVRO_SETTINGS_NAME", nullptr);
    {
        MainComponent main;
        main.showAudioSettings();
        runMessages (100);
        auto* first = main.getSettingsWindow();
        ASSERT_NE (first, nullptr);
        main.showAudioSettings();
        EXPECT_EQ (main.getSettingsWindow(), first);
        // Counts windows by title, which would also find a second one that the main window does
        // not return.
        int count = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            count += juce::TopLevelWindow::getTopLevelWindow (i)->getName() == "Settings" ? 1 : 0;
        EXPECT_EQ (count, 1);

        EXPECT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        // The window is freed once messages run. From here on "first" points to a destroyed object
        // and must not be used.
        runMessages (100);
        EXPECT_EQ (main.getSettingsWindow(), nullptr);
        EXPECT_EQ (findWindow<juce::DialogWindow> ("Settings"), nullptr);

        // Opening again after Escape must build a new visible window, not rely on the freed one.
        main.showAudioSettings();
        runMessages (100);
        ASSERT_NE (main.getSettingsWindow(), nullptr);
        EXPECT_TRUE (main.getSettingsWindow()->isVisible());
        ASSERT_NE (main.settingsContent(), nullptr);
        main.settingsContent()->selectTab (4);
        EXPECT_EQ (main.settingsContent()->getTabs().getCurrentTabName(), "Tools");

        // "Check for updates at startup" changes the main window's toggle and the stored setting, once.
        auto& box = main.settingsContent()->toggles[3];
        // Read first, so the test works from either starting state of the setting.
        const bool before = box.getToggleState();
        box.triggerClick();
        runMessages (200);
        EXPECT_EQ (box.getToggleState(), ! before);
        // Opened while the main window is still alive, so the new value must already be on the
        // disk. Passing the old value as the default makes a missing key fail too.
        juce::PropertiesFile props (SettingsStore::makeOptions());
        EXPECT_EQ (props.getBoolValue ("checkForUpdates", before), ! before);
    }
    runMessages (100);
    // The settings window was still open when the main window was destroyed, so it must have gone
    // with it.
    EXPECT_EQ (findWindow<juce::DialogWindow> ("Settings"), nullptr);
    folder.deleteRecursively();
}
