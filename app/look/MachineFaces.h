#pragma once

#include "app/look/FallbackTypeface.h"

#include <map>
#include <mutex>

/** The faces installed on the machine, as the last fallback for characters
    the compiled-in faces lack (Chinese, Japanese, Korean and other scripts):
    fontconfig names the sans-serif face that has the character, as it does
    for every desktop program here. Each face file is read once and kept for
    the object's life. Any thread, one call at a time.
*/
class MachineFaces
{
public:
    MachineFaces() = default;

    /** A face of the machine that has the character, or one with no typeface
        when there is none. */
    FallbackTypeface::Face faceFor (juce::juce_wchar character);

private:
    FallbackTypeface::Face faceOfFile (const juce::File&);

    std::mutex lock;
    std::map<juce::juce_wchar, FallbackTypeface::Face> byCharacter;   // misses too
    std::map<juce::String, FallbackTypeface::Face> byFile;

    JUCE_DECLARE_NON_COPYABLE (MachineFaces)
};

/** The file of the machine's best sans-serif outline face whose character map
    has the character, as fontconfig ranks them; faces that are not the first
    of a collection file are skipped. A non-existent file when none has it. */
juce::File machineFaceFileFor (juce::juce_wchar character);
