/*
 * Reaches Linux directly: posix_spawnp starts a program, two environment variables give the
 * configuration folder, and /proc/self/status gives the memory figure. The functions that read the
 * environment or /proc pass the values on to ones that take plain arguments, so those rules can be
 * run on made-up input.
 */
#include "app/platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform
{

namespace
{
    // Starts the program without a shell and reaps it on a thread of its own,
    // so that neither the caller waits nor a zombie stays behind.
    bool spawnDetached (const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        // posix_spawnp finds the end of the arguments by this null; the pointers borrow from args,
        // which outlives the call.
        argv.push_back (nullptr);

        pid_t pid = 0;
        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;

        std::thread ([pid]
        {
            int status = 0;
            // A signal can interrupt the wait before the child has ended, so EINTR waits again.
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
        return true;
    }
}

bool openWithDesktop (const std::string& urlOrPath)
{
    if (urlOrPath.empty())
        return false;

    return spawnDetached ({ "xdg-open", urlOrPath });
}

std::string configFolderFrom (const char* xdgConfigHome, const char* home)
{
    // A relative value counts as unset.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return xdgConfigHome;

    std::string base = (home != nullptr && home[0] != 0) ? home : "/tmp";
    // "/home/u/" gives "/home/u/.config", without a double slash.
    if (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/.config";
}

std::string userConfigFolder()
{
    return configFolderFrom (std::getenv ("XDG_CONFIG_HOME"), std::getenv ("HOME"));
}

int64_t residentBytesFromStatus (const std::string& statusText)
{
    std::istringstream in (statusText);
    std::string line;
    while (std::getline (in, line))
    {
        if (line.rfind ("VmRSS:", 0) != 0)
            continue;

        // "VmRSS:   2048 kB" leaves 2048 after the six-character prefix, which gives 2097152
        // bytes.
        std::istringstream fields (line.substr (6));
        long long kilobytes = 0;
        std::string unit;
        if (fields >> kilobytes >> unit && kilobytes >= 0)
            return static_cast<int64_t> (kilobytes) * 1024;
        return 0;
    }
    return 0;
}

int64_t residentMemoryBytes()
{
    std::ifstream file ("/proc/self/status");
    if (! file)
        return 0;
    std::stringstream text;
    text << file.rdbuf();
    return residentBytesFromStatus (text.str());
}

} // namespace Platform
