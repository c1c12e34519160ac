// The window's link to the remote page carries the control key so that the
// server reads it back whole, whatever characters it holds.

#include "app/window/MainComponent.h"
#include "tests/remote/SocketClient.h"

#include <gtest/gtest.h>

TEST (RemoteKeyLink, AKeyWithSpecialCharactersGivesControl)
{
    const juce::String key = juce::String::fromUTF8 ("a+b &c#d%e f\xc3\xa9");
    WebServer server;
    server.setControlKey (key.toStdString());
    const int port = tavro::test::freeLoopbackPort();
    ASSERT_TRUE (server.start (port));

    const auto address = MainComponent::remotePageAddress (":" + std::to_string (port), key, true).toStdString();
    const auto query = address.substr (address.find ('?'));
    EXPECT_EQ (query.find_first_of ("+&# "), std::string::npos) << query;

    int status = -1;
    const auto body = tavro::test::runCurl ("'http://127.0.0.1:" + std::to_string (port) + "/api/state" + query + "'", &status);
    EXPECT_EQ (status, 0);
    EXPECT_NE (body.find ("\"control\":true"), std::string::npos) << address << " -> " << body;

    const auto without = MainComponent::remotePageAddress (":" + std::to_string (port), key, false).toStdString();
    EXPECT_EQ (without, "http://localhost:" + std::to_string (port) + "/");
}
