/*
 * Checks how chords are read out of MIDI data, first from the bytes of a single XF event and then
 * from whole files built in memory. The whole-file tests describe tracks with a builder; chordsOf
 * turns them into a stream, reads that as a MidiFile and runs extractChords on it. Where only the
 * outcome and its order matter, namesOf cuts the events down to their names. Times given to the
 * builder count from the event before in the same track, so a track has to be written in playing
 * order.
 */
#include "song/ChordExtraction.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using tavro::test::Bytes;
using tavro::test::sysExText;
using tavro::test::MidiFileBuilder;

// A failed read is reported but does not stop the helper, so extraction still runs on whatever the
// file then holds. maxSeconds sets where the last chord ends; the default of 100 suits tests that
// look only at names or order.
std::vector<ChordEvent> chordsOf (const MidiFileBuilder& builder, double maxSeconds = 100.0)
{
    std::istringstream stream (builder.str());
    MidiFile file;
    EXPECT_TRUE (file.read (stream));
    return extractChords (file, maxSeconds);
}

std::vector<std::string> namesOf (const std::vector<ChordEvent>& chords)
{
    std::vector<std::string> names;

    for (const auto& chord : chords)
        names.push_back (chord.name);

    return names;
}

using Names = std::vector<std::string>;

// Gives the data bytes alone. The meta type 0x7F is passed to the builder separately, whereas the
// table test below puts the event header in front itself.
Bytes xfChord (uint8_t root, uint8_t type, uint8_t bass, uint8_t bassType)
{
    return { 0x43, 0x7B, 0x01, root, type, bass, bassType };
}

// ---- XF chord bytes --------------------------------------------------------

struct XfCase { Bytes data; bool valid; std::string name; };

class XfChordBytes : public ::testing::TestWithParam<XfCase> {};

TEST_P (XfChordBytes, GiveTheChordName)
{
    MidiFileEvent event;
    // One length byte is enough because MIDI writes lengths below 128 as a single byte; a longer
    // row would need more.
    event.bytes = { 0xFF, 0x7F, (uint8_t) GetParam().data.size() };
    event.bytes.insert (event.bytes.end(), GetParam().data.begin(), GetParam().data.end());

    // The dash stands for "not written": rejected bytes must leave the caller's name as it was.
    std::string name = "-";
    EXPECT_EQ (GetParam().valid, parseXfChord (event, name));
    EXPECT_EQ (GetParam().valid ? GetParam().name : "-", name);
}

// In the root and bass bytes the low four bits pick the letter and the high four the accidental:
// 0x31 gives C, 0x44 gives F# and 0x25 gives Gb. A bad root or chord type rejects the whole event,
// but a bad bass only loses the bass or its type.
INSTANTIATE_TEST_SUITE_P (Table, XfChordBytes, ::testing::Values (
    XfCase { { 0x43, 0x7B, 0x01, 0x31, 0x08, 0x7F, 0x00 }, true, "Cm" },
    XfCase { { 0x43, 0x7B, 0x01, 0x44, 0x13, 0x33, 0x00 }, true, "F#7/E" },
    XfCase { { 0x43, 0x7B, 0x01, 0x37, 0x00, 0x7F, 0x00 }, true, "B" },
    XfCase { { 0x43, 0x7B, 0x01, 0x02, 0x00, 0x7F, 0x00 }, true, "Dbbb" },
    XfCase { { 0x43, 0x7B, 0x01, 0x61, 0x22, 0x7F, 0x00 }, true, "C###cc" },
    XfCase { { 0x43, 0x7B, 0x01, 0x33, 0x0A, 0x25, 0x08 }, true, "Em7/Gbm" },
    XfCase { { 0x43, 0x7B, 0x01, 0x33, 0x0A, 0x25, 0x23 }, true, "Em7/Gb" },      // bass type beyond 34
    XfCase { { 0x43, 0x7B, 0x01, 0x33, 0x0A, 0x38, 0x01 }, true, "Em7" },         // invalid bass: none
    XfCase { { 0x00, 0x43, 0x7B, 0x01, 0x35, 0x13, 0x7F, 0x00 }, true, "G7" },    // found after other bytes
    XfCase { { 0x43, 0x7B, 0x01, 0x35, 0x23, 0x7F, 0x00 }, false, "" },           // type 35
    XfCase { { 0x43, 0x7B, 0x01, 0x7F, 0x00, 0x7F, 0x00 }, false, "" },
    XfCase { { 0x43, 0x7B, 0x01, 0x30, 0x00, 0x7F, 0x00 }, false, "" },           // letter 0
    XfCase { { 0x43, 0x7B, 0x01, 0x38, 0x00, 0x7F, 0x00 }, false, "" },           // letter 8
    XfCase { { 0x43, 0x7B, 0x01, 0x71, 0x00, 0x7F, 0x00 }, false, "" },           // accidental 7
    XfCase { { 0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F }, false, "" },                 // too short
    XfCase { { 0x43, 0x7B, 0x02, 0x31, 0x00, 0x7F, 0x00 }, false, "" }));

