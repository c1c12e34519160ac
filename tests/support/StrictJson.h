/*
 * Checks JSON by recursive descent in one forward pass, building no values. check() makes a
 * short-lived parser over the caller's text and calls value(), which picks a routine from the next
 * byte; object() and array() call value() again for what they hold. The routines share a byte
 * position and an error string: each moves the position past what it accepts, or returns false
 * through fail(), and that false travels up unchanged.
 */
#pragma once

// A strict JSON checker for tests: the grammar of RFC 8259 and nothing more
// (no NaN, Infinity, comments, trailing commas, raw control characters or
// invalid UTF-8), one value and nothing after it. Common tools accept NaN.

#include <string>

namespace tavro::test
{
    class StrictJson
    {
    public:
        /** Empty when the text is one valid JSON value, else what is wrong and where. */
        static std::string check (const std::string& text)
        {
            StrictJson p (text);
            p.skipBlanks();
            if (! p.value (0))
                return p.error;
            p.skipBlanks();
            // Catches leftovers such as the 1 in "01", because number() stops after a leading
            // zero.
            if (p.pos != p.text.size())
            {
                p.fail ("text after the value");
                return p.error;
            }
            return {};
        }

        // Relies on fail() storing a non-empty message for every rejection.
        static bool isValid (const std::string& text) { return check (text).empty(); }

    private:
        explicit StrictJson (const std::string& t) : text (t) {}

        // Keeps the first message, with a zero-based byte offset, and returns false so callers can
        // write "return fail (...)". For "[1,]" the result is "value expected at byte 3".
        bool fail (const char* what)
        {
            if (error.empty())
                error = std::string (what) + " at byte " + std::to_string (pos);
            return false;
        }

        // The cast keeps bytes from 0x80 up positive, so -1 can only mean the end of the text.
        int peek() const { return pos < text.size() ? (unsigned char) text[pos] : -1; }

        void skipBlanks()
        {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;
        }

        bool literal (const char* word)
        {
            const std::string w (word);
            // A text that ends early, such as "tru", compares unequal here, so no separate length
            // check is needed.
            if (text.compare (pos, w.size(), w) != 0)
                return fail ("unknown literal");
            pos += w.size();
            return true;
        }

        bool value (int depth)
        {
            // Bounds the recursion, and so the stack use. The outermost value has depth 0, so 201
            // nested arrays pass if the innermost is empty, but a value inside that one fails.
            if (depth > 200)
                return fail ("nesting too deep");
            switch (peek())
            {
                case '{': return object (depth);
                case '[': return array (depth);
                case '"': return string();
                case 't': return literal ("true");
                case 'f': return literal ("false");
                case 'n': return literal ("null");
                // Also takes the end of the text and stray bytes, which number() reports as "value
                // expected".
                default:  return number();
            }
        }

        bool object (int depth)
        {
            ++pos;
            skipBlanks();
            // The only place a '}' may come without a member before it; after a comma the loop
            // demands another name, which rules out a trailing comma. Names are not compared, so
            // duplicates pass.
            if (peek() == '}') { ++pos; return true; }
            for (;;)
            {
                skipBlanks();
                if (peek() != '"')
                    return fail ("member name expected");
                if (! string())
                    return false;
                skipBlanks();
                if (peek() != ':')
                    return fail ("':' expected");
                ++pos;
                skipBlanks();
                if (! value (depth + 1))
                    return false;
                skipBlanks();
                if (peek() == ',') { ++pos; continue; }
                if (peek() == '}') { ++pos; return true; }
                return fail ("',' or '}' expected");
            }
        }

        bool array (int depth)
        {
            ++pos;
            skipBlanks();
            if (peek() == ']') { ++pos; return true; }
            for (;;)
            {
                skipBlanks();
                if (! value (depth + 1))
                    return false;
                skipBlanks();
                if (peek() == ',') { ++pos; continue; }
                if (peek() == ']') { ++pos; return true; }
                return fail ("',' or ']' expected");
            }
        }

        static bool isDigit (int c) { return c >= '0' && c <= '9'; }

        bool number()
        {
            if (peek() == '-')
                ++pos;
            if (peek() == '0')
                ++pos;
            else if (isDigit (peek()))
                while (isDigit (peek())) ++pos;
            else
                return fail ("value expected");
            if (peek() == '.')
            {
                ++pos;
                if (! isDigit (peek()))
                    return fail ("digit after '.' expected");
                while (isDigit (peek())) ++pos;
            }
            if (peek() == 'e' || peek() == 'E')
            {
                ++pos;
                if (peek() == '+' || peek() == '-')
                    ++pos;
                if (! isDigit (peek()))
                    return fail ("exponent digit expected");
                while (isDigit (peek())) ++pos;
            }
            return true;
        }

        static int hex (int c)
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        bool string()
        {
            ++pos;
            for (;;)
            {
                const int c = peek();
                if (c < 0)
                    return fail ("unterminated string");
                if (c == '"') { ++pos; return true; }
                if (c < 0x20)
                    return fail ("raw control character in a string");
                if (c == '\\')
                {
                    ++pos;
                    const int e = peek();
                    if (e == 'u')
                    {
                        ++pos;
                        // pos moves with i, so an error points at the offending character. Any
                        // four hex digits pass, surrogate values included, as the grammar allows.
                        for (int i = 0; i < 4; ++i, ++pos)
                            if (hex (peek()) < 0)
                                return fail ("bad \\u escape");
                        continue;
                    }
                    // The end of the text is tested before the cast to char, which would turn -1
                    // into an ordinary byte value.
                    if (e < 0 || std::string ("\"\\/bfnrt").find ((char) e) == std::string::npos)
                        return fail ("bad escape");
                    ++pos;
                    continue;
                }
                if (c < 0x80) { ++pos; continue; }
                if (! utf8Sequence())
                    return false;
            }
        }

        // Checks one multi-byte character starting at pos. pos moves only on success, so errors
        // point at the lead byte.
        bool utf8Sequence()
        {
            const int c = peek();
            int length = 0, minimum = 0, code = 0;
            if ((c & 0xE0) == 0xC0)      { length = 2; code = c & 0x1F; minimum = 0x80; }
            else if ((c & 0xF0) == 0xE0) { length = 3; code = c & 0x0F; minimum = 0x800; }
            else if ((c & 0xF8) == 0xF0) { length = 4; code = c & 0x07; minimum = 0x10000; }
            else return fail ("invalid UTF-8 lead byte");
            for (int i = 1; i < length; ++i)
            {
                if (pos + (size_t) i >= text.size() || (((unsigned char) text[pos + (size_t) i]) & 0xC0) != 0x80)
                    return fail ("invalid UTF-8 continuation");
                code = (code << 6) | (((unsigned char) text[pos + (size_t) i]) & 0x3F);
            }
            // minimum rejects overlong forms: C0 AF decodes to 0x2F, below 0x80. ED A0 80 gives
            // the surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last code point.
            if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return fail ("invalid UTF-8 code point");
            pos += (size_t) length;
            return true;
        }

        // A reference, not a copy, so the text must outlive the parser; check() ensures this by
        // keeping the parser local.
        const std::string& text;
        size_t pos = 0;
        std::string error;
    };
}
