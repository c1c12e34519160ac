#pragma once

#include <cstdint>

/** The user's synthesizer settings, all percentages. Stored as given; they
    are clamped only when they reach the synthesizer.
*/
struct SynthSettings
{
    int32_t gain = 50;
    int32_t reverbRoom = 50;
    int32_t reverbDamp = 50;
    int32_t reverbWidth = 50;
    int32_t reverbLevel = 10;
};

/** The values the synthesizer receives for a set of settings. */
struct SynthParameters
{
    float gain = 0.5f;          // 0..10
    double reverbRoom = 0.5;    // 0..1
    double reverbDamp = 0.5;    // 0..1
    double reverbWidth = 50.0;  // 0..100, the percentage itself
    double reverbLevel = 0.1;   // 0..1
};

/** Maps settings to synthesizer values; gainFactor is the song's master
    factor while the internal synthesizer plays, 1 with an external output.
*/
SynthParameters toSynthParameters (const SynthSettings& settings, float gainFactor);
