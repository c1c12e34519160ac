#pragma once

#include "engine/Mixer.h"
#include "engine/OutputRouting.h"

#include <atomic>
#include <vector>

/** The body of the main window's audio callback: renders the Mixer into its
    own stereo and click buffers and routes them, with the stems, to the
    device's channels. Silent, and the Mixer untouched, until the device is
    ready, a song is loaded and the transport runs.
*/
class AudioBlockRenderer
{
public:
    /** Sizes the buffers for the device's blocks (at least 8192 frames) and
        announces the size to the Mixer. The device's start, before any render. */
    void prepare (Mixer& mixer, int samplesPerBlockExpected);

    /** Renders numSamples frames into outputs[0..numChannels-1], which the
        caller has cleared. Returns false when it stayed silent. When the Mixer
        has stopped by itself, transportRunning is cleared. Audio thread. */
    bool render (Mixer& mixer, bool ready, bool hasSong, std::atomic<bool>& transportRunning,
                 const OutputRouting::Codes& codes, float* const* outputs, int numChannels, int numSamples);

    static constexpr int minimumFrames = 8192;

private:
    std::vector<float> mixLeft, mixRight, clickBuffer;
};