// ---- extractChords ---------------------------------------------------------

TEST (ChordExtraction, RecognisesTextChordsByForm)
{
    MidiFileBuilder file;
    // The last text is a bare Am in a track without a name, so seven texts give six chords.
    file.track().text (0, 0x01, "[Am]").text (10, 0x01, "(G7)").text (10, 0x01, "{F}").text (10, 0x01, "Chord: Dm")
                .text (10, 0x01, "AKKOORD=C").text (10, 0x01, "ch: E7").text (10, 0x01, "Am").endOfTrack();

    EXPECT_EQ ((Names { "Am", "G7", "F", "Dm", "C", "E7" }), namesOf (chordsOf (file)));
}

TEST (ChordExtraction, TakesBareTextChordsOnlyInAChordTrack)
{
    // The first entry spells out std::pair because the list's element type is deduced from it; the
    // plain braces after it carry no type of their own.
    for (auto [trackName, bare] : { std::pair { "Chords", true }, { "  Akkoorden ", true }, { "HARMONY", true },
                                    { "Harmony 2", false }, { "Piano", false } })
    {
        MidiFileBuilder file;
        // The second track name comes before the E. In the "Piano" case E must still be left out,
        // so the first name decides for the whole track.
        file.track().text (0, 0x03, trackName).text (0, 0x01, "Am").text (10, 0x01, "[D]").text (10, 0x03, "Chords")
                    .text (10, 0x01, "E").endOfTrack();

        EXPECT_EQ ((bare ? Names { "Am", "D", "E" } : Names { "D" }), namesOf (chordsOf (file))) << trackName;
    }
}

TEST (ChordExtraction, LyricChordsNeedAForm)
{
    MidiFileBuilder file;
    // A lone C or G may just as well be sung text, so only the bracketed lyric counts.
    file.track().text (0, 0x05, "[C]").text (10, 0x05, "C").text (10, 0x05, "G").endOfTrack();
    EXPECT_EQ ((Names { "C" }), namesOf (chordsOf (file)));
}

TEST (ChordExtraction, MarkersMayBeBareChords)
{
    MidiFileBuilder file;
    // "Verse" is passed over without ending the search, "[bb7]" comes out respelled as Bb7, and
    // the text chord is ignored because markers already gave chords.
    file.track().text (0, 0x06, "Am").text (10, 0x06, "Verse").text (10, 0x06, "[bb7]").text (10, 0x01, "[C]")
                .endOfTrack();
    EXPECT_EQ ((Names { "Am", "Bb7" }), namesOf (chordsOf (file)));
}

TEST (ChordExtraction, UsesTheFirstSourceThatHoldsChords)
{
    // XF before System Exclusive before markers before text before lyrics.
    MidiFileBuilder all;
    // Each source holds a different chord, so the name shows which one won. They are written from
    // the lowest rank to the highest, all at tick 0, so file order cannot explain the result.
    all.track().text (0, 0x05, "[A]").text (0, 0x01, "[B]").text (0, 0x06, "C").sysex (0, sysExText ("D", 0x01))
               .meta (0, 0x7F, xfChord (0x35, 0x00, 0x7F, 0x00)).endOfTrack();
    EXPECT_EQ ((Names { "G" }), namesOf (chordsOf (all)));

    MidiFileBuilder noXf;
    // The XF event is present but its root 0x7F is invalid. A source counts only when it yields a
    // chord, so the search moves on to System Exclusive.
    noXf.track().text (0, 0x05, "[A]").text (0, 0x01, "[B]").text (0, 0x06, "C").sysex (0, sysExText ("D", 0x01))
                .meta (0, 0x7F, { 0x43, 0x7B, 0x01, 0x7F, 0x00, 0x7F, 0x00 }).endOfTrack();
    EXPECT_EQ ((Names { "D" }), namesOf (chordsOf (noXf)));

    MidiFileBuilder markers;
    markers.track().text (0, 0x05, "[A]").text (0, 0x01, "[B]").text (0, 0x06, "C").endOfTrack();
    EXPECT_EQ ((Names { "C" }), namesOf (chordsOf (markers)));

    MidiFileBuilder texts;
    texts.track().text (0, 0x05, "[A]").text (0, 0x01, "[B]").endOfTrack();
    EXPECT_EQ ((Names { "B" }), namesOf (chordsOf (texts)));

    MidiFileBuilder lyrics;
    lyrics.track().text (0, 0x05, "[A]").text (0, 0x01, "no chord").endOfTrack();
    EXPECT_EQ ((Names { "A" }), namesOf (chordsOf (lyrics)));

    MidiFileBuilder none;
    none.track().text (0, 0x01, "Hello").endOfTrack();
    EXPECT_TRUE (chordsOf (none).empty());
}

