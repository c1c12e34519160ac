/*
 * Picks the start-up SoundFont from the stored key or, only when that key is absent, from the
 * system's file.
 */
#include "app/settings/StartupSoundFont.h"

namespace StartupSoundFont
{

Choice choose (bool keyExists, const juce::String& storedPath, const juce::File& systemSoundFont)
{
    if (keyExists)
    {
        if (storedPath.isNotEmpty() && juce::File::isAbsolutePath (storedPath) && juce::File (storedPath).existsAsFile())
            return { storedPath, false };
        // A stored path that no longer names a file gives silence, not the system's SoundFont.
        return {};
    }

    if (systemSoundFont.existsAsFile())
        return { systemSoundFont.getFullPathName(), true };
    return {};
}

} // namespace StartupSoundFont
