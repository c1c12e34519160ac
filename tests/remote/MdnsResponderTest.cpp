// The responder on real sockets, in network namespaces the tests create: a
// "computer" running it and "phones" on veth pairs asking through
// python3-zeroconf, and avahi-daemon beside it. Root only.

#include "tests/remote/NetworkNamespaces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>

using namespace std::chrono_literals;
using tavro::test::ChildProcess;
using tavro::test::NetworkNamespace;

namespace
{
    namespace fs = std::filesystem;

    const char* const python = "/usr/bin/python3";   // Debian's, with python3-zeroconf

    /** One response the phone heard: A records (address, TTL) and the NSEC TTL (-1: none). */
    struct Heard
    {
        double time = 0;
        // A TTL of 0 marks a goodbye: the listener is to forget that address.
        std::vector<std::pair<std::string, int>> addresses;
        int nsecTtl = -1;
    };

    // Reads the watcher's lines: {"t": 1.2, "a": [["10.0.0.1", 120], ...], "nsec": 120}
    std::vector<Heard> parseHeard (const std::string& text)
    {
        std::vector<Heard> result;
        std::istringstream lines (text);
        std::string line;
        while (std::getline (lines, line))
        {
            // Lines that are not packets are skipped, so other output of the watcher does no harm.
            if (line.empty() || line[0] != '{')
                continue;
            Heard h;
            // This is no general JSON reader. The offsets count each key with its colon and blank,
            // so the watcher has to keep exactly the spacing shown above.
            h.time = std::stod (line.substr (line.find ("\"t\": ") + 5));
            size_t pos = line.find ("\"a\": [");
            while ((pos = line.find ("[\"", pos)) != std::string::npos)
            {
                const size_t end = line.find ('"', pos + 2);
                const std::string address = line.substr (pos + 2, end - pos - 2);
                const int ttl = std::stoi (line.substr (line.find (',', end) + 1));
                h.addresses.emplace_back (address, ttl);
                pos = end;
            }
            const size_t nsec = line.find ("\"nsec\": ");
            if (nsec != std::string::npos)
                h.nsecTtl = std::stoi (line.substr (nsec + 8));
            result.push_back (h);
        }
        return result;
    }

    std::vector<std::pair<std::string, int>> records (std::initializer_list<std::pair<std::string, int>> list)
    {
        // Gives a braced list a type, since a bare one cannot stand as an operand in EXPECT_EQ.
        return list;
    }

    // Each test gets a fresh computer and phone joined by one veth pair, vc to vp. The computer
    // runs the responder through the fixture host's input lines; the phone runs a Python script
    // that resolves, or listens and prints what it heard.
    class MdnsNamespaceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A skip here leaves out the test body, but TearDown still runs, so it has to cope
            // with members that were not filled.
            if (geteuid() != 0)
                GTEST_SKIP() << "the responder runs only in network namespaces the test creates, which needs root (CI runs as root)";
            ASSERT_TRUE (fs::exists (python)) << "Debian's python3 with python3-zeroconf is needed (scripts/install-deps.sh)";

