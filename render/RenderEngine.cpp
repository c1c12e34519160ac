/*
 * Switches the shared audio device to a chosen input, registers as an extra callback and passes
 * each block to the recorder together with the MIDI sink. Opening checks the channels, opens the
 * sink, changes the device and adds the callback last; closing removes the callback first and
 * restores the device last. Two flags record how far opening got, so closing knows what to undo.
 * The input names that opening checks against come from the open device or from a cached probe.
 */
#include "render/RenderEngine.h"

#include <mutex>

// The recorder gets the lock the manager holds while it runs its callbacks, which is how it keeps
// a block from running while it changes its buffers.
RenderEngine::RenderEngine (juce::AudioDeviceManager& dm)
    : deviceManager (dm), recorder (dm.getAudioCallbackLock())
{
}

RenderEngine::~RenderEngine()
{
    close();
}

bool RenderEngine::open (const juce::String& midiOut, const juce::String& inputDevice, int code, juce::String& error)
{
    // The arguments are not compared with the open ones: to change the input or the MIDI output,
    // close first.
    if (opened)
        return true;

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        error = "There is no audio device. Choose one in Settings > Audio.";
        return false;
    }

    juce::String actual;
    const auto names = inputChannelNames (deviceManager, inputDevice, &actual);
    if (names.isEmpty())
    {
        error = "There are no inputs on \"" + (inputDevice.isNotEmpty() ? inputDevice : device->getName())
              + "\". Choose another audio input device.";
        return false;
    }

    // Code 2003 means channels 3 and 4 counted from 0, and 1001 means channel 1 alone. A code
    // below 1000 leaves first at -1 and is refused, as is 2003 on a device with four inputs, since
    // 3 + 2 > 4.
    int first = -1, count = 0;
    if (code >= 2000)      { first = code - 2000; count = 2; }
    else if (code >= 1000) { first = code - 1000; count = 1; }
    if (first < 0 || first + count > names.size())
    {
        error = "Choose the input channels (Settings > Tools).";
        return false;
    }

    // Opened before the device is touched, so a failure here has no setup to restore.
    if (! sink.open (midiOut))
    {
        error = "Could not open the MIDI output.";
        return false;
    }

    savedSetup = deviceManager.getAudioDeviceSetup();
    // Kept apart from the saved setup, which may only say "default inputs" without naming the
    // channels in use.
    inputsAtOpen = device->getActiveInputChannels();

    auto setup = savedSetup;
    setup.inputDeviceName = actual;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (first, count, true);
    setupChanged = true;

    const auto text = deviceManager.setAudioDeviceSetup (setup, true);
    // Fetched again because applying a setup can replace the device, which would leave the earlier
    // pointer dangling.
    auto* now = deviceManager.getCurrentAudioDevice();
    const bool failed = text.isNotEmpty() || now == nullptr;
    // A device can open without an error text and still have fewer inputs than asked for; that
    // case gets the microphone permission message.
    if (failed || now->getActiveInputChannels().countNumberOfSetBits() < count)
    {
        error = failed ? "Could not open the audio input: " + (text.isNotEmpty() ? text : juce::String ("no device"))
                       : juce::String ("The audio input could not be opened. On macOS, allow Tavro to use the microphone "
                                       "(System Settings > Privacy & Security > Microphone).");
        restoreSetup();
        sink.close();
        return false;
    }

    inputChannelCount = count;
    deviceSampleRate.store (now->getCurrentSampleRate());
    deviceManager.addAudioCallback (this);
    opened = true;
    return true;
}

void RenderEngine::restoreSetup()
{
    // Restore the inputs as they were, not "default inputs": setting explicit
    // ones raised the manager's count of needed inputs, and a later device
    // change would otherwise open that many.
    auto setup = savedSetup;
    setup.useDefaultInputChannels = false;
    setup.inputChannels = inputsAtOpen;
    deviceManager.setAudioDeviceSetup (setup, true);
    setupChanged = false;
}

