/*
 * Checks how the text in a MIDI file becomes sung syllables. The first tests call the parsing
 * helpers directly on single strings and event bytes. The later ones build a whole file in memory,
 * read it back through MidiFile in lyricsOf, and compare what extractLyrics returns with a list of
 * expected syllables. Flags found in one event can act on the syllable after it, so the expected
 * line numbers depend on the order of the events.
 */
#include "song/LyricExtraction.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using tavro::test::Bytes;
using tavro::test::sysExText;
using tavro::test::MidiFileBuilder;

// Sends the builder's bytes through the real reader, so extraction sees events as a loaded file
// has them. The check is EXPECT because gtest's ASSERT macros only work in functions returning
// void; extraction therefore still runs after a failed read.
std::vector<LyricSyllable> lyricsOf (const MidiFileBuilder& builder)
{
    std::istringstream stream (builder.str());
    MidiFile file;
    EXPECT_TRUE (file.read (stream));
    return extractLyrics (file);
}

// ---- parseLyricSyllable ---------------------------------------------------

struct SyllableCase
{
    std::string input;
    // The table rows are filled in by position, so the order of these flags must stay the same as
    // the table's columns.
    bool breakOnly, startsNewWord, startsNewLine, endsWord, endsLine;
    std::string text;
};

class LyricSyllableParsing : public ::testing::TestWithParam<SyllableCase> {};

TEST_P (LyricSyllableParsing, FindsTheBreaksAroundTheText)
{
    const auto& c = GetParam();
    const auto parsed = parseLyricSyllable (c.input);

    EXPECT_EQ (c.breakOnly, parsed.breakOnly);
    EXPECT_EQ (c.startsNewWord, parsed.startsNewWord);
    EXPECT_EQ (c.startsNewLine, parsed.startsNewLine);
    EXPECT_EQ (c.endsWord, parsed.endsWord);
    EXPECT_EQ (c.endsLine, parsed.endsLine);
    EXPECT_EQ (c.text, parsed.text);
}

// A break character at the end sets endsLine but not endsWord; "py \r" has both only because of
// its space. A backslash followed by n or r counts as a break when nothing follows it, while in
// "\\night" the backslash alone is the break. A lone "/" or " " sets its start flag with empty
// text, yet is not breakOnly, and this difference decides below whether the next syllable hears of
// it.
INSTANTIATE_TEST_SUITE_P (Table, LyricSyllableParsing, ::testing::Values (
    //            input         break  newW   newL   endW   endL   text
    SyllableCase { "\r",         true,  true,  true,  true,  true,  "" },
    SyllableCase { "\n",         true,  true,  true,  true,  true,  "" },
    SyllableCase { "\r\n",       true,  true,  true,  true,  true,  "" },
    SyllableCase { "\\n",        true,  true,  true,  true,  true,  "" },
    SyllableCase { "\\r",        true,  true,  true,  true,  true,  "" },
    SyllableCase { "\\r\\n",     true,  true,  true,  true,  true,  "" },
    SyllableCase { "Hel",        false, false, false, false, false, "Hel" },
    SyllableCase { "\\Hel",      false, true,  true,  false, false, "Hel" },
    SyllableCase { "/world",     false, true,  true,  false, false, "world" },
    SyllableCase { "\nday",      false, true,  true,  false, false, "day" },
    SyllableCase { " lo",        false, true,  false, false, false, "lo" },
    SyllableCase { "lo ",        false, false, false, true,  false, "lo" },
    SyllableCase { "py\r",       false, false, false, false, true,  "py" },
    SyllableCase { "py\\n",      false, false, false, false, true,  "py" },
    SyllableCase { "py\\r\\n",   false, false, false, false, true,  "py" },
    SyllableCase { "py \r",      false, false, false, true,  true,  "py" },
    SyllableCase { "\\night",    false, true,  true,  false, false, "night" },   // the letter stays
    SyllableCase { "\\rain ",    false, true,  true,  true,  false, "rain" },
    SyllableCase { "/",          false, true,  true,  false, false, "" },
    SyllableCase { " ",          false, true,  false, false, false, "" },
    SyllableCase { "/ \\n",      true,  true,  true,  false, true,  "" }));

// ---- isLyricMetadata and readMetaText --------------------------------------

