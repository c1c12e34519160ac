#pragma once

// A real main component whose device manager plays the loopback test device
// (output "Loopback", 48 kHz, 1024-frame blocks, no inputs), with the fake
// MIDI provider's test port wired to the loopback module and the render
// preferences pointing at both. Settings and caches in a folder of the
// test's own. Real windows: run under Xvfb.

#include "tests/app/JuceEnvironment.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsStore.h"
#include "app/window/MainComponent.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/LoopbackAudioDevice.h"

#include <functional>

namespace tavro::test
{

class LoopbackMainComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayPresent())
            GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavro-loopback-main", "", false);
        ASSERT_TRUE (folder.createDirectory());
        config = std::make_unique<ScopedEnv> ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());
        cache = std::make_unique<ScopedEnv> ("XDG_CACHE_HOME", folder.getChildFile ("cache").getFullPathName().toRawUTF8());
        midi.addOutput ("test:loopback");
        midi.onSend = [m = module] (const uint8_t* b, int n) { m->receive (b, n); };

        juce::PropertiesFile file (SettingsStore::makeOptions());
        file.setValue ("render.midiOut", "test:loopback");
        file.setValue ("render.inputDevice", "Loopback");
        file.setValue ("render.input", 2000);
        if (moreSettings)
            moreSettings (file);
        ASSERT_TRUE (AtomicSettingsFile::save (file));

        main = std::make_unique<MainComponent>();
        runMessages (200);
        auto& dm = main->deviceManager;
        dm.addAudioDeviceType (std::make_unique<LoopbackAudioDeviceType> (module));
        dm.setCurrentAudioDeviceType ("Loopback test", true);
        juce::AudioDeviceManager::AudioDeviceSetup s;
        s.outputDeviceName = "Loopback";
        s.sampleRate = 48000;
        s.bufferSize = 1024;
        s.useDefaultInputChannels = false;
        ASSERT_EQ (dm.setAudioDeviceSetup (s, true), juce::String());
        runMessages (100);
    }

    void TearDown() override
    {
        main.reset();
        runMessages (50);
        folder.deleteRecursively();
    }

    /** The settings as they stand on disk. */
    static std::unique_ptr<juce::PropertiesFile> storedSettings()
    {
        return std::make_unique<juce::PropertiesFile> (SettingsStore::makeOptions());
    }

    /** Set before SetUp: further keys for the settings file the component starts with. */
    std::function<void (juce::PropertiesFile&)> moreSettings;

    juce::File folder;
    std::unique_ptr<ScopedEnv> config, cache;
    FakeMidiDevices midi;
    std::shared_ptr<LoopbackModule> module = std::make_shared<LoopbackModule>();
    std::unique_ptr<MainComponent> main;
};

} // namespace tavro::test
