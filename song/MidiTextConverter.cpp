/*
 * Scans text line by line, cuts each line into tokens at blanks and writes the bytes each token
 * stands for. A token's first character, then the marks inside it, then its length select one
 * writer; quoted strings are copied directly by the line scanner. The writers check a token
 * completely before their first output, so a rejected token adds no bytes, while those of earlier
 * tokens remain. A false result passes unchanged up through the line to the whole conversion,
 * which then stops. No state lives between calls apart from the streams the caller supplies.
 */
#include "song/MidiTextConverter.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace
{

// The line feed counts here for text given directly to convertLine; convert has already removed
// it.
bool isDelimiter (char c)    { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit (char c)        { return c >= '0' && c <= '9'; }

// Looks at one character only, so a sign or point with no digits after it passes and parseReal
// then yields 0.
bool startsReal (char c)     { return isDigit (c) || c == '.' || c == '-' || c == '+'; }

void put (std::ostream& out, uint8_t byte)
{
    out.put ((char) byte);
}

// Shifts out the low count bytes of value, dropping anything above them; a negative number arrives
// in two's complement and keeps its sign bits. For 0x07A120 in 3 bytes the shifts are 16, 8, 0,
// giving 07 A1 20, or 20 A1 07 when little-endian. count must not exceed 8, or the shift would
// leave the 64-bit range.
void putMultiByte (std::ostream& out, uint64_t value, int count, bool littleEndian)
{
    for (int i = 0; i < count; ++i)
    {
        const int shift = littleEndian ? 8 * i : 8 * (count - 1 - i);
        put (out, (uint8_t) (value >> shift));
    }
}

// Only reports; the caller must still return false to stop the conversion.
void tokenError (int line, const std::string& token, const std::string& message)
{
    std::cerr << "Error on line " << line << " at token: " << token << '\n'
              << message << std::endl;
}

/** Reads a signed decimal integer that must fill the whole text; false on
    overflow or a stray character. */
bool parseInteger (const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;

    size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative)
        ++i;

    // A lone minus sign has no digits and is refused.
    if (i >= text.size())
        return false;

    uint64_t magnitude = 0;
    // The negative side reaches one further than the positive, so -9223372036854775808 is accepted
    // while 9223372036854775808 is not.
    const uint64_t limit = negative ? (uint64_t) std::numeric_limits<int64_t>::max() + 1
                                    : (uint64_t) std::numeric_limits<int64_t>::max();
    for (; i < text.size(); ++i)
    {
        if (! isDigit (text[i]))
            return false;

        const uint64_t digit = (uint64_t) (text[i] - '0');
        // Tests before multiplying whether magnitude * 10 + digit would pass the limit, so the sum
        // itself never overflows.
        if (magnitude > (limit - digit) / 10)
            return false;

        magnitude = magnitude * 10 + digit;
    }

    // Negated while still unsigned, because a magnitude of 2^63 has no positive int64_t to negate.
    // The caller's value is left untouched on every failing path above.
    value = negative ? (int64_t) (0 - magnitude) : (int64_t) magnitude;
    return true;
}

/** strtod over the whole rest of a token; the part after the number is ignored
    as the notation always did. */
double parseReal (const std::string& text)
{
    return std::strtod (text.c_str(), nullptr);
}

bool writeVariableLength (const std::string& token, int line, std::ostream& out)
{
    // The leading digits, as a decimal integer; the rest of the token is ignored.
    uint64_t value = 0;
    for (size_t i = 1; i < token.size() && isDigit (token[i]); ++i)
    {
        // Checked after each digit: value is at most 32 bits before the step, so ten times it plus
        // 9 cannot overflow 64 bits.
        value = value * 10 + (uint64_t) (token[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max())
        {
            tokenError (line, token, "number is too large for a variable-length quantity");
            return false;
        }
    }

    // Seven bits per group: the 32-bit maximum accepted above needs exactly five.
    uint8_t groups[5];
    int count = 0;
    // The body runs at least once, so v0 still writes one zero byte.
    do
    {
        groups[count++] = (uint8_t) (value & 0x7F);
        value >>= 7;
    }
    while (value != 0);

    // Groups were collected lowest first and go out highest first, with the top bit set on every
    // byte but the last. v200 splits into 0x48 and 0x01 and is written as 81 48.
    for (int i = count - 1; i >= 0; --i)
        put (out, (uint8_t) (groups[i] | (i > 0 ? 0x80 : 0x00)));

    return true;
}

bool writePitchBend (const std::string& token, int line, std::ostream& out)
{
    double x = parseReal (token.substr (1));
    // strtod also reads words such as "nan" after a sign, which gets past the first-character
    // test; converting that to int would be undefined.
    if (std::isnan (x))
    {
        tokenError (line, token, "pitch-bend value is not a number");
        return false;
    }

    x = std::min (1.0, std::max (-1.0, x));
    // Maps -1..1 onto 0..16383, rounding to nearest: -1 gives 0, 0 gives 8192 and 1 gives 16383.
    // The low seven bits go first, so p0 is written as 00 40.
    const int v = (int) ((x + 1.0) * 8191.5 + 0.5);
    put (out, (uint8_t) (v & 0x7F));
    put (out, (uint8_t) ((v >> 7) & 0x7F));
    return true;
}

bool writeTempo (const std::string& token, int line, std::ostream& out)
{
    const double bpm = std::fabs (parseReal (token.substr (1)));
    // Microseconds per quarter note, the 0.5 rounding to nearest when the fraction is cut off:
    // t120 gives 500000, written as 07 A1 20. The sign of the tempo is dropped beforehand.
    const double micros = 60000000.0 / bpm + 0.5;

    // A tempo of 0 (or one so slow that the microseconds do not fit) has no bytes.
    if (bpm == 0.0 || ! std::isfinite (micros) || micros >= 9.0e18)
    {
        tokenError (line, token, "tempo must be a positive number of beats per minute");
        return false;
    }

    putMultiByte (out, (uint64_t) (int64_t) micros, 3, false);
    return true;
}

bool writeCharacter (const std::string& token, int line, std::ostream& out)
{
    if (token.size() > 2)
    {
        tokenError (line, token, "character byte word is too long -- specify only one character");
        return false;
    }

    // A blank would have ended the token, so a bare + is the way to write a space here.
    put (out, token.size() == 2 ? (uint8_t) token[1] : (uint8_t) ' ');
    return true;
}

/** What the marks of a decimal token say about its number: where the quote
    stands, the byte count before it (0: one byte, checked against the sign),
    the byte order and whether it has a sign or a decimal marker. */
struct DecimalForm
{
    // Stays -1 until the quote is met, which is also how readDecimalForm knows which side of it a
    // character is on.
    int quote = -1;
    int count = 0;
    bool littleEndian = false, minus = false, period = false;
};

// Reads the marks of the token; false, reported, on a misplaced or repeated one.
bool readDecimalForm (const std::string& token, int line, DecimalForm& form)
{
    // One pass in which the quote divides the roles: before it, u and a single byte-count digit in
    // either order; after it, an optional minus, then digits and at most one point. "u2'-5" gives
    // little-endian, count 2 and minus, and ends up as FB FF.
    for (size_t k = 0; k < token.size(); ++k)
    {
        const char c = token[k];
        const bool afterQuote = form.quote >= 0;
        const char* error = nullptr;

        if (c == '\'')
        {
            if (afterQuote)
                error = "extra quote in decimal number";
            else
                form.quote = (int) k;
        }
        else if (c == '-')
        {
            if (form.minus)
                error = "cannot have more than two minus signs in number";
            else if (! afterQuote || (int) k != form.quote + 1)
                error = "minus sign must immediately follow quote mark";
            else
                form.minus = true;
        }
        else if (c == '.')
        {
            if (! afterQuote)
                error = "cannot have decimal marker before quote";
            else if (form.period)
                error = "extra period in decimal number";
            else
                form.period = true;
        }
        else if (c == 'u' || c == 'U')
        {
            if (afterQuote)
                error = "cannot have endian specified after quote";
            else if (form.littleEndian)
                error = "extra \"u\" in decimal number";
            else
                form.littleEndian = true;
        }
        else if (isDigit (c))
        {
            if (! afterQuote)
            {
                if (std::strchr ("12348", c) == nullptr)
                    error = "cannot have numbers before quote in decimal number";
                else if (form.count != 0)
                    error = "invalid byte specificaton before quote in decimal number";
                else
                    form.count = c - '0';
            }
        }
        else
        {
            tokenError (line, token, "Invalid character in decimal number (character number "
                                         + std::to_string (k) + ")");
            return false;
        }

        if (error != nullptr)
        {
            tokenError (line, token, error);
            return false;
        }
    }
    return true;
}

// A floating-point number in 4 bytes (the default) or 8.
bool writeDecimalReal (const std::string& number, const DecimalForm& form,
                       const std::string& token, int line, std::ostream& out)
{
    // Without a count a real number takes 4 bytes, unlike an integer, which takes one: "'1.5"
    // gives 3F C0 00 00.
    if (form.count == 0 || form.count == 4)
    {
        const float f = (float) parseReal (number);
        uint32_t bits;
        // Copies the bit pattern, so the byte order written depends on putMultiByte and not on the
        // machine.
        std::memcpy (&bits, &f, sizeof bits);
        putMultiByte (out, bits, 4, form.littleEndian);
        return true;
    }

    if (form.count == 8)
    {
        const double d = parseReal (number);
        uint64_t bits;
        std::memcpy (&bits, &d, sizeof bits);
        putMultiByte (out, bits, 8, form.littleEndian);
        return true;
    }

    tokenError (line, token, "floating-point numbers can be only 4 or 8 bytes");
    return false;
}

// An integer in the byte count the form asks for, checked against its range.
bool writeDecimalInteger (int64_t value, const DecimalForm& form,
                          const std::string& token, int line, std::ostream& out)
{
    switch (form.count)
    {
        // With no count the sign picks the range: "'-128" gives 80 and "'255" gives FF.
        case 0:
            if (form.minus && (value < -128 || value > 127))
            {
                tokenError (line, token, "Decimal number out of range from -128 to 127");
                return false;
            }
            if (! form.minus && value > 255)
            {
                tokenError (line, token, "Decimal number out of range from 0 to 255");
                return false;
            }
            put (out, (uint8_t) value);
            return true;

        case 1:
            put (out, (uint8_t) value);
            return true;

        case 2:
            putMultiByte (out, (uint64_t) value, 2, form.littleEndian);
            return true;

        case 3:
            if (form.minus)
            {
                tokenError (line, token, "negative decimal numbers cannot be stored in 3 bytes");
                return false;
            }
            putMultiByte (out, (uint64_t) value, 3, form.littleEndian);
            return true;

        case 4:
            putMultiByte (out, (uint64_t) value, 4, form.littleEndian);
            return true;

        // Reached by a count of 8, the one remaining value readDecimalForm lets through.
        default:
            tokenError (line, token, "only floating-point numbers can use 8 bytes");
            return false;
    }
}

bool writeDecimal (const std::string& token, int line, std::ostream& out)
{
    DecimalForm form;
    if (! readDecimalForm (token, line, form))
        return false;

    // writeToken sends only tokens containing a quote, so form.quote is set here. The minus sign
    // and point stay in number for the parsers to read.
    const std::string number = token.substr ((size_t) form.quote + 1);
    const bool hasDigit = number.find_first_of ("0123456789") != std::string::npos;
    if (! hasDigit)
    {
        tokenError (line, token, "there must be a decimal number after the quote");
        return false;
    }

    if (form.period)
        return writeDecimalReal (number, form, token, line, out);

    int64_t value = 0;
    // The marks were checked and a digit is present, so overflow is the one way this can fail.
    if (! parseInteger (number, value))
    {
        tokenError (line, token, "decimal number is too large");
        return false;
    }
    return writeDecimalInteger (value, form, token, line, out);
}

bool writeBinary (const std::string& token, int line, std::ostream& out)
{
    int comma = -1;
    for (size_t k = 0; k < token.size(); ++k)
    {
        const char c = token[k];
        if (c == ',')
        {
            if (k == 0)
            {
                tokenError (line, token, "cannot start binary number with a comma");
                return false;
            }
            if (comma >= 0)
            {
                tokenError (line, token, "extra comma in binary number");
                return false;
            }
            comma = (int) k;
        }
        else if (c != '0' && c != '1')
        {
            tokenError (line, token, std::string ("Invalid character in binary number (character is ") + c + ")");
            return false;
        }
    }

    auto bitsOf = [] (const std::string& digits)
    {
        unsigned v = 0;
        for (char c : digits)
            v = (v << 1) | (unsigned) (c - '0');
        return v;
    };

    // Without a comma the digits are right-aligned in one byte: "101" gives 05.
    if (comma < 0)
    {
        if (token.size() > 8)
        {
            tokenError (line, token, "too many digits in binary number");
            return false;
        }
        put (out, (uint8_t) bitsOf (token));
        return true;
    }

    if ((size_t) comma == token.size() - 1)
    {
        tokenError (line, token, "cannot end binary number with a comma");
        return false;
    }

    const std::string left = token.substr (0, (size_t) comma);
    const std::string right = token.substr ((size_t) comma + 1);
    if (left.size() > 4)
    {
        tokenError (line, token, "too many digits to left of comma");
        return false;
    }
    if (right.size() > 4)
    {
        tokenError (line, token, "too many digits to right of comma");
        return false;
    }

    // Each side fills its own half byte, padded with zeros on the left: "101,11" gives 53.
    put (out, (uint8_t) ((bitsOf (left) << 4) | bitsOf (right)));
    return true;
}

bool writeHexadecimal (const std::string& token, int line, std::ostream& out)
{
    unsigned v = 0;
    for (char c : token)
    {
        int d;
        if (c >= '0' && c <= '9')       d = c - '0';
        else if (c >= 'a' && c <= 'f')  d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')  d = c - 'A' + 10;
        else
        {
            tokenError (line, token, "Invalid character in hexadecimal number.");
            return false;
        }
        // writeToken passes at most two characters, so v stays within one byte.
        v = v * 16 + (unsigned) d;
    }

    put (out, (uint8_t) v);
    return true;
}

// Needs a non-empty token. The order of tests matters: + comes first so that +' and +, write those
// characters instead of being taken for numbers, and the quote test comes before the length test
// so that "2'1000" is not read as binary.
bool writeToken (const std::string& token, int line, std::ostream& out)
{
    const char first = token[0];

    if (first == '+')
        return writeCharacter (token, line, out);

    if (first == 'v')
    {
        if (token.size() < 2 || ! isDigit (token[1]))
        {
            std::cerr << "Error on line: " << line
                      << ": 'v' needs to be followed immediately by a decimal digit" << std::endl;
            return false;
        }
        return writeVariableLength (token, line, out);
    }

    if (first == 'p' || first == 't')
    {
        if (token.size() < 2 || ! startsReal (token[1]))
        {
            std::cerr << "Error on line: " << line << ": '" << first
                      << "' needs to be followed immediately by a floating-point number" << std::endl;
            return false;
        }
        return first == 'p' ? writePitchBend (token, line, out)
                            : writeTempo (token, line, out);
    }

    if (token.find ('\'') != std::string::npos)
        return writeDecimal (token, line, out);

    // Length decides between the plain forms: "10" is hexadecimal and gives 10, while "010" is
    // binary and gives 02.
    if (token.find (',') != std::string::npos || token.size() > 2)
        return writeBinary (token, line, out);

    return writeHexadecimal (token, line, out);
}

} // namespace

bool MidiTextConverter::convert (std::istream& text, std::ostream& bytes)
{
    std::string line;
    int lineNumber = 0;

    // Empty text succeeds without output, and a last line with no line feed is still converted.
    while (std::getline (text, line, '\n'))
        if (! convertLine (line, ++lineNumber, bytes))
            return false;

    return true;
}

bool MidiTextConverter::convertLine (const std::string& line, int lineNumber, std::ostream& bytes)
{
    size_t i = 0;
    const size_t n = line.size();

    while (i < n)
    {
        const char c = line[i];

        if (isDelimiter (c))
        {
            ++i;
            continue;
        }

        // Starts a comment only where a token could begin; inside a token these characters go to
        // its writer, so "+;" writes a semicolon.
        if (c == ';' || c == '#' || c == '/')
            break;

        if (c == '"')
        {
            // Runs to the next unescaped quote, or to the line's end.
            ++i;
            while (i < n && line[i] != '"')
            {
                // Skips the backslash so that only the quote is written; a backslash before
                // anything else is copied as it stands.
                if (line[i] == '\\' && i + 1 < n && line[i + 1] == '"')
                    ++i;
                put (bytes, (uint8_t) line[i]);
                ++i;
            }
            if (i < n)
                ++i;   // the closing quote; the next character begins a new token
            continue;
        }

        size_t end = i;
        while (end < n && ! isDelimiter (line[end]))
            ++end;

        const std::string token = line.substr (i, end - i);
        // Steps over the delimiter too. At the end of the line this makes i one more than n, which
        // the loop test accepts as finished.
        i = end + 1;

        if (! writeToken (token, lineNumber, bytes))
            return false;
    }

    return true;
}