            computer = std::make_unique<NetworkNamespace> ("computer");
            phone = std::make_unique<NetworkNamespace> ("phone");
            ASSERT_TRUE (computer->isCreated() && phone->isCreated());
            ASSERT_TRUE (tavro::test::linkNamespaces (*computer, "vc", *phone, "vp"));
            // Only the phone gets its address here. The tests add the computer's themselves,
            // because some need to start the responder before there is one.
            ASSERT_TRUE (phone->ip ("addr add 10.77.0.2/24 dev vp"));
        }

        void TearDown() override
        {
            // The processes are dropped first: avahi's socket, configuration and log lie in the
            // folder that is removed afterwards.
            responder.reset();
            avahi.reset();
            if (! avahiFolder.empty())
                fs::remove_all (avahiFolder);
        }

        void startResponder (const std::string& hostName, NetworkNamespace* where = nullptr)
        {
            // Without a namespace given, the computer is meant. A second call replaces the process
            // held before.
            responder = launchResponder (where ? *where : *computer);
            responder->writeLine ("start " + hostName);
            // The answer comes once start() has returned, which is before the name is claimed; the
            // three probes still follow. A missing line shows up as "no answer" in the failure
            // text.
            EXPECT_EQ (responder->readLine (5s).value_or ("no answer"), "started 1");
        }

        /** The fixture host in a namespace, not yet started. */
        static std::unique_ptr<ChildProcess> launchResponder (const NetworkNamespace& where)
        {
            auto host = std::make_unique<ChildProcess> (where.inside ({ TAVRO_MDNS_HOST }));
            EXPECT_TRUE (host->isStarted());
            return host;
        }

        static std::string labelOf (ChildProcess& host)
        {
            // Asks for the label held at this moment, which a conflict may have changed since the
            // start.
            host.writeLine ("label");
            return host.readLine (5s).value_or ("no answer");
        }

        void stopResponder()
        {
            responder->writeLine ("stop");
            // Waiting for the answer means stop() has returned, so what the test does next comes
            // after it.
            EXPECT_EQ (responder->readLine (5s).value_or ("no answer"), "stopped");
        }

        std::string resolveFromPhone (const std::string& name, const std::string& phoneAddress = "10.77.0.2",
                                      NetworkNamespace* from = nullptr, double seconds = 4)
        {
            ChildProcess resolver ((from ? from : phone.get())->inside (
                { python, TAVRO_MDNS_PHONE, "resolve", name, phoneAddress, std::to_string (seconds) }));
            // The script prints the address and a line end, or nothing if the name was not
            // resolved in the given seconds. The extra five seconds leave room for Python to
            // start.
            const auto out = resolver.readAll (std::chrono::milliseconds (int (seconds * 1000) + 5000));
            resolver.wait (2s);
            return out;
        }

        /** Starts a watcher on a phone for some seconds; queriesPerSecond > 0 also asks A and AAAA. */
        std::unique_ptr<ChildProcess> watchFromPhone (double seconds, double queriesPerSecond = 0,
                                                      const std::string& phoneAddress = "10.77.0.2",
                                                      NetworkNamespace* from = nullptr,
                                                      const std::string& name = "band-pc2.local")
        {
            auto watcher = std::make_unique<ChildProcess> ((from ? from : phone.get())->inside (
                { python, TAVRO_MDNS_PHONE, "watch", name, phoneAddress,
                  std::to_string (seconds), std::to_string (queriesPerSecond) }));
            // Python and zeroconf take a moment to import before it listens.
            EXPECT_EQ (watcher->readLine (20s).value_or ("no answer"), "ready");
            // The watch is on from here, so a responder started after this call has its first
            // packets heard.
            return watcher;
        }

        static std::vector<Heard> heard (ChildProcess& watcher, double seconds)
        {
            // Reads until the watcher ends by itself, so this blocks for the rest of the watch.
            // Whatever the phone is to hear must be set going before the call.
            return parseHeard (watcher.readAll (std::chrono::milliseconds (int (seconds * 1000) + 5000)));
        }

        void startAvahi (const std::string& interfaceName, NetworkNamespace* where = nullptr)
        {
            where = where != nullptr ? where : computer.get();
            // Process id and namespace name keep the folders of parallel runs and of different
            // hosts apart.
            avahiFolder = fs::temp_directory_path() / ("tavro-avahi-" + std::to_string (getpid()) + "-"
                                                        + where->getName());
            fs::create_directories (avahiFolder);
            // D-Bus is off, so the daemon is asked through its Unix socket in resolveByAvahi. It
            // is held to IPv4 and the one interface under test.
            std::ofstream (avahiFolder / "avahi.conf")
                << "[server]\nhost-name=avahi-peer\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                << "allow-interfaces=" << interfaceName << "\nenable-dbus=no\n"
                << "[wide-area]\nenable-wide-area=no\n"
                << "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
            // ip netns exec gives the command a mount namespace of its own: the
            // bind mount keeps avahi's pid file and socket in the test's folder.
            const std::string folder = avahiFolder.string();
            // The mount must succeed before avahi starts, hence the && chain. The exec replaces
            // the shell, so that the process held here is avahi itself.
            avahi = std::make_unique<ChildProcess> (where->inside (
                { "sh", "-c", "mkdir -p /run/avahi-daemon && mount --bind '" + folder + "' /run/avahi-daemon && exec avahi-daemon -f '"
                                  + folder + "/avahi.conf' --no-drop-root --no-chroot --no-rlimits 2>'" + folder + "/avahi.log'" }));
            ASSERT_TRUE (avahi->isStarted());
            // Waits up to five seconds, 100 times 50 ms, for the socket file, the sign that
            // requests can be made.
            for (int i = 0; i < 100 && ! fs::exists (avahiFolder / "socket"); ++i)
                std::this_thread::sleep_for (50ms);
            ASSERT_TRUE (fs::exists (avahiFolder / "socket")) << "avahi-daemon did not start";
            // Avahi probes its own name before it is ready.
            std::this_thread::sleep_for (1500ms);
        }

        /** avahi-daemon's answer to RESOLVE-HOSTNAME-IPV4 on its socket. */
        std::string resolveByAvahi (const std::string& name)
        {
            const int s = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto path = (avahiFolder / "socket").string();
            // snprintf cuts to the size of sun_path and keeps the closing zero, so an overlong
            // path cannot write past the field.
            std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
            std::string answer;
            // If nobody listens the answer stays empty, and the callers' checks of its first
            // characters fail with that.
            if (connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
            {
                const std::string request = "RESOLVE-HOSTNAME-IPV4 " + name + "\n";
                (void) ::write (s, request.data(), request.size());
                // Bounds each read to ten seconds, so a daemon that does not reply ends the loop
                // below instead of hanging the test.
                timeval timeout { 10, 0 };
                setsockopt (s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
                char c;
                // The reply is one line; reading byte by byte stops right at its end without
                // waiting for the daemon to close the connection.
                while (::read (s, &c, 1) == 1 && c != '\n')
                    answer += c;
            }
            close (s);
            return answer;
        }

        // Members are destroyed in reverse order, so the processes declared below go before the
        // namespaces they run in.
        std::unique_ptr<NetworkNamespace> computer, phone;
        std::unique_ptr<ChildProcess> responder, avahi;
        fs::path avahiFolder;
    };
}

