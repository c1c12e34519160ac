/*
 * Writes chords.json and lyrics.json texts into small packages, lets readChordsAndLyrics apply
 * them to a prepared song and compares the result. The prepared song already holds one chord and
 * one lyric, so a test can tell replaced content from kept content. Its tempo and sample rate fix
 * the expected ticks and samples, and the time of its single event influences where the last chord
 * ends.
 */
#include "song/Song.h"
#include "song/TavroPackage.h"
#include "tests/song/package/PackageTestSupport.h"

#include <gtest/gtest.h>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    // At 120 BPM and 48000 Hz, one second is 960 ticks in these tests and 48000 samples. The chord
    // "MIDI" and the lyric "midi" are markers that show whether the reader replaced the lists.
    Song songWithLastEventAt (double seconds)
    {
        Song song;
        song.sampleRate = 48000.0;
        song.tempo = { { 0, 0.0, 120.0 } };
        SongEvent event;
        event.seconds = seconds;
        song.events.push_back (event);
        song.chords.push_back ({ 0, 0.0, 1.0, 0, 0, "MIDI" });
        SongLyric lyric;
        lyric.text = "midi";
        song.lyrics.push_back (lyric);
        return song;
    }

    // The song is taken by value, changed in place by the reader and handed back, so each call
    // starts from a fresh one. The scratch folder has to outlive the read.
    Song readInto (const std::vector<Entry>& entries, Song song = songWithLastEventAt (2.0))
    {
        ScratchFolder scratch;
        tp::readChordsAndLyrics (scratch.package (entries), song);
        return song;
    }
}

// Three of the seven elements survive. A negative time, an empty name, a time of 1e300 and a bare
// number are each skipped without spoiling the rest, and the name may stand under "chord" or
// "label". The capital in Chords.json shows that the entry name is matched without regard to case.
TEST (PackageChords, SortedWithEndsAndSkippedElements)
{
    const auto song = readInto ({ { "Chords.json", textBytes (R"({"chords": [
        {"time": 1, "chord": "Am"}, {"time": 0.5, "label": "C"}, {"time": 3, "chord": "G7"},
        {"time": -1, "chord": "F"}, {"time": 2, "chord": ""}, {"time": 1e300, "chord": "E"}, 42]})"), 0 } },
        songWithLastEventAt (10.0));

    ASSERT_EQ (song.chords.size(), 3u);
    const char* names[] = { "C", "Am", "G7" };
    const double starts[] = { 0.5, 1.0, 3.0 };
    // A chord ends where the next one starts; the last one runs to the song's last event at 10 s.
    const double ends[] = { 1.0, 3.0, 10.0 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (song.chords[i].name, names[i]);
        EXPECT_DOUBLE_EQ (song.chords[i].startSeconds, starts[i]);
        EXPECT_DOUBLE_EQ (song.chords[i].endSeconds, ends[i]);
        EXPECT_EQ (song.chords[i].sample, std::llround (starts[i] * 48000.0));
        // For example, the chord at 0.5 s lands on sample 24000 and tick 480.
        EXPECT_EQ (song.chords[i].tick, std::llround (starts[i] * 960.0));
        EXPECT_EQ (song.chords[i].track, 0);
    }

    // Without a later MIDI event the last chord lasts 4 s.
    const auto shortSong = readInto ({ { "chords.json", textBytes (R"([{"time": 1, "chord": "D"}])"), 0 } });
    // The song's last event is at 2 s, yet the end is 1 + 4 = 5 s. In the case above the event at
    // 10 s lies beyond 3 + 4 = 7 s and therefore sets the end.
    ASSERT_EQ (shortSong.chords.size(), 1u);
    EXPECT_DOUBLE_EQ (shortSong.chords[0].endSeconds, 5.0);
}

