// The package's stems: swapping a stem set in and mixing its stems per family
// inside a rendered block.

#include "engine/Mixer.h"

#include <algorithm>
#include <cmath>

namespace
{
    void growTo (std::vector<float>& buffer, int frames)
    {
        if (buffer.size() < (size_t) frames)
            buffer.resize ((size_t) frames, 0.0f);
    }

    /** Frames [p, p + n) of a decoded channel; silence outside it. */
    void readDecoded (const std::vector<float>& source, int64_t p, int n, float* destination)
    {
        const auto size = (int64_t) source.size();
        const int64_t first = std::clamp<int64_t> (-p, 0, n);
        const int64_t last = std::clamp<int64_t> (size - p, first, n);

        std::fill (destination, destination + first, 0.0f);
        if (first < last)
            std::copy (source.data() + (p + first), source.data() + (p + last), destination + first);
        std::fill (destination + last, destination + n, 0.0f);
    }
}

void Mixer::setStems (std::shared_ptr<const StemSet> newStems)
{
    std::shared_ptr<const StemSet> oldStems;
    {
        Locked lock (*this, LockCaller::setStems);
        oldStems = std::move (stems);
        stems = std::move (newStems);

        int32_t mask = 0;
        if (stems != nullptr)
            for (auto& stem : stems->stems)
                if (stem.family >= 0 && stem.family < InstrumentFamily::count)
                    mask |= 1 << stem.family;

        stemFamilyMask = mask;
        stemFamilyMaskCopy.store (mask);

        // A new set starts without a ramp. The block buffers keep their size:
        // the audio callback reads them after render, without the lock.
        previousStemGain.assign (stems != nullptr ? stems->stems.size() : 0, -1.0f);
    }
    // oldStems goes here, outside the lock, so its streamer threads stop
    // without holding up the audio thread.
}

void Mixer::setMaximumBlockSize (int frames)
{
    Locked lock (*this, LockCaller::synth);
    growBlockBuffers (frames);
}

void Mixer::growBlockBuffers (int frames)
{
    for (auto& family : familyStemBuffers)
        for (auto& channel : family)
            growTo (channel, frames);

    growTo (scratchLeft, frames);
    growTo (scratchRight, frames);
    growTo (synthScratch, frames);
}

void Mixer::mixStems (float* clickBuffer, int numSamples, int64_t blockStart)
{
    if (stems == nullptr)
        return;

    const int64_t extDelay = externalOutput != nullptr ? std::llround (0.02 * sampleRate) : 0;
    const int64_t clickDelay = std::llround (clickDelayMs * 0.001 * sampleRate);
    const float master = std::pow (10.0f, masterGainDb / 20.0f);
    const auto n = (size_t) numSamples;

    float* const left = scratchLeft.data();
    float* const right = scratchRight.data();

    for (size_t i = 0; i < stems->stems.size(); ++i)
    {
        const auto& stem = stems->stems[i];
        const int f = stem.family;

        // Nothing to mix it into.
        if (f < 0 || f >= InstrumentFamily::count)
            continue;

        const bool isClick = f == InstrumentFamily::click;
        if (isClick && clickBuffer == nullptr)
            continue;

        // The stem follows the square of the factor its family's MIDI gets.
        const float v = familyFactor (f);
        const float target = v * stem.gain * v * (isClick ? 1.0f : master);
        auto& previous = previousStemGain[i];
        const float start = previous >= 0.0f ? previous : target;
        previous = target;

        const int64_t p = blockStart - stem.offsetSamples - (isClick ? clickDelay : 0) - extDelay;

        if (stem.streamer != nullptr)
        {
            stem.streamer->playPosition.store (p);
            if (! stem.streamer->read (p, numSamples, left, right))
                underrunMask.fetch_or (1 << f);
        }
        else
        {
            readDecoded (stem.left, p, numSamples, left);
            readDecoded (stem.right, p, numSamples, right);
        }

        // Reaches the target at the start of the next block.
        const float step = (target - start) / (float) numSamples;

        if (isClick)
        {
            for (size_t k = 0; k < n; ++k)
            {
                const float gain = start + (float) k * step;
                clickBuffer[k] += (gain * left[k] + gain * right[k]) * 0.5f;
            }
            continue;
        }

        float* const outLeft = familyStemBuffers[(size_t) f][0].data();
        float* const outRight = familyStemBuffers[(size_t) f][1].data();
        float peak = 0.0f;

        for (size_t k = 0; k < n; ++k)
        {
            const float gain = start + (float) k * step;
            const float l = gain * left[k];
            const float r = gain * right[k];
            outLeft[k] += l;
            outRight[k] += r;
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }

        raiseMeter (f, peak);
    }
}
