// One pass of the internal synthesizer: a family's part played by the
// offline Mixer as fast as it goes, into a 24-bit WAV stem.

#include "render/RenderJob.h"

#include "engine/Mixer.h"
#include "render/RenderNames.h"
#include "render/WavWriter.h"

#include <limits>

namespace
{
    constexpr int blockFrames = 1024;
    constexpr double rate = 48000.0;
    constexpr juce::int64 demoLimit = 1440000;   // 30 s
    constexpr int fadeFrames = 4800;             // 0.1 s
}

bool RenderJob::renderInternalPass (std::shared_ptr<const Song> song, double durationSeconds, int family,
                                    const juce::File& wav, juce::String& error)
{
    mixer->setSong (std::move (song));
    for (int f = 0; f < RenderPlan::familyCount; ++f)
    {
        mixer->setFamilyVolume (f, 127);
        mixer->setFamilyEnabled (f, true);
    }
    mixer->setFamilyEnabled (7, false);
    mixer->setTranspose (0);
    mixer->setMasterGainDb (0.0f);
    mixer->play();

    const juce::int64 limit = options.demo ? demoLimit : std::numeric_limits<juce::int64>::max();
    std::vector<std::vector<float>> channels (2);
    try
    {
        const auto frames = (size_t) std::min<juce::int64> (mixer->getLengthInSamples(), limit) + blockFrames;
        for (auto& c : channels)
            c.reserve (frames);
    }
    catch (const std::bad_alloc&)
    {
        mixer->pause();
        error = "Not enough memory to render " + RenderNames::familyLabel (family) + ".";
        return false;
    }

    float left[blockFrames], right[blockFrames];
    float* outputs[] = { left, right };
    juce::int64 frames = 0;
    int blocks = 0;
    bool cut = false;

    if (mixer->isPlaying())
    {
        while (frames < limit)
        {
            if (stopFlag.load())
            {
                mixer->pause();
                return false;
            }

            mixer->render (outputs, 2, blockFrames, nullptr);
            channels[0].insert (channels[0].end(), left, left + blockFrames);
            channels[1].insert (channels[1].end(), right, right + blockFrames);
            frames += blockFrames;

            if (++blocks % 64 == 0)
            {
                const juce::ScopedLock sl (lock);
                status.doneSeconds = (double) frames / rate + baseSeconds;
            }

            if (! mixer->isPlaying())
                break;
        }
        cut = frames >= limit && mixer->isPlaying();
    }
    mixer->pause();

    const auto n = (juce::int64) channels[0].size();
    if (cut)
        for (juce::int64 i = 0; i < std::min<juce::int64> (n, fadeFrames); ++i)
            for (auto& c : channels)
                c[(size_t) (n - 1 - i)] *= (float) i / (float) fadeFrames;

    baseSeconds += std::max (durationSeconds, 0.0) + 2.0;

    float peak = 0.0f;
    for (const auto& c : channels)
        for (const float s : c)
            peak = std::max (peak, std::abs (s));

    if (! writeWavFile (wav, channels, 0, n, rate, error))
        return false;

    const auto label = RenderNames::familyLabel (family);
    if (peak < 0.002f)
        note ("Warning: " + label + " is silent. Check the SoundFont.");
    else if (peak >= 0.999f)
        note ("Warning: " + label + " clipped. Lower the SoundFont gain in Settings and render again.");
    return true;
}
