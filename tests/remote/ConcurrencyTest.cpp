// The message thread's setters hammered while clients fetch every document
// over the socket and the request function runs on other threads; run under
// ThreadSanitizer too.

#include "remote/WebServer.h"
#include "song/Song.h"
#include "tests/remote/GoodReply.h"
#include "tests/remote/SocketClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tavro::test;

namespace
{
    // Builds a new song on every call and hands it over as a shared pointer to const, so a reader
    // still holding the previous song is not affected when the setter thread puts a new one in.
    // The number goes into the path: 50 gives "Song 50.mid".
    std::shared_ptr<const Song> songNumber (int n)
    {
        Song s;
        s.path = "/songs/Song " + std::to_string (n) + ".mid";
        for (int i = 0; i < 50; ++i)
        {
            SongLyric l;
            l.seconds = i;
            l.text = "la";
            s.lyrics.push_back (l);
            SongChord c;
            c.startSeconds = i;
            c.endSeconds = i + 1;
            c.name = i % 2 == 0 ? "Am" : "G7";
            s.chords.push_back (c);
        }
        return std::make_shared<const Song> (std::move (s));
    }
}

TEST (ServerConcurrency, SettersWhileClientsFetchEveryDocument)
{
    WebServer server;
    server.setControlKey ("k");
    std::atomic<int> callbacks { 0 };
    // Atomic because commands arrive on more than one thread: the server handles those sent over
    // the socket, while client 3 calls the request function itself.
    server.setCommandCallback ([&] (const std::string&) { ++callbacks; });
    server.setFamilyCallback ([&] (int, int, bool) { ++callbacks; });
    server.setDeveloperCheck ([] { return true; });
    const int port = freeLoopbackPort();
    ASSERT_TRUE (server.start (port));

    std::atomic<bool> done { false };
    std::thread setters ([&]
    {
        // Runs for as long as any client is working, so the requests are answered while the
        // setters write. It ends only through done.
        for (int i = 0; ! done; ++i)
        {
            if (i % 50 == 0)
                server.setSong (songNumber (i));
            server.setSongTitle ("Title " + std::to_string (i % 7));
            server.setTranspose (i % 5 - 2);
            server.setPosition (i * 512);
            server.setPlayState (i % 2 == 0, "Next " + std::to_string (i));
            // The initialiser fills the first element and leaves the other seven at zero: i = 13
            // gives 0.3, 0, 0 and so on. The volumes and switches below work the same way.
            float levels[8] = { 0.1f * (float) (i % 10) };
            server.setLevels (levels, i & 0xFF);
            SetlistPosition where;
            where.selectedSetlist = i % 3;
            where.setlist = i % 4 - 1;
            where.row = i % 6;
            where.remaining = i % 2 == 0 ? -1.0 : 30.0;
            where.resumeLabel = "Set " + std::to_string (i % 3);
            server.setSetlistPosition (where);
            int volumes[8] = { i % 128 };
            bool enabled[8] = { i % 2 == 0 };
            server.setFamilyMix (volumes, enabled);
            std::string names[8] = { "Drums " + std::to_string (i % 3) };
            server.setFamilyNames (names);
            if (i % 20 == 0)
                server.setSetlists ({ { "A", { "Love Song", "Other Song" }, { 1.0 } }, { "B", { "Love" }, {} } });
            // The value has to stay "k", since the clients send key=k throughout.
            if (i % 100 == 0)
                server.setControlKey (i % 200 == 0 ? "k" : "k");
        }
    });

    const char* const requests[] = {
        "GET /api/state?key=k HTTP/1.1", "GET /api/state HTTP/1.1", "GET /api/families HTTP/1.1",
        "GET /api/song HTTP/1.1", "GET /api/setlist?key=k HTTP/1.1", "GET /api/search?q=love&scope=current&key=k HTTP/1.1",
        "GET /api/family?family=2&volume=64&enabled=0&key=k HTTP/1.1", "POST /api/control?cmd=playnow:0:1&key=k HTTP/1.1",
        "POST /api/control?cmd=seek:3&key=k HTTP/1.1", "GET / HTTP/1.1",
    };

    std::atomic<int> bad { 0 }, answered { 0 };
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back ([&, t]
        {
            for (int i = 0; i < 400; ++i)
            {
                // The offset t starts each client at a different request. 400 rounds over ten
                // requests make 40 of each per client; the 10 must match the length of the array.
                const std::string request = requests[(i + t) % 10] + std::string ("\r\n\r\n");
                std::string reply;
                if (t == 3)
                {
                    reply = server.respond (request, true);    // as a test would, off the server thread
                }
                else
                {
                    // One connection per request: the client goes out of scope at the end of this
                    // block.
                    RawClient c (port);
                    c.send (request);
                    reply = c.readAll();
                }
                if (isGoodReply (reply, WebServer::pageHtml))
                    ++answered;
                else
                    ++bad;
            }
        });
    for (auto& c : clients)
        c.join();
    // The order matters: the setters loop until done is set, so joining them first would hang, and
    // they use the server, so they must be finished before it stops.
    done = true;
    setters.join();
    server.stop();

    EXPECT_EQ (bad.load(), 0);
    // 4 clients times 400 requests; each one raises either answered or bad.
    EXPECT_EQ (answered.load(), 1600);
    EXPECT_GT (callbacks.load(), 0);
}
