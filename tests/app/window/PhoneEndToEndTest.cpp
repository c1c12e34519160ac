// A phone on the band's network against the real program: the program runs
// under Xvfb on JACK's dummy driver in this test's network namespace, a
// "phone" namespace joined to it by a veth pair finds it by its .local name
// (python3-zeroconf), reads its state with curl and plays a setlist row from
// the remote page in chromium; a guest's silent connections beside it hold
// up no phone; a spare computer of the same name beside it takes another
// name, and each title shows its own. Root only: the tests make the namespaces.

#include "tests/app/window/ProgramSetup.h"
#include "tests/remote/NetworkNamespaces.h"
#include "tests/remote/SocketClient.h"
#include "tests/support/StrictJson.h"

#include <set>

using namespace tavro::test;
using namespace std::chrono_literals;

namespace
{
    const char* const python = "/usr/bin/python3";   // Debian's, with python3-zeroconf
    const char* const key = "Phone+Key &1";           // travels encoded, as the page sends it
    const std::string computerAddress = "10.79.0.1", phoneAddress = "10.79.0.2", guestAddress = "10.79.0.3";

    // Root of the machine, not of a user namespace (where scripts/in-netns.sh
    // puts other users): only that root may add a named network namespace.
    bool machineRoot()
    {
        std::ifstream map ("/proc/self/uid_map");
        long inside = -1, outside = -1, count = 0;
        map >> inside >> outside >> count;
        return geteuid() == 0 && inside == 0 && outside == 0 && count == 4294967295L;
    }

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    /** Runs a command inside the phone and returns its output; exitStatus gets its status. */
    std::string onPhone (const NetworkNamespace& phone, const std::vector<std::string>& command,
                         std::chrono::milliseconds limit, int& exitStatus)
    {
        ChildProcess child (phone.inside (command));
        const auto out = child.readAll (limit);
        exitStatus = child.wait (5s);
        return out;
    }
}

