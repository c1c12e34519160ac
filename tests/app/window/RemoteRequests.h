#pragma once

// Requests to the running program's web server, as the remote page makes
// them, for the end-to-end tests.

#include "tests/remote/SocketClient.h" // ask

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tavro::test
{
    /** Sends a control command with a control key. */
    inline std::string command (int port, const std::string& text, const std::string& key)
    {
        return ask (port, "POST /api/control?cmd=" + text + "&key=" + key);
    }

    /** Polls a request until its body satisfies the check, for up to 20 s. */
    inline std::string waitFor (int port, const std::string& requestLine, const std::function<bool (const std::string&)>& check)
    {
        std::string body;
        for (int i = 0; i < 200; ++i)
        {
            body = ask (port, requestLine);
            if (check (body))
                return body;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return body;
    }

    inline bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    /** The text of a top-level member of a flat JSON object (no nesting). */
    inline std::string member (const std::string& json, const std::string& name)
    {
        const auto at = json.find ("\"" + name + "\":");
        if (at == std::string::npos)
            return {};
        const auto start = at + name.size() + 3;
        return json.substr (start, json.find_first_of (",}", start) - start);
    }
}
