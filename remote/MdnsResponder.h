#pragma once

// Not yet built: the multicast-DNS responder. This stand-in keeps the main
// window's construction and shut-down order; it answers nothing.

#include "remote/HostLabel.h"

#include <string>

/** Not yet built: start and stop only remember the label. */
class MdnsResponder
{
public:
    /** The built-in host label, used when the setting webHostName names none. */
    static constexpr const char* defaultHostLabel = ::defaultHostLabel;

    MdnsResponder() = default;
    ~MdnsResponder()                            { stop(); }

    /** Message thread. */
    bool start (const std::string& hostLabel)   { label = hostLabel; return false; }

    /** Idempotent. Message thread. */
    void stop()                                 {}

private:
    std::string label = defaultHostLabel;
};
