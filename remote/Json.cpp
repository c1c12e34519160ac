#include "remote/Json.h"

#include <charconv>
#include <cmath>

namespace
{
    struct Sequence
    {
        size_t length;
        bool wellFormed;
    };

    /** The UTF-8 sequence starting at text[i] by Unicode's table of
        well-formed sequences (no overlong form, no surrogate, nothing above
        U+10FFFF). An ill-formed one is its longest start that could still
        have become a character, at least one byte: each such start becomes
        one replacement character, as every strict decoder counts them. */
    Sequence sequenceAt (const std::string& text, size_t i)
    {
        const auto lead = (unsigned char) text[i];
        size_t continuations = 0;
        unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
        if (lead < 0x80)
            return { 1, true };
        if (lead >= 0xC2 && lead <= 0xDF)
            continuations = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            continuations = 2;
            if (lead == 0xE0) low = 0xA0;        // E0 80-9F would be overlong
            if (lead == 0xED) high = 0x9F;       // ED A0-BF would be a surrogate
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            continuations = 3;
            if (lead == 0xF0) low = 0x90;        // F0 80-8F would be overlong
            if (lead == 0xF4) high = 0x8F;       // F4 90 and up is above U+10FFFF
        }
        else
            return { 1, false };

        size_t length = 1;
        for (size_t k = 0; k < continuations; ++k, ++length)
        {
            if (i + length >= text.size())
                return { length, false };
            const auto next = (unsigned char) text[i + length];
            if (next < (k == 0 ? low : 0x80) || next > (k == 0 ? high : 0xBF))
                return { length, false };
        }
        return { length, true };
    }
}

std::string jsonEscape (const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve (text.size() + 8);
    for (size_t i = 0; i < text.size();)
    {
        const auto byte = static_cast<unsigned char> (text[i]);
        if (byte >= 0x80)
        {
            // Song text is read by a looser rule than a JSON reader applies.
            const auto sequence = sequenceAt (text, i);
            if (sequence.wellFormed)
                out.append (text, i, sequence.length);
            else
                out += "\xEF\xBF\xBD";
            i += sequence.length;
            continue;
        }
        ++i;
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
                    out += static_cast<char> (byte);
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