void RenderEngine::close()
{
    // Nothing to undo, so a second close, or the destructor after a close, does nothing.
    if (! opened && ! setupChanged)
        return;

    // Removing the callback takes the manager's callback lock, so no block of this engine is
    // running once it returns and the sink can be closed.
    deviceManager.removeAudioCallback (this);
    recorder.cancel();
    sink.panic (-1);    // after the cancel: no timed message follows it
    sink.close();
    opened = false;

    if (setupChanged)
        restoreSetup();
}

namespace
{
// Holds one probe result only; a different key replaces it.
struct ProbeCache
{
    std::mutex lock;
    juce::String key, actual;
    juce::StringArray names;
};

ProbeCache& probeCache()
{
    static ProbeCache cache;
    return cache;
}
} // namespace

juce::StringArray RenderEngine::inputChannelNames (juce::AudioDeviceManager& manager, const juce::String& inputDevice,
                                                   juce::String* actualDevice)
{
    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};

    const auto setup = manager.getAudioDeviceSetup();
    // An empty input name in the setup stands for the output's device.
    const auto current = setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : setup.outputDeviceName;

    if (auto* device = manager.getCurrentAudioDevice())
    {
        const auto names = device->getInputChannelNames();
        // The open device answers without a probe, but only if it has inputs; otherwise the search
        // below goes on.
        if (! names.isEmpty() && (inputDevice.isEmpty() || inputDevice == current))
        {
            if (actualDevice != nullptr)
                *actualDevice = current;
            return names;
        }
    }

    if (inputDevice.isEmpty() && setup.outputDeviceName.isEmpty())
        return {};

    auto& cache = probeCache();
    // Held through the probing, so a second caller waits for the result instead of opening the
    // devices as well.
    const std::lock_guard<std::mutex> sl (cache.lock);
    const auto key = type->getTypeName() + "|" + setup.outputDeviceName + "|" + inputDevice;
    if (key != cache.key)
    {
        // Stored before the probe, so an empty result is cached too and the devices are not probed
        // again until the key changes.
        cache.key = key;
        cache.names.clear();
        cache.actual.clear();

        juce::StringArray candidates;
        if (inputDevice.isNotEmpty())
        {
            candidates.add (inputDevice);
        }
        else
        {
            candidates.add (setup.outputDeviceName);
            // Input and output sides of one unit may have differing names, so a name that contains
            // the other is tried as well: "USB Audio" would match "usb audio in".
            for (auto& n : type->getDeviceNames (true))
                if (n != setup.outputDeviceName
                    && (n.containsIgnoreCase (setup.outputDeviceName) || setup.outputDeviceName.containsIgnoreCase (n)))
                    candidates.add (n);
        }

        for (auto& c : candidates)
        {
            std::unique_ptr<juce::AudioIODevice> probe (type->createDevice ({}, c));
            if (probe == nullptr)
                continue;
            auto names = probe->getInputChannelNames();
            // The probe is deleted before the next candidate is created, so two are never held at
            // once.
            probe.reset();
            if (! names.isEmpty())
            {
                cache.names = names;
                cache.actual = c;
                break;
            }
        }
    }

    if (actualDevice != nullptr)
        *actualDevice = cache.actual;
    return cache.names;
}

juce::StringArray RenderEngine::inputDeviceNames (juce::AudioDeviceManager& manager)
{
    if (auto* type = manager.getCurrentDeviceTypeObject())
        return type->getDeviceNames (true);
    return {};
}

void RenderEngine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                     int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
{
    // The manager mixes the outputs of its callbacks, so uncleared buffers would add noise to the
    // main component's sound.
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

    recorder.processBlock (inputs, numInputs, numSamples, &sink);
}

void RenderEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Keeps the rate current when the device restarts; it is atomic because other threads may read
    // it.
    if (device != nullptr)
        deviceSampleRate.store (device->getCurrentSampleRate());
}
