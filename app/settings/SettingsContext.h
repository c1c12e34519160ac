#pragma once

#include "app/controller/ControllerInput.h"
#include "engine/SynthSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** What the settings window receives from the main window: a snapshot of
    values, pointers to the main window's own widgets, and the callbacks that
    do the work. Filled and used on the message thread.
*/
struct SettingsContext
{
    juce::AudioDeviceManager& deviceManager;
    juce::ComboBox* midiInputChoice = nullptr;
    juce::ComboBox* midiOutputChoice = nullptr;
    juce::ComboBox* ledOutputChoice = nullptr;
    juce::TextButton* soundFontButton = nullptr;
    std::array<juce::ToggleButton*, 4> toggleButtons {};   // Direct Play, Normalize, Auto Next, update check
    std::function<void()> checkForUpdatesNow;
    std::function<void()> openPackageMaker;
    std::function<juce::String()> lastControllerText;
    juce::String webControlKey;
    std::function<void (const juce::String&)> setWebControlKey;
    MidiControlAssignments* controlAssignments = nullptr;
    std::function<void()> saveControllerSettings;
    SynthSettings synth;
    std::function<void (const SynthSettings&)> setSynthSettings;
    int mainRoute = 200;
    std::function<void (int)> setMainRoute;
    int clickRoute = 0, clickOffsetMs = 0;
    std::function<void (int route, int offsetMs)> setClickRoute;
    std::array<int, 7> stemRoutes {};
    std::function<void (int family, int route)> setStemRoute;
    std::function<void()> openRenderWindow;
    bool clickOnAtStart = true;
    std::function<void (bool)> setClickOnAtStart;
    std::function<void()> backupSetlists, restoreSetlists;

    /** True while a hardware render or a calibration holds the audio device:
        the device choices are disabled then. */
    std::function<bool()> renderEngineOpen;
    /** The label the remote-control link shows before ".local". */
    juce::String hostLabel { "tavro" };
};

/** Opens every output channel (at most 64) of the current device, so that
    routing codes can address any output. Message thread. */
void enableAllOutputs (juce::AudioDeviceManager&);
