/*
 * Checks the conversion of a text notation for bytes into the bytes themselves, down to the exact
 * wording of the diagnostics. convertText runs one text through the converter and gathers the
 * result flag, the bytes and the messages in a Conversion. Two tables feed two parameterised
 * tests: accepted texts must give their bytes and no message, refused ones must fail with one
 * exact message and keep the bytes written before the failing token. Two single tests then cover
 * where a conversion stops and how convertLine takes its line number from the caller.
 */
#include "song/MidiTextConverter.h"
#include "tests/support/CerrCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using tavro::test::CerrCapture;

namespace
{

// Owns copies of all that one run gave, so tests can compare them after the streams and the
// capture are gone.
struct Conversion
{
    bool ok;
    std::vector<uint8_t> bytes;
    std::string errors;
};

Conversion convertText (const std::string& text)
{
    // Has to exist before convert runs, or the messages would be missed; its text is copied into
    // the result before it goes out of scope.
    CerrCapture capture;
    std::istringstream in (text);
    std::ostringstream out;
    Conversion c;
    c.ok = MidiTextConverter::convert (in, out);
    // One named copy is needed: begin and end taken from two separate out.str() calls would belong
    // to different temporary strings.
    const auto s = out.str();
    c.bytes.assign (s.begin(), s.end());
    c.errors = capture.text();
    return c;
}

struct GoodCase
{
    // Read up to its terminating zero, so a case cannot contain a zero byte in its text.
    const char* text;
    std::vector<uint8_t> bytes;
};

/** The token text with line breaks shown, for readable test names. */
std::string shown (const char* text)
{
    std::string out;
    for (const char* c = text; *c != 0; ++c)
        out += *c == '\n' ? std::string ("\\n") : *c == '\r' ? std::string ("\\r") : std::string (1, *c);
    return out.empty() ? "(empty)" : out;
}

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter; without it the struct would appear as a dump of its raw memory.
void PrintTo (const GoodCase& c, std::ostream* os) { *os << shown (c.text); }

class ByteNotationGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P (ByteNotationGood, WritesTheBytesItSpells)
{
    const auto& p = GetParam();
    const auto c = convertText (p.text);
    EXPECT_TRUE (c.ok) << c.errors;
    EXPECT_EQ (c.bytes, p.bytes) << "text: " << p.text;
    // Success must also be silent: a correct result accompanied by a message fails here.
    EXPECT_EQ (c.errors, "");
}

// Some rows worked out: v128 is 1 × 128 + 0, so 81 00 with the top bit marking continuation. t120
// is 60,000,000 / 120 = 500,000 microseconds, 07 A1 20, and its sign is ignored. p0 is the centre
// 8192, low seven bits first, and p+5 is clamped to the result of p1. 1'300 keeps the low byte of
// 0x12C, while u reverses the byte order. Two digits such as 10 are hexadecimal, but 101 is
// binary; a comma separates two half bytes. A lone + writes a space.
INSTANTIATE_TEST_SUITE_P (Tokens, ByteNotationGood, ::testing::Values (
    GoodCase { "4d 54 68 64\n'0 0 0 6", { 0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06 } },
    GoodCase { "v0", { 0x00 } },
    GoodCase { "v127", { 0x7F } },
    GoodCase { "v128", { 0x81, 0x00 } },
    GoodCase { "v268435456", { 0x81, 0x80, 0x80, 0x80, 0x00 } },
    GoodCase { "v4294967295", { 0x8F, 0xFF, 0xFF, 0xFF, 0x7F } },
    GoodCase { "p0", { 0x00, 0x40 } },
    GoodCase { "p-1", { 0x00, 0x00 } },
    GoodCase { "p1", { 0x7F, 0x7F } },
    GoodCase { "p+5", { 0x7F, 0x7F } },
    GoodCase { "t120", { 0x07, 0xA1, 0x20 } },
    GoodCase { "t-120", { 0x07, 0xA1, 0x20 } },
    GoodCase { "2'1000", { 0x03, 0xE8 } },
    GoodCase { "2u'1000", { 0xE8, 0x03 } },
    GoodCase { "u2'1000", { 0xE8, 0x03 } },
    GoodCase { "1'300", { 0x2C } },
    GoodCase { "'255 '-128 '-1", { 0xFF, 0x80, 0xFF } },
    GoodCase { "3'65536", { 0x01, 0x00, 0x00 } },
    GoodCase { "4'-2", { 0xFF, 0xFF, 0xFF, 0xFE } },
    GoodCase { "4u'1", { 0x01, 0x00, 0x00, 0x00 } },
    GoodCase { "'1.0", { 0x3F, 0x80, 0x00, 0x00 } },
    GoodCase { "8'-2.0", { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
    GoodCase { "101", { 0x05 } },
    GoodCase { "10", { 0x10 } },
    GoodCase { "1010,0101", { 0xA5 } },
    GoodCase { "1,1", { 0x11 } },
    GoodCase { "11111111", { 0xFF } },
    GoodCase { "+A", { 0x41 } },
    GoodCase { "+ 41", { 0x20, 0x41 } },
    GoodCase { "\"MTrk\"", { 'M', 'T', 'r', 'k' } },
    GoodCase { "\"a\\\"b\"", { 'a', '"', 'b' } },
    GoodCase { "\"ab\"0c", { 'a', 'b', 0x0C } },
    GoodCase { "\"open to the end", { 'o', 'p', 'e', 'n', ' ', 't', 'o', ' ', 't', 'h', 'e', ' ', 'e', 'n', 'd' } },
    GoodCase { "fF\t0a  ; comment 00", { 0xFF, 0x0A } },
    GoodCase { "# a comment\n/ another\n01", { 0x01 } },
    GoodCase { "01\n02\n", { 0x01, 0x02 } },
    GoodCase { "01\n\n02", { 0x01, 0x02 } },
    GoodCase { "01 ; comment\r\n02", { 0x01, 0x02 } },
    GoodCase { "", {} }));

// A refused text. Both the bytes already written and the message are part of the expected
// behaviour, so changing the wording of a diagnostic means changing its row too.
struct BadCase
{
    const char* text;
    std::vector<uint8_t> bytesBefore;   // what stays written
    const char* errors;                 // exact diagnostic text
};

void PrintTo (const BadCase& c, std::ostream* os) { *os << shown (c.text); }

class ByteNotationBad : public ::testing::TestWithParam<BadCase> {};

TEST_P (ByteNotationBad, FailsWithItsTextAndKeepsEarlierBytes)
{
    const auto& p = GetParam();
    const auto c = convertText (p.text);
    EXPECT_FALSE (c.ok);
    EXPECT_EQ (c.bytes, p.bytesBefore);
    // Compares the whole captured text, final newline included, so a second message after the
    // first would fail as well.
    EXPECT_EQ (c.errors, p.errors);
}

// The diagnostics come in two shapes: v, p and t without a usable number report "line: 1:" and no
// token, the other rows quote the token. Limits sit next to accepted values of the table above:
// v4294967296 is one more than the largest accepted quantity, and '300 is refused although 1'300,
// with its explicit size, is cut to one byte. In the row with zz, 01 and 02 stay written while 03
// and 04 do not appear. In the carriage return row, 01\r has three characters and is therefore
// read as binary.
INSTANTIATE_TEST_SUITE_P (Tokens, ByteNotationBad, ::testing::Values (
    BadCase { "'300", {}, "Error on line 1 at token: '300\nDecimal number out of range from 0 to 255\n" },
    BadCase { "'-129", {}, "Error on line 1 at token: '-129\nDecimal number out of range from -128 to 127\n" },
    BadCase { "01\n02 zz 03\n04", { 0x01, 0x02 }, "Error on line 2 at token: zz\nInvalid character in hexadecimal number.\n" },
    BadCase { "vx", {}, "Error on line: 1: 'v' needs to be followed immediately by a decimal digit\n" },
    BadCase { "px", {}, "Error on line: 1: 'p' needs to be followed immediately by a floating-point number\n" },
    BadCase { "t", {}, "Error on line: 1: 't' needs to be followed immediately by a floating-point number\n" },
    BadCase { "+AB", {}, "Error on line 1 at token: +AB\ncharacter byte word is too long -- specify only one character\n" },
    BadCase { "''1", {}, "Error on line 1 at token: ''1\nextra quote in decimal number\n" },
    BadCase { "'1-", {}, "Error on line 1 at token: '1-\nminus sign must immediately follow quote mark\n" },
    BadCase { "'--1", {}, "Error on line 1 at token: '--1\ncannot have more than two minus signs in number\n" },
    BadCase { ".'1", {}, "Error on line 1 at token: .'1\ncannot have decimal marker before quote\n" },
    BadCase { "'1.2.3", {}, "Error on line 1 at token: '1.2.3\nextra period in decimal number\n" },
    BadCase { "5'1", {}, "Error on line 1 at token: 5'1\ncannot have numbers before quote in decimal number\n" },
    BadCase { "24'1", {}, "Error on line 1 at token: 24'1\ninvalid byte specificaton before quote in decimal number\n" },
    BadCase { "uu'1", {}, "Error on line 1 at token: uu'1\nextra \"u\" in decimal number\n" },
    BadCase { "'1u", {}, "Error on line 1 at token: '1u\ncannot have endian specified after quote\n" },
    BadCase { "'1x", {}, "Error on line 1 at token: '1x\nInvalid character in decimal number (character number 2)\n" },
    BadCase { "2'", {}, "Error on line 1 at token: 2'\nthere must be a decimal number after the quote\n" },
    BadCase { "3'-1", {}, "Error on line 1 at token: 3'-1\nnegative decimal numbers cannot be stored in 3 bytes\n" },
    BadCase { "8'1", {}, "Error on line 1 at token: 8'1\nonly floating-point numbers can use 8 bytes\n" },
    BadCase { "2'1.5", {}, "Error on line 1 at token: 2'1.5\nfloating-point numbers can be only 4 or 8 bytes\n" },
    BadCase { "111111111", {}, "Error on line 1 at token: 111111111\ntoo many digits in binary number\n" },
    BadCase { "11111,1", {}, "Error on line 1 at token: 11111,1\ntoo many digits to left of comma\n" },
    BadCase { "1,11111", {}, "Error on line 1 at token: 1,11111\ntoo many digits to right of comma\n" },
    BadCase { "1,1,1", {}, "Error on line 1 at token: 1,1,1\nextra comma in binary number\n" },
    BadCase { ",11", {}, "Error on line 1 at token: ,11\ncannot start binary number with a comma\n" },
    BadCase { "11,", {}, "Error on line 1 at token: 11,\ncannot end binary number with a comma\n" },
    BadCase { "102", {}, "Error on line 1 at token: 102\nInvalid character in binary number (character is 2)\n" },
    // A carriage return belongs to the line's last token.
    BadCase { "01\r\n02\r\n", {}, "Error on line 1 at token: 01\r\nInvalid character in binary number (character is \r)\n" },
    // Overflows and zero tempo are token errors, never undefined behaviour.
    BadCase { "t0", {}, "Error on line 1 at token: t0\ntempo must be a positive number of beats per minute\n" },
    BadCase { "t-0.0", {}, "Error on line 1 at token: t-0.0\ntempo must be a positive number of beats per minute\n" },
    BadCase { "v4294967296", {}, "Error on line 1 at token: v4294967296\nnumber is too large for a variable-length quantity\n" },
    BadCase { "v99999999999999999999999", {}, "Error on line 1 at token: v99999999999999999999999\nnumber is too large for a variable-length quantity\n" },
    BadCase { "4'99999999999999999999", {}, "Error on line 1 at token: 4'99999999999999999999\ndecimal number is too large\n" },
    BadCase { "'-99999999999999999999", {}, "Error on line 1 at token: '-99999999999999999999\ndecimal number is too large\n" },
    BadCase { "p+nan", {}, "Error on line 1 at token: p+nan\npitch-bend value is not a number\n" }));

// The valid 02 on the third line must not be written, which shows that conversion ends at the
// failure instead of skipping the bad line.
TEST (ByteNotation, StopsAtTheFirstFailingLine)
{
    const auto c = convertText ("01\nzz\n02\n");
    EXPECT_FALSE (c.ok);
    EXPECT_EQ (c.bytes, std::vector<uint8_t> ({ 0x01 }));
}

TEST (ByteNotation, ConvertLineNumbersItsErrors)
{
    CerrCapture capture;
    std::ostringstream out;
    // The number 42 is only passed through to the message. The valid ff before the bad token is
    // still written, as one byte of value 255.
    EXPECT_FALSE (MidiTextConverter::convertLine ("ff gg", 42, out));
    EXPECT_EQ (capture.text(), "Error on line 42 at token: gg\nInvalid character in hexadecimal number.\n");
    EXPECT_EQ (out.str(), "\xff");
}

} // namespace
