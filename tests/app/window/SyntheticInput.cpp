/*
 * Feeds pointer and key events to the X server over a connection of its own, kept only if the
 * server offers XTest. Every press and release is flushed and followed by a short run of the
 * message loop, so the window under test gets time to handle one before the next is sent. Clicks
 * start with a move, and typing, Escape and shortcuts all go through key(). ok() must be true
 * before anything is sent, as the senders use the connection as it is.
 */
#include "tests/app/window/SyntheticInput.h"

#include "tests/app/window/WindowTestSupport.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace tavro::test
{
    namespace
    {
        Display* x (void* d)  { return static_cast<Display*> (d); }
    }

    SyntheticInput::SyntheticInput()
    {
        if (auto* d = XOpenDisplay (nullptr))
        {
            int event = 0, error = 0, major = 0, minor = 0;
            if (XTestQueryExtension (d, &event, &error, &major, &minor))
                display = d;
            else
                XCloseDisplay (d);
        }
    }

    SyntheticInput::~SyntheticInput()
    {
        if (display != nullptr)
            XCloseDisplay (x (display));
    }

    bool SyntheticInput::ok() const  { return display != nullptr; }

    void SyntheticInput::flushAndRun (int ms)
    {
        // Xlib buffers requests on this connection, so without the flush the loop could run while
        // the event still waits here.
        XFlush (x (display));
        runMessages (ms);
    }

    void SyntheticInput::moveTo (juce::Point<int> global)
    {
        // XTest wants physical pixels: on a display scaled by 2 with its origin at zero, (100, 50)
        // becomes (200, 100).
        const auto p = juce::Desktop::getInstance().getDisplays().logicalToPhysical (global);
        XTestFakeMotionEvent (x (display), DefaultScreen (x (display)), p.x, p.y, CurrentTime);
        flushAndRun (80);
    }

    void SyntheticInput::click (juce::Point<int> global, int clicks)
    {
        moveTo (global);
        for (int i = 0; i < clicks; ++i)
        {
            XTestFakeButtonEvent (x (display), 1, True, CurrentTime);
            flushAndRun (40);
            XTestFakeButtonEvent (x (display), 1, False, CurrentTime);
            flushAndRun (40);
        }
        runMessages (150);
    }

    void SyntheticInput::key (unsigned long keySymbol)
    {
        const auto code = XKeysymToKeycode (x (display), (KeySym) keySymbol);
        XTestFakeKeyEvent (x (display), code, True, CurrentTime);
        flushAndRun (20);
        XTestFakeKeyEvent (x (display), code, False, CurrentTime);
        flushAndRun (30);
    }

    void SyntheticInput::escape()  { key (XK_Escape); }

    void SyntheticInput::keyWithControl (unsigned long keySymbol)
    {
        const auto control = XKeysymToKeycode (x (display), XK_Control_L);
        XTestFakeKeyEvent (x (display), control, True, CurrentTime);
        flushAndRun (20);
        // Control goes down before this call and up after it, so both the press and the release of
        // the key carry the modifier.
        key (keySymbol);
        XTestFakeKeyEvent (x (display), control, False, CurrentTime);
        flushAndRun (30);
    }

    void SyntheticInput::type (const std::string& text)
    {
        // X key symbols for Latin-1 characters equal their codes; the unsigned char cast keeps the
        // value from being sign-extended.
        for (char c : text)
            key ((unsigned long) (unsigned char) c);
        runMessages (100);
    }
}
