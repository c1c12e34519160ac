#pragma once

// What the window tests share: the message loop run for a while, whether a
// display is there, a top-level window found by name, and an environment
// variable set for one test.

#include "tests/app/ScopedEnv.h"

#include <juce_gui_basics/juce_gui_basics.h>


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

#ifdef TAVRO_SCREENSHOT_FOLDER
    /** Writes a picture of the component as NAME.png among the test's screenshots. */
    inline void writeScreenshot (juce::Component& c, const juce::String& name)
    {
        const auto folder = juce::File (TAVRO_SCREENSHOT_FOLDER);
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out);
    }
#endif
}
