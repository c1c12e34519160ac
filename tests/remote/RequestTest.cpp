// The request function: routes by prefix, the control key, commands and
// family changes, each reply checked for its frame and strict JSON.

#include "remote/WebServer.h"
#include "tests/remote/GoodReply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tavro::test;

namespace
{
    // Both are compared with a std::string, so the text counts and not the pointer.
    const char* const json = "application/json; charset=utf-8";
    const char* const html = "text/html; charset=utf-8";

    // A server whose callbacks write down what reaches them, so a test can tell a refused request
    // from one that was passed on. The callbacks capture this, so a Rig must stay where it was
    // built: a copy's server would still write into the first one's vectors.
    struct Rig
    {
        WebServer server;
        std::vector<std::string> commands;
        std::vector<std::tuple<int, int, bool>> mixes;
        // Read through the developer check whenever the server asks, so a test may set it after
        // construction.
        bool developer = false;

        explicit Rig (const std::string& key = "s3cret")
        {
            server.setControlKey (key);
            server.setCommandCallback ([this] (const std::string& c) { commands.push_back (c); });
            server.setFamilyCallback ([this] (int f, int v, bool e) { mixes.emplace_back (f, v, e); });
            server.setDeveloperCheck ([this] { return developer; });
            // Every title contains "lo", and the three differ in where "love" stands and in which
            // setlist they are; the results in SearchRequests depend on these titles and their
            // order.
            server.setSetlists ({ { "Main", { "Love You", "You Love Me" }, { 200.0 } },
                                  { "Other", { "Lovely" }, {} } });
            // The second setlist is selected, not the first, so a search of the current one cannot
            // pass by falling back to index 0.
            SetlistPosition where;
            where.selectedSetlist = 1;
            server.setSetlistPosition (where);
        }

        // Sends one request and checks the whole reply before splitting it, so each test that goes
        // through here also checks the frame. A bad reply is recorded as a failure, but the test
        // runs on.
        ReplyParts ask (const std::string& request, bool loopback = true)
        {
            const auto reply = server.respond (request, loopback);
            EXPECT_TRUE (isGoodReply (reply, WebServer::pageHtml)) << request;
            return splitReply (reply);
        }

        std::string body (const std::string& request, bool loopback = true) { return ask (request, loopback).body; }
    };
}

TEST (Routes, OnlyThePrefixDecides)
{
    Rig rig;
    // An empty bodyStart fits any body, so for the page rows the loop below compares the type
    // alone. The unauthorized rows carry no key: that error shows that the route was found and the
    // request stopped at the key. "/api/family" without its "?" is no route and gets the page,
    // while "/api/songs" is answered as "/api/song".
    const struct { std::string request; const char* type; const char* bodyStart; } cases[] = {
        { "GET /api/state HTTP/1.1\r\n\r\n", json, "{\"rev\":1," },
        { "GET /api/statex HTTP/1.1\r\n\r\n", json, "{\"rev\":1," },
        { "GET /api/state", json, "{\"rev\":1," },
        { "GET /api/songs HTTP/1.1\r\n", json, "{\"rev\":1,\"songRev\":1,\"song\":\"\"" },
        { "GET /api/song", json, "{\"rev\":1,\"songRev\":1,\"song\":\"\"" },
        { "GET /api/families HTTP/1.1", json, "{\"families\":[" },
        { "GET /api/setlist HTTP/1.1", json, "{\"ok\":false,\"error\":\"unauthorized\"}" },
        { "GET /api/search?q=love HTTP/1.1", json, "{\"ok\":false,\"error\":\"unauthorized\"}" },
        { "GET /api/family?family=1 HTTP/1.1", json, "{\"ok\":false,\"error\":\"unauthorized\"}" },
        { "POST /api/control?cmd=play HTTP/1.1", json, "{\"ok\":false,\"error\":\"unauthorized\"}" },
        { "GET / HTTP/1.1", html, "" },
        { "GET /favicon.ico HTTP/1.1", html, "" },
        { "get /api/state HTTP/1.1", html, "" },
        { "HEAD /api/state HTTP/1.1", html, "" },
        { "POST /api/state HTTP/1.1", html, "" },
        { "GET /api/famil", html, "" },
        { "GET /api/family HTTP/1.1", html, "" },
        { "POST /api/control?cm=play", html, "" },
        { "GET /api/sta", html, "" },
        { "\x01\x02 garbage", html, "" },
        { " GET /api/state", html, "" },
    };
    // One Rig serves all rows, so "rev":1 in the later ones also shows that the requests before
    // them did not raise the revision.
    for (const auto& c : cases)
    {
        const auto parts = rig.ask (c.request);
        EXPECT_EQ (parts.contentType, c.type) << c.request;
        // rfind from position 0 can match only at the very start, so this is a starts-with test.
        EXPECT_EQ (parts.body.rfind (c.bodyStart, 0), 0u) << c.request << " -> " << parts.body.substr (0, 80);
    }
}

