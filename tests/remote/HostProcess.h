/*
 * Spawns the host with its standard output discarded, polls its port until a connection succeeds,
 * and then reads /proc/<pid> on request. The child's pid is the state the methods share. stop()
 * collects the exit status and sets pid to 0, which tells the destructor that nothing is left to
 * kill, so the /proc readers belong before stop().
 */
#pragma once

// The fixture host as a child process on a free loopback port, with what
// /proc tells about it.

#include "tests/remote/SocketClient.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tavro::test
{
    class HostProcess
    {
    public:
        /** Starts TAVRO_REMOTE_HOST with the options, through launcher (such as
            prlimit and its options) when given; waits until it accepts. */
        explicit HostProcess (const std::vector<std::string>& options, const std::vector<std::string>& launcher = {})
        {
            // The launcher goes first, so argv[0] is the launcher when one is given. It has to
            // exec the host in place, as prlimit does, for pid to be the host's own.
            std::vector<std::string> args = launcher;
            args.push_back (TAVRO_REMOTE_HOST);
            args.push_back ("--port");
            args.push_back (std::to_string (port));
            args.insert (args.end(), options.begin(), options.end());
            // These pointers lead into the strings of args, so args must not change between here
            // and the spawn.
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy (&actions);
            // At most 100 tries with 50 ms between them, about five seconds of pauses. The
            // constructor returns either way.
            for (int i = 0; i < 100; ++i)
            {
                RawClient probe (port);
                if (probe.connected)
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        }

        ~HostProcess()
        {
            // Signal 0 only asks whether the process exists. The test for pid > 0 comes first
            // because kill with pid 0 addresses the caller's whole process group.
            if (pid > 0 && kill (pid, 0) == 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        // An exited child that nobody has waited for still accepts signal 0, so waitpid decides:
        // with WNOHANG it returns 0 only while the child runs.
        bool alive() const { return kill (pid, 0) == 0 && waitpid (pid, nullptr, WNOHANG) == 0; }

        /** SIGTERM, then its exit status (-1 when it did not exit normally). */
        int stop()
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
            pid = 0;
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        int openDescriptors() const
        {
            int n = 0;
            for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/fd"))
                ++n;
            return n;
        }

        long residentKb() const
        {
            std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
            // The tag is six characters long; stol skips the blanks after it and stops before the
            // unit.
            for (std::string line; std::getline (status, line);)
                if (line.rfind ("VmRSS:", 0) == 0)
                    return std::stol (line.substr (6));
            return -1;
        }

        /** User and system CPU time so far, in milliseconds. */
        double cpuMilliseconds() const
        {
            std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
            std::string text;
            std::getline (stat, text);
            // The second field is the command name in parentheses and may itself hold blanks or
            // parentheses, so counting starts after the last one, at field 3.
            std::istringstream fields (text.substr (text.rfind (')') + 2));
            std::string field;
            long utime = 0, stime = 0;
            for (int i = 3; i <= 15 && fields >> field; ++i)
            {
                if (i == 14) utime = std::stol (field);
                if (i == 15) stime = std::stol (field);
            }
            // Both times are in clock ticks: 30 + 20 ticks at 100 ticks a second give 500 ms.
            return (double) (utime + stime) * 1000.0 / (double) sysconf (_SC_CLK_TCK);
        }

        pid_t pid = 0;
        int port = freeLoopbackPort();
    };
}
