// 100,000 requests against the fixture host: good ones, garbage, NUL bytes,
// oversized requests, resets, silent and slow clients. The host must live,
// every reply must be the page or strict JSON, and its open descriptors and
// resident memory must end as they were after the warm-up.

#include "tests/remote/GoodReply.h"
#include "tests/remote/HostProcess.h"
#include "tests/remote/SocketClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace tavro::test;

namespace
{
    constexpr int totalRequests = 100000;
    constexpr int threads = 8;
    // How much resident memory may grow between warm-up and end: 8192 kB.
    constexpr long memoryMarginKb = 8 * 1024;   // allocator caches, the kernel's page rounding

    // The key must equal the one given to the host in the test below, or the guarded requests
    // would just be refused.
    const char* const good[] = {
        "GET /api/state HTTP/1.1\r\n\r\n", "GET /api/state?key=soak HTTP/1.1\r\n\r\n", "GET /api/song HTTP/1.1\r\n\r\n",
        "GET /api/families HTTP/1.1\r\n\r\n", "GET /api/setlist?key=soak HTTP/1.1\r\n\r\n",
        "GET /api/search?q=love+you&key=soak HTTP/1.1\r\n\r\n",
        "GET /api/family?family=3&volume=99&enabled=1&key=soak HTTP/1.1\r\n\r\n",
        "POST /api/control?cmd=playnow:0:1&key=soak HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n",
    };

    // Shared by all workers. The counters are atomic and the mutex guards firstProblem; pageText
    // is read without a lock, so it must be set before load starts.
    struct Tally
    {
        std::atomic<int> replies { 0 }, bad { 0 }, unanswered { 0 };
        std::string firstProblem;
        std::mutex mutex;

        void check (const std::string& reply)
        {
            if (reply.empty())
            {
                // Silence is counted apart from bad replies; the lower bound on replies at the end
                // limits it.
                ++unanswered;
                return;
            }
            ++replies;
            const auto problem = replyProblem (reply, pageText.c_str());
            if (! problem.empty())
            {
                ++bad;
                std::lock_guard<std::mutex> lock (mutex);
                if (firstProblem.empty())
                    firstProblem = problem;
            }
        }

        std::string pageText;
    };

    // One client of a kind chosen by n; kinds that expect no reply return nothing.
    void oneClient (int port, int n, std::mt19937& random, Tally& tally)
    {
        RawClient c (port);
        if (! c.connected)
        {
            ++tally.unanswered;
            return;
        }
        // Out of 100 numbers, 70 send good requests, 10 garbage, 5 a NUL byte, 5 oversized
        // headers, 7 reset and 1 stays silent. Of the last two, 98 and 99, one in a thousand is
        // slow: n = 998, 1998 and so on.
        const int kind = n % 100;
        if (kind < 70)
        {
            // 9 requests and a cycle of 100 share no factor, so each kind meets each good request
            // over 900 numbers.
            c.send (good[(size_t) n % std::size (good)]);
        }
        else if (kind < 80)
        {
            std::string garbage (1 + random() % 600, '\0');
            for (auto& ch : garbage)
                ch = (char) (random() % 256);
            c.send (garbage);
        }
        else if (kind < 85)
        {
            // The length is explicit because a string built from the literal alone would end at
            // the NUL.
            c.send (std::string ("GET /api/state\0?key=soak HTTP/1.1\r\n\r\n", 36));
        }
        else if (kind < 90)
        {
            c.send ("GET /api/song HTTP/1.1\r\nX-Pad: " + std::string (4000 + random() % 9000, 'x') + "\r\n\r\n");
        }
        else if (kind < 97)
        {
            c.send (good[(size_t) n % std::size (good)]);
            // Drops the connection without reading, so the host may find its peer gone while it
            // answers. Nothing is tallied.
            c.resetNow();
            return;
        }
        else if (kind < 98)
        {
            c.closeNow();    // connects and goes without a word
            return;
        }
        else if (n % 1000 == 998)
        {
            // A slow client: the request line in pieces.
            c.send ("GET /api/fam");
            // The pause makes it likely that the host sees the two pieces in separate reads.
            std::this_thread::sleep_for (std::chrono::milliseconds (60));
            c.send ("ilies HTTP/1.1\r\n\r\n");
        }
        else
        {
            c.send (good[0]);
        }
        tally.check (c.readAll (10000));
    }

    void load (int port, int count, Tally& tally)
    {
        std::vector<std::thread> workers;
        std::atomic<int> next { 0 };
        for (int t = 0; t < threads; ++t)
            workers.emplace_back ([&, t]
            {
                // A generator per thread, since they cannot be shared without a lock. The seeds
                // are fixed, but which thread draws which number varies from run to run.
                std::mt19937 random ((unsigned) t * 7919u + 1u);
                // The shared counter hands out each number once, so the mix of kinds stays exact
                // however the threads are scheduled.
                for (int n = next++; n < count; n = next++)
                    oneClient (port, n, random, tally);
            });
        // The workers hold references to locals of this function, so it must not return before
        // they end.
        for (auto& w : workers)
            w.join();
    }
}

TEST (RemoteSoak, HundredThousandMixedRequests)
{
    HostProcess host ({ "--key", "soak", "--lyrics", "2000" });
    ASSERT_TRUE (host.alive());

    Tally tally;
    {
        RawClient page (host.port);
        page.send ("GET / HTTP/1.1\r\n\r\n");
        const auto reply = page.readAll();
        // The host's own page becomes the reference for later page replies.
        tally.pageText = reply.substr (reply.find ("\r\n\r\n") + 4);
        ASSERT_FALSE (tally.pageText.empty());
    }

    // The warm-up lets caches and buffers grow before the first measurement. Its replies go into
    // the same tally.
    load (host.port, 5000, tally);
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));   // lingering connections end
    const int descriptorsWarm = host.openDescriptors();
    const long memoryWarm = host.residentKb();

    const auto start = std::chrono::steady_clock::now();
    load (host.port, totalRequests, tally);
    const double seconds = millisecondsSince (start) / 1000.0;
    // The same wait as before the first measurement, so both counts are taken at rest.
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));

    ASSERT_TRUE (host.alive());
    const int descriptorsEnd = host.openDescriptors();
    const long memoryEnd = host.residentKb();
    std::cout << "soak: " << totalRequests << " requests in " << seconds << " s; " << tally.replies << " replies, "
              << tally.unanswered << " unanswered; descriptors " << descriptorsWarm << " -> " << descriptorsEnd
              << "; resident " << memoryWarm << " kB -> " << memoryEnd << " kB" << std::endl;

    EXPECT_EQ (tally.bad.load(), 0) << tally.firstProblem;
    // 92 of 100 clients wait for a reply; the bound of 80,000 leaves room for garbage that gets
    // none.
    EXPECT_GT (tally.replies.load(), totalRequests * 8 / 10);
    // Exact on purpose: even one descriptor left open fails the test.
    EXPECT_EQ (descriptorsEnd, descriptorsWarm);
    EXPECT_LE (memoryEnd, memoryWarm + memoryMarginKb);

    kill (host.pid, SIGTERM);
    int status = 0;
    waitpid (host.pid, &status, 0);
    // The child has been reaped, so its number may be given to another process and must not be
    // used again.
    host.pid = 0;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}
