/*
 * Runs the responder on its own thread: it announces the addresses, then alternates between
 * receiving queries with a timeout and checking the interfaces. start prepares the socket, label
 * and memberships before it launches the thread, and stopping joins the thread before it touches
 * the socket again. Those members therefore need no lock; the atomic running flag is what tells
 * the loop to end. Announcements and answers share one send path, which reads the interface list
 * afresh each time.
 */
#include "remote/MdnsResponder.h"

#include "remote/HostLabel.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
    constexpr uint16_t mdnsPort = 5353;
    constexpr uint32_t mdnsGroup = 0xe00000fb;    // 224.0.0.251
    // This also bounds how long a stop waits on an idle receive, since the thread looks at running
    // only between receives.
    constexpr int receiveTimeoutMs = 500;
    constexpr size_t receiveBufferSize = 1500;
    constexpr int64_t secondAnnouncementNanos = 1'000'000'000;
    constexpr int64_t interfaceCheckNanos = 5'000'000'000;

    int64_t steadyNanos()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::steady_clock::now().time_since_epoch()).count();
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
    // This must come before the label changes, so that the goodbye withdraws the old name.
    stopThreadAndSocket();
    label = hostLabelFor (hostName);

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

    // The timeout lets the loop wake without traffic to test running and its timers. tv_usec must
    // stay below one million; 500 ms gives 500000.
    timeval timeout {};
    timeout.tv_sec = 0;
    timeout.tv_usec = receiveTimeoutMs * 1000;
    setOption (handle, SOL_SOCKET, SO_RCVTIMEO, timeout);
    setOption (handle, IPPROTO_IP, IP_MULTICAST_TTL, 255);
    // A resolver on this same machine must hear the answers too.
    setOption (handle, IPPROTO_IP, IP_MULTICAST_LOOP, 1);

    socketHandle = handle;
    // Memberships belong to a socket, so those noted for an earlier one must be forgotten for the
    // new socket to join every usable interface.
    joined.clear();
    pacer.reset();
    // This needs socketHandle to be set. Its result is not used, as the thread begins with an
    // announcement anyway.
    joinGroups();
    // Set before the thread starts, or its loop could see false and end at once.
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

bool MdnsResponder::joinGroups()
{
    // Interfaces are filtered as in announce, so both work on the same kind of list. The handle is
    // copied for the lambda, which turns a setsockopt result into the 0 or errno value that update
    // expects.
    const auto usable = announcingInterfaces (interfaceSource());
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

// One packet is built per interface from that interface's own addresses. goodbye matters only for
// A records; the NSEC answer ignores it.
void MdnsResponder::announce (bool aRecords, bool goodbye)
{
    if (socketHandle < 0)
        return;

    for (const auto& iface : announcingInterfaces (interfaceSource()))
        sendOn (iface.index, aRecords ? dns::addressAnswer (label, iface.addresses, goodbye)
                                      : dns::nsecAnswer (label));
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

void MdnsResponder::run()
{
    announce (true, false);
    const int64_t startTime = clock();
    int64_t lastCheck = startTime;
    bool secondAnnouncementSent = false;
    std::vector<uint8_t> buffer (receiveBufferSize);

    while (running)
    {
        const int64_t now = clock();
        // Tested only between receives, so on a quiet network the repeat can come up to about half
        // a second after it falls due.
        if (! secondAnnouncementSent && now - startTime > secondAnnouncementNanos)
        {
            announce (true, false);
            secondAnnouncementSent = true;
        }

        if (now - lastCheck > interfaceCheckNanos)
        {
            // Only a new interface or address calls for an announcement; when one merely
            // disappears, joinGroups returns false.
            const bool grew = joinGroups();
            if (grew)
                announce (true, false);
            lastCheck = now;
        }

        // A datagram longer than the buffer is cut to 1500 bytes, and readQuestions keeps the
        // questions it could read before the cut. Timeouts, errors and empty datagrams go back to
        // the loop test.
        const ssize_t received = recv (socketHandle, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            continue;

        const auto wanted = dns::readQuestions (buffer.data(), size_t (received), label);
        // The clock is read again because the receive may have waited since now was taken.
        switch (pacer.choose (wanted, clock()))
        {
            case MdnsAnswerPacer::Answer::addresses: announce (true, false); break;
            case MdnsAnswerPacer::Answer::nsec:      announce (false, false); break;
            case MdnsAnswerPacer::Answer::none:      break;
        }
    }
}
