#pragma once

// The main window's non-modal tool windows (settings, song search, package
// maker, levels and delay): a fixed-size dialog window on the palette's
// background that owns its content and deletes itself when closed, by its
// close button or by Escape. JUCE's own Escape only hides a dialog window,
// and every later bring-to-front would then act on the hidden one.

#include <juce_gui_basics/juce_gui_basics.h>

class ToolWindow : public juce::DialogWindow
{
public:
    /** Takes ownership of content. Message thread. */
    ToolWindow (const juce::String& title, juce::Component* content);

    /** Deletes the window. Message thread. */
    void closeButtonPressed() override;
    /** Deletes the window. Message thread. */
    bool escapeKeyPressed() override;
};
