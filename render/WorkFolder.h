#pragma once

#include <juce_core/juce_core.h>

/** Temporary work folders that are always new: a folder that already exists
    is never taken over (it is later deleted with everything in it). Any thread.
*/
namespace WorkFolder
{
    /** Creates prefix + a random 64-bit number in lower-case hexadecimal in the
        system's temporary folder with mode 0700, trying another number while the
        name is taken. A null File when no folder could be made. */
    juce::File createNew (const juce::String& prefix);

    /** Creates the folder itself with mode 0700; false when it already exists
        or cannot be made. */
    bool createExclusive (const juce::File& folder);
}