TEST_F (MdnsNamespaceTest, PhoneResolvesTheLabelToTheComputersAddress)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startResponder ("Band-PC_2!");
    // The setting is turned into a label first: capitals are lowered, underscore and exclamation
    // mark dropped.
    EXPECT_EQ (resolveFromPhone ("band-pc2.local"), "10.77.0.1\n");
    // The negative case: a name that is not ours must get no reply at all, so a short wait is
    // enough.
    EXPECT_EQ (resolveFromPhone ("other.local", "10.77.0.2", nullptr, 1.5), "");
}

TEST_F (MdnsNamespaceTest, AnnouncesTwiceAndSaysGoodbyeOnStop)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    auto watcher = watchFromPhone (4);
    startResponder ("band-pc2");
    // The announcements come about 0.75 and 1.75 s after the start, so stopping at 2.5 s leaves
    // both out and the goodbye still to come.
    std::this_thread::sleep_for (2500ms);   // the probes, then both announcements
    stopResponder();

    const auto packets = heard (*watcher, 4);
    // Exactly three: two announcements and one goodbye. The watcher reports responses, so the
    // probes, which are questions, do not count.
    ASSERT_EQ (packets.size(), 3u);
    EXPECT_EQ (packets[0].addresses, records ({ { "10.77.0.1", 120 } }));
    EXPECT_EQ (packets[1].addresses, records ({ { "10.77.0.1", 120 } }));
    // The wide tolerance allows for scheduling delays on a busy machine; the gap itself is one
    // second.
    EXPECT_NEAR (packets[1].time - packets[0].time, 1.0, 0.6);
    EXPECT_EQ (packets[2].addresses, records ({ { "10.77.0.1", 0 } }));
}

