#pragma once

// Whether this process runs in a network namespace of its own with only
// loopback: the program and its main component announce themselves by
// multicast DNS, which must never reach the machine's real network.

#include <cstring>
#include <net/if.h>

namespace tavro::test
{
    /** Interfaces a test made itself carry this prefix: veth ends whose other
        end lies in a namespace of the test's own. */
    inline const char* const testLinkPrefix = "tavro-";

    /** True when loopback is the only interface; with allowTestLinks, the
        test's own veth ends may be there too. */
    inline bool onlyLoopbackNetwork (bool allowTestLinks = false)
    {
        struct if_nameindex* list = if_nameindex();
        if (list == nullptr)
            return false;
        bool onlyLoopback = true;
        for (const struct if_nameindex* i = list; i->if_index != 0; ++i)
            onlyLoopback = onlyLoopback && (std::strcmp (i->if_name, "lo") == 0
                                            || (allowTestLinks && std::strncmp (i->if_name, testLinkPrefix,
                                                                                std::strlen (testLinkPrefix)) == 0));
        if_freenameindex (list);
        return onlyLoopback;
    }

    inline const char* const ownNetworkHint =
        "this process sees interfaces other than loopback: run it under scripts/in-netns.sh";
}