TEST (LyricMetadata, RecognisesHeaderTagsCopyrightsAndAddresses)
{
    for (const char* text : { "@KMIDI KARAOKE FILE", "@TMy song", "@LENG", "@V0100",
                              "(C) 1999 Someone", " /(c) me", "see www.example.org",
                              "http://x", "at https://y" })
        EXPECT_TRUE (isLyricMetadata (text)) << text;

    for (const char* text : { "", " / \\\r\n", "Hello", "@X tag", "a (C) b", "@k lower" })
        EXPECT_FALSE (isLyricMetadata (text)) << text;
}

TEST (MetaText, ReadsTheDataAfterTheLength)
{
    const auto meta = [] (Bytes bytes) { MidiFileEvent e; e.bytes = std::move (bytes); return readMetaText (e); };

    EXPECT_EQ ("abc", meta ({ 0xFF, 0x05, 0x03, 'a', 'b', 'c' }));
    EXPECT_EQ ("ab", meta ({ 0xFF, 0x05, 0x05, 'a', 'b' }));                  // cut at the event's end
    EXPECT_EQ ("", meta ({ 0xFF, 0x05, 0x00 }));
    // Each length byte gives seven bits and its top bit says that another follows, so 80 80 80 01
    // is a length of 1. The next case needs a fifth byte and gives nothing, although data follows.
    EXPECT_EQ ("x", meta ({ 0xFF, 0x01, 0x80, 0x80, 0x80, 0x01, 'x' }));      // four length bytes
    EXPECT_EQ ("", meta ({ 0xFF, 0x01, 0x80, 0x80, 0x80, 0x81, 0x01, 'x' })); // five
    EXPECT_EQ ("", meta ({ 0xFF, 0x01, 0x81 }));                              // length cut off
    EXPECT_EQ ("", meta ({ 0xFF, 0x01 }));
    // Only events starting with 0xFF have meta text; a note and a System Exclusive event give an
    // empty string.
    EXPECT_EQ ("", meta ({ 0x90, 0x3C, 0x40 }));
    EXPECT_EQ ("", meta ({ 0xF0, 0x01, 0x41 }));
}

// ---- extractLyrics -------------------------------------------------------

struct Expected { std::string text; int line; bool newWord, newLine, endWord, endLine; };

void expectSyllables (const std::vector<LyricSyllable>& actual, const std::vector<Expected>& expected)
{
    // Stops here on a different count, because the loop indexes both lists with the same i. ASSERT
    // leaves this helper only, not the test that called it.
    ASSERT_EQ (expected.size(), actual.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("syllable " + std::to_string (i) + " \"" + expected[i].text + "\"");
        EXPECT_EQ (expected[i].text, actual[i].text);
        EXPECT_EQ (expected[i].line, actual[i].line);
        EXPECT_EQ (expected[i].newWord, actual[i].startsNewWord);
        EXPECT_EQ (expected[i].newLine, actual[i].startsNewLine);
        EXPECT_EQ (expected[i].endWord, actual[i].endsWord);
        EXPECT_EQ (expected[i].endLine, actual[i].endsLine);
    }
}

TEST (LyricExtraction, ReadsKaraokeTextEvents)
{
    MidiFileBuilder file;
    // The two "@" events give no syllables. The deltas add up, so the syllables lie at ticks 480,
    // 720 and 960.
    file.track().text (0, 0x01, "@KMIDI KARAOKE FILE").text (0, 0x01, "@TMy song")
                .text (480, 0x01, "\\Hel").text (240, 0x01, "lo ").text (240, 0x01, "/world").endOfTrack();

    const auto lyrics = lyricsOf (file);
    expectSyllables (lyrics, { { "Hel", 0, true, true, false, false },
                               { "lo", 0, false, false, true, false },
                               { "world", 1, true, true, false, false } });

    EXPECT_EQ (480, lyrics[0].tick);
    EXPECT_DOUBLE_EQ (0.5, lyrics[0].seconds);
    EXPECT_DOUBLE_EQ (1.0, lyrics[2].seconds);
}

TEST (LyricExtraction, PrefersLyricEventsToTextEvents)
{
    MidiFileBuilder file;
    // One lyric event (0x05) is enough to leave out the text events (0x01), even an earlier one.
    // The first syllable starts a word and a line without any break in its text.
    file.track().text (0, 0x01, "text").text (10, 0x05, "lyric").endOfTrack();

    expectSyllables (lyricsOf (file), { { "lyric", 0, true, true, false, false } });
}

