/*
 * Reads the system's interfaces and narrows such a list to those worth announcing on. getifaddrs
 * gives a separate entry for each address, so the reader gathers entries by name into one record.
 * The filter works on copies and leaves its input as it was.
 */
#include "remote/NetworkInterfaces.h"

#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<NetworkInterface> readSystemInterfaces()
{
    std::vector<NetworkInterface> result;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, which callers see as no interfaces.
    if (getifaddrs (&list) != 0)
        return result;

    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_name == nullptr)
            continue;

        auto found = std::find_if (result.begin(), result.end(),
                                   [entry] (const NetworkInterface& i) { return i.name == entry->ifa_name; });
        // The record is added before the address is looked at, so an interface without IPv4 is
        // listed too. An index of 0 means the name lookup failed; announcingInterfaces drops such
        // records.
        if (found == result.end())
        {
            NetworkInterface added;
            added.name = entry->ifa_name;
            added.index = if_nametoindex (entry->ifa_name);
            added.flags = entry->ifa_flags;
            result.push_back (std::move (added));
            // push_back may move the elements, so the iterator is taken anew.
            found = result.end() - 1;
        }

        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
        {
            const auto* in = reinterpret_cast<const sockaddr_in*> (entry->ifa_addr);
            found->addresses.push_back (ntohl (in->sin_addr.s_addr));
        }
    }

    freeifaddrs (list);
    return result;
}

bool isAnnouncedAddress (uint32_t address)
{
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && (address >> 16) != 0xa9fe;
}

std::vector<NetworkInterface> announcingInterfaces (const std::vector<NetworkInterface>& all)
{
    std::vector<NetworkInterface> result;
    for (const auto& candidate : all)
    {
        const unsigned needed = IFF_UP | IFF_RUNNING | IFF_MULTICAST;
        // Comparing with needed demands all three flags; a test for non-zero would accept any one
        // of them.
        if ((candidate.flags & needed) != needed || (candidate.flags & IFF_LOOPBACK) != 0 || candidate.index == 0)
            continue;

        NetworkInterface kept = candidate;
        kept.addresses.clear();
        // Repeated addresses are kept once, in first-seen order, so an answer holds no duplicate
        // records.
        for (const uint32_t address : candidate.addresses)
            if (isAnnouncedAddress (address)
                && std::find (kept.addresses.begin(), kept.addresses.end(), address) == kept.addresses.end())
                kept.addresses.push_back (address);

        if (! kept.addresses.empty())
            result.push_back (std::move (kept));
    }
    return result;
}
