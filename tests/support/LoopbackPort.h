#pragma once

// A TCP port for a test's server: one nothing listens on right now.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace tavro::test
{
    /** A free loopback port below the kernel's ephemeral range, picked at random.
        The kernel's own pick (port 0) comes from the range that outgoing
        connections take their source ports from, so a parallel test's burst of
        clients can take it between this call and the server's bind. */
    inline int freeLoopbackPort()
    {
        static std::mt19937 pick { std::random_device {}() };
        std::uniform_int_distribution<int> range (20000, 32000);
        for (int attempt = 0; attempt < 200; ++attempt)
        {
            const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            a.sin_port = htons ((uint16_t) range (pick));
            const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0;
            ::close (fd);
            if (bound)
                return ntohs (a.sin_port);
        }
        return 0;
    }
}
