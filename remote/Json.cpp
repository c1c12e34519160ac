/*
 * Produces the string and number text for JSON documents, using only the arguments and fixed
 * tables.
 */
#include "remote/Json.h"

#include <charconv>
#include <cmath>

std::string jsonEscape (const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve (text.size() + 8);
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative, pass the test for
        // below 0x20 and be escaped by mistake.
        const auto byte = static_cast<unsigned char> (c);
        switch (byte)
        {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x22: out += "\\\""; break;
            case 0x5C: out += "\\\\"; break;
            default:
                if (byte < 0x20)
                {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0x0F];
                }
                else
                {
                    out += c;
                }
        }
    }
    return out;
}

std::string formatFixed (double value)
{
    // to_chars never looks at the locale, which the GUI thread may switch
    // to one with a decimal comma while this runs on another thread.
    if (! std::isfinite (value))
        return "0.000000";
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    return std::string (buffer, result.ptr);
}