TEST_F (MdnsNamespaceTest, AQueryFloodGetsAtMostFiveAnswersASecondPerKind)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startResponder ("band-pc2");
    std::this_thread::sleep_for (1500ms);   // past both announcements

    const double seconds = 3;
    auto watcher = watchFromPhone (seconds, 1000);
    int addressAnswers = 0, nsecAnswers = 0;
    for (const auto& h : heard (*watcher, seconds))
    {
        // A questions are answered with addresses, AAAA questions with an NSEC record saying there
        // is no IPv6 address. The two kinds are counted apart because each has its own limit.
        addressAnswers += h.addresses.empty() ? 0 : 1;
        nsecAnswers += h.nsecTtl == 120 ? 1 : 0;
        if (! h.addresses.empty())
            EXPECT_EQ (h.addresses, records ({ { "10.77.0.1", 120 } }));
    }
    // The watcher starts listening a little before its first query.
    EXPECT_LE (addressAnswers, 5 * seconds + 1);
    // In three seconds this allows 16 answers where about 3000 questions were asked.
    EXPECT_LE (nsecAnswers, 5 * seconds + 1);
    // The lower bound of 8 makes sure that the limit slows the answers down and does not silence
    // them.
    EXPECT_GE (addressAnswers, 4 * (seconds - 1));
    EXPECT_GE (nsecAnswers, 4 * (seconds - 1));
}

TEST_F (MdnsNamespaceTest, AnswersAndAnnouncementsFollowTheInjectedClock)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    auto watcher = watchFromPhone (3, 200);
    // Launched by hand because "freeze" must reach the host before "start", which startResponder
    // would send at once.
    responder = std::make_unique<ChildProcess> (computer->inside ({ TAVRO_MDNS_HOST }));
    responder->writeLine ("freeze");
    ASSERT_EQ (responder->readLine (5s).value_or ("no answer"), "frozen");
    responder->writeLine ("start band-pc2");
    ASSERT_EQ (responder->readLine (5s).value_or ("no answer"), "started 1");

    // With time standing still: the first announcement, then one answer of
    // each kind, and no second announcement.
    int addressPackets = 0, nsecPackets = 0;
    for (const auto& h : heard (*watcher, 3))
    {
        addressPackets += h.addresses.empty() ? 0 : 1;
        nsecPackets += h.nsecTtl >= 0 ? 1 : 0;
    }
    // The clock stops 900 ms after its first reading, past the first announcement at 750 ms and
    // short of the second at 1750. The two are that announcement and one answer; the time for
    // another answer does not come.
    EXPECT_EQ (addressPackets, 2);
    EXPECT_EQ (nsecPackets, 1);
}

TEST_F (MdnsNamespaceTest, LaterAddressesAreAnnouncedAtTheNextCheckInOnePacket)
{
    auto watcher = watchFromPhone (13);
    startResponder ("band-pc2");
    // The responder is already running with no address on the link, so nothing can have been
    // announced before the one added next.
    std::this_thread::sleep_for (500ms);
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    // Long enough for a regular interface check, about every five seconds, to find the first
    // address before the second one appears.
    std::this_thread::sleep_for (5500ms);
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.3/24 dev vc"));

    const auto packets = heard (*watcher, 13);
    ASSERT_GE (packets.size(), 2u);
    EXPECT_EQ (packets[0].addresses, records ({ { "10.77.0.1", 120 } }));
    // The first announcement has to wait for a check and then for the probes; the sum allows for
    // that on top of the half second without an address.
    EXPECT_LT (packets[0].time, 1.2 + 0.5 + 6.0);
    // Both addresses must stand in the same packet, since a phone that hears just one of them
    // could take it for the full set.
    EXPECT_EQ (packets.back().addresses, records ({ { "10.77.0.1", 120 }, { "10.77.0.3", 120 } }));
}

