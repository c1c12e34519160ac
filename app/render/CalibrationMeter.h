#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The input level bars of the levels and delay window, on a -48..0 dB
    scale with the green zone from -9 to -3 dB. Message thread.
*/
class CalibrationMeter : public juce::Component
{
public:
    /** Levels and holds as linear peaks; channels 1 or 2. */
    void setLevels (const float levels[2], const float holds[2], int channels);

    void paint (juce::Graphics&) override;

private:
    float levels[2] {}, holds[2] {};
    int channelCount = 2;
};
