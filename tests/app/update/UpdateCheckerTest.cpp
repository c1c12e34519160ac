// Versions compared by precedence, and the feed read from loopback servers
// the tests start: redirects not followed, bodies and versions capped, slow
// servers cut off, download addresses outside the site replaced.

#include "app/update/UpdateChecker.h"
#include "tests/app/update/FeedServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using tavro::test::FeedServer;

namespace
{
    // One row of the precedence table: expected is the result of comparing a with b, as 1, 0 or
    // -1.
    struct Order { const char* a; const char* b; int expected; };

    // GoogleTest finds this overload through the argument's namespace and uses it to show a row as
    // readable text instead of raw bytes.
    void PrintTo (const Order& o, std::ostream* os)  { *os << '"' << o.a << "\" vs \"" << o.b << '"'; }

    class VersionOrder : public ::testing::TestWithParam<Order> {};

    const UpdateChecker::Feed siteFeed (const juce::String& feedUrl)
    {
        // The fields are the feed address, the prefix a download address must have, and the page
        // used when the offered address is turned down.
        return { feedUrl, "https://site.example/", "https://site.example/download/" };
    }

    juce::File scratch (const juce::String& name)
    {
        // The process id in the name: tests run in parallel processes, and two
        // could otherwise pick the same free name before either writes it.
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("tavro-feed-" + juce::String (getpid()) + "-" + name, "", false);
    }