TEST_F (MdnsNamespaceTest, WithOnlyLoopbackNothingIsSent)
{
    NetworkNamespace alone ("alone");
    ASSERT_TRUE (alone.isCreated());
    const auto counters = [&]
    {
        // Reads the namespace's counts of UDP datagrams sent and multicast packets sent. Each
        // table has a heading row with the same prefix, so only rows whose second field is a
        // number are used.
        return tavro::test::shellOutput ("ip netns exec " + alone.getName() + " cat /proc/net/snmp /proc/net/netstat"
                                         " | awk '/^Udp:/ && $2 ~ /^[0-9]/ { print \"udp\", $5 } /^IpExt:/ && $2 ~ /^[0-9]/ { print \"mcast\", $5 }'");
    };
    const auto before = counters();
    // Without this check a failed command would give two empty texts, and these would compare as
    // equal.
    ASSERT_NE (before.find ("udp"), std::string::npos);
    startResponder ("band-pc2", &alone);
    std::this_thread::sleep_for (1500ms);
    stopResponder();
    EXPECT_EQ (counters(), before);
}

TEST_F (MdnsNamespaceTest, EachSubnetHearsOnlyItsOwnAddressAlsoInTheGoodbye)
{
    NetworkNamespace secondPhone ("phone2");
    ASSERT_TRUE (secondPhone.isCreated());
    // The second phone hangs on an interface and subnet of its own, so the computer has two links
    // with one address each.
    ASSERT_TRUE (tavro::test::linkNamespaces (*computer, "vc2", secondPhone, "vp"));
    ASSERT_TRUE (secondPhone.ip ("addr add 10.77.2.2/24 dev vp"));
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    ASSERT_TRUE (computer->ip ("addr add 10.77.2.1/24 dev vc2"));

    startResponder ("band-pc2");
    EXPECT_EQ (resolveFromPhone ("band-pc2.local", "10.77.2.2", &secondPhone), "10.77.2.1\n");

    // Both phones keep asking, so the responder's thread is sending when a
    // restart or the stop says goodbye.
    auto first = watchFromPhone (6, 1000);
    auto second = watchFromPhone (6, 1000, "10.77.2.2", &secondPhone);
    // Restarts come every 150 ms while both phones keep asking, so that goodbyes and answers
    // compete to be sent.
    for (int restart = 0; restart < 8; ++restart)
    {
        std::this_thread::sleep_for (150ms);
        responder->writeLine ("start band-pc2");
        EXPECT_EQ (responder->readLine (5s).value_or ("no answer"), "started 1");
    }
    std::this_thread::sleep_for (150ms);
    stopResponder();

    const auto check = [] (const std::vector<Heard>& packets, const std::string& own)
    {
        ASSERT_GE (packets.size(), 2u) << own;
        // Packets without addresses, the NSEC answers, are passed over. Any other must hold the
        // one address of that link, goodbyes included.
        for (const auto& h : packets)
            if (! h.addresses.empty())
            {
                ASSERT_EQ (h.addresses.size(), 1u) << own;
                EXPECT_EQ (h.addresses[0].first, own);
            }
        // The goodbye has to be the last thing heard; an answer sent after it would put the
        // address back into the phone's cache.
        EXPECT_EQ (packets.back().addresses, records ({ { own, 0 } }));
    };
    check (heard (*first, 6), "10.77.0.1");
    check (heard (*second, 6), "10.77.2.1");
}

TEST_F (MdnsNamespaceTest, ARestartSaysGoodbyeForTheOldLabel)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startResponder ("band-pc2");
    // Started after the name is in use and before the restart, so the goodbye falls inside the
    // watch.
    auto watcher = watchFromPhone (2);
    responder->writeLine ("start Stage");
    EXPECT_EQ (responder->readLine (5s).value_or ("no answer"), "started 1");
    const auto packets = heard (*watcher, 2);
    ASSERT_FALSE (packets.empty());
    // The watcher follows the old name only, so the announcements for "stage" do not appear behind
    // the goodbye.
    EXPECT_EQ (packets.back().addresses, records ({ { "10.77.0.1", 0 } }));
    EXPECT_EQ (resolveFromPhone ("stage.local"), "10.77.0.1\n");
    EXPECT_EQ (resolveFromPhone ("band-pc2.local", "10.77.0.2", nullptr, 1.5), "");
}

