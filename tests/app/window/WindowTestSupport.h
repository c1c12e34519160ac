#pragma once

// What the window tests share: the message loop run for a while, whether a
// display is there, a top-level window found by name, and an environment
// variable set for one test.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tavro::test
{
    inline void runMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    inline bool displayPresent()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    template <typename WindowType>
    WindowType* findWindow (const juce::String& name)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (w->getName() == name)
                    return w;
        return nullptr;
    }

    // An environment variable set for one test and put back afterwards.
    class ScopedEnv
    {
    public:
        ScopedEnv (const char* name, const char* value) : name (name)
        {
            if (const char* old = std::getenv (name))
                previous = old;
            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        ~ScopedEnv()
        {
            if (previous.has_value())
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };
}
