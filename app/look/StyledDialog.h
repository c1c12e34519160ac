#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The modal message, question and input dialog of every window: a message,
    an optional text field and up to three buttons, in the dark look.
    It lives in the dialog window that shows it. Message thread.
*/
class StyledDialog : public juce::Component
{
public:
    /** A null initialText means no text field; an empty thirdText no third
        button; cancelText is used only with hasCancel. */
    StyledDialog (const juce::String& message, const juce::String* initialText, const juce::String& okText,
                  bool hasCancel, std::function<void (const juce::String&)> onAccept,
                  const juce::String& cancelText = "Cancel", const juce::String& thirdText = {},
                  std::function<void()> onThird = {});
    ~StyledDialog() override;

    /** The height a dialog of this message gets (width 420). */
    static int heightFor (const juce::String& message, bool withEditor);

    /** Calls onAccept with the field's text trimmed (empty without a field), then dismiss. */
    void accept();

    /** Ends the modal state of the enclosing dialog window with 0; nothing without one. */
    void dismiss();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

private:
    void restoreFocus();

    std::function<void (const juce::String&)> onAccept;
    juce::Label messageLabel;
    std::unique_ptr<juce::TextEditor> editor;
    std::function<void()> onThird;
    juce::TextButton okButton, cancelButton, thirdButton;
    bool hasEditor = false, hasCancel = false, hasThird = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyledDialog)
};

/** Shows the dialog in a modal window centred on a component and returns at
    once. The window deletes itself with the dialog when its modal state ends;
    its close button and Escape close it without a callback. */
void showStyledDialog (juce::Component* centreAround, const juce::String& title, std::unique_ptr<StyledDialog> dialog);