TEST_F (MdnsNamespaceTest, ARecreatedInterfaceIsAnsweredAgain)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startResponder ("band-pc2");
    // Shows that the name worked before the link goes, so that a later failure can be put down to
    // the new interface.
    ASSERT_EQ (resolveFromPhone ("band-pc2.local"), "10.77.0.1\n");

    // Deleting one end of a veth pair removes the other as well, so both ends and both addresses
    // are made again. The new interface has the old name but is a different one to the kernel, and
    // membership in the multicast group went with the old one.
    ASSERT_TRUE (computer->ip ("link delete vc"));
    ASSERT_TRUE (tavro::test::linkNamespaces (*computer, "vc", *phone, "vp"));
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    ASSERT_TRUE (phone->ip ("addr add 10.77.0.2/24 dev vp"));
    std::this_thread::sleep_for (5500ms);   // the next interface check

    EXPECT_EQ (resolveFromPhone ("band-pc2.local"), "10.77.0.1\n");
}

TEST_F (MdnsNamespaceTest, AvahiStartedBeforeBothResolveAndForgetOnGoodbye)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startAvahi ("vc");
    // Avahi already holds the mDNS port here, so the responder has to share it.
    startResponder ("band-pc2");
    EXPECT_EQ (resolveFromPhone ("band-pc2.local"), "10.77.0.1\n");
    const auto answer = resolveByAvahi ("band-pc2.local");
    // Avahi's reply begins with a plus when it resolved the name and with a minus when it failed.
    EXPECT_EQ (answer.substr (0, 2), "+ ") << answer;
    EXPECT_NE (answer.find ("band-pc2.local 10.77.0.1"), std::string::npos) << answer;

    stopResponder();
    std::this_thread::sleep_for (1500ms);   // a goodbye's records go after one second
    const auto after = resolveByAvahi ("band-pc2.local");
    EXPECT_EQ (after.substr (0, 1), "-") << after;
}

TEST_F (MdnsNamespaceTest, AvahiStartedAfterBothResolve)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startResponder ("band-pc2");
    // The reverse order: now avahi has to bind the port while the responder is using it.
    startAvahi ("vc");
    EXPECT_EQ (resolveFromPhone ("band-pc2.local"), "10.77.0.1\n");
    const auto answer = resolveByAvahi ("band-pc2.local");
    EXPECT_NE (answer.find ("band-pc2.local 10.77.0.1"), std::string::npos) << answer;
    // Avahi answers for its own name beside us.
    EXPECT_EQ (resolveFromPhone ("avahi-peer.local"), "10.77.0.1\n");
}

TEST_F (MdnsNamespaceTest, StartStopAndRestartUnderAFloodEndCleanly)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    auto watcher = watchFromPhone (6, 2000);
    startResponder ("band-pc2");
    // Even rounds start and odd rounds stop. Round 0 meets a running responder and is a true
    // restart; rounds 2, 4 and 6 start a stopped one.
    for (int round = 0; round < 8; ++round)
    {
        std::this_thread::sleep_for (250ms);
        responder->writeLine (round % 2 == 0 ? "start band-pc2" : "stop");
        EXPECT_EQ (responder->readLine (5s).value_or ("no answer"), round % 2 == 0 ? "started 1" : "stopped");
    }
    responder->writeLine ("start band-pc2");
    EXPECT_EQ (responder->readLine (5s).value_or ("no answer"), "started 1");
    std::this_thread::sleep_for (300ms);
    // End of input ends the host's read loop, and the host then stops the responder itself before
    // it exits.
    responder->closeInput();
    // Under a sanitizer a report makes the host's exit status non-zero.
    EXPECT_EQ (responder->wait (10s), 0);

    const auto packets = heard (*watcher, 6);
    ASSERT_FALSE (packets.empty());
    EXPECT_EQ (packets.back().addresses, records ({ { "10.77.0.1", 0 } }));
    int goodbyes = 0;
    for (const auto& h : packets)
        goodbyes += ! h.addresses.empty() && h.addresses[0].second == 0 ? 1 : 0;
    // Round 0 gives one goodbye, the stops in rounds 1, 3, 5 and 7 give four, and the end of input
    // one more, so six in all.
    EXPECT_EQ (goodbyes, 1 + 4 + 1);   // each restart, each stop, the last stop
}

