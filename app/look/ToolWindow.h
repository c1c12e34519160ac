#pragma once

// The main window's non-modal tool windows (settings, song search, package
// maker, render, levels and delay): a fixed-size dialog window on the
// palette's background that owns its content and deletes itself when closed,
// by its close button or by Escape. JUCE's own Escape only hides a dialog
// window, and every later bring-to-front would then act on the hidden one.
//
// Escape reaches the window whatever child has the focus: a text field would
// otherwise take the key for itself. The window listens to the keys of every
// component inside it, also of those added later.

#include <juce_gui_basics/juce_gui_basics.h>

class ToolWindow : public juce::DialogWindow,
                   private juce::KeyListener,
                   private juce::ComponentListener
{
public:
    /** Takes ownership of content. Message thread. */
    ToolWindow (const juce::String& title, juce::Component* content);
    ~ToolWindow() override;

    /** Deletes the window. Message thread. */
    void closeButtonPressed() override;
    /** Deletes the window; a window that asks first overrides it. Message thread. */
    bool escapeKeyPressed() override;
    using juce::DialogWindow::keyPressed;

private:
    void watch (juce::Component&);
    void unwatch (juce::Component&);

    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    void componentChildrenChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
};