TEST (ControlKey, DecodedAndComparedWhole)
{
    // Only the query's key is decoded, not the stored one: "a%2Bb" becomes "a+b" and fits, while
    // "a+b" becomes "a b" and does not. An escape that is cut short or not hexadecimal stays as it
    // is, so "%zz" fits a stored "%zz". An empty stored key gives control to nobody, not even to
    // "?key=".
    const struct { const char* stored; const char* query; bool control; } cases[] = {
        { "s3cret", "?key=s3cret", true },
        { "s3cret", "?a=1&key=s3cret&b=2", true },
        { "s3cret", "?key=s3cre", false },
        { "s3cret", "?key=s3crett", false },
        { "s3cret", "?key=S3CRET", false },
        { "s3cret", "?xkey=s3cret", false },
        { "s3cret", "", false },
        { "s3cret", "?", false },
        { "s3cret", "?key=", false },
        { "", "", false },
        { "", "?", false },
        { "", "?key=", false },
        { "a+b", "?key=a+b", false },        // '+' is a blank
        { "a b", "?key=a+b", true },
        { "a+b", "?key=a%2Bb", true },
        { "a+b", "?key=a%2bb", true },
        { "%zz", "?key=%zz", true },
        { "ab%4", "?key=ab%4", true },
        { "ab%", "?key=ab%", true },
        { "+&#% x", "?key=%2B%26%23%25%20x", true },
        { "caf\xc3\xa9", "?key=caf%C3%A9", true },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.stored);
        const auto state = rig.body (std::string ("GET /api/state") + c.query + " HTTP/1.1\r\n");
        // The state is answered with or without the key; the key decides whether it reports
        // control and lists the families.
        EXPECT_EQ (state.find ("\"control\":true") != std::string::npos, c.control) << c.stored << " " << c.query;
        EXPECT_EQ (state.find ("\"families\":[") != std::string::npos, c.control);
        const auto list = rig.body (std::string ("GET /api/setlist") + c.query + " HTTP/1.1\r\n");
        // The setlist route must come to the same decision as the state for the same key, or the
        // page would offer what the server then refuses.
        EXPECT_EQ (list.rfind ("{\"ok\":true", 0) == 0, c.control) << c.stored << " " << c.query << " " << list;
    }
}

TEST (ControlCommands, FormsKeyAndDeveloperPeers)
{
    // The key is right in every row, so a refusal comes from the command's form or the peer. Text
    // after a number is let through ("1:2x"), but a missing, negative or too large number is not.
    // 4294967297 is 2^32 + 1, which would pass as setlist 1 if it were cut to 32 bits. The seek
    // and restorefrom rows need both developer mode and a loopback peer; "pause" is refused even
    // with both.
    const struct { const char* command; bool developer; bool loopback; const char* reply; } cases[] = {
        { "play", false, false, "{\"ok\":true}" },
        { "resume", false, false, "{\"ok\":true}" },
        { "playnow:0:3", false, false, "{\"ok\":true}" },
        { "playnow:1:2x", false, true, "{\"ok\":true}" },
        { "playnow:0", false, true, "{\"ok\":false}" },
        { "playnow:-1:2", false, true, "{\"ok\":false}" },
        { "playnow:a:b", false, true, "{\"ok\":false}" },
        { "playnow:99999999999:0", false, true, "{\"ok\":false}" },
        { "playnow:4294967297:0", false, true, "{\"ok\":false}" },
        { "jump:0:1", false, false, "{\"ok\":true}" },
        { "pause", true, true, "{\"ok\":false}" },
        { "seek:10", false, true, "{\"ok\":false}" },
        { "seek:10", true, true, "{\"ok\":true}" },
        { "seek:10", true, false, "{\"ok\":false}" },
        { "restorefrom:/tmp/x.backup", true, false, "{\"ok\":false}" },
        { "restorefrom:/tmp/x.backup", true, true, "{\"ok\":true}" },
        { "recordstop", true, true, "{\"ok\":true}" },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.developer = c.developer;
        // The key follows the command, so each row also relies on the command ending at the "&".
        const auto reply = rig.body (std::string ("POST /api/control?cmd=") + c.command + "&key=s3cret HTTP/1.1\r\n",
                                     c.loopback);
        EXPECT_EQ (reply, c.reply) << c.command << " dev " << c.developer << " loopback " << c.loopback;
        const bool accepted = std::string (c.reply) == "{\"ok\":true}";
        // Stops the test on a wrong count, as the next check reads commands[0]. A refused command
        // must not reach the callback at all.
        ASSERT_EQ (rig.commands.size(), accepted ? 1u : 0u) << c.command;
        if (accepted)
        {
            // The callback gets the text as it was sent: "playnow:1:2x" arrives with its "x".
            EXPECT_EQ (rig.commands[0], c.command);
        }
    }
}