TEST (ChordExtraction, CutsSystemExclusiveChordTextIntoTokens)
{
    MidiFileBuilder file;
    // The escape \x01 ends before the G only because G is no hex digit; a chord starting with A to
    // F there would be swallowed by it. "xyz" is dropped as no chord, and the C after the line
    // break must not appear either.
    file.track().sysex (0, sysExText ("Am\tF#m7 xyz\x01G/B\nC", 0x01)).endOfTrack();
    EXPECT_EQ ((Names { "Am", "F#m7", "G/B" }), namesOf (chordsOf (file)));
}

TEST (ChordExtraction, DropsRepeatsAndSetsEndTimes)
{
    // 480 ticks per quarter note at 120 BPM: 960 ticks are one second.
    MidiFileBuilder file;
    // The repeated C at tick 1920 is dropped and the first one runs on until G at 1920 + 1920 =
    // 3840 ticks, which is 3840 / 960 = 4 seconds.
    file.track().text (0, 0x01, "[C]").text (1920, 0x01, "[C]").text (1920, 0x01, "[G]").endOfTrack();

    auto chords = chordsOf (file, 8.0);
    ASSERT_EQ (2u, chords.size());
    EXPECT_EQ ("C", chords[0].name);
    EXPECT_DOUBLE_EQ (0.0, chords[0].startSeconds);
    EXPECT_DOUBLE_EQ (4.0, chords[0].endSeconds);
    EXPECT_EQ ("G", chords[1].name);
    EXPECT_EQ (3840, chords[1].tick);
    EXPECT_DOUBLE_EQ (4.0, chords[1].startSeconds);
    EXPECT_DOUBLE_EQ (8.0, chords[1].endSeconds);

    // The limit now lies before G starts at 4.0, so G gets the least length, 0.01 seconds, instead
    // of a negative one.
    chords = chordsOf (file, 3.0);
    EXPECT_DOUBLE_EQ (4.01, chords[1].endSeconds);
}

TEST (ChordExtraction, LastChordAfterTheEndGetsAHundredthOfASecond)
{
    MidiFileBuilder file;
    // 9600 ticks are ten seconds, two past the limit of 8. The chord is kept and not cut off.
    file.track().text (9600, 0x01, "[Am]").endOfTrack();

    const auto chords = chordsOf (file, 8.0);
    ASSERT_EQ (1u, chords.size());
    EXPECT_DOUBLE_EQ (10.0, chords[0].startSeconds);
    EXPECT_DOUBLE_EQ (10.01, chords[0].endSeconds);
}

TEST (ChordExtraction, ChordsAtOneTimeAreApartByAHundredth)
{
    MidiFileBuilder file;
    file.track().text (0, 0x01, "[C]").text (0, 0x01, "[D]").endOfTrack();

    const auto chords = chordsOf (file, 5.0);
    ASSERT_EQ (2u, chords.size());
    // C would end where D starts, at 0, and so have no length; its end is moved up to 0.01.
    EXPECT_DOUBLE_EQ (0.01, chords[0].endSeconds);
}

TEST (ChordExtraction, OrdersByTickTrackAndSequence)
{
    MidiFileBuilder file;
    // The empty track shifts the numbering, so the chords lie in tracks 1 and 2, counted from 0.
    file.track().endOfTrack();
    file.track().text (100, 0x01, "[D]").endOfTrack();
    // E lands on tick 50 + 50 = 100, the same as D. The lower track number puts D first, while C
    // leads by its tick although its track comes last.
    file.track().text (50, 0x01, "[C]").text (50, 0x01, "[E]").endOfTrack();

    const auto chords = chordsOf (file);
    EXPECT_EQ ((Names { "C", "D", "E" }), namesOf (chords));
    EXPECT_EQ (1, chords[1].track);
    EXPECT_EQ (2, chords[2].track);
    EXPECT_LT (chords[0].sequence, chords[2].sequence);
}

} // namespace
