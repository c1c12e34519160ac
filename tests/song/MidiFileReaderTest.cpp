/*
 * Tests MidiFileReader from file to finished Song. The fixture gives each test its own temporary
 * folder, a MidiFileBuilder writes a small file into it, and the Song that read returns is
 * compared with values worked out by hand: tempo, metre, event order, sample positions, lyrics,
 * chords and markers. Bad input must end in an exception of a certain type and text. The last test
 * reads the same files on several threads and expects the songs that a single thread got before.
 */
#include "song/MidiFileReader.h"
#include "tests/support/CerrCapture.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using tavro::test::Bytes;
using tavro::test::sysExText;
using tavro::test::MidiFileBuilder;

/** A temporary folder for the files of one test, removed afterwards. */
class MidiFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A random number in the name keeps test processes that run at the same time out of each
        // other's folders.
        std::random_device seed;
        folder = fs::temp_directory_path() / ("tavro-reader-test-" + std::to_string (seed()));
        fs::create_directories (folder);
    }

    void TearDown() override
    {
        // With an error code remove_all reports failure instead of throwing, so a file that cannot
        // be deleted does not fail the test.
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    // Without a name, each call within one test uses the same path, so a test that needs several
    // files side by side must name them.
    std::string write (const MidiFileBuilder& builder, const std::string& name = "song.mid")
    {
        return builder.writeTo ((folder / name).string());
    }

    // Uses a new reader for each call, so nothing a reader may hold carries over between reads. At
    // the default rate half a second is 24000 samples.
    Song read (const MidiFileBuilder& builder, double rate = 48000.0)
    {
        MidiFileReader reader;
        return reader.read (write (builder), rate);
    }

    fs::path folder;
};

TEST_F (MidiFileReaderTest, GivesDefaultsToAFileWithoutTempoOrMetre)
{
    MidiFileBuilder file;
    file.track().noteOn (480, 0, 60, 100).noteOff (480, 0, 60).endOfTrack();

    const auto path = write (file);
    MidiFileReader reader;
    const IMidiFileSource& source = reader;
    // Calls read through the interface. The cast is well defined because the reader itself is not
    // const, only the reference to it.
    const auto song = const_cast<IMidiFileSource&> (source).read (path, 48000.0);

    EXPECT_EQ (path, song.path);
    EXPECT_EQ (480, song.ticksPerQuarterNote);
    EXPECT_EQ (48000.0, song.sampleRate);
    EXPECT_TRUE (song.hasTiming);

    // A file that sets neither still gets one tempo point and one time signature at tick 0, so
    // code using the song finds a value from the start.
    ASSERT_EQ (1u, song.tempo.size());
    EXPECT_EQ (0, song.tempo[0].tick);
    EXPECT_EQ (0.0, song.tempo[0].seconds);
    EXPECT_EQ (120.0, song.tempo[0].bpm);

    ASSERT_EQ (1u, song.timeSignatures.size());
    EXPECT_EQ (0, song.timeSignatures[0].tick);
    EXPECT_EQ (4, song.timeSignatures[0].numerator);
    EXPECT_EQ (4, song.timeSignatures[0].denominator);

    // The end of track marker is an event too. At 120 BPM and 480 ticks per quarter note, tick 480
    // is 0.5 s or sample 24000, and the marker at tick 960 is sample 48000.
    ASSERT_EQ (3u, song.events.size());
    EXPECT_EQ (480, song.events[0].tick);
    EXPECT_DOUBLE_EQ (0.5, song.events[0].seconds);
    EXPECT_EQ (24000, song.events[0].sample);
    EXPECT_EQ ((Bytes { 0x90, 60, 100 }), song.events[0].bytes);
    EXPECT_EQ ((Bytes { 0xFF, 0x2F, 0x00 }), song.events[2].bytes);
    EXPECT_EQ (48000, song.events[2].sample);

    EXPECT_TRUE (song.lyrics.empty());
    EXPECT_TRUE (song.chords.empty());
    EXPECT_TRUE (song.markers.empty());
}