TEST (ControlCommands, TheCommandEndsAtABlankOrAmpersandAndIsNotDecoded)
{
    Rig rig;
    EXPECT_EQ (rig.body ("POST /api/control?cmd=stop&key=s3cret"), "{\"ok\":true}");
    // "%3A" is not turned into ":", so this is no known command, although the key is accepted.
    EXPECT_EQ (rig.body ("POST /api/control?cmd=load%3A0%3A0&key=s3cret HTTP/1.1"), "{\"ok\":false}");
    // The key stands after the second blank, outside the request's target, and so does not count.
    EXPECT_EQ (rig.body ("POST /api/control?cmd=next HTTP/1.1 ?key=s3cret"), "{\"ok\":false,\"error\":\"unauthorized\"}");
    EXPECT_EQ (rig.commands, (std::vector<std::string> { "stop" }));

    // With no command callback set, a valid command with the right key is still answered with a
    // plain false.
    WebServer bare;
    bare.setControlKey ("k");
    EXPECT_EQ (splitReply (bare.respond ("POST /api/control?cmd=play&key=k", true)).body, "{\"ok\":false}");
}

TEST (FamilyRequests, ValuesRangesAndCallback)
{
    // There are two kinds of refusal. A value that is missing, not a number or too big to read
    // gives invalid_parameters; one that was read but is out of range, such as family 8, volume
    // 128 or enabled 2, gives a plain false. Numbers are read leniently: "1x" is 1, "05" is 5 and
    // "+1" is 1. The order of the parameters does not matter.
    const struct { const char* query; const char* reply; bool applied; } cases[] = {
        { "family=2&volume=64&enabled=0", "{\"ok\":true}", true },
        { "volume=64&enabled=1&family=7", "{\"ok\":true}", true },
        { "family=8&volume=64&enabled=0", "{\"ok\":false}", false },
        { "family=-1&volume=64&enabled=0", "{\"ok\":false}", false },
        { "family=x&volume=64&enabled=0", "{\"ok\":false,\"error\":\"invalid_parameters\"}", false },
        { "volume=64&enabled=0", "{\"ok\":false,\"error\":\"invalid_parameters\"}", false },
        { "family=&volume=64&enabled=0", "{\"ok\":false,\"error\":\"invalid_parameters\"}", false },
        { "family=1&volume=128&enabled=0", "{\"ok\":false}", false },
        { "family=1&volume=99999999999&enabled=0", "{\"ok\":false,\"error\":\"invalid_parameters\"}", false },
        { "family=1&volume=5&enabled=2", "{\"ok\":false}", false },
        { "family=1x&volume=05&enabled=+1", "{\"ok\":true}", true },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        const auto reply = rig.body (std::string ("GET /api/family?") + c.query + "&key=s3cret HTTP/1.1\r\n");
        EXPECT_EQ (reply, c.reply) << c.query;
        // The callback must run once for an applied change and not at all for a refused one.
        EXPECT_EQ (rig.mixes.size(), c.applied ? 1u : 0u) << c.query;
    }

    // A fresh Rig, so that mixes holds this one change and its values can be compared.
    Rig rig;
    rig.body ("GET /api/family?family=2&volume=64&enabled=0&key=s3cret HTTP/1.1");
    ASSERT_EQ (rig.mixes.size(), 1u);
    EXPECT_EQ (rig.mixes[0], std::make_tuple (2, 64, false));
    // The server keeps the change itself as well as reporting it: its own JSON shows the new
    // values.
    EXPECT_NE (rig.server.buildFamiliesJson().find ("{\"volume\":64,\"enabled\":false"), std::string::npos);

    // Fewer than two blanks: no target to read.
    EXPECT_EQ (rig.body ("GET /api/family?family=2&volume=64&enabled=0&key=s3cret"), "{\"ok\":false}");

    // Without a family callback the reply is an error, yet the change is still stored, as the
    // families JSON shows afterwards.
    WebServer bare;
    bare.setControlKey ("k");
    EXPECT_EQ (splitReply (bare.respond ("GET /api/family?family=3&volume=10&enabled=1&key=k HTTP/1.1", true)).body,
               "{\"ok\":false,\"error\":\"no_callback\"}");
    EXPECT_NE (bare.buildFamiliesJson().find ("{\"volume\":10,\"enabled\":true"), std::string::npos);
}

