#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The checks before a render starts, in order; the owner pauses playback
    and resets the last status only once a job will be created, after every
    refusal has had its say. Message thread.
*/
struct RenderStartRules
{
    bool jobExists = false;
    bool calibrationOpen = false;

    /** A refusal before anything is touched, or an empty text. */
    juce::String refusal() const;

    /** An internal render's refusal for its SoundFont path, or an empty text. */
    static juce::String internalRefusal (const std::string& soundFontPath);
};
