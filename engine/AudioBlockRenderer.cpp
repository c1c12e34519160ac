/*
 * Turns one device callback into a Mixer render followed by a routing pass. prepare sizes the
 * scratch buffers, and render fills them, gathers pointers to them and to the Mixer's stem
 * buffers, and lets OutputRouting write the device channels.
 */
#include "engine/AudioBlockRenderer.h"

#include <algorithm>

void AudioBlockRenderer::prepare (Mixer& mixer, int samplesPerBlockExpected)
{
    const auto frames = (size_t) std::max (samplesPerBlockExpected, minimumFrames);
    mixLeft.assign (frames, 0.0f);
    mixRight.assign (frames, 0.0f);
    clickBuffer.assign (frames, 0.0f);
    mixer.setMaximumBlockSize ((int) frames);
}

bool AudioBlockRenderer::render (Mixer& mixer, bool ready, bool hasSong, std::atomic<bool>& transportRunning,
                                 const OutputRouting::Codes& codes, float* const* outputs, int numChannels, int numSamples)
{
    if (! ready || ! hasSong || ! transportRunning.load() || numSamples <= 0)
        return false;

    // A block larger than the device announced: the one allocation here.
    if ((size_t) numSamples > clickBuffer.size())
    {
        // The three buffers are always sized together, so the click buffer's size speaks for all
        // of them.
        mixLeft.resize ((size_t) numSamples);
        mixRight.resize ((size_t) numSamples);
        clickBuffer.resize ((size_t) numSamples);
    }

    float* mix[] = { mixLeft.data(), mixRight.data() };
    mixer.render (mix, 2, numSamples, clickBuffer.data());

    OutputRouting::Sources sources;
    sources.mixLeft = mixLeft.data();
    sources.mixRight = mixRight.data();
    for (size_t f = 0; f < (size_t) OutputRouting::stemFamilies; ++f)
    {
        // These point into the Mixer's own buffers and are not copied, so routing must follow the
        // render that filled them.
        sources.stemLeft[f] = mixer.familyStemBuffers[f][0].data();
        sources.stemRight[f] = mixer.familyStemBuffers[f][1].data();
    }
    sources.stemMask = mixer.stemFamilyMaskCopy.load() & 0x7f;
    sources.click = clickBuffer.data();

    OutputRouting::route (outputs, numChannels, numSamples, sources, codes);

    // Checked after routing, so the block in which the Mixer stops is still heard and returns
    // true.
    if (! mixer.isPlaying())
        transportRunning.exchange (false);
    return true;
}
