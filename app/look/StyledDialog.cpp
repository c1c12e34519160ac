/*
 * Builds the content of a dialog and the native window around it, and runs the two modally without
 * blocking the caller. showStyledDialog hands the content to the window, which owns it from then
 * on. The OK and Cancel buttons, Return and Escape lead to accept or dismiss; dismiss finds the
 * enclosing window and ends its modal state, after which JUCE deletes window and content together.
 * Callbacks run before dismiss, while the dialog still exists. Joining a window also schedules two
 * attempts to take the keyboard focus.
 */
#include "app/look/StyledDialog.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"

#include <algorithm>

namespace
{
    juce::Font mediumOrDefault (float height)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return laf->mediumFont (height);
        return juce::Font (height);
    }

    // JUCE's own dialog window only hides itself on Escape and on its close
    // button, which would leave a hidden modal window behind: end the modal
    // state instead, so the window deletes itself.
    class StyledDialogWindow : public juce::DialogWindow
    {
    public:
        StyledDialogWindow (const juce::String& title, juce::Component* centreAround, std::unique_ptr<StyledDialog> dialog)
            : DialogWindow (title, Palette::background, true, true,
                            centreAround != nullptr ? Component::getApproximateScaleFactorForComponent (centreAround) : 1.0f)
        {
            // The native title bar first, so the window fits the content's own size.
            setUsingNativeTitleBar (true);
            // The window takes ownership and, through the true, its size from the content, so the
            // dialog must already have a size. Centring comes after this because it reads the
            // resulting width and height.
            setContentOwned (dialog.release(), true);
            centreAroundComponent (centreAround, getWidth(), getHeight());
            setResizable (false, false);
        }

        // The 0 reaches no one, since showStyledDialog enters the modal state without a callback.
        void closeButtonPressed() override  { exitModalState (0); }
        bool escapeKeyPressed() override    { exitModalState (0); return true; }
    };
}

StyledDialog::StyledDialog (const juce::String& message, const juce::String* initialText, const juce::String& okText,
                            bool withCancel, std::function<void (const juce::String&)> acceptCallback,
                            const juce::String& cancelText, const juce::String& thirdText,
                            std::function<void()> thirdCallback)
    : onAccept (std::move (acceptCallback)), onThird (std::move (thirdCallback))
{
    if (auto* laf = TavroLookAndFeel::get())
        setLookAndFeel (laf);

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setFont (mediumOrDefault (16.0f));
    messageLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (messageLabel);

    if (initialText != nullptr)
    {
        hasEditor = true;
        editor = std::make_unique<juce::TextEditor>();
        editor->setText (*initialText, false);
        editor->setColour (juce::TextEditor::backgroundColourId, Palette::control);
        editor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
        editor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        editor->setFont (mediumOrDefault (18.0f));
        // setFont affects text inserted later; the initial text is already in, so it is converted
        // here.
        editor->applyFontToAllText (mediumOrDefault (18.0f));
        editor->setIndents (10, 0);
        editor->setJustification (juce::Justification::centredLeft);
        // A focused editor consumes Return and Escape itself, so the dialog's keyPressed does not
        // see them.
        editor->onReturnKey = [this] { accept(); };
        editor->onEscapeKey = [this] { dismiss(); };
        addAndMakeVisible (*editor);
    }

    okButton.setButtonText (okText);
    okButton.onClick = [this] { accept(); };
    addAndMakeVisible (okButton);

    hasCancel = withCancel;
    if (hasCancel)
    {
        cancelButton.setButtonText (cancelText);
        cancelButton.onClick = [this] { dismiss(); };
        addAndMakeVisible (cancelButton);
    }

    hasThird = thirdText.isNotEmpty();
    if (hasThird)
    {
        thirdButton.setButtonText (thirdText);
        thirdButton.onClick = [this]
        {
            // Runs before the window closes and, unlike onAccept, gets no text.
            if (onThird)
                onThird();
            dismiss();
        };
        addAndMakeVisible (thirdButton);
    }

    // Comes after the children and flags are set up, because setSize calls resized, which reads
    // them.
    setSize (420, heightFor (message, hasEditor));
    setWantsKeyboardFocus (true);
}

