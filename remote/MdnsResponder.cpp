#include "remote/MdnsResponder.h"

#include "remote/HostLabel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
    constexpr uint16_t mdnsPort = 5353;
    constexpr uint32_t mdnsGroup = 0xe00000fb;    // 224.0.0.251
    constexpr int receiveTimeoutMs = 500;
    constexpr size_t receiveBufferSize = 1500;
    constexpr int64_t interfaceCheckNanos = 5'000'000'000;

    int64_t steadyNanos()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    template <typename Interfaces>
    std::vector<uint32_t> addressesOf (const Interfaces& interfaces)
    {
        std::vector<uint32_t> all;
        for (const auto& iface : interfaces)
            all.insert (all.end(), iface.addresses.begin(), iface.addresses.end());
        return all;
    }

    template <typename Value>
    bool setOption (int handle, int level, int name, const Value& value)
    {
        return setsockopt (handle, level, name, &value, sizeof (value)) == 0;
    }
}

MdnsResponder::MdnsResponder()
    : interfaceSource (readSystemInterfaces), clock (steadyNanos)
{
}

// Destroying a std::thread that is still joinable would end the program, so the join in stop is
// needed here.
MdnsResponder::~MdnsResponder()
{
    stop();
}

void MdnsResponder::setInterfaceSource (InterfaceSource source)
{
    // A call while running is ignored, because the thread is using the source. An empty function
    // brings back the system's list.
    if (! running)
        interfaceSource = source ? std::move (source) : InterfaceSource (readSystemInterfaces);
}

void MdnsResponder::setClock (Clock newClock)
{
    if (! running)
        clock = newClock ? std::move (newClock) : Clock (steadyNanos);
}

