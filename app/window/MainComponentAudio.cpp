// The main window's audio callbacks: the Mixer on the device thread, its
// result spread over the device's outputs by the routing codes.

#include "app/window/MainComponent.h"

#include <iostream>

void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // No render runs while the device starts, so the buffers may be sized here.
    deviceReady = false;
    deviceSampleRate = sampleRate;

    std::string error;
    if (! mixer.setSampleRate (sampleRate, error))
        std::cerr << "[Audio] " << error << " at " << sampleRate << " Hz; MIDI stays silent" << std::endl;

    audioBlock.prepare (mixer, samplesPerBlockExpected);
    deviceReady = true;

    // The device (re)started: the song starts over at 0, stopped.
    if (currentSong != nullptr)
    {
        transportRunning = false;
        mixer.setSong (currentSong);
    }

    // Stems are opened at one rate; a package opened at another plays at the
    // wrong speed until it is opened again at this one.
    if (currentSong != nullptr && songOpenRate > 0.0 && songOpenRate != sampleRate
        && TavroPackage::isPackageFile (currentFile))
        juce::MessageManager::callAsync ([safe = SafePointer<MainComponent> (this)]
        {
            if (safe != nullptr)
                safe->reopenPackageAtDeviceRate();
        });
}

void MainComponent::releaseResources()
{
    deviceReady = false;
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr || info.numSamples <= 0)
        return;

    info.clearActiveBufferRegion();

    const int channels = info.buffer->getNumChannels();
    float* outputs[64];
    const int n = std::min (channels, 64);
    for (int c = 0; c < n; ++c)
        outputs[c] = info.buffer->getWritePointer (c, info.startSample);

    OutputRouting::Codes codes;
    codes.main = mainRoute.load();
    for (size_t f = 0; f < codes.stems.size(); ++f)
        codes.stems[f] = stemRoutes[f].load();
    codes.click = clickRoute.load();

    audioBlock.render (mixer, deviceReady.load(), songLoaded.load(), transportRunning, codes, outputs, n, info.numSamples);
}
