#pragma once

// Real pointer and key events through the X server (XTest), as a user's
// hand would make them, for window tests running their own message loop.
// Each call flushes the events and runs the loop while JUCE takes them in.
// Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavro::test
{
    class SyntheticInput
    {
    public:
        SyntheticInput();
        ~SyntheticInput();

        /** False without a display or without the XTest extension. */
        bool ok() const;

        /** Moves the pointer to a point in JUCE's global coordinates. */
        void moveTo (juce::Point<int> global);
        /** Moves there and presses the left button clicks times, quickly
            enough for a double-click. */
        void click (juce::Point<int> global, int clicks = 1);
        /** Presses and releases one key: an X key symbol (a lower-case
            letter is its own symbol). */
        void key (unsigned long keySymbol);
        void escape();
        /** The key with Control held, as for a shortcut. */
        void keyWithControl (unsigned long keySymbol);
        /** Types lower-case letters and digits. */
        void type (const std::string& text);

    private:
        void flushAndRun (int ms);

        void* display = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SyntheticInput)
    };
}
