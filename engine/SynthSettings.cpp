/*
 * Converts percentage settings to synthesizer values, limiting each to its range; width stays on
 * the 0..100 scale.
 */
#include "engine/SynthSettings.h"

#include <algorithm>

namespace
{
    double percent (int32_t value)
    {
        return std::clamp (value, 0, 100) / 100.0;
    }
}

SynthParameters toSynthParameters (const SynthSettings& s, float gainFactor)
{
    SynthParameters p;
    // The setting is clamped before the factor applies: 150 with factor 2 gives 2, not 3.
    p.gain = std::clamp ((float) percent (s.gain) * gainFactor, 0.0f, 10.0f);
    p.reverbRoom = percent (s.reverbRoom);
    p.reverbDamp = percent (s.reverbDamp);
    p.reverbWidth = std::clamp (s.reverbWidth, 0, 100);
    p.reverbLevel = percent (s.reverbLevel);
    return p;
}
