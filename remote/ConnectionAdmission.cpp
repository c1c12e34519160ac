/*
 * Both decisions are worked out from the caller's list and change nothing: closing the victim is
 * left to the caller, and its index holds only while that list is unchanged.
 */
#include "remote/ConnectionAdmission.h"

#include <algorithm>

namespace
{
    // The oldest connection waiting for its request that matches, or open.size().
    template <typename Matches>
    size_t oldestAwaiting (const std::vector<OpenConnection>& open, Matches matches)
    {
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i].awaitingRequest && matches (open[i]))
                return i;
        return open.size();
    }

    Admission replaceOrRefuse (size_t victim, size_t count)
    {
        // An index equal to the list's size means the search found no waiting connection.
        if (victim == count)
            return { Admission::Kind::refuse, 0 };
        return { Admission::Kind::replace, victim };
    }
}

bool canTakeConnection (const std::vector<OpenConnection>& open, const ConnectionLimits& limits)
{
    // The peer is unknown here, so true does not promise admission: with the default limits, a
    // peer with 16 connections all being answered is still refused.
    return open.size() < limits.open
        || std::any_of (open.begin(), open.end(), [] (const OpenConnection& c) { return c.awaitingRequest; });
}

Admission admitConnection (const std::vector<OpenConnection>& open, uint32_t peer, const ConnectionLimits& limits)
{
    const auto fromPeer = (size_t) std::count_if (open.begin(), open.end(),
                                                  [peer] (const OpenConnection& c) { return c.peer == peer; });
    // Tested before the total, so a peer at its limit can displace only its own waiting
    // connection, which also frees a slot when the list is full.
    if (fromPeer >= limits.perPeer)
        return replaceOrRefuse (oldestAwaiting (open, [peer] (const OpenConnection& c) { return c.peer == peer; }),
                                open.size());
    if (open.size() >= limits.open)
        return replaceOrRefuse (oldestAwaiting (open, [] (const OpenConnection&) { return true; }), open.size());
    return { Admission::Kind::admit, 0 };
}