struct TempoFileCase
{
    const char* name;
    std::vector<std::tuple<int, uint32_t, uint32_t>> tempos;   // track, delta, microseconds
    // Includes the 120 BPM point at tick 0 when the file sets no usable tempo there.
    std::vector<TempoPoint> expected;
};

// Takes WithParamInterface rather than TestWithParam, which derives from ::testing::Test itself
// and would bring in that base class twice.
class TempoMapFromFile : public MidiFileReaderTest, public ::testing::WithParamInterface<TempoFileCase> {};

TEST_P (TempoMapFromFile, BuildsTheTempoPoints)
{
    const auto& c = GetParam();
    MidiFileBuilder file;
    file.track();
    file.track();

    // Deltas count from the previous event of the same track, not from the previous row of the
    // case.
    for (auto [track, delta, micros] : c.tempos)
        file.tracks[(size_t) track].tempo (delta, micros);

    // End of track has to be the last event of a track, so it is added once all tempo events are
    // in.
    for (auto& track : file.tracks)
        track.endOfTrack();

    const auto song = read (file);
    ASSERT_EQ (c.expected.size(), song.tempo.size()) << c.name;

    for (size_t i = 0; i < c.expected.size(); ++i)
    {
        EXPECT_EQ (c.expected[i].tick, song.tempo[i].tick) << c.name;
        EXPECT_NEAR (c.expected[i].seconds, song.tempo[i].seconds, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ (c.expected[i].bpm, song.tempo[i].bpm) << c.name;
    }
}

// The rate is 60000000 divided by the microseconds: 250000 gives 240 BPM. In the last case 960
// ticks at 120 BPM take 1 s and the next 960 at 60 BPM take 2 s, which puts tick 1920 at 3.0 s;
// the changes come from different tracks and are merged by tick. The index serves as the test name
// because gtest allows no spaces or punctuation there, so the messages print c.name instead.
INSTANTIATE_TEST_SUITE_P (Table, TempoMapFromFile, ::testing::Values (
    TempoFileCase { "500000 at 0", { { 0, 0, 500000 } }, { { 0, 0.0, 120.0 } } },
    TempoFileCase { "1000000 at 0", { { 0, 0, 1000000 } }, { { 0, 0.0, 60.0 } } },
    TempoFileCase { "one tick in two tracks: the later track wins",
                    { { 0, 960, 500000 }, { 1, 960, 666667 } }, { { 0, 0.0, 120.0 }, { 960, 1.0, 60000000.0 / 666667 } } },
    TempoFileCase { "a tempo of 0 microseconds is ignored", { { 0, 0, 0 }, { 0, 960, 1000000 } },
                    { { 0, 0.0, 120.0 }, { 960, 1.0, 60.0 } } },
    TempoFileCase { "changes in two tracks", { { 1, 1920, 250000 }, { 0, 960, 1000000 } },
                    { { 0, 0.0, 120.0 }, { 960, 1.0, 60.0 }, { 1920, 3.0, 240.0 } } }),
    [] (const auto& info) { return std::to_string (info.index); });

TEST_F (MidiFileReaderTest, TimesEventsFromTheTempoMap)
{
    MidiFileBuilder file;
    // The tempo event itself is still timed by the old tempo: tick 960 at 120 BPM is 1.0 s. The
    // new tempo applies only to the ticks after it.
    file.track().tempo (960, 1000000).noteOn (480, 0, 60, 1).endOfTrack();

    const auto song = read (file, 44100.0);
    ASSERT_EQ (3u, song.events.size());
    EXPECT_DOUBLE_EQ (1.0, song.events[0].seconds);
    EXPECT_DOUBLE_EQ (2.0, song.events[1].seconds);   // 480 ticks at 60 BPM after tick 960
    EXPECT_EQ (88200, song.events[1].sample);
    EXPECT_EQ (44100.0, song.sampleRate);
}

TEST_F (MidiFileReaderTest, CollectsValidTimeSignatures)
{
    MidiFileBuilder file;
    // The last argument is the power of two of the denominator, so 3 means eighths. The numerators
    // 0 and 33, the exponent 6 and the event with a single data byte are all refused. As nothing
    // valid remains at tick 0, the default 4/4 comes first, followed by 3/4 at tick 1920 and 6/8
    // at 2880.
    file.track().timeSignature (0, 0, 2).timeSignature (0, 33, 2).timeSignature (0, 4, 6)
                .timeSignature (1920, 3, 2).meta (0, 0x58, { 5 }).timeSignature (960, 6, 3).endOfTrack();

    const auto song = read (file);
    ASSERT_EQ (3u, song.timeSignatures.size());
    EXPECT_EQ (0, song.timeSignatures[0].tick);
    EXPECT_EQ (4, song.timeSignatures[0].numerator);
    EXPECT_EQ (1920, song.timeSignatures[1].tick);
    EXPECT_DOUBLE_EQ (2.0, song.timeSignatures[1].seconds);
    EXPECT_EQ (3, song.timeSignatures[1].numerator);
    EXPECT_EQ (4, song.timeSignatures[1].denominator);
    EXPECT_EQ (2880, song.timeSignatures[2].tick);
    EXPECT_EQ (6, song.timeSignatures[2].numerator);
    EXPECT_EQ (8, song.timeSignatures[2].denominator);
}

TEST_F (MidiFileReaderTest, KeepsAFirstTimeSignatureAtTickZero)
{
    MidiFileBuilder file;
    // These are the outermost accepted values: 32 with exponent 5, and 1 with exponent 0. A valid
    // signature at tick 0 takes the place of the default, and a second one on the same tick is
    // kept beside it, unlike tempos, where the later one wins.
    file.track().timeSignature (0, 32, 5).timeSignature (0, 1, 0).endOfTrack();

    const auto song = read (file);
    ASSERT_EQ (2u, song.timeSignatures.size());
    EXPECT_EQ (32, song.timeSignatures[0].numerator);
    EXPECT_EQ (32, song.timeSignatures[0].denominator);
    EXPECT_EQ (1, song.timeSignatures[1].numerator);   // equal ticks keep file order
    EXPECT_EQ (1, song.timeSignatures[1].denominator);
}

TEST_F (MidiFileReaderTest, RefusesUnreadableFiles)
{
    MidiFileReader reader;

    // Tries a path that does not exist, a file from MidiFileBuilder (2) without tracks, and an
    // empty path. All three must give the same message with the path in it.
    for (const auto& path : { (folder / "missing.mid").string(), write (MidiFileBuilder (2)), std::string() })
    {
        try
        {
            tavro::test::CerrCapture diagnostics;
            reader.read (path, 48000.0);
            // FAIL returns from the whole test, so the paths after the first one that does not
            // throw are not tried.
            FAIL() << "no exception for " << path;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ ("Cannot read MIDI file: " + path, e.what());
        }
    }
}

TEST_F (MidiFileReaderTest, RefusesADivisionOfZero)
{
    // 0 ticks per quarter note, and SMPTE time with 0 ticks per frame.
    for (int division : { 0, 0xE700 })
    {
        MidiFileBuilder file (1, division);
        // Tempo, lyric, chord and note are all present, so every kind of event that needs a time
        // is in the file when the division is refused.
        file.track().tempo (0, 500000).text (10, 0x05, "la").text (10, 0x01, "[Am]").noteOn (10, 0, 60, 1).endOfTrack();

        try
        {
            read (file);
            FAIL() << "no exception for division " << division;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ ("ticksPerQuarterNote must be positive", e.what());
        }
    }
}

TEST_F (MidiFileReaderTest, OrdersEventsBySampleThenTrack)
{
    MidiFileBuilder file;
    file.track().noteOn (10, 0, 1, 1).endOfTrack();
    // The late end markers, at tick 110, keep the group at tick 10 down to the events whose order
    // matters.
    file.track().noteOn (5, 1, 2, 1).noteOn (5, 1, 3, 1).text (0, 0x01, "x").endOfTrack (100);
    file.track().noteOn (10, 2, 4, 1).controller (0, 2, 7, 90).sysex (0, { 0x7E, 0xF7 }).endOfTrack (100);

    const auto song = read (file);
    std::vector<std::pair<int64_t, int>> order;

    for (const auto& e : song.events)
        order.emplace_back (e.tick, e.track);

    // At tick 10 the tracks follow one another as 0, 1, 2, whatever the kind of event. Track 0 has
    // two entries there because its end marker shares the tick.
    const std::vector<std::pair<int64_t, int>> expected = {
        { 5, 1 }, { 10, 0 }, { 10, 0 }, { 10, 1 }, { 10, 1 }, { 10, 2 }, { 10, 2 }, { 10, 2 }, { 110, 1 }, { 110, 2 } };
    EXPECT_EQ (expected, order);

    // Within one sample and track, file order: note, controller, System Exclusive.
    EXPECT_EQ ((Bytes { 0x92, 4, 1 }), song.events[5].bytes);
    EXPECT_EQ ((Bytes { 0xB2, 7, 90 }), song.events[6].bytes);
    EXPECT_EQ ((Bytes { 0xF0, 0x7E, 0xF7 }), song.events[7].bytes);
    EXPECT_EQ ((Bytes { 0x91, 3, 1 }), song.events[3].bytes);
    EXPECT_EQ (0xFF, song.events[4].bytes[0]);
}

TEST_F (MidiFileReaderTest, OrdersBySampleEvenWhereTicksDiffer)
{
    // At 1000 Hz and 960 ticks per quarter note, ticks 1 and 2 share sample 1:
    // track 0's later tick then comes before track 1's earlier one.
    MidiFileBuilder file (1, 960);
    file.track().noteOn (2, 0, 10, 1).endOfTrack();
    file.track().noteOn (1, 1, 20, 1).endOfTrack();
    file.track().noteOn (0, 2, 30, 1).endOfTrack();

    // One tick is 0.5 s / 960, about 0.52 ms or 0.52 samples at this rate. Tick 1 therefore rounds
    // up to sample 1, and tick 2, at 1.04, rounds down to it.
    const auto song = read (file, 1000.0);
    std::vector<std::tuple<int64_t, int, int64_t>> order;

    for (const auto& e : song.events)
        order.emplace_back (e.sample, e.track, e.tick);

    // Each pair is a note and the end marker of its track on the same tick.
    const std::vector<std::tuple<int64_t, int, int64_t>> expected = {
        { 0, 2, 0 }, { 0, 2, 0 }, { 1, 0, 2 }, { 1, 0, 2 }, { 1, 1, 1 }, { 1, 1, 1 } };
    EXPECT_EQ (expected, order);
}

TEST_F (MidiFileReaderTest, KeepsTheOrderRuleForAnyRate)
{
    // A negative rate reverses the samples; the order by (sample, track) and
    // file order within a track still hold.
    MidiFileBuilder file;
    file.track().noteOn (0, 0, 1, 1).noteOn (480, 0, 2, 1).noteOn (0, 0, 3, 1).endOfTrack();
    file.track().noteOn (480, 1, 4, 1).endOfTrack (480);

    const auto song = read (file, -48000.0);
    std::vector<std::pair<int64_t, int>> order;

    for (const auto& e : song.events)
        order.emplace_back (e.sample, e.track);

    // The latest tick now has the smallest sample, so the end of track 1 at tick 960 comes first
    // and the note at tick 0 last. Simply reversing the list would also turn round the two notes
    // of track 0 at tick 480, which have to stay in file order as events 1 and 2.
    const std::vector<std::pair<int64_t, int>> expected = {
        { -48000, 1 }, { -24000, 0 }, { -24000, 0 }, { -24000, 0 }, { -24000, 1 }, { 0, 0 } };
    EXPECT_EQ (expected, order);
    EXPECT_EQ ((Bytes { 0x90, 2, 1 }), song.events[1].bytes);
    EXPECT_EQ ((Bytes { 0x90, 3, 1 }), song.events[2].bytes);
}

TEST_F (MidiFileReaderTest, RoundsHalfASampleAwayFromZero)
{
    // 60 BPM at 256 ticks per quarter note: tick 3 is exactly 562.5 samples at 48 kHz.
    MidiFileBuilder file (0, 256);
    file.track().tempo (0, 1000000).noteOn (3, 0, 60, 1).noteOn (2, 0, 62, 1).endOfTrack();

    const auto song = read (file);
    // The value 3/256 s is exact in binary, so this is a true half and not the result of an
    // earlier rounding. Rounding halves to the even number would give 562 here, but 938 for tick 5
    // as well, so this is the line that tells the two rules apart.
    EXPECT_EQ (563, song.events[1].sample);
    EXPECT_EQ (938, song.events[2].sample);   // tick 5: 937.5
}

TEST_F (MidiFileReaderTest, ConvertsLyricsAsOneText)
{
    MidiFileBuilder latin;
    // A lone 0xE9 is not valid UTF-8, so it is read as Windows-1252, where it is an e with an
    // acute accent, C3 A9 in UTF-8.
    latin.track().text (0, 0x05, "caf\xE9").endOfTrack();
    ASSERT_EQ (1u, read (latin).lyrics.size());
    EXPECT_EQ ("caf\xC3\xA9", read (latin).lyrics[0].text);

    MidiFileBuilder utf8;
    utf8.track().text (0, 0x05, "caf\xC3\xA9").text (10, 0x05, "\xE2\x82\xAC").endOfTrack();
    const auto kept = read (utf8);
    EXPECT_EQ ("caf\xC3\xA9", kept.lyrics[0].text);
    EXPECT_EQ ("\xE2\x82\xAC", kept.lyrics[1].text);

    // One invalid syllable: all are taken as Windows-1252, the valid one too.
    MidiFileBuilder mixed;
    mixed.track().text (0, 0x05, "caf\xC3\xA9").text (10, 0x05, "\xE9t\xE9").endOfTrack();
    const auto converted = read (mixed);
    // Read as Windows-1252, the bytes C3 and A9 are two separate characters, which become C3 83
    // and C2 A9. The choice is made once for all the lyrics, so one bad syllable changes how the
    // good ones are read.
    EXPECT_EQ ("caf\xC3\x83\xC2\xA9", converted.lyrics[0].text);
    EXPECT_EQ ("\xC3\xA9t\xC3\xA9", converted.lyrics[1].text);
}

TEST_F (MidiFileReaderTest, CarriesLyricsAndChordsWithTheirSamples)
{
    MidiFileBuilder file;
    file.track().text (480, 0x05, "Hel").text (0, 0x05, "lo\r").text (480, 0x05, "there").endOfTrack (960);
    file.track().text (480, 0x01, "[Am]").text (960, 0x01, "[G]").endOfTrack();

    const auto song = read (file, 48000.0);
    ASSERT_EQ (3u, song.lyrics.size());

    const auto& there = song.lyrics[2];
    EXPECT_EQ ("there", there.text);
    EXPECT_EQ (960, there.tick);
    EXPECT_DOUBLE_EQ (1.0, there.seconds);
    EXPECT_EQ (48000, there.sample);
    EXPECT_EQ (0, there.track);
    EXPECT_EQ (1, there.line);
    EXPECT_TRUE (there.startsNewLine);
    EXPECT_TRUE (song.lyrics[1].endsLine);

    ASSERT_EQ (2u, song.chords.size());
    const auto& g = song.chords[1];
    EXPECT_EQ ("G", g.name);
    EXPECT_EQ (1440, g.tick);
    EXPECT_DOUBLE_EQ (1.5, g.startSeconds);
    EXPECT_DOUBLE_EQ (2.0, g.endSeconds);   // the last event, the end of track 0 at tick 1920
    EXPECT_EQ (72000, g.sample);
    EXPECT_EQ (1, g.track);
    // A chord lasts until the next one starts: "Am" ends where "G" begins, at tick 1440.
    EXPECT_DOUBLE_EQ (1.5, song.chords[0].endSeconds);
}

TEST_F (MidiFileReaderTest, KeepsLyricsBesideSystemExclusiveChords)
{
    MidiFileBuilder file;
    // The chords come from System Exclusive events and the words from text events between them.
    // Taking the first must not use up or hide the second.
    file.track().sysex (0, sysExText ("C", 0x01)).text (0, 0x01, "Sing").sysex (480, sysExText ("G7", 0x01))
                .text (0, 0x01, " along").endOfTrack();

    const auto song = read (file);
    ASSERT_EQ (2u, song.lyrics.size());
    EXPECT_EQ ("Sing", song.lyrics[0].text);
    EXPECT_EQ ("along", song.lyrics[1].text);
    ASSERT_EQ (2u, song.chords.size());
    EXPECT_EQ ("C", song.chords[0].name);
    EXPECT_EQ ("G7", song.chords[1].name);
}

TEST_F (MidiFileReaderTest, RecognisesSectionMarkers)
{
    MidiFileBuilder file;
    // "VERSE-1:" is matched without regard to case and punctuation and is stored as "Verse 1".
    // "Tempo change" and the accented word at tick 1920 give no marker. At tick 960 the marker of
    // track 0 comes before that of track 1.
    file.track().text (0, 0x06, "Intro").text (960, 0x06, "Tempo change").text (0, 0x06, "VERSE-1:")
                .text (960, 0x06, "Refr\xE9in").endOfTrack();
    file.track().text (1, 0x06, "Intro").text (959, 0x06, "Chorus").endOfTrack();
    file.track().text (2, 0x06, "Intro").endOfTrack();

    const auto song = read (file);
    std::vector<std::pair<int64_t, std::string>> markers;

    for (const auto& m : song.markers)
        markers.emplace_back (m.tick, m.name);

    // The Intro one tick later in track 1 is the same section; two ticks later it is another.
    const std::vector<std::pair<int64_t, std::string>> expected = {
        { 0, "Intro" }, { 2, "Intro" }, { 960, "Verse 1" }, { 960, "Chorus" } };
    EXPECT_EQ (expected, markers);
    EXPECT_DOUBLE_EQ (1.0, song.markers[2].seconds);
}

TEST_F (MidiFileReaderTest, ConvertsMarkerTextsFromWindows1252)
{
    MidiFileBuilder file;
    // Byte 0x96 is an en dash in Windows-1252, E2 80 93 in UTF-8. Unlike lyrics, each marker is
    // judged by itself: the second text is valid UTF-8 and stays as it is, although the first one
    // is not.
    file.track().text (0, 0x06, "Chorus \x96 end").text (10, 0x06, "Outro \xC3\xA9").endOfTrack();

    const auto song = read (file);
    ASSERT_EQ (2u, song.markers.size());
    EXPECT_EQ ("Chorus \xE2\x80\x93 end", song.markers[0].name);
    EXPECT_EQ ("Outro \xC3\xA9", song.markers[1].name);
}

TEST_F (MidiFileReaderTest, LoadsHugeTextEventsWithoutCrashing)
{
    // Long texts in every place that looks for chords or lyrics: each one
    // would overflow the stack of a backtracking pattern matcher.
    const std::string chordLike = "C" + std::string (200 * 1024, '7');
    const std::string prefixLike = "Chord: " + std::string (200 * 1024, ' ') + "x";
    const std::string bracketLike = "[" + std::string (200 * 1024, 'b') + "]";

    MidiFileBuilder file;
    file.track().text (0, 0x03, "Chords").text (0, 0x01, chordLike).text (10, 0x01, prefixLike)
                .text (10, 0x06, bracketLike).text (10, 0x05, chordLike).text (10, 0x05, "[" + chordLike + "]")
                .sysex (10, sysExText (chordLike, 0x01)).endOfTrack();

    const auto song = read (file);
    EXPECT_EQ (8u, song.events.size());

    // The System Exclusive chord wins over the marker and text chords.
    ASSERT_EQ (1u, song.chords.size());
    // Five deltas of 10 lead up to the System Exclusive event.
    EXPECT_EQ (50, song.chords[0].tick);
    // Compared with == inside EXPECT_TRUE, so that a failure does not print both of the huge
    // strings.
    EXPECT_TRUE (song.chords[0].name == chordLike);
    ASSERT_EQ (2u, song.lyrics.size());
    // Lyric events stay lyrics even when their text looks like a chord in brackets.
    EXPECT_TRUE (song.lyrics[1].text == "[" + chordLike + "]");
}

// ---- several threads at once -----------------------------------------------

void expectSameSong (const Song& a, const Song& b)
{
    EXPECT_EQ (a.path, b.path);
    EXPECT_EQ (a.ticksPerQuarterNote, b.ticksPerQuarterNote);
    // Floating-point values are compared exactly here and below: the same file and rate must give
    // the same result to the last bit, whichever thread did the work.
    EXPECT_EQ (a.sampleRate, b.sampleRate);

    // Each list is checked for its length before it is indexed, and a difference ends the helper
    // for this pair of songs.
    ASSERT_EQ (a.tempo.size(), b.tempo.size());
    for (size_t i = 0; i < a.tempo.size(); ++i)
    {
        EXPECT_EQ (a.tempo[i].tick, b.tempo[i].tick);
        EXPECT_EQ (a.tempo[i].seconds, b.tempo[i].seconds);
        EXPECT_EQ (a.tempo[i].bpm, b.tempo[i].bpm);
    }

    ASSERT_EQ (a.timeSignatures.size(), b.timeSignatures.size());
    for (size_t i = 0; i < a.timeSignatures.size(); ++i)
    {
        EXPECT_EQ (a.timeSignatures[i].tick, b.timeSignatures[i].tick);
        EXPECT_EQ (a.timeSignatures[i].numerator, b.timeSignatures[i].numerator);
        EXPECT_EQ (a.timeSignatures[i].denominator, b.timeSignatures[i].denominator);
    }

    ASSERT_EQ (a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i)
    {
        EXPECT_EQ (a.events[i].sample, b.events[i].sample);
        EXPECT_EQ (a.events[i].track, b.events[i].track);
        EXPECT_EQ (a.events[i].bytes, b.events[i].bytes);
    }

    ASSERT_EQ (a.lyrics.size(), b.lyrics.size());
    for (size_t i = 0; i < a.lyrics.size(); ++i)
    {
        EXPECT_EQ (a.lyrics[i].text, b.lyrics[i].text);
        EXPECT_EQ (a.lyrics[i].sample, b.lyrics[i].sample);
        EXPECT_EQ (a.lyrics[i].line, b.lyrics[i].line);
    }

    ASSERT_EQ (a.chords.size(), b.chords.size());
    for (size_t i = 0; i < a.chords.size(); ++i)
    {
        EXPECT_EQ (a.chords[i].name, b.chords[i].name);
        EXPECT_EQ (a.chords[i].sample, b.chords[i].sample);
        EXPECT_EQ (a.chords[i].endSeconds, b.chords[i].endSeconds);
    }

    ASSERT_EQ (a.markers.size(), b.markers.size());
    for (size_t i = 0; i < a.markers.size(); ++i)
        EXPECT_EQ (a.markers[i].name, b.markers[i].name);
}

// Adds nothing to the fixture; a separate name lets a gtest filter run or leave out the threaded
// test by itself.
class MidiFileReaderConcurrency : public MidiFileReaderTest {};

TEST_F (MidiFileReaderConcurrency, ReadsTheSameFilesFromManyThreadsAtOnce)
{
    std::vector<std::string> paths;

    for (int variant = 0; variant < 3; ++variant)
    {
        MidiFileBuilder file;
        auto& words = file.track();
        // The variants have 400000, 500000 and 600000 microseconds per quarter note, so their
        // times and samples differ, and data that strayed from one read into another would show.
        words.text (0, 0x06, "Intro").tempo (0, 400000 + 100000 * (uint32_t) variant).timeSignature (0, 3, 2);

        for (int i = 0; i < 200; ++i)
        {
            // Every eighth syllable ends a line, which makes 25 lines of eight.
            words.text (120, 0x05, (i % 8 == 7) ? "la\r" : "la ");
            // The root moves on by one letter each time, so no chord repeats the one before it.
            // The std::string in front is needed because adding a char to a plain literal would be
            // pointer arithmetic.
            words.text (0, 0x01, std::string ("[") + "CDEFGAB"[(i + variant) % 7] + "m7]");

            // True for i = 0, 50, 100 and 150, which gives "Verse 1" to "Verse 4".
            if (i % 50 == 0)
                words.text (0, 0x06, "Verse " + std::to_string (i / 50 + 1));
        }

        words.endOfTrack();

        auto& notes = file.track();
        for (int i = 0; i < 400; ++i)
            notes.noteOn (60, 1, 40 + i % 40, 90).noteOff (60, 1, 40 + i % 40);
        notes.endOfTrack();

        paths.push_back (write (file, "song" + std::to_string (variant) + ".kar"));
    }

    // Read on this thread before any other starts, so the reference results cannot be affected by
    // concurrent reads.
    std::vector<Song> expected;
    for (const auto& path : paths)
        expected.push_back (MidiFileReader().read (path, 48000.0));

    constexpr int threadCount = 8, readsPerThread = 6;
    // All the inner vectors exist before the threads start. Each thread appends only to its own,
    // so no lock is needed, and the outer vector never reallocates under them.
    std::vector<std::vector<Song>> results (threadCount);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
    {
        // The index t is captured by value because the loop changes it while threads are already
        // running. The rest is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back ([&, t]
        {
            // Each thread has its own reader, so what is tested is state shared behind separate
            // readers, not one reader used by several threads. An exception from read would leave
            // the thread function and end the whole process.
            MidiFileReader ownReader;
            ++ready;

            // Holds every thread until all eight have been counted. Otherwise the first ones could
            // finish before the last ones start, and the reads would hardly overlap.
            while (ready.load() < threadCount)
                std::this_thread::yield();

            // The files rotate with t + r: thread 0 reads 0, 1, 2, 0, 1, 2 and thread 1 starts
            // with 1. With eight threads and three files, some threads begin on the same file
            // while others read different ones.
            for (int r = 0; r < readsPerThread; ++r)
                results[(size_t) t].push_back (ownReader.read (paths[(size_t) (t + r) % paths.size()], 48000.0));
        });
    }

    // Joining makes the results of each thread visible here; they must not be read before.
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
    {
        ASSERT_EQ ((size_t) readsPerThread, results[(size_t) t].size());

        for (int r = 0; r < readsPerThread; ++r)
        {
            SCOPED_TRACE ("thread " + std::to_string (t) + " read " + std::to_string (r));
            // The index has to use the same t + r rule as the reading loop, or songs of different
            // files would be compared.
            expectSameSong (expected[(size_t) (t + r) % paths.size()], results[(size_t) t][(size_t) r]);
        }
    }

    // Makes sure the reference has real content, as two empty songs would compare equal too. The
    // five markers are "Intro" and the four verses.
    EXPECT_EQ (200u, expected[0].lyrics.size());
    EXPECT_EQ (200u, expected[0].chords.size());
    EXPECT_EQ (5u, expected[0].markers.size());
}

} // namespace