// Each text serves as both files at once. Whether it is empty, broken, of the wrong shape or lacks
// names, the lists from the MIDI file must stay instead of being cleared.
TEST (PackageChords, NothingUsableKeepsTheSongsChords)
{
    for (const char* json : { "[]", R"([{"time": 1}])", "{broken", R"({"other": []})", R"("text")" })
    {
        const auto song = readInto ({ { "chords.json", textBytes (json), 0 }, { "lyrics.json", textBytes (json), 0 } });
        ASSERT_EQ (song.chords.size(), 1u) << json;
        EXPECT_EQ (song.chords[0].name, "MIDI") << json;
        ASSERT_EQ (song.lyrics.size(), 1u) << json;
        EXPECT_EQ (song.lyrics[0].text, "midi") << json;
    }
}

// A line with "words" gives one lyric per word and its "text" is not used, so "dear" does not
// appear. A line without them becomes one lyric. The element with just a time gives nothing and
// takes no line number, which is why the last line is 2 and not 3.
TEST (PackageLyrics, WordsAndLinesWithTheirFlags)
{
    const auto song = readInto ({ { "lyrics.json", textBytes (R"({"lyrics": [
        {"time": 1, "text": "Hello dear world", "words": [{"text": "Hel", "time": 1}, {"text": "lo"}, {"text": "world", "time": 1.5}]},
        {"time": 2, "text": "Second line"},
        {"time": 2.5},
        {"time": 3, "words": [{"text": "", "time": 3.2}]}]})"), 0 } });

    struct Expected { const char* text; double seconds; int line; bool newLine; bool endLine; };
    // "lo" has no time of its own and gets 1 s, the time of both its line and the word before it.
    // A word with empty text is kept.
    const Expected expected[] = {
        { "Hel", 1.0, 0, true, false }, { "lo", 1.0, 0, false, false }, { "world", 1.5, 0, false, true },
        { "Second line", 2.0, 1, true, true }, { "", 3.2, 2, true, true },
    };

    ASSERT_EQ (song.lyrics.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& l = song.lyrics[i];
        EXPECT_EQ (l.text, expected[i].text) << i;
        EXPECT_DOUBLE_EQ (l.seconds, expected[i].seconds) << i;
        EXPECT_EQ (l.sample, std::llround (expected[i].seconds * 48000.0)) << i;
        EXPECT_EQ (l.line, expected[i].line) << i;
        EXPECT_EQ (l.startsNewLine, expected[i].newLine) << i;
        EXPECT_EQ (l.endsLine, expected[i].endLine) << i;
        EXPECT_TRUE (l.startsNewWord && l.endsWord) << i;
        EXPECT_EQ (l.track, 0) << i;
    }
}

TEST (PackageLyrics, SortedByTimeKeepingFileOrderForEqualTimes)
{
    const auto song = readInto ({ { "lyrics.json", textBytes (R"([
        {"time": 5, "text": "later"}, {"time": 1, "text": "first"}, {"time": 5, "text": "same time"},
        {"time": -3, "text": "before the start"}])"), 0 } });

    ASSERT_EQ (song.lyrics.size(), 4u);
    const char* order[] = { "before the start", "first", "later", "same time" };
    const int lines[] = { 3, 1, 0, 2 };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (song.lyrics[i].text, order[i]);
        EXPECT_EQ (song.lyrics[i].line, lines[i]);
    }

    // Unlike a chord, a lyric before the start is kept. Its sample is held at 0 instead of -3 *
    // 48000 = -144000.
    EXPECT_EQ (song.lyrics[0].sample, 0);
}

// The three bytes of the mark must be skipped before parsing. The second entry shares the folder
// Top, so lyrics.json is found below a common top folder too.
TEST (PackageLyrics, Utf8TextAndAByteOrderMark)
{
    const auto song = readInto ({ { "Top/lyrics.json", textBytes ("\xEF\xBB\xBF[{\"time\": 1, \"text\": \"caf\xC3\xA9\"}]"), 0 },
                                  { "Top/song.mid", textBytes ("x"), 0 } });
    ASSERT_EQ (song.lyrics.size(), 1u);
    EXPECT_EQ (song.lyrics[0].text, "caf\xC3\xA9");
}
