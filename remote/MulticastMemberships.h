#pragma once

// Which interfaces hold the responder's group membership. Kept per interface
// index: a membership belongs to the interface, not to one of its addresses,
// and dies with it, so an interface that goes and comes back is joined anew.

#include "remote/NetworkInterfaces.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class MulticastMemberships
{
public:
    /** Takes the membership on one interface; returns 0 or an errno value. */
    using JoinFunction = std::function<int (unsigned index, uint32_t address)>;

    /** Forgets interfaces that are no longer in usable (gone, down, or
        without an announced address), joins the new ones (EADDRINUSE counts
        as joined: the interface still held it) and notes their addresses.
        A failed join is tried again at the next update. Returns true when
        an interface was joined or a joined one gained an address.
        usable is the output of announcingInterfaces. */
    bool update (const std::vector<NetworkInterface>& usable, const JoinFunction& join);

    bool isJoined (unsigned index) const        { return joined.count (index) != 0; }
    size_t size() const                         { return joined.size(); }
    void clear()                                { joined.clear(); }

private:
    std::map<unsigned, std::vector<uint32_t>> joined;   // index -> addresses last seen
};
