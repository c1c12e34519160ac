/*
 * Places one rendered block on the device's channels in a fixed order. Stems with code 0 are first
 * summed into the caller's mix buffers, which are changed in place. The mix is then copied over
 * the main channels, and the remaining stems and the click are added on top. Code lookup yields an
 * empty destination when the channels don't exist, and each caller picks its own fallback.
 */
#include "engine/OutputRouting.h"

#include <algorithm>

namespace OutputRouting
{
namespace
{
    // A code that names channels of this device, or none.
    Destination explicitDestination (int32_t code, int numChannels)
    {
        // With 4 channels, 103 gives channel 3 and 104 gives none.
        if (code >= 100 && code < 200 && code - 100 < numChannels)
            return { code - 100, -1 };
        // Both channels of the pair must exist: with 4 channels, 202 gives channels 2 and 3, but
        // 203 would need channel 4 and gives none.
        if (code >= 200 && code - 200 + 1 < numChannels)
            return { code - 200, code - 200 + 1 };
        return {};
    }

    void copyMono (float* out, const float* left, const float* right, int n)
    {
        // Halving the sum keeps two full-scale inputs within full scale: 1.0 and 1.0 give 1.0.
        for (int i = 0; i < n; ++i)
            out[i] = (left[i] + right[i]) * 0.5f;
    }

    void add (float* out, const float* in, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] += in[i];
    }

    void addMono (float* out, const float* left, const float* right, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] += (left[i] + right[i]) * 0.5f;
    }

    // Adds a stereo source: left and right to a pair, their average to one channel.
    void addStereo (float* const* outputs, Destination d, const float* left, const float* right, int n)
    {
        if (d.isNone())
            return;
        if (d.isPair())
        {
            add (outputs[d.left], left, n);
            add (outputs[d.right], right, n);
        }
        else
        {
            addMono (outputs[d.left], left, right, n);
        }
    }

    bool sharesChannel (int a, int b, Destination d)
    {
        // A mono destination has right = -1, which matches no real channel index.
        return a == d.left || a == d.right || b == d.left || b == d.right;
    }
}

Destination mainDestination (int32_t code, int numChannels)
{
    if (numChannels <= 0)
        return {};
    const auto d = explicitDestination (code, numChannels);
    if (! d.isNone())
        return d;
    return numChannels >= 2 ? Destination { 0, 1 } : Destination { 0, -1 };
}

void route (float* const* outputs, int numChannels, int numSamples, const Sources& sources, const Codes& codes)
{
    if (numChannels <= 0 || numSamples <= 0 || outputs == nullptr
        || sources.mixLeft == nullptr || sources.mixRight == nullptr)
        return;

    const int n = numSamples;
    auto hasStem = [&] (int f)
    {
        return (sources.stemMask & (1 << f)) != 0 && sources.stemLeft[(size_t) f] != nullptr
               && sources.stemRight[(size_t) f] != nullptr;
    };

    // Must run before the main copy, since both that copy and the mono music of click code 2 read
    // the mix buffers.
    for (int f = 0; f < stemFamilies; ++f)
        if (codes.stems[(size_t) f] == 0 && hasStem (f))
        {
            add (sources.mixLeft, sources.stemLeft[(size_t) f], n);
            add (sources.mixRight, sources.stemRight[(size_t) f], n);
        }

    const auto main = mainDestination (codes.main, numChannels);
    if (main.isPair())
    {
        std::copy (sources.mixLeft, sources.mixLeft + n, outputs[main.left]);
        std::copy (sources.mixRight, sources.mixRight + n, outputs[main.right]);
    }
    else
    {
        copyMono (outputs[main.left], sources.mixLeft, sources.mixRight, n);
    }

    // Runs after the main copy, which would otherwise overwrite a stem sent to the main channels.
    for (int f = 0; f < stemFamilies; ++f)
    {
        const auto code = codes.stems[(size_t) f];
        if (code == 0 || ! hasStem (f))
            continue;
        auto d = explicitDestination (code, numChannels);
        addStereo (outputs, d.isNone() ? main : d, sources.stemLeft[(size_t) f], sources.stemRight[(size_t) f], n);
    }

    if (sources.click == nullptr)
        return;

    const float* click = sources.click;
    Destination clickTo = main;

    if (codes.click == 0)
    {
        // Only the main output counts as occupied. With 4 channels, main on 0 and 1 gives 2 and 3;
        // main on 1 and 2 touches both pairs, so the click stays with the main output.
        for (int i = 0; i + 1 < numChannels; i += 2)
            if (! sharesChannel (i, i + 1, main))
            {
                clickTo = { i, i + 1 };
                break;
            }
    }
    else if (codes.click == 2)
    {
        // A mono main output has no second side for the music, so the click is added to its one
        // channel below.
        if (main.isPair())
        {
            std::copy (click, click + n, outputs[main.left]);
            copyMono (outputs[main.right], sources.mixLeft, sources.mixRight, n);
            return;
        }
    }
    else
    {
        const auto d = explicitDestination (codes.click, numChannels);
        if (! d.isNone())
            clickTo = d;
    }

    add (outputs[clickTo.left], click, n);
    if (clickTo.isPair())
        add (outputs[clickTo.right], click, n);
}
}
