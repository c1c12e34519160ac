// Port 80 taken: the server serves 8888 instead, and the window is told so.
// Needs port 80 (root, or a namespace of its own); skips when it cannot take it itself.

#include "remote/WebServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    int listenOn (int port)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_ANY);
        a.sin_port = htons ((uint16_t) port);
        if (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0 || ::listen (fd, 1) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }
}

TEST (PortFallback, Port80TakenServes8888)
{
    const int blocker = listenOn (80);
    if (blocker < 0)
        GTEST_SKIP() << "cannot take port 80 here (not root, or it is in use)";

    WebServer server;
    EXPECT_TRUE (server.start (80));
    EXPECT_EQ (publishedWebPort.load(), 8888);

    // Another taken port has no fallback.
    WebServer other;
    EXPECT_FALSE (other.start (8888));
    ::close (blocker);
}