bool MdnsResponder::start (const std::string& hostName)
{
    stopThreadAndSocket();
    setLabel (hostLabelFor (hostName));

    const int handle = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;

    // Reuse before the bind, as other responders on the machine do, so that
    // whichever binds first, every one of them receives each query.
    const int on = 1;
    setOption (handle, SOL_SOCKET, SO_REUSEADDR, on);
    setOption (handle, SOL_SOCKET, SO_REUSEPORT, on);

    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons (mdnsPort);
    local.sin_addr.s_addr = htonl (INADDR_ANY);
    if (bind (handle, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
    {
        close (handle);
        return false;
    }

    timeval timeout {};
    timeout.tv_sec = 0;
    timeout.tv_usec = receiveTimeoutMs * 1000;
    setOption (handle, SOL_SOCKET, SO_RCVTIMEO, timeout);
    setOption (handle, IPPROTO_IP, IP_MULTICAST_TTL, 255);
    // A resolver on this same machine must hear the answers too.
    setOption (handle, IPPROTO_IP, IP_MULTICAST_LOOP, 1);

    socketHandle = handle;
    joined.clear();
    pacer.reset();
    joinGroups();
    running = true;
    thread = std::thread ([this] { run(); });
    return true;
}

void MdnsResponder::stop()
{
    stopThreadAndSocket();
}

void MdnsResponder::stopThreadAndSocket()
{
    // Clearing the flag comes first, because the join below waits for the loop to see it. The
    // early return is taken only when there is neither a thread nor a socket left to clean up.
    if (! running.exchange (false) && ! thread.joinable() && socketHandle < 0)
        return;

    // The thread is gone before the goodbye, so no send of its own can
    // interleave with it.
    if (thread.joinable())
        thread.join();

    // The goodbye needs the socket still open, so the close comes after it.
    announce (true, true);
    close (socketHandle);
    socketHandle = -1;
}

std::string MdnsResponder::getLabel() const
{
    std::lock_guard<std::mutex> lock (labelMutex);
    return label;
}

void MdnsResponder::setLabel (const std::string& newLabel)
{
    std::lock_guard<std::mutex> lock (labelMutex);
    label = newLabel;
}

bool MdnsResponder::joinGroups()
{
    const auto usable = announcingInterfaces (interfaceSource());
    ownAddresses = addressesOf (usable);
    const int handle = socketHandle;
    return joined.update (usable, [handle] (unsigned index, uint32_t address)
    {
        ip_mreqn request {};
        request.imr_multiaddr.s_addr = htonl (mdnsGroup);
        request.imr_address.s_addr = htonl (address);
        request.imr_ifindex = int (index);
        return setsockopt (handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof (request)) == 0 ? 0 : errno;
    });
}

void MdnsResponder::announce (bool aRecords, bool goodbye)
{
    if (socketHandle < 0)
        return;

    const auto usable = announcingInterfaces (interfaceSource());
    // What we send comes back to us: its addresses must count as our own.
    ownAddresses = addressesOf (usable);
    for (const auto& iface : usable)
        sendOn (iface.index, aRecords ? dns::addressAnswer (label, iface.addresses, goodbye)
                                      : dns::nsecAnswer (label));
}

void MdnsResponder::probe()
{
    const auto usable = announcingInterfaces (interfaceSource());
    ownAddresses = addressesOf (usable);
    for (const auto& iface : usable)
        sendOn (iface.index, dns::probeQuery (label, iface.addresses));
}

void MdnsResponder::sendOn (unsigned interfaceIndex, const std::vector<uint8_t>& packet)
{
    sockaddr_in group {};
    group.sin_family = AF_INET;
    group.sin_port = htons (mdnsPort);
    group.sin_addr.s_addr = htonl (mdnsGroup);

    iovec data {};
    data.iov_base = const_cast<uint8_t*> (packet.data());
    data.iov_len = packet.size();

    // The outgoing interface goes with the packet, not into the socket's
    // state, so no other send can change it in between.
    alignas (cmsghdr) unsigned char control[CMSG_SPACE (sizeof (in_pktinfo))] {};
    msghdr message {};
    message.msg_name = &group;
    message.msg_namelen = sizeof (group);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    // CMSG_FIRSTHDR works from msg_control and msg_controllen, so both must be set before it. The
    // buffer is sized with CMSG_SPACE, which includes padding, while cmsg_len takes CMSG_LEN,
    // which leaves the trailing padding out.
    cmsghdr* header = CMSG_FIRSTHDR (&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN (sizeof (in_pktinfo));
    in_pktinfo info {};
    info.ipi_ifindex = int (interfaceIndex);
    // Copied rather than written through a cast pointer, since CMSG_DATA need not be aligned for
    // the struct.
    std::memcpy (CMSG_DATA (header), &info, sizeof (info));

    sendmsg (socketHandle, &message, MSG_NOSIGNAL);
}

void MdnsResponder::receiveFor (int64_t waitNanos, std::vector<uint8_t>& buffer)
{
    // Wakes for the next probe or announcement, and at least every 500 ms.
    const auto waitMs = std::clamp<int64_t> (waitNanos / 1'000'000 + 1, 1, receiveTimeoutMs);
    pollfd ready { socketHandle, POLLIN, 0 };
    if (poll (&ready, 1, int (waitMs)) <= 0)
        return;
    const ssize_t received = recv (socketHandle, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received <= 0)
        return;

    const bool wasAnnounced = claim.isAnnounced();
    const auto claims = dns::readNameClaims (buffer.data(), size_t (received), label);
    if (claim.hear (claims, ownAddresses, clock()) == MdnsNameClaim::Outcome::renamed)
    {
        // Phones drop our address under the name another host holds.
        if (wasAnnounced)
            announce (true, true);
        setLabel (claim.label());
        return;
    }
    if (! claim.isAnnounced())
        return;

    const auto wanted = dns::readQuestions (buffer.data(), size_t (received), label);
    switch (pacer.choose (wanted, clock()))
    {
        case MdnsAnswerPacer::Answer::addresses: announce (true, false); break;
        case MdnsAnswerPacer::Answer::nsec:      announce (false, false); break;
        case MdnsAnswerPacer::Answer::none:      break;
    }
}

void MdnsResponder::run()
{
    int64_t lastCheck = clock();
    claim.begin (label, lastCheck);
    std::vector<uint8_t> buffer (receiveBufferSize);

    while (running)
    {
        const int64_t now = clock();
        if (now - lastCheck > interfaceCheckNanos)
        {
            // A new interface may lead to another host of the same name.
            if (joinGroups())
                claim.reprobe (now);
            lastCheck = now;
        }

        switch (claim.due (now))
        {
            case MdnsNameClaim::Send::probe:    probe(); break;
            case MdnsNameClaim::Send::announce: announce (true, false); break;
            case MdnsNameClaim::Send::nothing:  break;
        }

        receiveFor (claim.nextDue() - clock(), buffer);
    }
}
