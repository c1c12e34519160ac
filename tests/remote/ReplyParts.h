#pragma once

// Splits a reply of the web server into its parts and checks its frame.

#include "tests/support/StrictJson.h"

#include <string>

namespace tavro::test
{
    struct ReplyParts
    {
        std::string statusLine, contentType, body;
        long contentLength = -1;
        bool framed = false;     // status 200, the fixed headers, a matching length
    };

    inline ReplyParts splitReply (const std::string& reply)
    {
        ReplyParts parts;
        const auto headerEnd = reply.find ("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return parts;
        const auto head = reply.substr (0, headerEnd + 2);
        parts.body = reply.substr (headerEnd + 4);
        parts.statusLine = head.substr (0, head.find ("\r\n"));

        const auto header = [&] (const std::string& name) -> std::string
        {
            const auto at = head.find ("\r\n" + name + ": ");
            if (at == std::string::npos)
                return {};
            const auto start = at + name.size() + 4;
            return head.substr (start, head.find ("\r\n", start) - start);
        };
        parts.contentType = header ("Content-Type");
        const auto length = header ("Content-Length");
        if (! length.empty())
            parts.contentLength = std::stol (length);
        parts.framed = parts.statusLine == "HTTP/1.1 200 OK"
                    && header ("Cache-Control") == "no-cache" && header ("Connection") == "close"
                    && parts.contentLength == (long) parts.body.size();
        return parts;
    }

    /** What every reply must be: framed, and either the page or strict JSON.
        Empty when it is; else what is wrong. */
    inline std::string replyProblem (const std::string& reply, const char* pageText)
    {
        const auto parts = splitReply (reply);
        if (! parts.framed)
            return "bad frame: " + reply.substr (0, 200);
        if (parts.contentType == "text/html; charset=utf-8")
            return parts.body == pageText ? std::string() : std::string ("page body differs");
        if (parts.contentType != "application/json; charset=utf-8")
            return "content type " + parts.contentType;
        const auto error = StrictJson::check (parts.body);
        if (! error.empty())
            return error + ": " + parts.body.substr (0, 300);
        return {};
    }
}