namespace
{
    /** Two computers and a phone on one link: a bridge in a namespace of its own. */
    struct SharedLink
    {
        NetworkNamespace hub { "hub" }, first { "pc1" }, second { "pc2" }, phone { "phone" };
        const std::string firstAddress = "10.78.0.1", secondAddress = "10.78.0.3", phoneAddress = "10.78.0.2";

        // False at the first step that fails, so that the test ends on its assertion before any
        // host is started.
        bool build()
        {
            if (! (hub.isCreated() && first.isCreated() && second.isCreated() && phone.isCreated()))
                return false;
            // With snooping off the bridge passes multicast to all ports instead of working out
            // which of them want it, so that the hosts hear each other's probes from the start.
            if (! hub.ip ("link add br0 type bridge mcast_snooping 0") || ! hub.ip ("link set br0 up"))
                return false;
            const std::pair<NetworkNamespace*, std::string> ends[] = {
                { &first, firstAddress }, { &second, secondAddress }, { &phone, phoneAddress } };
            int port = 0;
            for (const auto& [space, address] : ends)
            {
                // The far ends may all be called "vl" as each is in its own namespace, but the
                // near ends meet in the hub and need different names: hp0, hp1 and hp2.
                const std::string hubEnd = "hp" + std::to_string (port++);
                if (! tavro::test::linkNamespaces (hub, hubEnd, *space, "vl") || ! hub.ip ("link set " + hubEnd + " master br0")
                    || ! space->ip ("addr add " + address + "/24 dev vl"))
                    return false;
            }
            return true;
        }
    };

    /** The distinct addresses heard answered (TTL above 0) for the watched name. */
    std::set<std::string> answeredAddresses (const std::vector<Heard>& packets)
    {
        // Goodbyes are left out, so that an address being given up does not count as an answer.
        std::set<std::string> addresses;
        for (const auto& h : packets)
            for (const auto& [address, ttl] : h.addresses)
                if (ttl > 0)
                    addresses.insert (address);
        return addresses;
    }
}

TEST_F (MdnsNamespaceTest, TwoComputersOfOneNameOnOneLinkEndWithTwoNames)
{
    SharedLink link;
    ASSERT_TRUE (link.build());
    auto first = launchResponder (link.first), second = launchResponder (link.second);
    // Both starts are sent before either reply is read, so that the two hosts probe at nearly the
    // same time.
    first->writeLine ("start Band-PC2");
    second->writeLine ("start Band-PC2");
    EXPECT_EQ (first->readLine (5s).value_or ("no answer"), "started 1");
    EXPECT_EQ (second->readLine (5s).value_or ("no answer"), "started 1");
    std::this_thread::sleep_for (3s);   // probes, the loser's second name, its probes

    const std::string firstLabel = labelOf (*first), secondLabel = labelOf (*second);
    EXPECT_NE (firstLabel, secondLabel);
    const std::set<std::string> labels { firstLabel, secondLabel };
    // Which host keeps the plain label depends on timing and the tiebreak, so the test fixes the
    // pair of names and takes the owners from what each host reports.
    EXPECT_EQ (labels, (std::set<std::string> { "band-pc2", "band-pc2-2" }));

    const std::pair<std::string, std::string> owners[] = {
        { firstLabel + ".local", link.firstAddress }, { secondLabel + ".local", link.secondAddress } };
    for (const auto& [name, address] : owners)
    {
        // Raw questions: every answer heard for the name carries the one address.
        auto watcher = watchFromPhone (1.5, 20, link.phoneAddress, &link.phone, name);
        EXPECT_EQ (answeredAddresses (heard (*watcher, 1.5)), std::set<std::string> { address }) << name;
        // python3-zeroconf.
        EXPECT_EQ (resolveFromPhone (name, link.phoneAddress, &link.phone), address + "\n") << name;
    }

    // avahi-daemon on the phone side.
    startAvahi ("vl", &link.phone);
    for (const auto& [name, address] : owners)
    {
        const auto answer = resolveByAvahi (name);
        EXPECT_EQ (answer.substr (0, 2), "+ ") << answer;
        EXPECT_EQ (answer.substr (answer.size() - std::min (answer.size(), name.size() + address.size() + 2)),
                   " " + name + " " + address) << answer;
    }

    // Each says goodbye for the name it holds.
    first->closeInput();
    second->closeInput();
    EXPECT_EQ (first->wait (10s), 0);
    EXPECT_EQ (second->wait (10s), 0);
}

