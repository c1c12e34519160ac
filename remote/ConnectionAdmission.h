#pragma once

// Which connection the web server gives up when a new one comes: it holds at
// most a fixed number of connections, and at most a few from one peer address,
// so that one device cannot take every slot. When a limit is reached, the
// connection that has waited longest without sending its request goes; when
// none is waiting, the new one is refused. Plain functions, any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ConnectionLimits
{
    size_t open = 256;       // connections at once
    size_t perPeer = 16;     // from one IPv4 address (a page needs one or two)
};

/** What the server knows of an open connection when deciding. */
struct OpenConnection
{
    uint32_t peer = 0;            // IPv4, first byte most significant
    bool awaitingRequest = false; // nothing received yet
};

struct Admission
{
    enum class Kind { admit, replace, refuse };

    Kind kind = Kind::admit;
    size_t victim = 0;            // with replace: the index in open to close first
};

/** Whether a listener with these open connections (oldest first) should take
    a new one at all: false only while every slot holds a connection that is
    already being answered. */
bool canTakeConnection (const std::vector<OpenConnection>& open, const ConnectionLimits& limits);

/** The decision for a new connection from peer, given the open ones oldest first. */
Admission admitConnection (const std::vector<OpenConnection>& open, uint32_t peer, const ConnectionLimits& limits);
