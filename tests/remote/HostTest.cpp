// The fixture host as a separate process: out of descriptors it pauses
// instead of spinning, and serves again once clients go.

#include "remote/WebServer.h"
#include "tests/remote/GoodReply.h"
#include "tests/remote/HostProcess.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tavro::test;

TEST (HostDescriptors, OutOfDescriptorsItWaitsInsteadOfSpinning)
{
    // Its own descriptors (standard streams, listener, eventfd) leave room for a few clients.
    HostProcess host ({}, { "prlimit", "--nofile=12:12" });
    ASSERT_TRUE (host.alive());

    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 30; ++i)
        silent.push_back (std::make_unique<RawClient> (host.port));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    const double before = host.cpuMilliseconds();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const double used = host.cpuMilliseconds() - before;
    EXPECT_LT (used, 300.0) << "the host spun on a full descriptor table";

    silent.clear();
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));
    RawClient c (host.port);
    c.send ("GET /api/state HTTP/1.1\r\n\r\n");
    EXPECT_TRUE (isGoodReply (c.readAll(), WebServer::pageHtml));
    EXPECT_TRUE (host.alive());
    EXPECT_EQ (host.stop(), 0);
}
