/*
 * Each check returns the text to show, with an empty string meaning go ahead; a running job is
 * reported before an open calibration.
 */
#include "render/RenderStart.h"

juce::String RenderStartRules::refusal() const
{
    if (jobExists)          return "A render is already running.";
    if (calibrationOpen)    return "Close the levels and delay window first.";
    return {};
}

juce::String RenderStartRules::internalRefusal (const std::string& soundFontPath)
{
    return soundFontPath.empty() ? juce::String ("Choose a SoundFont first (Settings, Soundfont).") : juce::String();
}
