// Escape, pressed as real keys through the X server right after a tool window
// opens, closes it whatever child the window gave the focus to; a render
// window with a running job asks first. The test never moves the focus.
// Real windows: run under Xvfb.

#include "app/look/StyledDialog.h"
#include "app/render/RenderCalibrationContent.h"
#include "app/render/RenderWindow.h"
#include "tests/app/window/LoopbackMainComponent.h"
#include "tests/app/window/SyntheticInput.h"

using namespace tavro::test;

namespace
{
class ToolWindowEscape : public LoopbackMainComponentTest {};

template <typename Condition>
bool within (int ms, Condition condition)
{
    for (int waited = 0; waited < ms && ! condition(); waited += 50)
        runMessages (50);
    return condition();
}

/** What has the keyboard focus, for the failure messages. */
std::string focusedName()
{
    auto* c = juce::Component::getCurrentlyFocusedComponent();
    if (c == nullptr)
        return "nothing";
    return typeid (*c).name() + std::string (" '") + c->getName().toStdString() + "'";
}

/** Clicks the dialog's button of that text once the dialog is there. */
bool answer (const juce::String& title, const juce::String& button)
{
    if (! within (2000, [&] { return findWindow<juce::DialogWindow> (title) != nullptr; }))
        return false;
    std::function<juce::Button* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Button*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == button)
                return b;
            if (auto* b = find (*child))
                return b;
        }
        return nullptr;
    };
    auto* b = find (*findWindow<juce::DialogWindow> (title));
    if (b == nullptr)
        return false;
    b->triggerClick();
    return within (2000, [&] { return findWindow<juce::DialogWindow> (title) == nullptr; });
}
} // namespace

TEST_F (ToolWindowEscape, RealEscapeClosesEveryToolWindowWhateverHasTheFocus)
{
    SyntheticInput input;
    ASSERT_TRUE (input.ok());

    struct Case
    {
        const char* title;
        std::function<void()> open;
        std::function<juce::Component*()> window;
    };
    const Case cases[] = {
        { "Settings", [&] { main->showAudioSettings(); }, [&] { return main->getSettingsWindow(); } },
        { "Search songs", [&] { main->showSongSearch(); }, [&] { return main->getSongSearchWindow(); } },
        { "Create a .tavro file", [&] { main->showTavroMaker(); }, [&] { return main->getPackageMakerWindow(); } },
        { "Render MIDI files", [&] { main->showRenderWindow(); },
          [] { return findWindow<RenderWindow> ("Render MIDI files"); } },
        { "Levels and delay", [&] { main->showRenderCalibration(); },
          [] { return findWindow<RenderCalibrationWindow> ("Levels and delay"); } },
    };

    // At once, and after a click on the empty ground at the window's lower
    // left, which hands the focus to the first field there as a user's
    // click does (the settings window's control key field).
    for (const bool clickFirst : { false, true })
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.title) + (clickFirst ? ", after a click" : ", at once"));
            c.open();
            ASSERT_TRUE (within (2000, [&] { return c.window() != nullptr && c.window()->isShowing(); }));
            auto* window = dynamic_cast<juce::ResizableWindow*> (c.window());
            ASSERT_NE (window, nullptr);
            EXPECT_EQ (window->getName(), c.title);
            ASSERT_TRUE (within (2000, [&] { return window->hasKeyboardFocus (true); })) << focusedName();

            if (clickFirst)
            {
                auto* content = window->getContentComponent();
                input.click (content->localPointToGlobal (juce::Point<int> (3, content->getHeight() - 3)));
                if (juce::String (c.title) == "Settings")
                    EXPECT_NE (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()), nullptr)
                        << focusedName();
            }

            const auto focused = focusedName();
            input.escape();
            EXPECT_TRUE (within (1000, [&] { return c.window() == nullptr; })) << "focus on " << focused;
            EXPECT_EQ (findWindow<juce::DialogWindow> (c.title), nullptr);
            delete c.window();   // so that the next case starts clean
        }
}

TEST_F (ToolWindowEscape, RealEscapeDuringARenderAsksFirst)
{
    SyntheticInput input;
    ASSERT_TRUE (input.ok());

    int stops = 0;
    RenderContext context;
    context.deviceManager = &main->deviceManager;
    context.savePrefs = [] (const RenderPrefs&) {};
    context.loadPrefs = [] { return RenderPrefs(); };
    context.start = [] (const RenderOptions&) { return juce::String ("not here"); };
    context.stop = [&] { ++stops; };
    context.status = [] { return RenderStatus(); };
    context.isRunning = [] { return true; };
    context.openCalibration = [] {};

    juce::Component::SafePointer<RenderWindow> window (new RenderWindow (new RenderContent (std::move (context))));
    window->setVisible (true);
    ASSERT_TRUE (within (2000, [&] { return window != nullptr && window->hasKeyboardFocus (true); })) << focusedName();

    // Keeping the job keeps the window.
    input.escape();
    ASSERT_TRUE (answer ("Stop rendering?", "Keep rendering"));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (stops, 0);

    // Back in the window (the question took the focus with it), stopping
    // the job closes the window.
    auto* content = window->getContentComponent();
    input.click (content->localPointToGlobal (juce::Point<int> (3, content->getHeight() - 3)));
    ASSERT_TRUE (window->hasKeyboardFocus (true)) << focusedName();
    input.escape();
    ASSERT_TRUE (answer ("Stop rendering?", "Stop and close"));
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (stops, 1);
    delete window.getComponent();
}