    juce::File writeBody (const juce::String& text)
    {
        // The file gets a fresh name on each call and is left for the caller to delete, once the
        // server that reads it is no longer needed.
        auto f = scratch ("body");
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    // Gets a port with no listener: the socket is bound with port 0, so the system picks a free
    // one, getsockname reads it back, and the socket is closed without ever listening. A
    // connection to that port is then refused at once.
    int refusedPort()
    {
        const int s = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        bind (s, (sockaddr*) &a, sizeof (a));
        socklen_t len = sizeof (a);
        getsockname (s, (sockaddr*) &a, &len);
        close (s);
        return ntohs (a.sin_port);
    }
}

TEST_P (VersionOrder, ComparesBothWays)
{
    const auto& c = GetParam();
    EXPECT_EQ (UpdateChecker::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // The swapped comparison must give the opposite sign, which catches a rule applied to one side
    // alone. Equal pairs stay 0 both ways.
    EXPECT_EQ (UpdateChecker::compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P (Table, VersionOrder, ::testing::Values (
    Order { "v1.10.0", "1.9.9", 1 },
    Order { "1.2", "1.2.0", 0 },
    Order { "1.2.3-beta", "1.2.3", -1 },
    Order { "1.0.0-alpha.1", "1.0.0-alpha.beta", -1 },
    Order { "1.0.0-alpha", "1.0.0-alpha.1", -1 },
    Order { "1.0.0-beta.11", "1.0.0-beta.2", 1 },
    Order { "1.0.0+build.7", "1.0.0", 0 },
    Order { "1.x.0", "1.0.0", 0 },
    Order { "1.0.0-", "1.0.0", -1 },
    Order { "1.0.0-rc..1", "1.0.0-rc.1", 1 },
    Order { "01.2.3", "1.2.3", 0 },
    Order { "1..3", "1.0.3", 0 },
    Order { "", "0.0.0", 0 },
    Order { "4294967296.0.0", "4294967295.0.0", 1 },
    Order { "99999999999999999999.0.0", "2147483647.0.0", 1 },
    Order { "1.0.0-rc.99999999999999999999", "1.0.0-rc.4294967296", 1 },
    Order { "1.0.0-rc.007", "1.0.0-rc.7", 0 },
    Order { "1.2.3.4", "1.2.3", 1 }));

TEST (ParseVersion, NumbersPrereleaseAndSaturation)
{
    // Traced: the leading V is dropped, 2 is kept, x reads as 0 and the absent third part is
    // filled with 0. The text after the dash splits at the dot into rc and 1, and what follows the
    // plus sign is discarded.
    auto p = UpdateChecker::parseVersion ("V2.x-rc.1+meta");
    EXPECT_EQ (p.numbers, (std::vector<int32_t> { 2, 0, 0 }));
    EXPECT_EQ (p.prerelease, (std::vector<std::string> { "rc", "1" }));

    // 99999999999 does not fit an int32, so the part is held at the maximum instead of wrapping to
    // a smaller or negative number.
    p = UpdateChecker::parseVersion ("99999999999.1");
    EXPECT_EQ (p.numbers[0], std::numeric_limits<int32_t>::max());
    EXPECT_TRUE (UpdateChecker::parseVersion ("1.0.0").prerelease.empty());
}

TEST (FeedBody, VersionsAndUrls)
{
    struct Case { const char* body; bool ok; bool newer; const char* version; const char* url; };
    // Expected whenever the version is good but its address is absent or refused: a bad address
    // does not spoil the result, it is replaced by this page.
    const char* page = "https://site.example/download/";
    const Case cases[] = {
        { R"({"version":"v1.2.0","url":"https://site.example/get/1.2.0"})", true, true, "1.2.0", "https://site.example/get/1.2.0" },
        { R"({"version":"1.0.1","url":"https://site.example/x"})", true, false, "1.0.1", "https://site.example/x" },
        { R"({"version":"  vV2.0  "})", true, true, "2.0", page },
        { R"({"version":"   "})", false, false, "", "" },
        { R"({"url":"https://site.example/x"})", false, false, "", "" },
        { "not json", false, false, "", "" },
        { R"(["1.2.0"])", false, false, "", "" },
        { R"({"version":"1.2.0","url":"https://other.example/x"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"https://site.example.evil/"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"http://site.example/x"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"https://site.example/a\"b"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"https://site.example/a`touch x`"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"https://site.example/a b"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"https://site.example/a\nb"})", true, true, "1.2.0", page },
        { R"({"version":"1.2.0","url":"https://site.example/a?b=1&c=%20#x"})", true, true, "1.2.0", "https://site.example/a?b=1&c=%20#x" },
        { R"({"version":"1.2.0\u0007"})", false, false, "", "" },
    };

    for (const auto& c : cases)
    {
        // The installed version is 1.0.1, so the row offering 1.0.1 is ok without being newer.
        // Rejected bodies must leave both version and address empty.
        const auto r = UpdateChecker::resultFromBody (c.body, "1.0.1", siteFeed ("unused"));
        EXPECT_EQ (r.ok, c.ok) << c.body;
        EXPECT_EQ (r.newer, c.newer) << c.body;
        EXPECT_EQ (r.version, juce::String (c.version)) << c.body;
        EXPECT_EQ (r.url, juce::String (c.url)) << c.body;
    }

    // The length limit is tested on both sides: 64 characters pass, 65 do not.
    const auto longest = juce::String::repeatedString ("1", 64);
    EXPECT_TRUE (UpdateChecker::resultFromBody ("{\"version\":\"" + longest + "\"}", "1.0.1", siteFeed ("")).ok);
    EXPECT_FALSE (UpdateChecker::resultFromBody ("{\"version\":\"" + longest + "1\"}", "1.0.1", siteFeed ("")).ok);
}

TEST (FetchLatest, ReadsALoopbackFeedWithItsHeaders)
{
    auto body = writeBody (R"({"version":"v1.3.0","url":"https://site.example/get"})");
    auto headers = scratch ("headers");
    // The third argument names the file where the server leaves the request it received, which is
    // read back below to check the headers.
    FeedServer server ({ "json", body.getFullPathName(), headers.getFullPathName() });
    // The port stays 0 when the server did not start or printed no number, so the test stops here
    // rather than fail later with a misleading message.
    ASSERT_GT (server.port, 0);

    const auto r = UpdateChecker::fetchLatest ("1.0.1", siteFeed (server.url()));
    EXPECT_TRUE (r.ok);
    EXPECT_TRUE (r.newer);
    EXPECT_EQ (r.version, "1.3.0");
    EXPECT_EQ (r.url, "https://site.example/get");

    const auto request = headers.loadFileAsString();
    EXPECT_TRUE (request.contains ("Accept: application/json\r\n")) << request;
    EXPECT_TRUE (request.contains ("User-Agent: Tavro/1.0.1\r\n")) << request;
    body.deleteFile();
    headers.deleteFile();
}

TEST (FetchLatest, EqualBlankAndOverTheCap)
{
    struct Case { juce::String body; bool ok; bool newer; };
    // The last two rows straddle the size cap: about 70 KiB is refused although its JSON is valid,
    // while about 60 KiB is read in full and reports 2.0.0 as newer.
    const Case cases[] = {
        { R"({"version":"1.0.1"})", true, false },
        { R"({"version":" "})", false, false },
        { "{\"version\":\"2.0.0\",\"pad\":\"" + juce::String::repeatedString ("x", 70 * 1024) + "\"}", false, false },
        { "{\"version\":\"2.0.0\",\"pad\":\"" + juce::String::repeatedString ("x", 60 * 1024) + "\"}", true, true },
    };
    for (const auto& c : cases)
    {
        auto body = writeBody (c.body);
        // Declared inside the loop so that one case's server is killed before the next one starts.
        FeedServer server ({ "json", body.getFullPathName() });
        const auto r = UpdateChecker::fetchLatest ("1.0.1", siteFeed (server.url()));
        // The message is cut to 40 characters because two of the bodies run to tens of kilobytes.
        EXPECT_EQ (r.ok, c.ok) << c.body.substring (0, 40);
        EXPECT_EQ (r.newer, c.newer) << c.body.substring (0, 40);
        body.deleteFile();
    }
}

TEST (FetchLatest, FollowsNoRedirect)
{
    auto body = writeBody (R"({"version":"9.0.0"})");
    FeedServer target ({ "json", body.getFullPathName() });
    FeedServer redirect ({ "redirect", target.url() });
    EXPECT_FALSE (UpdateChecker::fetchLatest ("1.0.1", siteFeed (redirect.url())).ok);
    // Asking the target directly must succeed. This shows that the failure above came from the
    // redirect and not from a broken target or body.
    EXPECT_TRUE (UpdateChecker::fetchLatest ("1.0.1", siteFeed (target.url())).ok);
    body.deleteFile();
}

TEST (FetchLatest, RefusedPortIsNotOk)
{
    const auto url = "http://127.0.0.1:" + juce::String (refusedPort()) + "/latest.json";
    EXPECT_FALSE (UpdateChecker::fetchLatest ("1.0.1", siteFeed (url)).ok);
}

TEST (FetchLatest, StallingAndTricklingServersAreCutOff)
{
    for (auto* mode : { "stall", "trickle" })
    {
        FeedServer server ({ mode });
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // The last argument is the time allowed for the whole fetch, in milliseconds. The bound
        // below is much looser than 2500, since a stalled connection may end by its own limit and
        // the machine may be busy.
        EXPECT_FALSE (UpdateChecker::fetchLatest ("1.0.1", siteFeed (server.url()), 2500).ok) << mode;
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        // The stall ends at the connection's low-speed limit, the trickle at the deadline.
        EXPECT_LT (took, 9000.0) << mode;
    }
}

TEST (FetchLatest, RefusesASelfSignedCertificate)
{
    auto folder = scratch ("tls");
    folder.createDirectory();
    const auto cert = folder.getChildFile ("cert.pem"), key = folder.getChildFile ("key.pem");
    juce::ChildProcess openssl;
    ASSERT_TRUE (openssl.start (juce::StringArray { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                                    "-keyout", key.getFullPathName(), "-out", cert.getFullPathName() }, 0));
    // openssl runs as a separate process, so its files can be checked only after it has finished;
    // the wait is capped at 30 s.
    openssl.waitForProcessToFinish (30000);
    ASSERT_TRUE (cert.existsAsFile());

    auto body = writeBody (R"({"version":"9.0.0"})");
    // The dash fills the place of the header file, so that the certificate and key arrive as the
    // fourth and fifth arguments.
    FeedServer server ({ "json", body.getFullPathName(), "-", cert.getFullPathName(), key.getFullPathName() });
    ASSERT_GT (server.port, 0);
    EXPECT_FALSE (UpdateChecker::fetchLatest ("1.0.1", siteFeed (server.url ("https"))).ok);
    body.deleteFile();
    folder.deleteRecursively();
}
