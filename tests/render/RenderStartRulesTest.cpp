// The checks before a render starts, in their order.

#include "render/RenderStart.h"

#include <gtest/gtest.h>

TEST (RenderStartRules, RefusalsInOrder)
{
    // An empty refusal means that the render may start. When both obstacles hold, the running job
    // is the one reported, because it is checked first.
    struct Case { bool job, calibration; const char* refusal; };
    const Case cases[] = {
        { false, false, "" },
        { true, false, "A render is already running." },
        { false, true, "Close the levels and delay window first." },
        { true, true, "A render is already running." },
    };
    for (auto& c : cases)
    {
        RenderStartRules rules;
        rules.jobExists = c.job;
        rules.calibrationOpen = c.calibration;
        EXPECT_EQ (rules.refusal(), juce::String (c.refusal)) << c.job << c.calibration;
    }
}

TEST (RenderStartRules, InternalNeedsASoundFont)
{
    // An empty path is refused with a hint where to choose a SoundFont; a path that is set gives
    // no refusal.
    EXPECT_EQ (RenderStartRules::internalRefusal (""), "Choose a SoundFont first (Settings, Soundfont).");
    EXPECT_EQ (RenderStartRules::internalRefusal ("/usr/share/sounds/sf2/TimGM6mb.sf2"), juce::String());
}
