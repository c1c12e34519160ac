// The server on a loopback port against raw clients and curl: partial and
// long requests, clients that close early, stay silent or never read, and
// the server's start and stop.

#include "remote/WebServer.h"
#include "song/Song.h"
#include "tests/remote/GoodReply.h"
#include "tests/remote/SocketClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace tavro::test;

namespace
{
    // Makes a song whose reply can be made as large as a test needs. Each syllable has at least 56
    // characters of text, so 20000 of them hold more than 1.1 million bytes.
    std::shared_ptr<const Song> songWithLyrics (int count)
    {
        Song s;
        s.path = "/songs/Long.mid";
        for (int i = 0; i < count; ++i)
        {
            SongLyric l;
            l.seconds = i * 0.25;
            l.line = i / 8;
            l.text = "syllable number " + std::to_string (i) + " of a long song that fills the document";
            s.lyrics.push_back (l);
        }
        return std::make_shared<const Song> (std::move (s));
    }

    // A running server on a free port of its own, so the tests do not depend on a fixed port
    // number. Its control key is "key".
    struct Served
    {
        WebServer server;
        int port = freeLoopbackPort();

        Served()
        {
            server.setControlKey ("key");
            // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
            // constructor. If the start fails the test still runs on, and its later checks fail as
            // well.
            EXPECT_TRUE (server.start (port)) << port;
        }

        // The single quotes are for the shell that runCurl starts: without them it would act on
        // characters such as "?" and "&" in the path.
        std::string url (const std::string& path) const
        {
            return "'http://127.0.0.1:" + std::to_string (port) + path + "'";
        }
    };

    // One request on a connection of its own. The server closes after its reply, and that close is
    // what ends readAll. EXPECT is used because ASSERT needs a function that returns void.
    std::string exchange (int port, const std::string& request)
    {
        RawClient c (port);
        EXPECT_TRUE (c.connected);
        c.send (request);
        return c.readAll();
    }
}

