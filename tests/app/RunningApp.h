#pragma once

// Runs the built program as a user would under a display (Xvfb): its own
// temporary home and settings name, its window found through X11, screenshots
// with ImageMagick's import.

#include "tests/support/LoopbackPort.h"
#include "tests/support/OwnNetwork.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace tavro::test
{
    inline const char* const settingsName = "TavroGuiTest";

    inline std::string readFile (const fs::path& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Windows come and go while the program starts: a query on a vanished one is no failure.
    inline int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    /** One run of the program with its own temporary home. */
    class RunningApp
    {
    public:
        /** prepare runs with the new home folder before the program starts
            (to write its settings); arguments go on its command line. Only a
            run withJack may reach a JACK server: another test's server can
            vanish under a program that does not need it. A launcher (such as
            ip netns exec NAME) runs the program when given. */
        explicit RunningApp (bool withDisplay = true, std::vector<std::string> arguments = {},
                             const std::function<void (const fs::path& home)>& prepare = {},
                             bool withJack = false, const std::vector<std::string>& environment = {},
                             std::vector<std::string> launcher = {})
        {
            if (! onlyLoopbackNetwork (true))
            {
                ADD_FAILURE() << ownNetworkHint;
                return;
            }
            if (withDisplay)
                internWindowManagerAtoms();

            home = fs::temp_directory_path() / ("tavro-gui-" + std::to_string (getpid()) + "-" + std::to_string (counter++));
            fs::remove_all (home);
            fs::create_directories (home);
            if (prepare)
                prepare (home);

            std::vector<std::string> env;
            for (char** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                for (auto* name : { "HOME=", "XDG_CONFIG_HOME=", "TAVRO_SETTINGS_NAME=", "TAVRO_WEB_PORT=", "DISPLAY=",
                                    "JACK_DEFAULT_SERVER=", "JACK_NO_START_SERVER=" })
                    if (entry.rfind (name, 0) == 0)
                        goto skip;
                env.push_back (entry);
            skip:;
            }
            env.push_back ("HOME=" + home.string());
            env.push_back ("XDG_CONFIG_HOME=" + (home / ".config").string());
            env.push_back (std::string ("TAVRO_SETTINGS_NAME=") + settingsName);
            env.push_back ("JACK_NO_START_SERVER=1");
            if (! withJack)
                env.push_back ("JACK_DEFAULT_SERVER=tavro-tests-no-server");
            else if (const char* server = std::getenv ("JACK_DEFAULT_SERVER"))
                env.push_back (std::string ("JACK_DEFAULT_SERVER=") + server);
            if (withDisplay && std::getenv ("DISPLAY") != nullptr)
                env.push_back (std::string ("DISPLAY=") + std::getenv ("DISPLAY"));
            // Each run serves its own port, so parallel runs never race for one,
            // unless the test names the variable itself.
            webPort = freeLoopbackPort();
            bool portGiven = false;
            for (auto& e : environment)
                portGiven = portGiven || e.rfind ("TAVRO_WEB_PORT=", 0) == 0;
            if (! portGiven)
                env.push_back ("TAVRO_WEB_PORT=" + std::to_string (webPort));
            for (auto& e : environment)
                env.push_back (e);

            std::vector<char*> envp;
            for (auto& e : env)
                envp.push_back (e.data());
            envp.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            const auto log = (home / "output.txt").string();
            posix_spawn_file_actions_addopen (&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);

            std::vector<char*> argv;
            for (auto& a : launcher)
                argv.push_back (a.data());
            argv.push_back (const_cast<char*> (TAVRO_EXECUTABLE));
            for (auto& a : arguments)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
            posix_spawn_file_actions_destroy (&actions);
        }

        ~RunningApp()
        {
            if (started && ! exited)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            if (display != nullptr)
                XCloseDisplay (display);
            fs::remove_all (home);
        }

        static fs::path settingsFileIn (const fs::path& home)
        {
            return home / ".config" / settingsName / (std::string (settingsName) + ".settings");
        }

        fs::path settingsFile() const       { return settingsFileIn (home); }
        Display* xDisplay() const           { return display; }

        std::string output() const { return readFile (home / "output.txt"); }

        /** The program's visible top-level window, 0 when none appears in time. */
        Window findWindow()
        {
            display = display != nullptr ? display : XOpenDisplay (nullptr);
            if (display == nullptr)
                return 0;
            XSetErrorHandler (ignoreXErrors);

            const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);
            for (int attempt = 0; attempt < 600; ++attempt)
            {
                if (auto w = searchWindow (DefaultRootWindow (display), pidAtom))
                    return w;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            return 0;
        }

        std::string title (Window w)
        {
            // JUCE stores the title as UTF-8 text in WM_NAME.
            const Atom netName = XA_WM_NAME;
            const Atom utf8 = AnyPropertyType;
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            std::string text;
            if (XGetWindowProperty (display, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
                && data != nullptr)
                text.assign (reinterpret_cast<char*> (data), count);
            if (data != nullptr)
                XFree (data);
            return text;
        }

        XWindowAttributes attributes (Window w)
        {
            XWindowAttributes a {};
            XGetWindowAttributes (display, w, &a);
            return a;
        }

        /** Asks the window to close, as a window manager's close button does. */
        void sendClose (Window w)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = w;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, w, False, NoEventMask, &event);
            XFlush (display);
        }

        /** The titles of the program's viewable windows (an alert is one of its own). */
        std::vector<std::string> windowTitles()
        {
            std::vector<std::string> titles;
            display = display != nullptr ? display : XOpenDisplay (nullptr);
            if (display == nullptr)
                return titles;
            std::vector<Window> own;
            collectOwnWindows (DefaultRootWindow (display), XInternAtom (display, "_NET_WM_PID", False), own);
            for (auto w : own)
                titles.push_back (title (w));
            return titles;
        }

        /** The exit status, or -1 when the program is still running after the wait. */
        int waitForExit (int seconds = 60)
        {
            for (int i = 0; i < seconds * 20; ++i)
            {
                int status = 0;
                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    exited = true;
                    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            return -1;
        }

        /** The title the window shows with the built-in host label and this run's port. */
        std::string expectedTitle() const   { return "Tavro    web:tavro.local:" + std::to_string (webPort); }

        pid_t pid = 0;
        bool started = false;
        int webPort = 0;

    private:
        // JUCE takes the close protocol's atoms only if they exist already; a
        // window manager creates them, and under a bare Xvfb the test does.
        void internWindowManagerAtoms()
        {
            display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                XInternAtom (display, name, False);
            XSync (display, False);
        }

        Window searchWindow (Window parent, Atom pidAtom)
        {
            std::vector<Window> own;
            collectOwnWindows (parent, pidAtom, own);
            for (auto w : own)
                if (title (w).rfind ("Tavro", 0) == 0)
                    return w;
            return 0;
        }

        /** The program's viewable windows under parent, each before its children. */
        void collectOwnWindows (Window parent, Atom pidAtom, std::vector<Window>& own)
        {
            Window root, parentOut, *children = nullptr;
            unsigned int count = 0;
            if (! XQueryTree (display, parent, &root, &parentOut, &children, &count))
                return;
            for (unsigned int i = 0; i < count; ++i)
            {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char* data = nullptr;
                if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                        &type, &format, &items, &after, &data) == Success
                    && data != nullptr && items == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == pid)
                {
                    XWindowAttributes a {};
                    XGetWindowAttributes (display, children[i], &a);
                    if (a.map_state == IsViewable)
                        own.push_back (children[i]);
                }
                if (data != nullptr)
                    XFree (data);
                collectOwnWindows (children[i], pidAtom, own);
            }
            if (children != nullptr)
                XFree (children);
        }

        static inline int counter = 0;
        fs::path home;
        Display* display = nullptr;
        bool exited = false;
    };

    /** The program's window once it has the size and title wanted (JUCE may
        replace its first window while it starts); 0 when that does not happen in time. */
    inline Window waitForWindow (RunningApp& app, int width, int height, const std::string& title)
    {
        Window w = 0;
        for (int i = 0; i < 600; ++i)
        {
            w = app.findWindow();
            if (w != 0)
            {
                const auto a = app.attributes (w);
                if (a.width == width && a.height == height && app.title (w) == title)
                    return w;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        if (w != 0)
        {
            const auto a = app.attributes (w);
            ADD_FAILURE() << "window " << a.width << " x " << a.height << ", title \"" << app.title (w) << "\"";
        }
        return 0;
    }

    inline void takeScreenshot (const std::string& name)
    {
        fs::create_directories (TAVRO_SCREENSHOT_FOLDER);
        const auto path = std::string (TAVRO_SCREENSHOT_FOLDER) + "/" + name;
        char* argv[] = { const_cast<char*> ("import"), const_cast<char*> ("-window"), const_cast<char*> ("root"),
                         const_cast<char*> (path.c_str()), nullptr };
        pid_t pid = 0;
        if (posix_spawnp (&pid, "import", nullptr, nullptr, argv, environ) != 0)
        {
            std::cout << "import (imagemagick) is not installed: no screenshot" << std::endl;
            return;
        }
        int status = 0;
        for (int i = 0; i < 600 && waitpid (pid, &status, WNOHANG) != pid; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (kill (pid, 0) == 0 && waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        EXPECT_TRUE (fs::exists (path)) << path;
    }

    inline bool haveDisplay()
    {
        if (auto* d = XOpenDisplay (nullptr))
        {
            XCloseDisplay (d);
            return true;
        }
        return false;
    }
}
