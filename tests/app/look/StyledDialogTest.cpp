/*
 * Checks StyledDialog without putting it in a window: the height worked out from the message, the
 * buttons shown and their layout, and what reaches the callbacks. Dialogs are built on the stack
 * and inspected through their direct children, found by type and button text. Accepting outside a
 * window leaves the dialog alive, so some tests accept or press keys on the same one repeatedly,
 * and their later checks depend on the earlier steps.
 */
#include "app/look/StyledDialog.h"

#include <gtest/gtest.h>

TEST (StyledDialogSize, Heights)
{
    // Heights are a base of 106, or 148 with a text field, plus 24 per line, from one line up to
    // five. A line holds 60 characters and each newline adds one: 61 characters and a newline make
    // 2 + 1 = 3 lines, so 148 + 72.
    struct Case { juce::String message; bool editor; int height; };
    const Case cases[] = {
        { "Short", false, 106 + 24 },
        { "", false, 106 + 24 },
        { juce::String::repeatedString ("x", 60), false, 106 + 24 },
        { juce::String::repeatedString ("x", 61), false, 106 + 48 },
        { "a\nb", false, 106 + 48 },
        { "a\nb\nc\nd\ne", false, 106 + 120 },        // four newlines reach the cap
        { "1\n2\n3\n4\n5\n6\n7\n8\n9", false, 106 + 120 },
        { "Name", true, 148 + 24 },
        { juce::String::repeatedString ("y", 61) + "\n", true, 148 + 72 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (StyledDialog::heightFor (c.message, c.editor), c.height);
    }
}

TEST (StyledDialogSize, ConstructedAtThatSize)
{
    const juce::String text ("initial");
    // 61 characters need two lines, so the height is 106 + 48 = 154; the short question with a
    // field gives 148 + 24 = 172.
    StyledDialog plain (juce::String::repeatedString ("m", 61), nullptr, "OK", false, nullptr);
    StyledDialog input ("Name?", &text, "OK", true, nullptr);
    EXPECT_EQ (plain.getWidth(), 420);
    EXPECT_EQ (plain.getHeight(), 154);
    EXPECT_EQ (input.getHeight(), 172);
}

namespace
{
    // Counts only visible buttons, so one that exists but is hidden does not count.
    int visibleButtons (juce::Component& dialog)
    {
        int count = 0;
        for (auto* child : dialog.getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr && child->isVisible())
                ++count;
        return count;
    }

    // Null means that the dialog has no text field.
    juce::TextEditor* editorOf (juce::Component& dialog)
    {
        for (auto* child : dialog.getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                return editor;
        return nullptr;
    }
}

TEST (StyledDialogButtons, MessageBoxQuestionAndThirdButton)
{
    // The flag after the OK text adds the cancel button, and a third button appears only when it
    // is given a text.
    StyledDialog message ("Done", nullptr, "OK", false, nullptr);
    StyledDialog question ("Sure?", nullptr, "Delete", true, nullptr, "Keep");
    StyledDialog three ("Update?", nullptr, "Download", true, nullptr, "Later", "Skip this version");
    EXPECT_EQ (visibleButtons (message), 1);
    EXPECT_EQ (visibleButtons (question), 2);
    EXPECT_EQ (visibleButtons (three), 3);
    EXPECT_EQ (editorOf (message), nullptr);
}

TEST (StyledDialogButtons, LayoutPutsOkRightAndThirdLeft)
{
    StyledDialog three ("Update?", nullptr, "Download", true, nullptr, "Later", "Skip this version");
    juce::Button* ok = nullptr;
    juce::Button* cancel = nullptr;
    juce::Button* third = nullptr;
    // The buttons are told apart by their text, so the three texts must differ.
    for (auto* child : three.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child))
        {
            if (b->getButtonText() == "Download") ok = b;
            if (b->getButtonText() == "Later") cancel = b;
            if (b->getButtonText() == "Skip this version") third = b;
        }
    ASSERT_TRUE (ok != nullptr && cancel != nullptr && third != nullptr);
    // With a width of 420 the OK button starts at x = 290, and cancel ends 8 to its left at 282.
    // All sit 18 above the bottom edge.
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (420 - 20 - 110, three.getHeight() - 18 - 34, 110, 34));
    EXPECT_EQ (cancel->getRight(), ok->getX() - 8);
    EXPECT_EQ (third->getBounds(), juce::Rectangle<int> (20, three.getHeight() - 18 - 34, 150, 34));
}

TEST (StyledDialogAccept, TextIsTrimmedAndEmptyWithoutAField)
{
    juce::String received = "unset";
    const juce::String initial ("  My Setlist \t");
    StyledDialog input ("Name", &initial, "OK", true, [&] (const juce::String& t) { received = t; });
    input.accept();
    EXPECT_EQ (received, "My Setlist");

    auto* editor = editorOf (input);
    ASSERT_NE (editor, nullptr);
    // Text of spaces alone trims to nothing, yet the callback still runs and replaces the earlier
    // "My Setlist".
    editor->setText ("   ");
    input.accept();
    EXPECT_EQ (received, "");

    // The prefix proves that the callback ran, although the text it got is empty.
    StyledDialog plain ("Message", nullptr, "OK", false, [&] (const juce::String& t) { received = "got:" + t; });
    plain.accept();
    EXPECT_EQ (received, "got:");
}

TEST (StyledDialogAccept, ThirdButtonRunsItsCallbackAndKeysWork)
{
    int third = 0, accepted = 0;
    StyledDialog dialog ("Q", nullptr, "OK", true, [&] (const juce::String&) { ++accepted; },
                         "Cancel", "Other", [&] { ++third; });
    for (auto* child : dialog.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "Other")
            b->triggerClick();
    // triggerClick only queues the click, so the callback has not run until the message loop does.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (third, 1);
    EXPECT_EQ (accepted, 0);

    // Return accepts and so raises the count to 1. Escape is handled without accepting, and an
    // ordinary letter is reported as not handled.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (accepted, 1);
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (accepted, 1);

    dialog.dismiss();   // outside a dialog window: nothing happens
}