StyledDialog::~StyledDialog()
{
    // Lets go of the shared look-and-feel before the child components are destroyed.
    setLookAndFeel (nullptr);
}

int StyledDialog::heightFor (const juce::String& message, bool withEditor)
{
    int newlines = 0;
    for (auto c : message)
        if (c == '\n')
            ++newlines;

    // Estimates lines at 24 pixels each, counting one more when the whole message exceeds 60
    // characters. A short message gives 24, so 130 in all without a field; 80 characters with two
    // newlines give 96, so 244 with a field. Five lines reach the cap of 120.
    const int extra = juce::jlimit (22, 120, 24 * (newlines + (message.length() > 60 ? 2 : 1)));
    return (withEditor ? 148 : 106) + extra;
}

void StyledDialog::accept()
{
    // onAccept must not destroy the dialog, because dismiss is called on it afterwards.
    const auto text = editor != nullptr ? editor->getText().trim() : juce::String();
    if (onAccept)
        onAccept (text);
    dismiss();
}

void StyledDialog::dismiss()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void StyledDialog::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void StyledDialog::resized()
{
    auto box = juce::Rectangle<int> (20, 18, std::max (0, getWidth() - 40), std::max (0, getHeight() - 36));

    // Reserves the rest of the height for margins, gaps and buttons, and 42 more for the field
    // with its gap. A dialog 130 high without a field leaves the message 22.
    const int messageHeight = std::min (box.getHeight(), std::max (22, getHeight() - (hasEditor ? 150 : 108)));
    auto rest = box;
    messageLabel.setBounds (rest.removeFromTop (messageHeight));

    if (editor != nullptr)
    {
        rest.removeFromTop (std::min (8, rest.getHeight()));
        editor->setBounds (rest.removeFromTop (std::min (34, rest.getHeight())));
    }

    // Cut from the bottom of box but limited to what is left in rest, so in a low window the
    // buttons shrink instead of covering the field. At the usual width of 380, OK, Cancel and the
    // gap take 228, which leaves 152 for the third button's 150.
    auto row = box.removeFromBottom (std::min (34, rest.getHeight()));
    okButton.setBounds (row.removeFromRight (std::min (row.getWidth(), 110)));
    if (hasCancel)
    {
        row.removeFromRight (std::min (8, row.getWidth()));
        cancelButton.setBounds (row.removeFromRight (std::min (row.getWidth(), 110)));
    }
    if (hasThird)
        thirdButton.setBounds (row.removeFromLeft (std::min (row.getWidth(), 150)));
}

bool StyledDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        accept();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    return false;
}

void StyledDialog::parentHierarchyChanged()
{
    // This is also called when the dialog leaves its window, when there is no focus to take.
    if (findParentComponentOfClass<juce::DialogWindow>() == nullptr)
        return;

    // The dialog may be closed and deleted before a delay ends; the weak pointer then turns null
    // and the call does nothing.
    SafePointer<StyledDialog> weak (this);
    for (int delay : { 60, 250 })
        juce::Timer::callAfterDelay (delay, [weak]
        {
            if (auto* dialog = weak.getComponent())
                dialog->restoreFocus();
        });
}

void StyledDialog::restoreFocus()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->toFront (true);

    if (editor != nullptr)
    {
        // The second attempt must not select the text again once the editor has the focus, or the
        // next key would replace what was typed since the first.
        if (! editor->hasKeyboardFocus (false))
        {
            editor->grabKeyboardFocus();
            editor->selectAll();
        }
    }
    else
    {
        grabKeyboardFocus();
    }
}

//==============================================================================
void showStyledDialog (juce::Component* centreAround, const juce::String& title, std::unique_ptr<StyledDialog> dialog)
{
    if (dialog == nullptr)
        return;

    // No one keeps this pointer: the last true makes JUCE delete the window when its modal state
    // ends. The first true asks for the keyboard focus.
    auto* window = new StyledDialogWindow (title, centreAround, std::move (dialog));
    window->enterModalState (true, nullptr, true);
}
