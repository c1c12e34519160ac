/*
 * Checks the respelling, transposing and recognising of chord names in three ways. Tables fix the
 * expected answer for chosen names, a long run of random texts compares the matchers with
 * std::regex patterns, and very long texts show that length does no harm. The reference patterns
 * borrow trimBlanks, noteToSemitone and semitoneToNoteName from the tested code, so the comparison
 * is about matching only, and those helpers have fixed cases of their own. A change to a chord
 * form has to be made in the reference patterns too, or the comparison stops at the first text
 * that differs.
 */
#include "song/ChordNames.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace
{

struct NormaliseCase { std::string name; int transpose; std::string expected; };

class ChordNormalisation : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P (ChordNormalisation, RespellsAndTransposes)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.expected, normaliseChordName (c.name, c.transpose)) << c.name << " by " << c.transpose;
}

// Names are respelled even when transposed by 0, so E#7 becomes F7. Results use flats unless the
// root is written with a sharp, and the bass follows the root: G#m7b5/D# keeps both sharps. A
// slash starts a bass only before a note letter, so C6/9 stays whole. For the largest int the
// remainder by 12 is 7, which takes C to G; for the smallest it is 4, which takes B (11) to 15,
// that is 3 or Eb.
INSTANTIATE_TEST_SUITE_P (Table, ChordNormalisation, ::testing::Values (
    NormaliseCase { "Am7", 0, "Am7" },
    NormaliseCase { "am7", 2, "Bm7" },
    NormaliseCase { "F#m", 1, "Gm" },
    NormaliseCase { "Bb", 1, "B" },
    NormaliseCase { "C", 1, "Db" },
    NormaliseCase { "C#/G#", 1, "D/A" },
    NormaliseCase { "E#7", 0, "F7" },
    NormaliseCase { "Cb", 0, "B" },
    NormaliseCase { " N.C. ", 5, "N.C." },
    NormaliseCase { "nc", 3, "nc" },
    NormaliseCase { "H7", 0, "H7" },
    NormaliseCase { "C6/9", 0, "C6/9" },
    NormaliseCase { "C", -13, "B" },
    NormaliseCase { "C", -1, "B" },
    NormaliseCase { "C#", -13, "C" },
    NormaliseCase { "D", -26, "C" },
    NormaliseCase { "A", 15, "C" },
    NormaliseCase { "G#m7b5/D#", 12, "G#m7b5/D#" },
    NormaliseCase { "Dbmaj7/Ab", -2, "Bmaj7/Gb" },
    NormaliseCase { "Ebb", 0, "D" },
    NormaliseCase { "Cc", 0, "B" },
    NormaliseCase { "Cbbbbbb", 0, "Gb" },                     // five flats; the sixth "b" is quality
    NormaliseCase { "C/E/G", 0, "C/E/G" },                    // the last bass counts
    NormaliseCase { "C/E/G", 2, "D/E/A" },
    NormaliseCase { "C\n", 0, "C" },
    NormaliseCase { "", 4, "" },
    NormaliseCase { "C", 2147483647, "G" },                   // no overflow
    NormaliseCase { "B", -2147483647 - 1, "Eb" }));

// Semitones wrap into 0 to 11 both ways: B## is 11 + 2 = 13, so 1, and -14 becomes 10. A letter
// that is no note gives -1, and "c" lowers a note just as "b" does.
TEST (ChordHelpers, NoteNamesAndSemitones)
{
    EXPECT_EQ (0, noteToSemitone ('c', ""));
    EXPECT_EQ (11, noteToSemitone ('C', "b"));
    EXPECT_EQ (11, noteToSemitone ('C', "c"));
    EXPECT_EQ (1, noteToSemitone ('B', "##"));
    EXPECT_EQ (-1, noteToSemitone ('H', ""));
    EXPECT_EQ ("Bb", semitoneToNoteName (-2, false));
    EXPECT_EQ ("A#", semitoneToNoteName (-14, true));
    EXPECT_EQ ("C", semitoneToNoteName (24, true));
    EXPECT_EQ ("a b", trimBlanks ("\r\n\t a b \t\n\r"));
    EXPECT_EQ ("\va\f", trimBlanks (" \va\f "));   // only blanks, tabs and line breaks
}

struct RecogniseCase { std::string text; bool allowBare; bool recognised; std::string chord; };

class ChordRecognition : public ::testing::TestWithParam<RecogniseCase> {};

TEST_P (ChordRecognition, FindsChordsInTheirForms)
{
    const auto& c = GetParam();
    // A text that is not recognised must leave the caller's string untouched.
    std::string chord = "unchanged";
    EXPECT_EQ (c.recognised, recogniseChordText (c.text, c.allowBare, chord)) << c.text;
    EXPECT_EQ (c.recognised ? c.chord : "unchanged", chord) << c.text;
}

