/*
 * Checks, repairs and converts text byte by byte, with no state kept between calls. Two UTF-8
 * rules live side by side: withInvalidUtf8Replaced() relies on the strict wellFormedLength(),
 * while isValidUtf8() has a looser test of its own. Text can therefore pass the second and still
 * be changed by the first: ED A0 80 is accepted, yet becomes three U+FFFD.
 */
#include "song/TextEncoding.h"

#include <cstdint>

namespace
{
    /** The length of the well-formed UTF-8 sequence at i, 0 when there is none. */
    size_t wellFormedLength (const std::string& text, size_t i)
    {
        // Past the end this yields 0, which lies outside every continuation range, so a cut-off
        // sequence fails without a length check.
        const auto byte = [&] (size_t k) { return i + k < text.size() ? (uint8_t) text[i + k] : 0; };
        const auto in = [] (uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; };
        const uint8_t lead = byte (0);

        if (lead < 0x80)
            return 1;
        if (in (lead, 0xC2, 0xDF))
            return in (byte (1), 0x80, 0xBF) ? 2 : 0;

        // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
        uint8_t lo = 0x80, hi = 0xBF;
        size_t length = 0;

        if (in (lead, 0xE0, 0xEF))
        {
            length = 3;
            // E0 A0 80 is U+0800, the first code point that needs three bytes; ED 9F BF is U+D7FF,
            // the last before the surrogates.
            lo = lead == 0xE0 ? 0xA0 : 0x80;
            hi = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (in (lead, 0xF0, 0xF4))
        {
            length = 4;
            // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte
            // range.
            lo = lead == 0xF0 ? 0x90 : 0x80;
            hi = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
        {
            return 0;
        }

        if (! in (byte (1), lo, hi))
            return 0;

        for (size_t k = 2; k < length; ++k)
            if (! in (byte (k), 0x80, 0xBF))
                return 0;

        return length;
    }
}

std::string withInvalidUtf8Replaced (const std::string& text)
{
    std::string result;
    result.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        if (const auto length = wellFormedLength (text, i))
        {
            result.append (text, i, length);
            i += length;
        }
        else
        {
            // Only one byte is skipped, so valid text after a broken sequence survives: E2 82 41
            // becomes two U+FFFD and then "A".
            result += "\xEF\xBF\xBD";
            ++i;
        }
    }

    return result;
}

bool isValidUtf8 (const std::string& text)
{
    const size_t size = text.size();
    size_t i = 0;

    while (i < size)
    {
        // The cast matters where char is signed: without it, bytes from 80 up would compare as
        // negative and pass for ASCII.
        const auto lead = (uint8_t) text[i++];
        int continuation = 0;

        if (lead < 0x80)        continuation = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)  continuation = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)  continuation = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)  continuation = 3;
        else                    return false;

        for (int k = 0; k < continuation; ++k)
        {
            // The text ends inside a sequence, as with E2 82 alone.
            if (i >= size)
                return false;

            const auto next = (uint8_t) text[i++];

            if (next < 0x80 || next > 0xBF)
                return false;
        }
    }

    return true;
}

namespace
{
    // Code points of the bytes 80 to 9F; unassigned bytes keep their own value.
    constexpr char16_t cp1252High[32] =
    {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178
    };

    // Three bytes are the longest form needed, because the callers pass single bytes or 16-bit
    // table values. 0x20AC becomes E2 82 AC.
    void appendUtf8 (std::string& out, uint32_t codePoint)
    {
        if (codePoint < 0x80)
        {
            out += (char) codePoint;
        }
        else if (codePoint < 0x800)
        {
            out += (char) (0xC0 | (codePoint >> 6));
            out += (char) (0x80 | (codePoint & 0x3F));
        }
        else
        {
            out += (char) (0xE0 | (codePoint >> 12));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3F));
            out += (char) (0x80 | (codePoint & 0x3F));
        }
    }
}

std::string cp1252ToUtf8 (const std::string& text)
{
    std::string out;
    out.reserve (text.size() * 2);

    for (char c : text)
    {
        const auto byte = (uint8_t) c;

        // Outside 80 to 9F the byte is its own code point, so E9 becomes C3 A9; inside, 85 picks
        // table entry 5, 0x2026.
        if (byte >= 0x80 && byte <= 0x9F)
            appendUtf8 (out, cp1252High[byte - 0x80]);
        else
            appendUtf8 (out, byte);
    }

    return out;
}
