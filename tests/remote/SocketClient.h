#pragma once

// Raw loopback clients for the server's socket tests: connect, send, read to
// the end, with time limits; and a free port to listen on.

#include "tests/support/LoopbackPort.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavro::test
{
    class RawClient
    {
    public:
        /** Connects to destination:port, from source (such as "127.0.0.2") when
            given, on socket when given (one made in another network namespace). */
        explicit RawClient (int port, const char* source = nullptr, const char* destination = "127.0.0.1",
                            int socket = -1)
        {
            fd = socket >= 0 ? socket : ::socket (AF_INET, SOCK_STREAM, 0);
            if (source != nullptr)
            {
                sockaddr_in from {};
                from.sin_family = AF_INET;
                ::inet_pton (AF_INET, source, &from.sin_addr);
                if (::bind (fd, reinterpret_cast<sockaddr*> (&from), sizeof (from)) != 0)
                    return;
            }
            sockaddr_in a {};
            a.sin_family = AF_INET;
            ::inet_pton (AF_INET, destination, &a.sin_addr);
            a.sin_port = htons ((uint16_t) port);
            connected = ::connect (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0;
        }

        ~RawClient() { closeNow(); }

        // The kernel may take just part of a buffer, so the loop goes on from the first unsent
        // byte. MSG_NOSIGNAL turns a write to a closed peer into a false return instead of a
        // SIGPIPE that would end the test program.
        bool send (const std::string& bytes)
        {
            size_t sent = 0;
            while (sent < bytes.size())
            {
                const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += (size_t) n;
            }
            return true;
        }

        /** Everything until the server closes; reset is true when it ended with an error. */
        std::string readAll (int timeoutMs = 5000)
        {
            std::string out;
            // One deadline for the whole read: a peer that trickles bytes cannot extend it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
            for (;;)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
                if (left <= 0)
                {
                    timedOut = true;
                    return out;
                }
                pollfd p { fd, POLLIN, 0 };
                // A timeout or an interrupted poll goes back to the deadline check above, which
                // alone decides when to give up.
                if (::poll (&p, 1, (int) left) <= 0)
                    continue;
                char buffer[65536];
                const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
                if (n > 0)
                {
                    out.append (buffer, (size_t) n);
                    continue;
                }
                // Zero is the peer's orderly end; a negative result is an error such as a
                // connection reset.
                reset = n < 0;
                return out;
            }
        }

        /** The server has closed its side: the end (or a reset) is there to read now. */
        bool closedByPeer()
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 0) <= 0)
                return false;
            char byte;
            return ::recv (fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
        }

        /** Closes with a reset instead of a graceful end. */
        void resetNow()
        {
            // Lingering for zero seconds makes close drop unsent data and send a reset, so it must
            // be set before closing.
            linger l { 1, 0 };
            ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &l, sizeof (l));
            closeNow();
        }

        void closeNow()
        {
            if (fd >= 0)
                ::close (fd);
            // Lets the destructor run after an explicit close without closing a descriptor number
            // that may be in use again.
            fd = -1;
        }

        int fd = -1;
        bool connected = false;
        bool reset = false;
        bool timedOut = false;
    };

    /** The body of the reply to one request line (HTTP/1.1, a Host header);
        empty when no reply came. */
    inline std::string ask (int port, const std::string& requestLine)
    {
        RawClient c (port);
        if (! c.connected)
            return {};
        c.send (requestLine + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto reply = c.readAll (5000);
        const auto end = reply.find ("\r\n\r\n");
        return end == std::string::npos ? std::string() : reply.substr (end + 4);
    }

    /** curl's output for a URL (body only), and its exit status. */
    inline std::string runCurl (const std::string& arguments, int* status = nullptr)
    {
        std::string out;
        // The shell parses the arguments, so callers quote URLs and headers. Curl's error text
        // joins the output, which lets a failed check print it.
        if (FILE* pipe = ::popen (("curl -s -S --max-time 10 " + arguments + " 2>&1").c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
                out.append (buffer, n);
            const int s = ::pclose (pipe);
            if (status != nullptr)
                *status = WIFEXITED (s) ? WEXITSTATUS (s) : -1;
        }
        return out;
    }

    inline double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
}
