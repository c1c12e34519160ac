#pragma once

// Network namespaces for the responder's tests: a "computer" and "phones"
// joined by veth pairs, each its own network, so that nothing a test sends
// reaches the machine's real interfaces. Needs root.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; posix_spawnp below passes it on so the child gets
// the test's environment.
extern char** environ;

namespace tavro::test
{
    /** Runs a shell command; true when it exits with 0. */
    inline bool shell (const std::string& command)
    {
        // The redirection is appended to the text, so in a list joined by && or ; it covers just
        // the last command. The result is a wait status: death by a signal also compares unequal
        // to 0.
        return std::system ((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    /** Runs a shell command and returns its standard output. */
    inline std::string shellOutput (const std::string& command)
    {
        std::string out;
        // A failed popen yields an empty string, the same as a command that prints nothing; the
        // exit status is dropped.
        if (FILE* pipe = popen (command.c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
                out.append (buffer, n);
            pclose (pipe);
        }
        return out;
    }

    /** A child process with its standard input and output on pipes. */
    class ChildProcess
    {
    public:
        explicit ChildProcess (const std::vector<std::string>& command)
        {
            int in[2], out[2];
            // Close-on-exec keeps these descriptors out of children. A child that inherited in[1]
            // would hold its own input open and never see its end after closeInput. On failure the
            // object stays with started false and both descriptors -1.
            if (pipe2 (in, O_CLOEXEC) != 0 || pipe2 (out, O_CLOEXEC) != 0)
                return;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            // The copies made by dup2 do not carry close-on-exec, so the child keeps 0 and 1.
            // Standard error stays that of the test.
            posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
            posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
            std::vector<char*> argv;
            // The pointers borrow from command, which outlives the spawn call; the list must hold
            // at least the program name and end with a null.
            for (auto& c : command)
                argv.push_back (const_cast<char*> (c.c_str()));
            argv.push_back (nullptr);
            started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy (&actions);
            // The child's ends must be closed here: while out[1] is open in this process, reading
            // output never reports its end, even after the child has gone.
            close (in[0]);
            close (out[1]);
            input = in[1];
            output = out[0];
        }

        ~ChildProcess()
        {
            closeInput();
            // Once the child is reaped its pid may belong to another process, so finished guards
            // the kill. The waitpid keeps a zombie from staying behind.
            if (started && ! finished)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
            if (output >= 0)
                close (output);
        }

        bool isStarted() const      { return started; }
        pid_t processId() const     { return pid; }

        void writeLine (const std::string& line)
        {
            const std::string text = line + "\n";
            if (input >= 0)
                (void) ::write (input, text.data(), text.size());
        }

        void closeInput()
        {
            if (input >= 0)
                close (input);
            // Makes a second call harmless, such as the destructor's after an explicit one.
            input = -1;
        }

        /** The next line of output, without its newline; nothing on time-out or end. */
        std::optional<std::string> readLine (std::chrono::milliseconds timeout)
        {
            // One deadline spans all reads, so output that trickles in cannot stretch the
            // time-out.
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            for (;;)
            {
                const auto newline = pending.find ('\n');
                if (newline != std::string::npos)
                {
                    std::string line = pending.substr (0, newline);
                    // With "a\nb\nc" pending, this call returns "a" and leaves "b\nc". The next
                    // returns "b"; "c" waits for its newline or for readAll.
                    pending.erase (0, newline + 1);
                    return line;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
                                      deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0 || ! readSome (int (left)))
                    return std::nullopt;
            }
        }

        /** Everything until the process ends its output (or the time-out). */
        std::string readAll (std::chrono::milliseconds timeout)
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            for (;;)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
                                      deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0 || ! readSome (int (left)))
                    break;
            }
            std::string all;
            // Includes what earlier readLine calls left over, and leaves the buffer empty.
            all.swap (pending);
            return all;
        }

        /** Exit status, -1 when it did not end in time (it is then killed). */
        int wait (std::chrono::milliseconds timeout)
        {
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            while (started && ! finished)
            {
                int status = 0;
                // Checked before the deadline, so even a zero time-out notices a child that has
                // already ended. Later calls skip the loop and return the stored status.
                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    finished = true;
                    // Death by a signal also gives -1, so that value alone does not tell a crash
                    // from a time-out.
                    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline)
                {
                    kill (pid, SIGKILL);
                    waitpid (pid, nullptr, 0);
                    finished = true;
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return exitStatus;
        }

        // Sends the signal without waiting; wait() or the destructor still has to reap the child.
        void terminate()
        {
            if (started && ! finished)
                kill (pid, SIGTERM);
        }

    private:
        // Adds one chunk to pending. Time-out, end of output and errors all return false, and the
        // readers stop on each alike.
        bool readSome (int timeoutMs)
        {
            pollfd p { output, POLLIN, 0 };
            if (output < 0 || poll (&p, 1, timeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read (output, buffer, sizeof (buffer));
            if (n <= 0)
                return false;
            pending.append (buffer, size_t (n));
            return true;
        }

        pid_t pid = -1;
        bool started = false, finished = false;
        int exitStatus = -1;
        int input = -1, output = -1;
        std::string pending;
    };

    /** A named network namespace with loopback up; deleted with the object. */
    class NetworkNamespace
    {
    public:
        explicit NetworkNamespace (const std::string& role)
            : name ("tavro-mdns-" + std::to_string (getpid()) + "-" + std::to_string (counter()++) + "-" + role)
        {
            created = shell ("ip netns add " + name) && shell ("ip -n " + name + " link set lo up");
        }

        ~NetworkNamespace()
        {
            // A process still running inside keeps the network itself alive after its name is
            // gone.
            if (created)
                shell ("ip netns delete " + name);
        }

        bool isCreated() const                      { return created; }
        const std::string& getName() const          { return name; }

        /** The command line that runs command inside. */
        std::vector<std::string> inside (std::vector<std::string> command) const
        {
            command.insert (command.begin(), { "ip", "netns", "exec", name });
            return command;
        }

        /** Runs an ip subcommand in the namespace: ip -n NAME args. */
        bool ip (const std::string& args) const     { return shell ("ip -n " + name + " " + args); }

        // Error text is merged in, so a failing command shows its message in the result.
        std::string ipOutput (const std::string& args) const { return shellOutput ("ip -n " + name + " " + args + " 2>&1"); }

        /** A TCP socket of this namespace, made on a thread that enters it
            (a socket stays in the namespace it was made in); -1 on failure. */
        int tcpSocketInside() const
        {
            int made = -1;
            std::thread ([&]
            {
                const int space = ::open (("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
                if (space >= 0 && setns (space, CLONE_NEWNET) == 0)
                    made = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (space >= 0)
                    ::close (space);
            }).join();
            return made;
        }

        /** Waits until the interface has carrier. */
        bool waitForCarrier (const std::string& interfaceName) const
        {
            // 100 tries 50 ms apart: about 5 seconds, plus the time ip itself takes.
            for (int i = 0; i < 100; ++i)
            {
                if (ipOutput ("link show " + interfaceName).find ("LOWER_UP") != std::string::npos)
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            return false;
        }

    private:
        static int& counter()                       { static int n = 0; return n; }

        std::string name;
        bool created = false;
    };

    /** Joins two namespaces with a veth pair, both ends up. */
    inline bool linkNamespaces (const NetworkNamespace& a, const std::string& aInterface,
                                const NetworkNamespace& b, const std::string& bInterface)
    {
        // The peer is created directly in b, so both ends may bear the same name. Both are set up
        // before either wait, because a veth end has no carrier until its peer is up too.
        return a.ip ("link add " + aInterface + " type veth peer name " + bInterface + " netns " + b.getName())
            && a.ip ("link set " + aInterface + " up") && b.ip ("link set " + bInterface + " up")
            && a.waitForCarrier (aInterface) && b.waitForCarrier (bInterface);
    }
}