TEST (ServerSocket, AnswersRawClientsAndCurl)
{
    Served s;
    const auto reply = exchange (s.port, "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE (isGoodReply (reply, WebServer::pageHtml));
    // No key was sent, so the state comes without control; the same path with the key reports
    // control below.
    EXPECT_NE (splitReply (reply).body.find ("\"control\":false"), std::string::npos);

    int status = -1;
    const auto body = runCurl (s.url ("/api/state?key=key"), &status);
    EXPECT_EQ (status, 0) << body;
    EXPECT_NE (body.find ("\"control\":true"), std::string::npos) << body;
    EXPECT_TRUE (StrictJson::isValid (body));
    // A successful start also publishes the port for the rest of the program.
    EXPECT_EQ (publishedWebPort.load(), s.port);
}

TEST (ServerSocket, RoutesAPartialRequestLineOnWhatCameFirst)
{
    Served s;
    RawClient c (s.port);
    c.send ("GET /api/st");
    // Gives the server time to read the first piece alone; sent back to back, the two could arrive
    // in one read and be routed as a whole line. "GET /api/st" fits no route, so the page is the
    // answer, and the rest of the line no longer changes it.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    c.send ("ate HTTP/1.1\r\n\r\n");
    const auto parts = splitReply (c.readAll());
    EXPECT_TRUE (parts.framed);
    EXPECT_EQ (parts.contentType, "text/html; charset=utf-8");
}

TEST (ServerSocket, LongRequestsGetTheirWholeReply)
{
    // Closing with unread request bytes would reset the connection and cut
    // the reply; every run must get all of it.
    Served s;
    s.server.setSong (songWithLyrics (20000));   // a reply larger than the socket takes at once
    for (const size_t size : { (size_t) 4095, (size_t) 4096, (size_t) 6000, (size_t) 60000 })
    {
        for (int run = 0; run < 10; ++run)
        {
            // Even runs ask for the families and odd ones for the song, so each size is tried with
            // a small reply and with the very large one.
            std::string request = (run % 2 == 0 ? "GET /api/families" : "GET /api/song") + std::string (" HTTP/1.1\r\nX-Pad: ");
            // Pads to the exact size, with 4 bytes left for the closing line ends. For the
            // families request 35 bytes are there already, so size 4095 takes 4056 letters: 35 +
            // 4056 + 4 = 4095.
            request += std::string (size - request.size() - 4, 'p');
            request += "\r\n\r\n";
            ASSERT_EQ (request.size(), size);
            RawClient c (s.port);
            c.send (request);
            const auto reply = c.readAll();
            ASSERT_TRUE (isGoodReply (reply, WebServer::pageHtml)) << size << " run " << run;
            // A reset may arrive after the last byte of a complete reply, so it is checked apart
            // from the content.
            EXPECT_FALSE (c.reset) << size;
        }
    }

    const std::string pad (6000, 'p');
    for (int run = 0; run < 10; ++run)
    {
        int status = -1;
        // The same with a real client: curl exits with an error when a body ends before its
        // Content-Length, so status 0 means that all of it came.
        const auto body = runCurl ("-H 'X-Pad: " + pad + "' " + s.url ("/api/song"), &status);
        ASSERT_EQ (status, 0) << body;
        EXPECT_TRUE (StrictJson::isValid (body));
    }
}

TEST (ServerSocket, ClientsThatCloseEarlyOrResetDoNotEndTheProgram)
{
    // A send to a closed peer raises SIGPIPE unless it is asked not to;
    // that would end this test program.
    Served s;
    s.server.setSong (songWithLyrics (40000));
    // Even runs end with a reset and odd ones with an ordinary close, both while the server may
    // still be sending a reply of more than 2 million bytes.
    for (int run = 0; run < 20; ++run)
    {
        RawClient c (s.port);
        c.send ("GET /api/song HTTP/1.1\r\n\r\n");
        if (run % 2 == 0)
            c.resetNow();
        else
            c.closeNow();
    }
    // A client that leaves without having sent anything.
    RawClient shut (s.port);
    shut.closeNow();
    // Leaves the server time to run into the closed connections before it is asked whether it
    // still answers.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_TRUE (isGoodReply (exchange (s.port, "GET /api/state HTTP/1.1\r\n\r\n"), WebServer::pageHtml));
}

TEST (ServerSocket, ASilentClientIsClosedUnanswered)
{
    Served s;
    RawClient c (s.port);
    const auto start = std::chrono::steady_clock::now();
    // The client's own limit of 5 s lies well above the server's, so timedOut tells which side
    // ended the wait.
    const auto got = c.readAll (5000);
    const double ms = millisecondsSince (start);
    EXPECT_TRUE (got.empty());
    EXPECT_FALSE (c.timedOut);
    // The server gives a silent client about two seconds. The lower bound catches a close that
    // would cut off slow clients, the upper one a connection that is held too long.
    EXPECT_GT (ms, 1800.0);
    EXPECT_LT (ms, 3000.0);
}

TEST (ServerSocket, SilentClientsHoldUpNoOne)
{
    Served s;
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back (std::make_unique<RawClient> (s.port));
    // Lets the server take in all eight first, so that curl really comes after them.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    const auto body = runCurl (s.url ("/api/state"), &status);
    const double ms = millisecondsSince (start);
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (StrictJson::isValid (body));
    // A silent client is held for more than 1.8 s, so waiting for even one of them would break
    // this limit.
    EXPECT_LT (ms, 1000.0) << "a curl behind 8 silent clients took " << ms << " ms";
}

TEST (ServerSocket, AClientThatNeverReadsHoldsUpNoOne)
{
    Served s;
    s.server.setSong (songWithLyrics (100000));   // far more than the socket buffers hold
    RawClient stuck (s.port);
    stuck.send ("GET /api/song HTTP/1.1\r\n\r\n");
    // Time for the reply to fill the socket buffers, after which the server can send nothing more
    // to this client.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    const auto body = runCurl (s.url ("/api/families"), &status);
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (StrictJson::isValid (body));
    EXPECT_LT (millisecondsSince (start), 1000.0);

    // The stalled reply is given up: reading now ends, with fewer bytes than sent.
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));
    // What was still in the buffers can be read, and then the connection ends. The body is shorter
    // than the Content-Length announced, so the reply is not framed.
    const auto got = stuck.readAll (3000);
    EXPECT_FALSE (stuck.timedOut);
    EXPECT_FALSE (splitReply (got).framed);
}

