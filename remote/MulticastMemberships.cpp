/*
 * Brings the noted memberships in line with the current interface list: vanished interfaces are
 * dropped, new ones joined through the caller's function, and the addresses of known ones
 * replaced.
 */
#include "remote/MulticastMemberships.h"

#include <algorithm>
#include <cerrno>

bool MulticastMemberships::update (const std::vector<NetworkInterface>& usable, const JoinFunction& join)
{
    for (auto it = joined.begin(); it != joined.end();)
    {
        const bool present = std::any_of (usable.begin(), usable.end(),
                                          [&] (const NetworkInterface& i) { return i.index == it->first; });
        // erase returns the iterator after the removed entry, so the walk goes on without touching
        // an invalid one.
        it = present ? std::next (it) : joined.erase (it);
    }

    bool grew = false;
    for (const auto& iface : usable)
    {
        if (iface.addresses.empty())
            continue;

        auto found = joined.find (iface.index);
        if (found == joined.end())
        {
            const int error = join (iface.index, iface.addresses.front());
            if (error == 0 || error == EADDRINUSE)
            {
                joined[iface.index] = iface.addresses;
                grew = true;
            }
            continue;
        }

        // Only a gain counts: going from A to A and B returns true, from A and B to A alone does
        // not.
        for (const uint32_t address : iface.addresses)
            if (std::find (found->second.begin(), found->second.end(), address) == found->second.end())
                grew = true;
        found->second = iface.addresses;
    }
    return grew;
}