// The chord comes back trimmed but not respelled. Allowing bare chords does not loosen the forms:
// "[Hello]" fails on its content, and "[Am] and more" fails because the text as a whole is no
// chord.
INSTANTIATE_TEST_SUITE_P (Table, ChordRecognition, ::testing::Values (
    RecogniseCase { "[Am]", false, true, "Am" },
    RecogniseCase { "(G7)", false, true, "G7" },
    RecogniseCase { "{F}", false, true, "F" },
    RecogniseCase { " [ Dm7 ] ", false, true, "Dm7" },
    RecogniseCase { "Chord: Dm", false, true, "Dm" },
    RecogniseCase { "AKKOORD=C", false, true, "C" },
    RecogniseCase { "ch: E7", false, true, "E7" },
    RecogniseCase { "cho = Bbmaj7", false, true, "Bbmaj7" },
    RecogniseCase { "Am", false, false, "" },
    RecogniseCase { "Am", true, true, "Am" },
    RecogniseCase { "C", false, false, "" },
    RecogniseCase { "[C]", false, true, "C" },
    RecogniseCase { "N.C.", true, true, "N.C." },
    RecogniseCase { "nc", true, true, "nc" },
    RecogniseCase { "Csus4", true, true, "Csus4" },
    RecogniseCase { "Cmaj7(#11)/G", true, true, "Cmaj7(#11)/G" },
    RecogniseCase { "F#m7-5", true, true, "F#m7-5" },
    RecogniseCase { "Hello", true, false, "" },
    RecogniseCase { "[Hello]", true, false, "" },
    RecogniseCase { "Chord: X", true, false, "" },
    RecogniseCase { "[Am] and more", true, false, "" },
    RecogniseCase { "[]", true, false, "" },
    RecogniseCase { "Ab", true, true, "Ab" },
    RecogniseCase { "Abbb", true, true, "Abbb" },
    RecogniseCase { "Ab7/Eb", true, true, "Ab7/Eb" },
    RecogniseCase { "A/", true, false, "" },
    RecogniseCase { "", true, false, "" },
    RecogniseCase { " \r\n", true, false, "" }));

// ---- the matchers against std::regex --------------------------------------
//
// The chord forms are matched without std::regex, which overflows the stack
// on long texts. On short texts std::regex is safe, so random texts from an
// alphabet that exercises every part of the patterns must give the same
// answers (and the same captured chords) from both.

struct ReferencePatterns
{
    // Any opening bracket goes with any closing one, so "[Am)" matches. The \s here also takes
    // vertical tabs and form feeds, which trimBlanks keeps: a form feed before the chord is
    // skipped, but one after it stays in the capture and makes the symbol fail.
    std::regex bracket { R"(^\s*[\[\(\{]\s*([^\]\)\}]+)\s*[\]\)\}]\s*$)", std::regex::ECMAScript };
    std::regex prefix { R"(^\s*(?:chord|akkoord|cho|ch)\s*[:=]\s*(.+?)\s*$)", std::regex::ECMAScript | std::regex::icase };
    // At most one quality word is allowed, and it must come before the figures: Csus4 matches,
    // C7sus4 does not. Because case is ignored, a capital B also counts as a flat.
    std::regex symbol { R"(^(?:N\.?C\.?|[A-Ga-g](?:#{1,3}|b{1,3}|c{1,3})?(?:(?:maj|min|dim|aug|sus|add|m|M)?[0-9+#b()\-]*)?(?:/[A-Ga-g](?:#{1,3}|b{1,3}|c{1,3})?)?)$)",
                        std::regex::ECMAScript | std::regex::icase };
    // Splits far more than valid chords, since the quality may be any text without a line break.
    // It is matched as short as possible, so the last slash with a note letter gives the bass and
    // earlier ones stay in the quality.
    std::regex parts { R"(^([A-Ga-g])([#bc]{0,5})(.*?)(?:/([A-Ga-g])([#bc]{0,5}))?$)", std::regex::ECMAScript };

    bool isChordSymbol (const std::string& text) const
    {
        return std::regex_match (trimBlanks (text), symbol);
    }

    bool recognise (const std::string& text, bool allowBare, std::string& chord) const
    {
        const auto trimmed = trimBlanks (text);

        if (trimmed.empty())
            return false;

        // The match results point into trimmed, which therefore has to outlive them and stay
        // unchanged.
        std::smatch m;
        std::string candidate;

        if (std::regex_match (trimmed, m, bracket) || std::regex_match (trimmed, m, prefix))
            candidate = trimBlanks (m[1].str());
        else if (allowBare)
            candidate = trimmed;
        else
            return false;

        // A text that has a form but no chord inside ends here; it is not tried again as a bare
        // chord.
        if (! isChordSymbol (candidate))
            return false;

        chord = candidate;
        return true;
    }

    std::string normalise (const std::string& name, int transpose) const
    {
        const auto trimmed = trimBlanks (name);
        std::string lower = trimmed;

        // The lower-case copy serves only the "no chord" test, so "N.C." is returned as it was
        // written.
        for (auto& c : lower)
            c = (char) std::tolower ((unsigned char) c);

        if (trimmed.empty() || lower == "n.c." || lower == "nc")
            return trimmed;

        std::smatch m;

        if (! std::regex_match (trimmed, m, parts))
            return trimmed;

        // Only the root's accidentals choose between sharps and flats. C/F# moved by 0 thus
        // becomes C/Gb.
        const bool sharps = m[2].str().find ('#') != std::string::npos;
        auto result = semitoneToNoteName (noteToSemitone (m[1].str()[0], m[2].str()) + transpose, sharps) + m[3].str();

        if (m[4].matched)
            result += "/" + semitoneToNoteName (noteToSemitone (m[4].str()[0], m[5].str()) + transpose, sharps);

        return result;
    }
};

