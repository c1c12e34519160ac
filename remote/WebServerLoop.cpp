// The server thread: one poll loop over the listener and every open
// connection, so that no client holds up another. Each connection gets one
// receive, its reply as fast as the socket takes it, and a graceful close.
// A new connection is always taken while a silent one can make room for it.

#include "remote/WebServer.h"

#include "remote/ConnectionAdmission.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;

    constexpr auto requestTime = Ms (2000);      // from accept to the request
    constexpr auto replyStallTime = Ms (2000);   // a reply that moves no byte for this long is given up
    constexpr auto replyTime = Ms (10000);       // and no reply takes longer
    constexpr auto drainTime = Ms (200);         // unread request bytes after the reply
    constexpr size_t drainBytes = 64 * 1024;
    constexpr auto descriptorPause = Ms (100);   // when the process is out of descriptors
    constexpr size_t requestBytes = 4095;

    struct Connection
    {
        enum class Stage { reading, writing, draining };

        int fd = -1;
        uint32_t peer = 0;
        bool loopback = false;
        Stage stage = Stage::reading;
        std::shared_ptr<const std::string> reply;
        size_t sent = 0;
        size_t drained = 0;
        Clock::time_point deadline, replyEnd;
    };

    bool isLoopback (const sockaddr_in& peer)
    {
        return (ntohl (peer.sin_addr.s_addr) >> 24) == 127;
    }

    // Sends what the socket takes now; false when the connection failed.
    bool sendSome (Connection& c, Clock::time_point now)
    {
        const auto& reply = *c.reply;
        while (c.sent < reply.size())
        {
            // MSG_NOSIGNAL: a client gone early must not end the program with SIGPIPE.
            const auto n = ::send (c.fd, reply.data() + c.sent, reply.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
            {
                c.sent += (size_t) n;
                c.deadline = std::min (now + replyStallTime, c.replyEnd);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return true;
            return false;
        }
        return true;
    }

    // Reads and discards; false when the peer closed, failed or sent too much.
    bool drainSome (Connection& c)
    {
        char buffer[4096];
        for (;;)
        {
            const auto n = ::recv (c.fd, buffer, sizeof (buffer), MSG_DONTWAIT);
            if (n > 0)
            {
                c.drained += (size_t) n;
                if (c.drained > drainBytes)
                    return false;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return true;
            return false;
        }
    }

    void closeConnection (Connection& c)
    {
        ::close (c.fd);
        c.fd = -1;
    }

    void finishReply (Connection& c, Clock::time_point now)
    {
        // Closing with unread request bytes would reset the connection and
        // could cut the reply: shut the writing side, read the rest, then close.
        ::shutdown (c.fd, SHUT_WR);
        c.stage = Connection::Stage::draining;
        c.deadline = now + drainTime;
    }

    using ReplyFor = std::function<std::shared_ptr<const std::string> (const std::string& request, bool peerIsLoopback)>;

    // One step of a connection the poll found ready; false once it is done with.
    bool step (Connection& c, Clock::time_point now, const ReplyFor& replyFor)
    {
        if (c.stage == Connection::Stage::reading)
        {
            char buffer[requestBytes + 1];
            const auto n = ::recv (c.fd, buffer, requestBytes, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return true;
            if (n <= 0)
                return false;   // closed or failed before a request: no reply
            buffer[n] = 0;
            const std::string request (buffer);   // up to the first zero byte
            c.reply = replyFor (request, c.loopback);
            c.stage = Connection::Stage::writing;
            c.replyEnd = now + replyTime;
            c.deadline = now + replyStallTime;
        }
        if (c.stage == Connection::Stage::writing)
        {
            if (! sendSome (c, now))
                return false;
            if (c.sent == c.reply->size())
                finishReply (c, now);
            return true;
        }
        return drainSome (c);
    }

    /** The server thread's open connections and the poll set over them and
        the listener, with each pass of the loop as a step of its own. */
    class ConnectionLoop
    {
    public:
        ConnectionLoop (int listenSocket, int wakeSocket, const ConnectionLimits& limits, ReplyFor replyFor)
            : listenSocket (listenSocket), wakeSocket (wakeSocket), limits (limits), replyFor (std::move (replyFor))
        {
        }

        ~ConnectionLoop()
        {
            for (auto& c : connections)
                ::close (c.fd);
        }

        /** Waits for the sockets or the nearest deadline; false when the
            poll failed or the wake socket was written. */
        bool poll()
        {
            const auto now = Clock::now();
            const auto nextDeadline = fillPollSet (now);
            const auto wait = std::chrono::duration_cast<Ms> (nextDeadline - now).count();
            const int ready = ::poll (fds.data(), fds.size(), (int) std::max<long long> (0, wait) + 1);
            if (ready < 0 && errno != EINTR)
                return false;
            return (fds[0].revents & POLLIN) == 0;
        }

        /** The connections polled, in order; new ones join after this pass. */
        void stepReady (Clock::time_point now)
        {
            for (size_t i = 0; i < connections.size(); ++i)
            {
                auto& c = connections[i];
                const short events = fds[i + 2].revents;
                if (events == 0)
                    continue;

                if (! step (c, now, replyFor))
                    closeConnection (c);
            }
        }

        /** Silent clients, stalled replies and finished drains end here. */
        void closeExpired (Clock::time_point now)
        {
            for (auto& c : connections)
                if (c.fd >= 0 && now >= c.deadline)
                    closeConnection (c);
            dropClosed();
        }

        /** Takes the connections waiting on the listener, when the poll found any. */
        void acceptWaiting (Clock::time_point now)
        {
            if ((fds[1].revents & POLLIN) == 0)
                return;

            // Bounded, so that a flood of connections cannot starve the open ones.
            for (size_t taken = 0; taken < limits.open && canTakeConnection (openConnections(), limits); ++taken)
            {
                sockaddr_in peer {};
                socklen_t length = sizeof (peer);
                const int fd = ::accept4 (listenSocket, reinterpret_cast<sockaddr*> (&peer), &length,
                                          SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptPausedUntil = now + descriptorPause;   // instead of spinning
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;
                    break;
                }
                admit (fd, peer, now);
            }
        }

    private:
        // The wake socket, the listener (when it may take one), then every connection.
        Clock::time_point fillPollSet (Clock::time_point now)
        {
            const bool acceptOpen = now >= acceptPausedUntil && canTakeConnection (openConnections(), limits);

            fds.clear();
            fds.push_back ({ wakeSocket, POLLIN, 0 });
            fds.push_back ({ listenSocket, (short) (acceptOpen ? POLLIN : 0), 0 });
            auto nextDeadline = now + Ms (1000);
            if (! acceptOpen && now < acceptPausedUntil)
                nextDeadline = std::min (nextDeadline, acceptPausedUntil);
            for (auto& c : connections)
            {
                fds.push_back ({ c.fd, (short) (c.stage == Connection::Stage::writing ? POLLOUT : POLLIN), 0 });
                nextDeadline = std::min (nextDeadline, c.deadline);
            }
            return nextDeadline;
        }

        // A new connection as the admission rules decide: kept, kept in place
        // of another, or closed.
        void admit (int fd, const sockaddr_in& peer, Clock::time_point now)
        {
            const uint32_t peerAddress = ntohl (peer.sin_addr.s_addr);
            auto admission = admitConnection (openConnections(), peerAddress, limits);
            if (admission.kind != Admission::Kind::admit && reapAnswered())
                admission = admitConnection (openConnections(), peerAddress, limits);
            if (admission.kind == Admission::Kind::refuse)
            {
                ::close (fd);
                return;
            }
            if (admission.kind == Admission::Kind::replace)
            {
                ::close (connections[admission.victim].fd);
                connections.erase (connections.begin() + (std::ptrdiff_t) admission.victim);
            }
            Connection c;
            c.fd = fd;
            c.peer = peerAddress;
            c.loopback = isLoopback (peer);
            c.deadline = now + requestTime;
            // The request is often there with the connection: no poll round for it.
            if (step (c, now, replyFor))
                connections.push_back (std::move (c));
            else
                ::close (fd);
        }

        const std::vector<OpenConnection>& openConnections()
        {
            views.clear();
            for (const auto& c : connections)
                views.push_back ({ c.peer, c.stage == Connection::Stage::reading });
            return views;
        }

        void dropClosed()
        {
            connections.erase (std::remove_if (connections.begin(), connections.end(),
                                               [] (const Connection& c) { return c.fd < 0; }),
                               connections.end());
        }

        // Answered connections whose peer has closed since the last poll: a quick
        // client can finish several while this thread is still accepting.
        bool reapAnswered()
        {
            const auto before = connections.size();
            for (auto& c : connections)
                if (c.stage == Connection::Stage::draining && ! drainSome (c))
                    closeConnection (c);
            dropClosed();
            return connections.size() < before;
        }

        const int listenSocket;
        const int wakeSocket;
        const ConnectionLimits& limits;
        const ReplyFor replyFor;
        std::vector<Connection> connections;
        std::vector<pollfd> fds;
        std::vector<OpenConnection> views;
        Clock::time_point acceptPausedUntil {};
    };
}

void WebServer::acceptLoop()
{
    ConnectionLoop loop (listenSocket, wakeSocket, connectionLimits,
                         [this] (const std::string& request, bool peerIsLoopback) { return sharedReply (request, peerIsLoopback); });

    while (running.load())
    {
        if (! loop.poll() || ! running.load())
            break;

        const auto afterPoll = Clock::now();
        loop.stepReady (afterPoll);
        loop.closeExpired (afterPoll);
        loop.acceptWaiting (afterPoll);
    }
}
