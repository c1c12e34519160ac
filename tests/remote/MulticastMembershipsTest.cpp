/*
 * Checks how interfaces are chosen and how multicast memberships follow them. Made-up interface
 * lists go through announcingInterfaces, which drops what cannot be announced, and the result goes
 * to MulticastMemberships::update with a callback that stands in for the system's join. No group
 * is joined for real; one test reads the machine's own interface list. The scripted steps share
 * one memberships object, so their order matters.
 */
#include "remote/MulticastMemberships.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <net/if.h>

namespace
{
    // The flags of a usable interface; the cases below leave one out or add loopback to make it
    // unusable.
    constexpr unsigned upRunningMulticast = IFF_UP | IFF_RUNNING | IFF_MULTICAST;

    NetworkInterface nic (const char* name, unsigned index, std::vector<uint32_t> addresses,
                            unsigned flags = upRunningMulticast)
    {
        return { name, index, flags, std::move (addresses) };
    }

    // Addresses are written with the first octet in the highest byte: c0 a8 01 14 is 192.168.1.20.
    constexpr uint32_t wifi1 = 0xc0a80114;      // 192.168.1.20
    constexpr uint32_t wifi2 = 0xc0a80115;
    constexpr uint32_t ethernet = 0x0a000005;   // 10.0.0.5
    constexpr uint32_t linkLocal = 0xa9fe0102;  // 169.254.1.2
}

TEST (NetworkInterfaces, AnnouncesOnlyUsableInterfacesAndAddresses)
{
    const std::vector<NetworkInterface> all = {
        nic ("lo", 1, { 0x7f000001 }, upRunningMulticast | IFF_LOOPBACK),
        nic ("wlan0", 2, { wifi1, linkLocal, wifi1 }),
        nic ("eth0", 3, { ethernet }, IFF_UP | IFF_MULTICAST),          // not running
        nic ("tun0", 4, { 0x0a080001 }, IFF_UP | IFF_RUNNING),          // no multicast
        nic ("usb0", 5, { linkLocal }),
        nic ("br0", 6, {}),
        nic ("eth1", 7, { 0x00000001, ethernet }, IFF_RUNNING | IFF_MULTICAST),   // down
        nic ("eth2", 8, { 0x0a000107 }),
    };
    // Two of the eight remain. wlan0 loses its link-local address and the repeated one, while usb0
    // is dropped whole because link-local was all it had.
    const auto usable = announcingInterfaces (all);
    ASSERT_EQ (usable.size(), 2u);
    EXPECT_EQ (usable[0].name, "wlan0");
    EXPECT_EQ (usable[0].addresses, std::vector<uint32_t> { wifi1 });
    EXPECT_EQ (usable[1].name, "eth2");
    EXPECT_EQ (usable[1].addresses, std::vector<uint32_t> { 0x0a000107 });

    for (const uint32_t address : { 0x00000001u, 0x7f000001u, 0x7fffffffu, 0xa9fe0000u, 0xa9feffffu })
        EXPECT_FALSE (isAnnouncedAddress (address)) << std::hex << address;
    for (const uint32_t address : { 0x01000000u, 0x80000001u, 0xa9fd0001u, 0xa9ff0001u, wifi1 })
        EXPECT_TRUE (isAnnouncedAddress (address)) << std::hex << address;
}

TEST (NetworkInterfaces, SystemListHasLoopbackWithItsIndex)
{
    // Only reads; loopback exists in every network namespace.
    const auto all = readSystemInterfaces();
    // Without this flag the test would pass unchecked on a list that has no loopback at all.
    bool found = false;
    for (const auto& i : all)
        if (i.name == "lo")
        {
            found = true;
            EXPECT_EQ (i.index, if_nametoindex ("lo"));
            EXPECT_NE (i.flags & IFF_LOOPBACK, 0u);
            EXPECT_EQ (i.addresses, std::vector<uint32_t> { 0x7f000001 });
        }
    EXPECT_TRUE (found);
}

