#pragma once

#include "render/RenderOptions.h"
#include "render/RenderPrefs.h"
#include "render/RenderStatus.h"

#include <functional>

namespace juce { class AudioDeviceManager; }

/** What the render window gets from its owner, moved into it: the device
    manager for its device lists, a copy of the preferences and the callbacks
    through which it reaches the job, the engine and the settings. Every
    callback is called on the message thread.
*/
struct RenderContext
{
    juce::AudioDeviceManager* deviceManager = nullptr;
    RenderPrefs prefs;
    std::function<void (const RenderPrefs&)> savePrefs;
    std::function<RenderPrefs()> loadPrefs;
    std::function<juce::String (const RenderOptions&)> start;   // an error text, empty on success
    std::function<void()> stop;
    std::function<RenderStatus()> status;
    std::function<bool()> isRunning;
    std::function<void()> openCalibration;
};