TEST (ServerSocket, RestartsOnTheSamePortAtOnce)
{
    const int port = freeLoopbackPort();
    for (int round = 0; round < 3; ++round)
    {
        WebServer server;
        // From the second round on, the port must be bound again while closed connections of the
        // round before still linger on it.
        ASSERT_TRUE (server.start (port)) << "round " << round;
        // The server closes first, so its side keeps TIME_WAIT entries.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (isGoodReply (exchange (port, "GET /api/state HTTP/1.1\r\n\r\n"), WebServer::pageHtml));
        server.stop();
    }
}

TEST (ServerSocket, OnePortServesOneServer)
{
    Served s;
    WebServer second;
    // The port is taken, so the start must fail. It must also leave the published port alone,
    // which still belongs to the first server.
    EXPECT_FALSE (second.start (s.port));
    EXPECT_FALSE (second.isRunning());
    EXPECT_EQ (publishedWebPort.load(), s.port);
}

TEST (ServerSocket, PortsOutsideTheRangeAreRefused)
{
    // Cut to 16 bits, some of these would turn into usable ports: 65536 + 8888 would become 8888
    // and 70000 would become 4464. Port 0 would make the system choose one.
    for (const int port : { 0, -1, 65536, 70000, 65536 + 8888 })
    {
        WebServer server;
        EXPECT_FALSE (server.start (port)) << port;
        EXPECT_FALSE (server.isRunning());
    }
}

TEST (ServerSocket, StopsPromptlyWithASilentClientConnected)
{
    // Held by pointer so that the server can be destroyed in mid-test. It has to go before calls
    // does, since the family callback refers to that counter.
    auto s = std::make_unique<Served>();
    std::atomic<int> calls { 0 };
    s->server.setFamilyCallback ([&] (int, int, bool) { ++calls; });
    RawClient silent (s->port);
    RawClient half (s->port);
    half.send ("GET /api/fam");
    // Lets both connections reach the server, so that stop finds them open and waiting.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto start = std::chrono::steady_clock::now();
    s->server.stop();
    // Far below the two seconds or so that a silent client is given: stop must break off the
    // waits, not sit them out.
    EXPECT_LT (millisecondsSince (start), 300.0);
    s->server.stop();   // again: nothing happens
    s.reset();
    EXPECT_EQ (calls.load(), 0);
    // The silent client sees its connection end without a byte of reply.
    EXPECT_TRUE (silent.readAll (1000).empty());
}

