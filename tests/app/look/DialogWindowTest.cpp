// Styled dialogs in real windows: they need a display (run under Xvfb).

#include "tests/app/JuceEnvironment.h"

#include "app/look/StyledDialog.h"

namespace
{
    // Returns the first dialog among the top-level windows, or null, which the tests take as proof
    // of closing. A dialog left open earlier would be found instead of the new one.
    juce::DialogWindow* openDialogWindow()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return d;
        return nullptr;
    }

    // Pumps the message loop, since windows open and close through queued messages; checks made
    // without it could see the old state.
    void runMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    bool displayPresent()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}

TEST (StyledDialogWindow, EscapeClosesAndFreesTheWindowWithoutACallback)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    bool accepted = false;
    // The callback captures a local by reference, so the dialog must be gone before the test
    // returns.
    showStyledDialog (nullptr, "Question", std::make_unique<StyledDialog> ("Sure?", nullptr, "OK", true,
                                                                           [&] (const juce::String&) { accepted = true; }));
    runMessages (100);
    auto* window = openDialogWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (window->getName(), "Question");
    EXPECT_EQ (window->getContentComponent()->getWidth(), 420);

    // Calls through Component, where keyPressed is public; virtual dispatch still reaches the
    // window's own handler.
    EXPECT_TRUE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runMessages (300);
    EXPECT_EQ (openDialogWindow(), nullptr);
    EXPECT_FALSE (accepted);
}

TEST (StyledDialogWindow, CloseButtonClosesAndOkRunsTheCallback)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    showStyledDialog (nullptr, "Message", std::make_unique<StyledDialog> ("Done", nullptr, "OK", false, nullptr));
    runMessages (100);
    auto* window = openDialogWindow();
    ASSERT_NE (window, nullptr);
    // JUCE calls this when the title bar's close button is pressed.
    window->userTriedToCloseWindow();
    runMessages (300);
    EXPECT_EQ (openDialogWindow(), nullptr);

    // Tells a callback that never ran from one that received empty text.
    juce::String received = "unset";
    const juce::String initial ("  typed  ");
    showStyledDialog (nullptr, "Name", std::make_unique<StyledDialog> ("Name?", &initial, "OK", true,
                                                                       [&] (const juce::String& t) { received = t; }));
    runMessages (100);
    window = openDialogWindow();
    ASSERT_NE (window, nullptr);
    auto* dialog = dynamic_cast<StyledDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    // The window closes during the message run that follows, so neither dialog nor window may be
    // used after it.
    dialog->accept();
    runMessages (300);
    EXPECT_EQ (received, "typed");
    EXPECT_EQ (openDialogWindow(), nullptr);
}