TEST (PhoneEndToEnd, PhoneFindsTheProgramByNameAndPlaysARowFromThePage)
{
    if (! machineRoot())
        GTEST_SKIP() << "the phone's network namespace needs root (CI runs as root)";
    if (const auto missing = missingForPlaying(); ! missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE (fs::exists (python)) << "Debian's python3 with python3-zeroconf is needed (scripts/install-deps.sh)";
    ASSERT_TRUE (fs::exists (fs::path (TAVRO_NODE_MODULES) / "playwright-core")) << "npm ci has not filled " << TAVRO_NODE_MODULES;

    // This process's namespace is the computer; the phone is a namespace of its own.
    NetworkNamespace phone ("phone");
    ASSERT_TRUE (phone.isCreated());
    const std::string computerLink = std::string (testLinkPrefix) + "pc", phoneLink = std::string (testLinkPrefix) + "ph";
    ASSERT_TRUE (shell ("ip link add " + computerLink + " type veth peer name " + phoneLink + " netns " + phone.getName()));
    ASSERT_TRUE (shell ("ip addr add " + computerAddress + "/24 dev " + computerLink) && shell ("ip link set " + computerLink + " up"));
    ASSERT_TRUE (phone.ip ("addr add " + phoneAddress + "/24 dev " + phoneLink) && phone.ip ("link set " + phoneLink + " up"));
    ASSERT_TRUE (phone.waitForCarrier (phoneLink));

    const auto work = fs::temp_directory_path() / ("tavro-phone-" + std::to_string (getpid()));
    fs::remove_all (work);
    fs::create_directories (work);
    const auto first = work / "Opening Song.mid", second = work / "Second Song.mid";
    writeSong (first, 240);
    writeSong (second, 480);

    const auto writeSettings = [&] (const fs::path& home)
    {
        writeProgramSettings (home, "Phone+Key &amp;1", "Band PC", "Friday", { first, second });
    };

    RunningApp app (true, {}, writeSettings, true);
    ASSERT_TRUE (app.started);
    Window w = waitForWindow (app, 900, 810, "Tavro    web:bandpc.local:" + std::to_string (app.webPort));
    ASSERT_NE (w, 0u) << app.output();

    // The phone finds the computer by the name in the title. The responder
    // answers from its own thread, which a loaded machine may start late.
    std::string resolved;
    int status = -1;
    for (int attempt = 0; attempt < 3 && ! contains (resolved, computerAddress); ++attempt)
        resolved = onPhone (phone, { python, TAVRO_MDNS_PHONE, "resolve", "bandpc.local", phoneAddress, "8" }, 20s, status);
    EXPECT_EQ (resolved, computerAddress + "\n") << app.output();
    const std::string origin = "http://" + computerAddress + ":" + std::to_string (app.webPort);

    // curl on the phone reads the state there: view only without the key.
    const auto state = onPhone (phone, { "curl", "-s", "--max-time", "10", origin + "/api/state" }, 20s, status);
    EXPECT_EQ (status, 0) << state;
    EXPECT_TRUE (StrictJson::isValid (state)) << state;
    EXPECT_TRUE (contains (state, "\"control\":false")) << state;
    EXPECT_TRUE (contains (state, "\"playing\":false")) << state;

    // The page with the key jumps to the second row and shows it playing.
    const auto shot = fs::path (TAVRO_SCREENSHOT_FOLDER) / "phone-remote-playing.png";
    fs::create_directories (shot.parent_path());
    fs::remove (shot);
    const auto page = onPhone (phone, { "env", std::string ("TAVRO_NODE_MODULES=") + TAVRO_NODE_MODULES, TAVRO_NODE,
                                        TAVRO_PHONE_PAGE, origin, key, "Second Song", shot.string() }, 180s, status);
    EXPECT_EQ (status, 0) << page << app.output();
    EXPECT_TRUE (contains (page, "playing Second Song")) << page;
    EXPECT_TRUE (fs::exists (shot)) << shot;

    // The program agrees.
    const auto after = onPhone (phone, { "curl", "-s", "--max-time", "10", origin + "/api/state" }, 20s, status);
    EXPECT_TRUE (contains (after, "\"playing\":true")) << after;
    const auto song = onPhone (phone, { "curl", "-s", "--max-time", "10", origin + "/api/song" }, 20s, status);
    EXPECT_TRUE (contains (song, "\"song\":\"Second Song\"")) << song.substr (0, 200);
    takeScreenshot ("phone-remote-window.png");

    // A song plays: SIGINT ends the program without asking.
    kill (app.pid, SIGINT);
    EXPECT_EQ (app.waitForExit (60), 0) << app.output();
    fs::remove_all (work);
}

TEST (PhoneEndToEnd, AGuestsSilentConnectionsHoldUpNoPhone)
{
    // One device on the band's network opens 300 connections and sends
    // nothing; the phone beside it (another address) polls the state 20 times.
    if (! machineRoot())
        GTEST_SKIP() << "the phone's network namespace needs root (CI runs as root)";
    if (const auto missing = missingForPlaying(); ! missing.empty())
        GTEST_SKIP() << missing;

    NetworkNamespace phone ("guest");
    ASSERT_TRUE (phone.isCreated());
    const std::string computerLink = std::string (testLinkPrefix) + "gpc", phoneLink = std::string (testLinkPrefix) + "gph";
    ASSERT_TRUE (shell ("ip link add " + computerLink + " type veth peer name " + phoneLink + " netns " + phone.getName()));
    ASSERT_TRUE (shell ("ip addr add " + computerAddress + "/24 dev " + computerLink) && shell ("ip link set " + computerLink + " up"));
    ASSERT_TRUE (phone.ip ("addr add " + phoneAddress + "/24 dev " + phoneLink)
                 && phone.ip ("addr add " + guestAddress + "/24 dev " + phoneLink) && phone.ip ("link set " + phoneLink + " up"));
    ASSERT_TRUE (phone.waitForCarrier (phoneLink));

    RunningApp app (true, {}, {}, true);
    ASSERT_TRUE (app.started);
    ASSERT_NE (waitForWindow (app, 900, 810, app.expectedTitle()), 0u) << app.output();

    const auto poll = [&]
    {
        RawClient c (app.webPort, phoneAddress.c_str(), computerAddress.c_str(), phone.tcpSocketInside());
        const auto start = std::chrono::steady_clock::now();
        const bool sent = c.connected && c.send ("GET /api/state HTTP/1.1\r\n\r\n");
        const auto reply = c.readAll (5000);
        const double ms = millisecondsSince (start);
        const auto body = reply.find ("\r\n\r\n");
        EXPECT_TRUE (sent && reply.rfind ("HTTP/1.1 200 OK\r\n", 0) == 0 && body != std::string::npos
                     && StrictJson::isValid (reply.substr (body + 4))) << reply.substr (0, 200);
        return ms;
    };
    poll();

    // Best of three rounds, so that a loaded machine's pause is not taken for the server's.
    double bestP99 = 1e9, p50 = 0;
    for (int round = 0; round < 3 && bestP99 >= 100.0; ++round)
    {
        std::vector<std::unique_ptr<RawClient>> silent;
        for (int i = 0; i < 300; ++i)
        {
            silent.push_back (std::make_unique<RawClient> (app.webPort, guestAddress.c_str(), computerAddress.c_str(),
                                                           phone.tcpSocketInside()));
            ASSERT_TRUE (silent.back()->connected) << i;
        }
        std::vector<double> times;
        for (int i = 0; i < 20; ++i)
            times.push_back (poll());
        std::sort (times.begin(), times.end());
        if (times.back() < bestP99)
        {
            bestP99 = times.back();
            p50 = times[times.size() / 2];
        }
    }
    std::printf ("the program's polls beside 300 silent connections of a guest: p50 %.2f ms, p99 %.2f ms\n", p50, bestP99);
    EXPECT_LT (bestP99, 100.0);

    kill (app.pid, SIGINT);
    EXPECT_EQ (app.waitForExit (60), 0) << app.output();
}

TEST (PhoneEndToEnd, ASpareComputerOfTheSameNameShowsAnotherNameInItsTitle)
{
    if (! machineRoot())
        GTEST_SKIP() << "the spare computer's network namespace needs root (CI runs as root)";
    if (const auto missing = missingForPlaying(); ! missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE (fs::exists (python)) << "Debian's python3 with python3-zeroconf is needed (scripts/install-deps.sh)";

    // This process's namespace is the main computer; the spare one and the
    // phone hang on a bridge in the spare's namespace, so all three share a link.
    NetworkNamespace spare ("spare"), phone ("phone");
    ASSERT_TRUE (spare.isCreated() && phone.isCreated());
    const std::string mainLink = std::string (testLinkPrefix) + "mn", spareAddress = "10.79.0.3";
    ASSERT_TRUE (spare.ip ("link add br0 type bridge mcast_snooping 0") && spare.ip ("link set br0 up"));
    ASSERT_TRUE (shell ("ip link add " + mainLink + " type veth peer name hub0 netns " + spare.getName()));
    ASSERT_TRUE (shell ("ip addr add " + computerAddress + "/24 dev " + mainLink) && shell ("ip link set " + mainLink + " up"));
    ASSERT_TRUE (tavro::test::linkNamespaces (spare, "hub1", phone, "vl"));
    ASSERT_TRUE (spare.ip ("link set hub0 master br0") && spare.ip ("link set hub1 master br0") && spare.ip ("link set hub0 up"));
    ASSERT_TRUE (spare.ip ("addr add " + spareAddress + "/24 dev br0"));
    ASSERT_TRUE (phone.ip ("addr add " + phoneAddress + "/24 dev vl"));
    ASSERT_TRUE (spare.waitForCarrier ("hub0"));

    const auto writeSettings = [&] (const fs::path& home) { writeProgramSettings (home, "", "Band PC", "Friday", {}); };
    RunningApp main (true, {}, writeSettings, true);
    RunningApp other (true, {}, writeSettings, true, {}, { "ip", "netns", "exec", spare.getName() });
    ASSERT_TRUE (main.started && other.started);

    // Each title settles on the label its responder answers.
    const auto label = [] (RunningApp& app) -> std::string
    {
        const Window w = app.findWindow();
        const auto title = w != 0 ? app.title (w) : std::string();
        const auto from = title.find ("web:"), to = title.find (".local:");
        // A window still being made has a title without the address.
        return from == std::string::npos || to == std::string::npos || to < from ? std::string()
                                                                              : title.substr (from + 4, to - from - 4);
    };
    std::string mainLabel, otherLabel;
    for (int i = 0; i < 300 && ! (mainLabel != otherLabel && ! mainLabel.empty() && ! otherLabel.empty()); ++i)
    {
        std::this_thread::sleep_for (100ms);
        mainLabel = label (main);
        otherLabel = label (other);
    }
    EXPECT_EQ ((std::set<std::string> { mainLabel, otherLabel }), (std::set<std::string> { "bandpc", "bandpc-2" }))
        << main.output() << other.output();
    takeScreenshot ("two-computers-one-name.png");

    // The phone finds each by the name in its title, at its own address only.
    const std::pair<std::string, std::string> owners[] = { { mainLabel, computerAddress }, { otherLabel, spareAddress } };
    for (const auto& [name, address] : owners)
    {
        int status = -1;
        const auto resolved = onPhone (phone, { python, TAVRO_MDNS_PHONE, "resolve", name + ".local", phoneAddress, "8" }, 20s, status);
        EXPECT_EQ (resolved, address + "\n") << name;
    }

    kill (main.pid, SIGINT);
    kill (other.pid, SIGINT);
    EXPECT_EQ (main.waitForExit (60), 0) << main.output();
    EXPECT_EQ (other.waitForExit (60), 0) << other.output();
}
