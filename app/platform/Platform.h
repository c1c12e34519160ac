#pragma once

#include <cstdint>
#include <string>

/** The few places where the application reaches Linux itself rather than
    through JUCE: the desktop opener, the user's configuration folder and the
    process's memory figure. Any thread.
*/
namespace Platform
{
    /** Hands a URL or a path to xdg-open as one argument, without a shell, and
        does not wait for it. False when the opener could not be started. */
    bool openWithDesktop (const std::string& urlOrPath);

    /** The user's configuration folder: $XDG_CONFIG_HOME when it holds an
        absolute path, else $HOME/.config. */
    std::string userConfigFolder();

    /** The same rule on given values (null for an unset variable). */
    std::string configFolderFrom (const char* xdgConfigHome, const char* home);

    /** The resident memory of this process in bytes (VmRSS), 0 when unknown. */
    int64_t residentMemoryBytes();

    /** VmRSS read from the text of a /proc/<pid>/status file, in bytes; 0 when absent. */
    int64_t residentBytesFromStatus (const std::string& statusText);
}
