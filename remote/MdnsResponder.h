#pragma once

// Lets phones reach the remote page as "<label>.local": a minimal
// multicast-DNS responder that probes for one host name, then announces this
// machine's IPv4 addresses under it, answers questions for it, tells AAAA
// askers that only A records exist, and says goodbye when it stops. When
// another host holds the name it moves on to "<label>-2", "<label>-3", ...
//
// Each interface is told only its own addresses, from a packet sent out of
// that interface alone. The socket shares port 5353 with other responders on
// the machine (address and port reuse), so it can run beside avahi-daemon.

#include "remote/HostLabel.h"
#include "remote/MdnsAnswerPacer.h"
#include "remote/MdnsNameClaim.h"
#include "remote/MulticastMemberships.h"
#include "remote/NetworkInterfaces.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MdnsResponder
{
public:
    /** The built-in host label, used when the setting webHostName names none. */
    static constexpr const char* defaultHostLabel = ::defaultHostLabel;

    /** A steady clock in nanoseconds. */
    using Clock = std::function<int64_t()>;

    MdnsResponder();

    /** Stops. Message thread. */
    ~MdnsResponder();

    /** Replaces the system's interface list (for tests). Only while stopped.
        Message thread. */
    void setInterfaceSource (InterfaceSource source);

    /** Replaces the steady clock (for tests). Only while stopped. Message thread. */
    void setClock (Clock clock);

    /** Starts answering for hostLabelFor (hostName) + ".local"; a running
        responder says goodbye first. False when the socket cannot be made or
        bound to port 5353; the responder then stays stopped. Message thread. */
    bool start (const std::string& hostName);

    /** Says goodbye (the A records with TTL 0) and closes the socket.
        Idempotent. Message thread. */
    void stop();

    bool isRunning() const                      { return running.load(); }

    /** The label answered for (or being probed), without ".local": the
        setting's, or a numbered one after a conflict. Any thread. */
    std::string getLabel() const;

private:
    void run();
    void announce (bool aRecords, bool goodbye);
    void probe();
    void receiveFor (int64_t waitNanos, std::vector<uint8_t>& buffer);
    void setLabel (const std::string& newLabel);
    bool joinGroups();   // true when an interface or address was added
    void stopThreadAndSocket();
    void sendOn (unsigned interfaceIndex, const std::vector<uint8_t>& packet);

    std::atomic<bool> running { false };
    int socketHandle = -1;
    std::thread thread;
    std::string label = defaultHostLabel;   // written by the thread while it runs, under labelMutex
    mutable std::mutex labelMutex;
    MulticastMemberships joined;
    std::vector<uint32_t> ownAddresses;     // every announcing interface's, as of the last check or send
    MdnsAnswerPacer pacer;
    MdnsNameClaim claim;

    InterfaceSource interfaceSource;
    Clock clock;
};