TEST (LyricExtraction, CountsLinesFromLineBreaks)
{
    MidiFileBuilder file;
    file.track().text (0, 0x05, "Hap").text (10, 0x05, "py\r").text (10, 0x05, "birth").text (10, 0x05, "day")
                .text (10, 0x05, "\n").text (10, 0x05, "to").text (10, 0x05, "\\n").text (10, 0x05, "you")
                .text (10, 0x05, "/").text (10, 0x05, "dear").text (10, 0x05, " ").text (10, 0x05, "friend")
                .endOfTrack();

    expectSyllables (lyricsOf (file), { { "Hap", 0, true, true, false, false },
                                        { "py", 0, false, false, false, true },
                                        { "birth", 1, true, true, false, false },
                                        { "day", 1, false, false, false, false },
                                        { "to", 2, true, true, false, false },
                                        { "you", 3, true, true, false, false },
                                        { "dear", 3, false, false, false, false },      // "/" alone is lost
                                        { "friend", 3, false, false, false, false } });
}

TEST (LyricExtraction, CleansControlBytesAndSkipsMetadata)
{
    MidiFileBuilder file;
    // The zero byte disappears, the byte 0x01 becomes a space and the tab stays, giving "ab c\td".
    // The event of two zero bytes is empty after cleaning and yields no syllable.
    file.track().meta (0, 0x05, { 'a', 0x00, 'b', 0x01, 'c', '\t', 'd' })
                .text (10, 0x05, "www.example.org").text (10, 0x05, "/(C) 2001")
                .meta (10, 0x05, { 0x00, 0x00 })
                .endOfTrack();

    expectSyllables (lyricsOf (file), { { "ab c\td", 0, true, true, false, false } });
}

TEST (LyricExtraction, OrdersByTickThenTrack)
{
    MidiFileBuilder file;
    // An empty first track still takes index 0, so the lyric tracks are 1 and 2. "one" and "two"
    // both fall on tick 100, where the lower track comes first.
    file.track().endOfTrack();
    file.track().text (100, 0x05, "one").endOfTrack();
    file.track().text (50, 0x05, "zero").text (50, 0x05, "two").endOfTrack();

    const auto lyrics = lyricsOf (file);
    ASSERT_EQ (3u, lyrics.size());
    EXPECT_EQ ("zero", lyrics[0].text);
    EXPECT_EQ ("one", lyrics[1].text);
    EXPECT_EQ (1, lyrics[1].track);
    EXPECT_EQ ("two", lyrics[2].text);
    EXPECT_EQ (2, lyrics[2].track);
}

TEST (LyricExtraction, ReadsSystemExclusiveLyricsAsLines)
{
    MidiFileBuilder file;
    // Each System Exclusive lyric is one whole line: a control byte inside it is dropped without
    // leaving a space, and text after a line break is cut off. Once such lyrics exist, the
    // ordinary text event is not used.
    file.track().sysex (0, sysExText ("Hel\x01lo world", 0x00))
                .sysex (10, sysExText ("second line\nignored", 0x00))
                .text (10, 0x01, "text event")
                .endOfTrack();

    expectSyllables (lyricsOf (file), { { "Hello world", 0, true, true, false, false },
                                        { "second line", 1, true, true, false, false } });
}

TEST (LyricExtraction, LeavesSystemExclusiveChordTextToTheChords)
{
    MidiFileBuilder file;
    // The second argument is 0x01 here instead of 0x00, which makes the event a chord. It must not
    // count as a lyric, or the sung text events would be left out as in the test above.
    file.track().sysex (0, sysExText ("Am", 0x01)).text (0, 0x01, "sung").text (10, 0x01, " words")
                .endOfTrack();

    expectSyllables (lyricsOf (file), { { "sung", 0, true, true, false, false },
                                        { "words", 0, true, false, false, false } });
}

TEST (LyricExtraction, GivesNothingWithoutLyrics)
{
    MidiFileBuilder file;
    file.track().noteOn (0, 0, 60, 100).noteOff (480, 0, 60).endOfTrack();
    EXPECT_TRUE (lyricsOf (file).empty());
}

} // namespace
