/*
 * Checks how a marker text is turned into the name of a song section, or into nothing when it
 * names none. The table drives the whole recognition, from trimming to the final spelling, while
 * the two single tests pin down prettifySectionName and trimWhitespace on their own.
 */
#include "song/SectionNames.h"

#include <gtest/gtest.h>

namespace
{

struct MarkerCase { std::string text; std::optional<std::string> section; };

class SectionRecognition : public ::testing::TestWithParam<MarkerCase> {};

TEST_P (SectionRecognition, GivesTheSectionName)
{
    // Compares optionals, so an empty name and no name count as different results.
    EXPECT_EQ (GetParam().section, sectionNameFromMarker (GetParam().text)) << "marker \"" << GetParam().text << "\"";
}

const std::optional<std::string> none;

// Trailing dots and colons go before the length is measured: the row ending in three dots has 33
// bytes but leaves exactly the 30 allowed. A colon cuts off what follows it. "Versed" fails
// because letters continue the known word, yet the digit in "verse2" is accepted.
INSTANTIATE_TEST_SUITE_P (Table, SectionRecognition, ::testing::Values (
    MarkerCase { "Chorus 2:", "Chorus 2" },
    MarkerCase { "CHORUS", "Chorus" },
    MarkerCase { "Verse-2", "Verse 2" },
    MarkerCase { "12@My Part", "My Part" },
    MarkerCase { "3@ tempo change ", "tempo change" },   // numbered: no word test
    MarkerCase { "12@", none },                          // no letter
    MarkerCase { "Versed", none },
    MarkerCase { "Tempo change", none },
    MarkerCase { "Solo: guitar", "Solo" },
    MarkerCase { "intro and a text of 31 bytes xx", none },
    MarkerCase { "intro and a text of 30 bytes x", "intro and a text of 30 bytes x" },
    MarkerCase { "intro and a text of 30 bytes x...", "intro and a text of 30 bytes x" },
    MarkerCase { "verse2", "verse2" },
    MarkerCase { "Chorus A", "Chorus A" },
    MarkerCase { "  \t\v\fBridge\f\v  ", "Bridge" },     // the C-locale white space
    MarkerCase { "Outro...::", "Outro" },
    MarkerCase { "PRE-CHORUS", "Pre-Chorus" },
    MarkerCase { "pre chorus", "pre chorus" },
    MarkerCase { "VERSE 2ND", "Verse 2nd" },
    MarkerCase { "Refrein", "Refrein" },
    MarkerCase { "koor", "koor" },
    MarkerCase { "Einde", "Einde" },
    MarkerCase { "2", none },
    MarkerCase { "", none },
    MarkerCase { "   ", none },
    MarkerCase { ": Chorus", none },          // nothing before the colon
    MarkerCase { "Ending-", "Ending-" },
    MarkerCase { "Part-3b", "Part 3b" },
    MarkerCase { "TAG-1", "Tag 1" }));

// A hyphen becomes a space only between a name and a digit, so "-2" stays. Capitals are lowered
// only in texts written wholly in capitals, where each word keeps its first one, even after a
// bracket.
TEST (SectionNames, PrettifyKeepsMixedCase)
{
    EXPECT_EQ ("Verse 2", prettifySectionName ("Verse-2"));
    EXPECT_EQ ("verse-x", prettifySectionName ("verse-x"));
    EXPECT_EQ ("-2", prettifySectionName ("-2"));
    EXPECT_EQ ("ChoRus", prettifySectionName ("ChoRus"));
    EXPECT_EQ ("Solo (Gtr)", prettifySectionName ("SOLO (GTR)"));
}

TEST (SectionNames, TrimWhitespaceTakesTheWholeCLocaleSet)
{
    EXPECT_EQ ("a b", trimWhitespace (" \t\n\v\f\ra b\r\f\v\n\t "));
    EXPECT_EQ ("", trimWhitespace (" \n "));
    // Byte A0, the no-break space of Windows-1252, lies outside the C-locale set and must survive
    // at both ends.
    EXPECT_EQ ("\xA0x\xA0", trimWhitespace ("\xA0x\xA0"));
}

} // namespace