TEST (ServerSocket, OpenConnectionsAreCappedAndTheLongestSilentGoes)
{
    // 300 silent clients from 20 addresses, 15 each (under the per-address
    // limit): the server holds 256, closing the oldest silent ones to take
    // the newer, and a poll from elsewhere closes the next oldest.
    Served s;
    const auto firstConnect = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 300; ++i)
    {
        // Client 0 comes from the address ending in 1, client 19 from the one ending in 20, and
        // client 20 from the first again, which makes 300 / 20 = 15 for each.
        const auto source = "127.0.1." + std::to_string (1 + i % 20);
        silent.push_back (std::make_unique<RawClient> (s.port, source.c_str()));
        ASSERT_TRUE (silent.back()->connected) << i;
    }
    // Silent clients are also closed after about two seconds. Only if all connected within 1.5 s
    // are those seen closed after the 200 ms pause closed by the cap alone, so the exact counts
    // are checked only then.
    const bool beforeTimeOut = millisecondsSince (firstConnect) < 1500.0;
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // Closed are exactly the oldest: a prefix of the connect order.
    size_t closed = 0;
    // Counts up to the first client that is still open; the loop after it checks that no newer one
    // is closed.
    while (closed < silent.size() && silent[closed]->closedByPeer())
        ++closed;
    for (size_t i = closed; i < silent.size(); ++i)
        EXPECT_FALSE (silent[i]->closedByPeer()) << "client " << i << " closed while an older one stayed";
    // 300 connections less the 256 held leaves 44. On a slow machine the time limit may have
    // closed more, so this is only a lower bound.
    EXPECT_GE (closed, 44u);
    if (beforeTimeOut)
    {
        EXPECT_EQ (closed, 44u) << "more closed than the cap needs";
    }

    // Comes from an address that none of the silent clients use, so the limit for one address
    // plays no part.
    RawClient poll (s.port, "127.0.0.2");
    const auto start = std::chrono::steady_clock::now();
    poll.send ("GET /api/state HTTP/1.1\r\n\r\n");
    EXPECT_TRUE (isGoodReply (poll.readAll(), WebServer::pageHtml));
    EXPECT_LT (millisecondsSince (start), 1000.0);
    if (beforeTimeOut && closed < silent.size())
    {
        // The poll needed a place while 256 were held, so the oldest client still open had to give
        // up its own.
        EXPECT_TRUE (silent[closed]->closedByPeer()) << "the next oldest silent client stayed";
    }
}

TEST (ServerSocket, OneAddressCannotHoldUpAnother)
{
    // 300 silent clients from one address keep only its newest 16 open;
    // polls from another address are answered at once.
    Served s;
    const auto firstConnect = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 300; ++i)
    {
        // All from one address, so here the limit of 16 per address applies long before the total
        // of 256 does.
        silent.push_back (std::make_unique<RawClient> (s.port, "127.0.0.3"));
        ASSERT_TRUE (silent.back()->connected) << i;
    }
    const bool beforeTimeOut = millisecondsSince (firstConnect) < 1500.0;
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    if (beforeTimeOut)
    {
        int open = 0;
        for (size_t i = 0; i < silent.size(); ++i)
        {
            const bool closed = silent[i]->closedByPeer();
            open += closed ? 0 : 1;
            // With 300 clients these are numbers 284 to 299. They must stay open: the older ones
            // make room, and a new client is not turned away.
            if (i >= silent.size() - 16)
            {
                EXPECT_FALSE (closed) << "client " << i << " is one of the newest 16";
            }
        }
        EXPECT_EQ (open, 16);
    }

    // Best of three rounds, so that a loaded machine's pause is not taken for the server's.
    double bestP99 = 1e9, p50 = 0;
    // Ends with the first round whose slowest poll took less than 100 ms; the later rounds run
    // only when that was missed.
    for (int round = 0; round < 3 && bestP99 >= 100.0; ++round)
    {
        std::vector<double> times;
        for (int i = 0; i < 20; ++i)
        {
            RawClient poll (s.port, "127.0.0.2");
            ASSERT_TRUE (poll.connected);
            // The clock starts once connected, so the time covers the request and its reply up to
            // the server's close.
            const auto start = std::chrono::steady_clock::now();
            poll.send ("GET /api/state HTTP/1.1\r\n\r\n");
            EXPECT_TRUE (isGoodReply (poll.readAll(), WebServer::pageHtml));
            times.push_back (millisecondsSince (start));
        }
        std::sort (times.begin(), times.end());
        // Of 20, the 99th percentile is the slowest.
        if (times.back() < bestP99)
        {
            bestP99 = times.back();
            // The median goes with the round that gave bestP99: index 10 of the 20 sorted times.
            p50 = times[times.size() / 2];
        }
    }
    EXPECT_LT (bestP99, 100.0) << "p99 of 20 polls beside 300 silent clients";
    std::printf ("polls beside 300 silent clients from one address: p50 %.2f ms, p99 %.2f ms\n", p50, bestP99);
}