TEST (SearchRequests, ScopeBeforeAndAfterTheQuery)
{
    Rig rig;
    // Titles that begin with the query come first, across setlists: "Love You" and "Lovely" stand
    // before "You Love Me", though the last is in setlist 0. With several words each must occur,
    // in any order, so "love you" finds "You Love Me" but not "Lovely". The two letters "lo" find
    // nothing, although every title has them, and neither does a missing query. "%4Cove%20you" is
    // decoded to "Love you" and matched without regard to case.
    const struct { const char* query; const char* results; } cases[] = {
        { "?q=love&key=s3cret", "[{\"setlist\":0,\"row\":0,\"setlistName\":\"Main\",\"title\":\"Love You\"},"
                                "{\"setlist\":1,\"row\":0,\"setlistName\":\"Other\",\"title\":\"Lovely\"},"
                                "{\"setlist\":0,\"row\":1,\"setlistName\":\"Main\",\"title\":\"You Love Me\"}]" },
        { "?q=love&scope=current&key=s3cret", "[{\"setlist\":1,\"row\":0,\"setlistName\":\"Other\",\"title\":\"Lovely\"}]" },
        { "?scope=current&q=love&key=s3cret", "[{\"setlist\":1,\"row\":0,\"setlistName\":\"Other\",\"title\":\"Lovely\"}]" },
        { "?key=s3cret&scope=all&q=love+you", "[{\"setlist\":0,\"row\":0,\"setlistName\":\"Main\",\"title\":\"Love You\"},"
                                              "{\"setlist\":0,\"row\":1,\"setlistName\":\"Main\",\"title\":\"You Love Me\"}]" },
        { "?q=lo&key=s3cret", "[]" },
        { "?key=s3cret", "[]" },
        { "?q=%4Cove%20you&key=s3cret", "[{\"setlist\":0,\"row\":0,\"setlistName\":\"Main\",\"title\":\"Love You\"},"
                                        "{\"setlist\":0,\"row\":1,\"setlistName\":\"Main\",\"title\":\"You Love Me\"}]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rig.body (std::string ("GET /api/search") + c.query + " HTTP/1.1"),
                   std::string ("{\"ok\":true,\"results\":") + c.results + "}") << c.query;
}

TEST (Replies, PageAndLengths)
{
    Rig rig;
    // Asked as a peer that is not on loopback and without a key: the page is served to such a peer
    // too. The reply is taken whole here, as ask would drop the headers.
    const auto reply = rig.server.respond ("GET / HTTP/1.1\r\n\r\n", false);
    const auto parts = splitReply (reply);
    // Fixes the order of the first headers, which splitReply does not check because it looks each
    // one up by name.
    EXPECT_EQ (reply.rfind ("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ", 0), 0u);
    EXPECT_EQ (parts.body, WebServer::pageHtml);
    EXPECT_NE (parts.body.find ("<title>Tavro</title>"), std::string::npos);
    // The complete reply, byte for byte; the length 2 counts only the body "{}", not the blank
    // line before it.
    EXPECT_EQ (WebServer::makeReply ("{}", json),
               "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n"
               "Cache-Control: no-cache\r\nConnection: close\r\n\r\n{}");
}
