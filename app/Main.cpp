#include "app/shell/CommandLine.h"
#include "app/shell/QuitSignalWatcher.h"
#include "app/shell/TavroApplication.h"

#include <iostream>

#include <dlfcn.h>

namespace
{
    // JUCE crashes when it creates a window without a display, so the display
    // is tried first, through the same libX11 that JUCE loads.
    bool displayAvailable()
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        bool available = false;
        if (open != nullptr && closeDisplay != nullptr)
            if (void* display = open (nullptr))
            {
                available = true;
                closeDisplay (display);
            }

        dlclose (x11);
        return available;
    }
}

int main (int argc, char* argv[])
{
    // Before JUCE starts any thread, so that only the watcher sees these signals.
    QuitSignalWatcher::blockSignals();

    const juce::StringArray arguments (const_cast<const char**> (argv) + 1, argc - 1);
    if (! CommandLine::asksForHeadlessRender (arguments) && ! displayAvailable())
    {
        std::cerr << "Tavro: cannot open the display (is DISPLAY set?); the window needs one." << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new TavroApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
