#pragma once

#include <array>
#include <cstdint>

/** Spreads one rendered block over the device's output channels: the main
    stereo mix, the seven stem families and the click, each by its routing code.

    Codes: 0 = a stem family mixed into the main output, or the click's
    automatic place (the first free even pair, else with the main output);
    2 = the click alone on the main output's left channel with the music in
    mono on its right; 100 + c = channel c alone; 200 + c = the pair c, c + 1.
    A code naming channels the device lacks falls back to the main output's
    place (channels 0 and 1, or channel 0 on a one-channel device).

    Plain function over buffers; the audio thread calls it after each render.
*/
namespace OutputRouting
{
    static constexpr int stemFamilies = 7;

    struct Codes
    {
        int32_t main = 200;
        std::array<int32_t, stemFamilies> stems {};
        int32_t click = 0;
    };

    struct Sources
    {
        float* mixLeft = nullptr;       // the synthesizer's output; code-0 stems are added into it
        float* mixRight = nullptr;
        std::array<const float*, stemFamilies> stemLeft {};
        std::array<const float*, stemFamilies> stemRight {};
        int32_t stemMask = 0;           // bit f: family f has a stem buffer
        const float* click = nullptr;   // mono; null for none
    };

    /** Where a mono or stereo source lands: one channel, a pair, or nowhere. */
    struct Destination
    {
        int left = -1;      // the one channel of a mono destination
        int right = -1;     // -1 for a mono destination
        bool isPair() const noexcept  { return right >= 0; }
        bool isNone() const noexcept  { return left < 0; }
    };

    /** The main output's destination for a code on a device of n channels. */
    Destination mainDestination (int32_t code, int numChannels);

    /** Writes the block into outputs[0..numChannels-1], frames 0..numSamples-1:
        the main output is copied (the channels are overwritten), everything else
        added. Channels no source reaches are left as they were (clear them
        first). A device without channels is not touched. */
    void route (float* const* outputs, int numChannels, int numSamples,
                const Sources& sources, const Codes& codes);
}