// Lengths run from 0 up to and including maxLength. The alphabet must not be empty, or size() - 1
// would wrap round; a character listed twice is drawn twice as often.
std::string randomText (std::mt19937& random, const std::string& alphabet, size_t maxLength)
{
    const size_t length = std::uniform_int_distribution<size_t> (0, maxLength) (random);
    std::uniform_int_distribution<size_t> pick (0, alphabet.size() - 1);
    std::string text;

    for (size_t i = 0; i < length; ++i)
        text += alphabet[pick (random)];

    return text;
}

TEST (ChordMatchers, AgreeWithTheRegularExpressions)
{
    const ReferencePatterns reference;
    // The fixed seed repeats the same texts on every run with one standard library, so a failure
    // can be reproduced. Other libraries may draw different texts, as the standard leaves the
    // distributions' method open.
    std::mt19937 random (20240611);

    // Every character class the patterns tell apart, and prefixes that make
    // random texts reach the interesting parts often.
    const std::string alphabet = std::string ("ABCDEFGHNabcdefghmnM#/0123456789+()-[]{}:=. \t\r\n\v\f") + '\x80' + "jiusdgkorM";
    // The 24 starts are used in turn, about 8,333 times each; the two empty ones leave room for
    // wholly random texts.
    const std::vector<std::string> starts = { "", "", "C", "Am", "Cb", "[", " (", "{ ", "chord:", "Ch =", "akkoord:", "cho:", "CH:",
                                              "N.", "n.c", "Cmaj", "Ebb", "Gsus", "B/", "c#", "Dadd", "Fdim", "Eaug", "Amin" };

    int symbols = 0, recognised = 0, respelled = 0;

    for (int i = 0; i < 200000; ++i)
    {
        const auto text = starts[(size_t) i % starts.size()] + randomText (random, alphabet, 9);

        const bool symbol = reference.isChordSymbol (text);
        // An ASSERT stops at the first difference, which would otherwise be reported up to 200000
        // times.
        ASSERT_EQ (symbol, isChordSymbol (text)) << "isChordSymbol \"" << text << "\"";
        symbols += symbol ? 1 : 0;

        for (bool allowBare : { false, true })
        {
            // No chord can be "-", as a symbol starts with a letter. Comparing the strings
            // therefore also catches a chord written despite a false result.
            std::string expected = "-", actual = "-";
            ASSERT_EQ (reference.recognise (text, allowBare, expected), recogniseChordText (text, allowBare, actual))
                << "recogniseChordText \"" << text << "\" bare " << allowBare;
            ASSERT_EQ (expected, actual) << "recogniseChordText \"" << text << "\"";
            // Counted only without bare chords, so the figure stands for texts in brackets or
            // after a prefix and none is counted twice.
            recognised += (! allowBare && expected != "-") ? 1 : 0;
        }

        // Every text goes through, chord or not, because normalising accepts any quality: "Dxyz"
        // moved by 3 becomes "Fxyz".
        const auto normalised = reference.normalise (text, 3);
        ASSERT_EQ (normalised, normaliseChordName (text, 3)) << "normaliseChordName \"" << text << "\"";
        respelled += normalised != trimBlanks (text) ? 1 : 0;
    }

    // The random texts must reach the accepting paths often, or the
    // comparison above proves little.
    EXPECT_GT (symbols, 5000);
    EXPECT_GT (recognised, 1000);
    EXPECT_GT (respelled, 20000);
}

TEST (ChordMatchers, TakeTextsOfAnyLength)
{
    // Long enough to overflow the stack of a backtracking matcher many times over.
    const std::string digits (200000, '7');
    EXPECT_TRUE (isChordSymbol ("C" + digits));
    // C and E both rise by 2, to D and to 6, which is written Gb because the root has no sharp.
    EXPECT_EQ ("D" + digits + "/Gb", normaliseChordName ("C" + digits + "/E", 2));

    std::string chord;
    EXPECT_TRUE (recogniseChordText ("[C" + digits + "]", false, chord));
    // The prefix form fits, but after the long run of blanks only "x" is left, which is no chord.
    EXPECT_FALSE (recogniseChordText ("Chord: " + std::string (200000, ' ') + "x", false, chord));
    EXPECT_FALSE (recogniseChordText ("[" + std::string (200000, 'a') + "]", true, chord));
    EXPECT_TRUE (isChordSymbol (std::string (200000, 'b')));   // root b, then "b" as flats and quality
    EXPECT_FALSE (isChordSymbol ("C" + std::string (200000, 'x')));
    // The text rejected as a symbol just above is still transposed, with its long tail kept as the
    // quality.
    EXPECT_EQ ("Db" + std::string (200000, 'x'), normaliseChordName ("C" + std::string (200000, 'x'), 1));
}

} // namespace
