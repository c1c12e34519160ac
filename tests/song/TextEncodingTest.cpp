#include "song/TextEncoding.h"

#include <gtest/gtest.h>

namespace
{

struct Utf8Case { std::string bytes; bool valid; };

class Utf8Rule : public ::testing::TestWithParam<Utf8Case> {};

TEST_P (Utf8Rule, AcceptsOnlyCompleteSequences)
{
    EXPECT_EQ (GetParam().valid, isValidUtf8 (GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P (Table, Utf8Rule, ::testing::Values (
    Utf8Case { "", true },
    Utf8Case { "plain ASCII", true },
    Utf8Case { "caf\xC3\xA9", true },
    Utf8Case { "\xE2\x82\xAC", true },            // euro sign
    Utf8Case { "\xF0\x9F\x8E\xB5", true },        // a four-byte form
    Utf8Case { "\xE0\x80\x80", true },            // overlong three-byte form: not checked
    Utf8Case { "\xED\xA0\x80", true },            // surrogate: not checked
    Utf8Case { "caf\xE9", false },                // Windows-1252 e acute
    Utf8Case { "\xC0\xA9", false },               // lead bytes C0 and C1 are never valid
    Utf8Case { "\xC1\xA9", false },
    Utf8Case { "\xF5\x80\x80\x80", false },
    Utf8Case { "\xC3", false },                   // cut off by the end
    Utf8Case { "\xE2\x82", false },
    Utf8Case { "\xC3\x41", false },               // continuation outside 80-BF
    Utf8Case { "\x80", false }));                 // stray continuation byte

struct ReplacementCase { std::string bytes; std::string replaced; };

class Utf8Replacement : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P (Utf8Replacement, EachByteOutsideAWellFormedSequenceBecomesTheReplacementCharacter)
{
    EXPECT_EQ (GetParam().replaced, withInvalidUtf8Replaced (GetParam().bytes));
    EXPECT_TRUE (isValidUtf8 (withInvalidUtf8Replaced (GetParam().bytes)));
}

#define FFFD "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P (Table, Utf8Replacement, ::testing::Values (
    ReplacementCase { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF" },
    ReplacementCase { "\xED\xA0\x80", FFFD FFFD FFFD },                 // surrogate
    ReplacementCase { "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD },       // above U+10FFFF
    ReplacementCase { "\xC0\xAF", FFFD FFFD },                           // overlong two-byte form
    ReplacementCase { "\xE0\x80\xAF", FFFD FFFD FFFD },                 // overlong three-byte form
    ReplacementCase { "\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD },       // overlong four-byte form
    ReplacementCase { "a\xE2\x85", "a" FFFD FFFD },                      // cut off by the end
    ReplacementCase { "\xF3" "a\xF3" "a", FFFD "a" FFFD "a" }));
#undef FFFD

struct Cp1252Case { std::string bytes; std::string utf8; };

class Cp1252Conversion : public ::testing::TestWithParam<Cp1252Case> {};

TEST_P (Cp1252Conversion, MapsEveryByte)
{
    EXPECT_EQ (GetParam().utf8, cp1252ToUtf8 (GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P (Table, Cp1252Conversion, ::testing::Values (
    Cp1252Case { "abc", "abc" },
    Cp1252Case { "\xE9", "\xC3\xA9" },                // é
    Cp1252Case { "\xA0", "\xC2\xA0" },
    Cp1252Case { "\xFF", "\xC3\xBF" },
    Cp1252Case { "\x80", "\xE2\x82\xAC" },            // €
    Cp1252Case { "\x92", "\xE2\x80\x99" },            // right single quote
    Cp1252Case { "\x9F", "\xC5\xB8" },                // Ÿ
    Cp1252Case { "\x81", "\xC2\x81" },                // the five unassigned bytes keep their value
    Cp1252Case { "\x8D", "\xC2\x8D" },
    Cp1252Case { "\x8F", "\xC2\x8F" },
    Cp1252Case { "\x90", "\xC2\x90" },
    Cp1252Case { "\x9D", "\xC2\x9D" },
    Cp1252Case { "\xC3\xA9", "\xC3\x83\xC2\xA9" }));  // valid UTF-8 is converted byte by byte too

TEST (Cp1252Conversion, AlwaysGivesValidUtf8)
{
    std::string everyByte;

    for (int b = 1; b < 256; ++b)
        everyByte += (char) b;

    EXPECT_TRUE (isValidUtf8 (cp1252ToUtf8 (everyByte)));
}

} // namespace
