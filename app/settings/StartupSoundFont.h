#pragma once

#include <juce_core/juce_core.h>

/** Which SoundFont the window loads at start-up. A stored `soundFontPath` is
    the user's choice, an empty one meaning none. Without the key, on a first
    start, Debian's General MIDI SoundFont is taken when it is installed and
    stored once it has loaded, so that songs are heard before the user has
    chosen one. Message thread.
*/
namespace StartupSoundFont
{
    /** The alternatives link that Debian's General MIDI SoundFont packages provide. */
    inline constexpr const char* systemDefault = "/usr/share/sounds/sf2/default-GM.sf2";

    struct Choice
    {
        juce::String path;              // empty: nothing is loaded
        bool storeWhenLoaded = false;   // the key is written once the file has loaded
    };

    /** keyExists and storedPath are the store's `soundFontPath`; a stored path
        counts only when it is absolute and names an existing file. */
    Choice choose (bool keyExists, const juce::String& storedPath, const juce::File& systemSoundFont);
}
