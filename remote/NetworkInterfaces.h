#pragma once

// The machine's IPv4 interfaces as the responder sees them: read from the
// system, or scripted by a test through the same function type.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** One network interface and its IPv4 addresses (first byte most significant). */
struct NetworkInterface
{
    std::string name;
    unsigned index = 0;
    unsigned flags = 0;      // IFF_UP, IFF_RUNNING, IFF_MULTICAST, IFF_LOOPBACK, ...
    std::vector<uint32_t> addresses;
};

/** Lists the interfaces each time it is called. */
using InterfaceSource = std::function<std::vector<NetworkInterface>()>;

/** Every interface getifaddrs reports, with its name, index, flags and IPv4
    addresses, in the order it reports them. Any thread. */
std::vector<NetworkInterface> readSystemInterfaces();

/** False for addresses that are no way to reach this machine from a phone:
    0.x.x.x, 127.x.x.x and link-local 169.254.x.x. */
bool isAnnouncedAddress (uint32_t address);

/** The interfaces to announce on: up and running, with multicast, not
    loopback, with at least one announced address; each keeps only its
    announced addresses. */
std::vector<NetworkInterface> announcingInterfaces (const std::vector<NetworkInterface>& all);