TEST (MulticastMemberships, FollowsAScriptedInterfaceList)
{
    struct Step
    {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        // 0 means success; other values are errno codes.
        int joinResult;                 // what the system answers a join
        std::vector<unsigned> joins;    // indexes asked to join in this step
        // True when there is something new to announce: an interface newly joined or a new address
        // on a joined one. Losing something does not count.
        bool grew;
        std::vector<unsigned> joined;
    };

    // A second address on wlan0 asks for no join, as membership is per interface, yet it counts as
    // growth. EADDRINUSE means the system still holds the membership, so the interface counts as
    // joined. ENOBUFS leaves it out, and the next step asks again for the same index.
    const Step steps[] = {
        { "start", { nic ("wlan0", 2, { wifi1 }), nic ("eth0", 3, { ethernet }) }, 0, { 2, 3 }, true, { 2, 3 } },
        { "nothing new", { nic ("wlan0", 2, { wifi1 }), nic ("eth0", 3, { ethernet }) }, 0, {}, false, { 2, 3 } },
        { "second address: one membership", { nic ("wlan0", 2, { wifi1, wifi2 }), nic ("eth0", 3, { ethernet }) }, 0, {}, true, { 2, 3 } },
        { "eth0 gone", { nic ("wlan0", 2, { wifi1, wifi2 }) }, 0, {}, false, { 2 } },
        { "eth0 back", { nic ("wlan0", 2, { wifi1, wifi2 }), nic ("eth0", 3, { ethernet }) }, 0, { 3 }, true, { 2, 3 } },
        { "eth0 re-created", { nic ("wlan0", 2, { wifi1, wifi2 }), nic ("eth0", 9, { ethernet }) }, 0, { 9 }, true, { 2, 9 } },
        { "wlan0 down", { nic ("wlan0", 2, { wifi1, wifi2 }, IFF_RUNNING | IFF_MULTICAST), nic ("eth0", 9, { ethernet }) }, 0, {}, false, { 9 } },
        { "wlan0 up: it still held it", { nic ("wlan0", 2, { wifi1 }), nic ("eth0", 9, { ethernet }) }, EADDRINUSE, { 2 }, true, { 2, 9 } },
        { "wlan0 without multicast", { nic ("wlan0", 2, { wifi1 }, IFF_UP | IFF_RUNNING), nic ("eth0", 9, { ethernet }) }, 0, {}, false, { 9 } },
        { "only link-local on wlan0", { nic ("wlan0", 2, { linkLocal }), nic ("eth0", 9, { ethernet }) }, 0, {}, false, { 9 } },
        { "wlan0 join fails", { nic ("wlan0", 2, { wifi1 }), nic ("eth0", 9, { ethernet }) }, ENOBUFS, { 2 }, false, { 9 } },
        { "and is retried", { nic ("wlan0", 2, { wifi1 }), nic ("eth0", 9, { ethernet }) }, 0, { 2 }, true, { 2, 9 } },
        { "address lost, then back", { nic ("wlan0", 2, {}), nic ("eth0", 9, { ethernet }) }, 0, {}, false, { 9 } },
        { "back", { nic ("wlan0", 2, { wifi2 }), nic ("eth0", 9, { ethernet }) }, EADDRINUSE, { 2 }, true, { 2, 9 } },
        { "loopback never", { nic ("lo", 1, { wifi1 }, upRunningMulticast | IFF_LOOPBACK) }, 0, {}, false, {} },
    };

    MulticastMemberships memberships;
    for (const auto& step : steps)
    {
        std::vector<unsigned> asked;
        // Filtering comes first, so an interface that is down or has only a link-local address
        // looks to update() just like one that is gone.
        const bool grew = memberships.update (announcingInterfaces (step.interfaces),
                                              [&] (unsigned index, uint32_t address)
                                              {
                                                  // Records the index even when the join is going to
                                                  // fail, so the failing step also shows that an
                                                  // attempt was made.
                                                  asked.push_back (index);
                                                  EXPECT_TRUE (isAnnouncedAddress (address)) << step.what;
                                                  return step.joinResult;
                                              });
        EXPECT_EQ (asked, step.joins) << step.what;
        EXPECT_EQ (grew, step.grew) << step.what;
        std::vector<unsigned> joined;
        // The script's highest index is 9, so looking at 0 to 15 also catches an index that was
        // joined by mistake nearby.
        for (unsigned index = 0; index < 16; ++index)
            if (memberships.isJoined (index))
                joined.push_back (index);
        EXPECT_EQ (joined, step.joined) << step.what;
    }
}