TEST_F (MdnsNamespaceTest, AloneItKeepsItsLabelAndAnswersAfterTheProbes)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    // Best of three starts, so that a loaded machine's pause is not taken for the responder's.
    double best = 1e9;
    // Ends as soon as one start answers within a second. About 0.75 s is expected, from three
    // probes 250 ms apart.
    for (int attempt = 0; attempt < 3 && best >= 1.0; ++attempt)
    {
        auto watcher = watchFromPhone (2.5, 50);
        const auto watchStart = std::chrono::steady_clock::now();
        startResponder ("band-pc2");
        const double startedAt = std::chrono::duration<double> (std::chrono::steady_clock::now() - watchStart).count();
        EXPECT_EQ (labelOf (*responder), "band-pc2");

        double firstAnswer = -1;
        for (const auto& h : heard (*watcher, 2.5))
            if (firstAnswer < 0 && ! h.addresses.empty())
            {
                firstAnswer = h.time;
                EXPECT_EQ (h.addresses, records ({ { "10.77.0.1", 120 } }));
            }
        ASSERT_GE (firstAnswer, 0.0) << "no answer";
        // The watcher's clock starts a moment before watchStart, so the delay is at least this.
        const double delay = firstAnswer - startedAt;
        // Checked in each attempt, unlike the upper bound: a slow machine can make an answer late,
        // but not early.
        EXPECT_GT (delay, 0.6) << "answered before three probes 250 ms apart";
        best = std::min (best, delay);
        // Asked again after the watch, when the probes are over, to show that no conflict was seen
        // with its own packets.
        EXPECT_EQ (labelOf (*responder), "band-pc2");
        stopResponder();
    }
    EXPECT_LT (best, 1.0);
    std::printf ("first answer %.3f s after the start\n", best);
}

TEST_F (MdnsNamespaceTest, AnotherHostAnsweringTheNameLaterMovesItToTheNextLabel)
{
    ASSERT_TRUE (computer->ip ("addr add 10.77.0.1/24 dev vc"));
    startResponder ("band-pc2");
    // The name is announced by now, so what follows is a conflict over a name in use, not one met
    // while probing.
    std::this_thread::sleep_for (1s);
    ASSERT_EQ (resolveFromPhone ("band-pc2.local"), "10.77.0.1\n");

    // A host that never probed answers for the name with its own address.
    auto watcher = watchFromPhone (2.5);
    ChildProcess rogue (phone->inside ({ python, TAVRO_MDNS_PHONE, "announce", "band-pc2.local", "10.77.0.2" }));
    // The script's exit shows that its packets are out, so the wait that follows can be timed from
    // here.
    EXPECT_EQ (rogue.wait (20s), 0);
    std::this_thread::sleep_for (1500ms);   // the next label's probes

    EXPECT_EQ (labelOf (*responder), "band-pc2-2");
    // Phones are told to drop our address under the old name.
    bool goodbye = false;
    for (const auto& h : heard (*watcher, 2.5))
        goodbye = goodbye || h.addresses == records ({ { "10.77.0.1", 0 } });
    EXPECT_TRUE (goodbye);
    EXPECT_EQ (resolveFromPhone ("band-pc2-2.local"), "10.77.0.1\n");
}
