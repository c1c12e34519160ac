// Not yet built: the audio callback with its output routing. Until it comes,
// the device gets silence and the Mixer is never rendered.

#include "app/MainComponent.h"

void MainComponent::prepareToPlay (int, double)
{
}

void MainComponent::releaseResources()
{
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();
}
