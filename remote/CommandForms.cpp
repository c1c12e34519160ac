#include "remote/CommandForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
    bool isBlankSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    /** Whether the decimal number text[first, end) (digits, an optional
        fraction, an optional exponent; not all digits zero) is at least 1:
        the power of ten of its first non-zero digit, with the exponent added,
        is 0 or more (the exponent read saturated). A double's range ends far
        from 1 on both sides, so this tells an overflow from an underflow. */
    bool isAtLeastOne (const std::string& text, size_t first, size_t end)
    {
        constexpr int64_t bound = int64_t (1) << 40;   // beyond any text's length
        int64_t integerDigits = 0, fractionZeros = 0;   // from the first non-zero digit; before it
        bool inFraction = false, found = false;
        size_t p = first;
        for (; p < end && (isDigit (text[p]) || text[p] == '.'); ++p)
        {
            if (text[p] == '.')
                inFraction = true;
            else if (! inFraction && (found || text[p] != '0'))
                found = true, ++integerDigits;
            else if (inFraction && ! found)
                text[p] == '0' ? (void) ++fractionZeros : (void) (found = true);
        }
        const int64_t power = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
        int64_t exponent = 0;
        bool negativeExponent = false;
        if (p < end && (text[p] == 'e' || text[p] == 'E'))
        {
            ++p;
            if (p < end && (text[p] == '+' || text[p] == '-'))
                negativeExponent = text[p++] == '-';
            for (; p < end; ++p)
                exponent = std::min (bound, exponent * 10 + (text[p] - '0'));
        }
        return power + (negativeExponent ? -exponent : exponent) >= 0;
    }

    // One "%d" field from pos: blank space, a sign, digits. pos moves past it.
    std::optional<int> readInt (const std::string& text, size_t& pos)
    {
        // Works on a copy, so pos stays where it was when no number is found.
        size_t p = pos;
        while (p < text.size() && isBlankSpace (text[p]))
            ++p;
        bool negative = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            negative = text[p++] == '-';
        if (p >= text.size() || ! isDigit (text[p]))
            return std::nullopt;

        int64_t value = 0;
        // One more than the largest int, because the smallest int has that magnitude:
        // "-2147483648" is valid, "2147483648" is not.
        constexpr int64_t limit = (int64_t) std::numeric_limits<int>::max() + 1;
        bool tooLarge = false;
        for (; p < text.size() && isDigit (text[p]); ++p)
        {
            // Once the limit is passed, further digits are skipped without being added, so value
            // cannot overflow however long the text is.
            if (! tooLarge)
            {
                value = value * 10 + (text[p] - '0');
                tooLarge = value > limit;
            }
        }
        if (tooLarge || (! negative && value == limit))
            return std::nullopt;
        pos = p;
        return (int) (negative ? -value : value);
    }

    bool startsWith (const std::string& text, const char* prefix)
    {
        return text.rfind (prefix, 0) == 0;
    }
}

std::optional<SetlistRow> parseSetlistRow (const std::string& text)
{
    size_t pos = 0;
    const auto setlist = readInt (text, pos);
    // The colon must follow at once: "3:7" gives setlist 3, row 7, while "3 :7" is rejected.
    if (! setlist || pos >= text.size() || text[pos] != ':')
        return std::nullopt;
    ++pos;
    const auto row = readInt (text, pos);
    if (! row)
        return std::nullopt;
    return SetlistRow { *setlist, *row };
}

std::optional<int> parseLeadingInt (const std::string& text)
{
    size_t pos = 0;
    return readInt (text, pos);
}

double parseDecimalSeconds (const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && isBlankSpace (text[p]))
        ++p;
    const size_t start = p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        ++p;
    const size_t digitsStart = p;
    size_t mantissaDigits = 0;
    while (p < text.size() && isDigit (text[p]))
        ++p, ++mantissaDigits;
    if (p < text.size() && text[p] == '.')
    {
        ++p;
        while (p < text.size() && isDigit (text[p]))
            ++p, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return 0.0;
    size_t end = p;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E'))
    {
        size_t q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            ++q;
        if (q < text.size() && isDigit (text[q]))
        {
            while (q < text.size() && isDigit (text[q]))
                ++q;
            end = q;
        }
    }

    // from_chars takes no '+' and never reads the locale.
    double value = 0.0;
    const char* first = text.data() + digitsStart;
    const auto result = std::from_chars (first, text.data() + end, value, std::chars_format::general);
    const bool negative = text[start] == '-';
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: the nearest of the largest and zero.
        value = isAtLeastOne (text, digitsStart, end) ? std::numeric_limits<double>::max() : 0.0;
    }
    else if (result.ec != std::errc())
    {
        return 0.0;
    }
    return negative ? -value : value;
}

int64_t secondsToSampleTarget (double seconds, double rate)
{
    // 1.5 s at 48000 Hz gives 72000. The comparison is written so that NaN fails it and ends at 0
    // like negative values.
    const double target = seconds * rate;
    if (! (target > 0.0))
        return 0;   // also NaN
    // The largest double below 2^63 converts without overflow.
    constexpr double highest = 9223372036854774784.0;
    if (target >= highest)
        return (int64_t) highest;
    return (int64_t) target;
}

bool isAcceptedCommand (const std::string& command, bool developerCommandsAllowed)
{
    if (command == "play" || command == "stop" || command == "next" || command == "resume")
        return true;

    // The colon is part of each prefix, so "jumpnext:1:2" does not match "jump:". A matching
    // prefix settles the answer: "load:2:5" is accepted, and "load:-1:0" is refused even with
    // developer commands allowed.
    for (const char* prefix : { "load:", "playnow:", "queue:", "jump:", "jumpnext:" })
    {
        if (startsWith (command, prefix))
        {
            const auto place = parseSetlistRow (command.substr (std::char_traits<char>::length (prefix)));
            return place && place->setlist >= 0 && place->row >= 0;
        }
    }

    if (! developerCommandsAllowed)
        return false;
    if (command == "recordstop")
        return true;
    // Only the prefix is tested here; the text behind it is left to whoever executes the command.
    for (const char* prefix : { "seek:", "snapshot:", "settings:", "record:", "click:", "backupto:", "restorefrom:" })
        if (startsWith (command, prefix))
            return true;
    return false;
}
