// The test program of real windows. Under a bare Xvfb no window manager has
// created the atoms JUCE's windows name, and Xlib's default handler would end
// the program on the first resulting error: the atoms are made here first, and
// X errors are only counted.

#include "JuceEnvironment.h"

#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    void prepareDisplay()
    {
        if (auto* display = XOpenDisplay (nullptr))
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                                "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_NAME",
                                "_NET_WM_ICON", "_NET_SUPPORTED", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
                XInternAtom (display, name, False);
            XSync (display, False);
            XCloseDisplay (display);
        }
        XSetErrorHandler (ignoreXError);
    }
}

int main (int argc, char** argv)
{
    prepareDisplay();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
