// The click's beat list: where each beat falls and which beats start a bar.

#include "engine/Mixer.h"
#include "song/MidiFileReader.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace tavro::test;

namespace
{
    struct Signature
    {
        int64_t tick;
        int numerator, denominator;
    };

    // The seconds are where the tick falls, given by hand, so they must agree with the tempo
    // before it: 960 ticks at 120 BPM and 480 per quarter are 1.0 second.
    struct Tempo
    {
        int64_t tick;
        double seconds, bpm;
    };

    /** A timed song whose last event lies at endTick. */
    Song timedSong (int ppq, int64_t endTick, std::vector<Signature> signatures, std::vector<Tempo> tempo = { { 0, 0.0, 120.0 } })
    {
        // hasTiming is left at its default; the test for untimed songs switches it off afterwards.
        Song song;
        song.ticksPerQuarterNote = ppq;

        for (auto& t : tempo)
            song.tempo.push_back ({ t.tick, t.seconds, t.bpm });

        for (auto& s : signatures)
        {
            TimeSignature sig;
            sig.tick = s.tick;
            sig.numerator = s.numerator;
            sig.denominator = s.denominator;
            song.timeSignatures.push_back (sig);
        }

        // This single event sets where the beats stop. Its bytes are the MIDI end-of-track meta
        // event.
        SongEvent last;
        last.tick = endTick;
        last.bytes = { 0xFF, 0x2F, 0x00 };
        song.events.push_back (last);
        return song;
    }

    // The samples and accents run in parallel: accents[i] is 1 when the beat at samples[i] starts
    // a bar.
    struct BeatCase
    {
        const char* name;
        Song song;
        double rate;
        std::vector<int64_t> samples;
        std::vector<uint8_t> accents;
    };

    // Beats lie strictly before the last event: 3840 ticks of 4/4 give eight beats, the last at
    // tick 3360. In 6/8 a beat is 720 ticks, hence 36000 samples. With the first tempo at tick 960
    // and 1.0 second, 60 BPM also counts backwards from there, which puts tick 0 at -48000. Zero
    // fields read as one tick per quarter and 1/1, so a beat is four quarters, 2 seconds or 96000
    // samples, and each one starts a bar. Two signatures on the same tick leave the first no
    // length, and the second decides the accents.
    std::vector<BeatCase> beatCases()
    {
        // At 120 BPM, 480 ticks per quarter and 48000 Hz one tick is 50 samples.
        return {
            { "FourFour", timedSong (480, 3840, { { 0, 4, 4 } }), 48000.0,
              { 0, 24000, 48000, 72000, 96000, 120000, 144000, 168000 },
              { 1, 0, 0, 0, 1, 0, 0, 0 } },
            { "NoSignatureIsFourFour", timedSong (480, 2400, {}), 48000.0,
              { 0, 24000, 48000, 72000, 96000 },
              { 1, 0, 0, 0, 1 } },
            { "SixEightClicksDottedQuarters", timedSong (480, 2880, { { 0, 6, 8 } }), 48000.0,
              { 0, 36000, 72000, 108000 },
              { 1, 0, 1, 0 } },
            { "SevenEightClicksEighths", timedSong (480, 2160, { { 0, 7, 8 } }), 48000.0,
              { 0, 12000, 24000, 36000, 48000, 60000, 72000, 84000, 96000 },
              { 1, 0, 0, 0, 0, 0, 0, 1, 0 } },
            { "TwelveEightHasFourBeatsABar", timedSong (480, 5760, { { 0, 12, 8 } }), 48000.0,
              { 0, 36000, 72000, 108000, 144000, 180000, 216000, 252000 },
              { 1, 0, 0, 0, 1, 0, 0, 0 } },
            { "ThreeEightIsNotCompound", timedSong (480, 1440, { { 0, 3, 8 } }), 48000.0,
              { 0, 12000, 24000, 36000, 48000, 60000 },
              { 1, 0, 0, 1, 0, 0 } },
            { "TwoTwoClicksHalves", timedSong (480, 3840, { { 0, 2, 2 } }), 48000.0,
              { 0, 48000, 96000, 144000 },
              { 1, 0, 1, 0 } },
            { "ChangeMidBarStartsABar", timedSong (480, 4320, { { 0, 4, 4 }, { 1440, 3, 4 } }), 48000.0,
              { 0, 24000, 48000, 72000, 96000, 120000, 144000, 168000, 192000 },
              { 1, 0, 0, 1, 0, 0, 1, 0, 0 } },
            { "TempoChangeMovesLaterBeats", timedSong (480, 2400, { { 0, 4, 4 } }, { { 0, 0.0, 120.0 }, { 960, 1.0, 60.0 } }), 48000.0,
              { 0, 24000, 48000, 96000, 144000 },
              { 1, 0, 0, 0, 1 } },
            { "TicksBeforeTheFirstTempoUseIt", timedSong (480, 1440, { { 0, 4, 4 } }, { { 960, 1.0, 60.0 } }), 48000.0,
              { -48000, 0, 48000 },
              { 1, 0, 0 } },
            { "NoTempoIs120", timedSong (480, 1440, { { 0, 4, 4 } }, {}), 48000.0,
              { 0, 24000, 48000 },
              { 1, 0, 0 } },
            { "AtTheMixersRate", timedSong (96, 384, { { 0, 4, 4 } }), 44100.0,
              { 0, 22050, 44100, 66150 },
              { 1, 0, 0, 0 } },
            { "ZeroFieldsCountAsOne", timedSong (0, 12, { { 0, 0, 0 } }), 48000.0,
              { 0, 96000, 192000 },
              { 1, 1, 1 } },
            { "EmptySegmentGivesNoBeats", timedSong (480, 960, { { 0, 4, 4 }, { 0, 3, 4 } }), 48000.0,
              { 0, 24000 },
              { 1, 0 } },
        };
    }
}

class ClickBeatTable : public testing::TestWithParam<BeatCase> {};

TEST_P (ClickBeatTable, BeatsAndAccents)
{
    const auto& c = GetParam();
    const auto beats = Mixer::computeClickBeats (c.song, c.rate);
    EXPECT_EQ (beats.samples, c.samples);
    EXPECT_EQ (beats.accents, c.accents);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Signatures, ClickBeatTable, testing::ValuesIn (beatCases()),
                          [] (const testing::TestParamInfo<BeatCase>& info) { return std::string (info.param.name); });

TEST (ClickBeats, NoneWithoutTimingOrEvents)
{
    auto untimed = timedSong (480, 3840, { { 0, 4, 4 } });
    untimed.hasTiming = false;
    EXPECT_TRUE (Mixer::computeClickBeats (untimed, 48000.0).samples.empty());

    // With no last event there is no end to count up to.
    auto empty = timedSong (480, 3840, { { 0, 4, 4 } });
    empty.events.clear();
    EXPECT_TRUE (Mixer::computeClickBeats (empty, 48000.0).samples.empty());
}

TEST (ClickBeats, FastRealSongKeepsEveryBeat)
{
    // Ten minutes of 12/32 at 300 BPM: 40 beats a second.
    const auto beats = Mixer::computeClickBeats (timedSong (480, 300 * 10 * 480, { { 0, 12, 32 } }, { { 0, 0.0, 300.0 } }), 48000.0);

    // Ten minutes at 300 BPM are 3000 quarters of eight 32nds each. A beat is 60 ticks, or 25 ms,
    // which is 1200 samples. Unlike 12/8, this signature clicks its written unit; dotted beats
    // would give 8000.
    ASSERT_EQ (beats.samples.size(), 24000u);
    EXPECT_EQ (beats.samples[1], 1200);
    EXPECT_EQ (beats.samples.back(), 600 * 48000 - 1200);
    EXPECT_EQ (beats.accents[12], 1);
    EXPECT_EQ (beats.accents[13], 0);
}

TEST (ClickBeats, BeatsDenserThanTenMillisecondsAreBounded)
{
    // 32nd notes at a tempo of one microsecond per quarter: 268 seconds of
    // song would hold over two billion beats.
    const int64_t endTick = 0x0FFFFFFF;
    // 60000000 BPM is one microsecond per quarter, and at one tick per quarter a beat is an eighth
    // of a tick.
    const auto song = timedSong (1, endTick, { { 0, 4, 32 } }, { { 0, 0.0, 60000000.0 } });
    const auto beats = Mixer::computeClickBeats (song, 48000.0);

    const double seconds = (double) endTick * 1e-6;
    // 268.4 seconds at 100 beats a second come to about 26843, so the size must lie between 26844
    // and 26859. The lower bound shows that the list is thinned to that density and not cut short.
    EXPECT_LE ((double) beats.samples.size(), 16.0 + seconds * 100.0);
    EXPECT_GT ((double) beats.samples.size(), seconds * 100.0);
    EXPECT_EQ (beats.accents.size(), beats.samples.size());
}

TEST (ClickBeats, FileWithTheLargestDeltasStaysSmall)
{
    // One tick per quarter, and the largest delta a file can hold four times
    // over: about a billion quarter notes at 120 BPM.
    MidiFileBuilder file (0, 1);
    auto& track = file.track();
    track.timeSignature (0, 4, 5);
    for (int i = 0; i < 4; ++i)
        track.noteOn (0x0FFFFFFF, 0, 60, 100);
    track.endOfTrack (0);

    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path = (std::filesystem::temp_directory_path()
                       / ("tavro-click-deltas-" + std::to_string (::getpid()) + ".mid")).string();
    file.writeTo (path);
    const Song song = MidiFileReader().read (path, 48000.0);
    // Removed before the first assertion, so a failed check leaves no file behind.
    std::filesystem::remove (path);

    // The deltas add up to 1073741820 ticks. At 24000 samples per quarter the end lies near sample
    // 2.6e13, far outside 32 bits.
    ASSERT_EQ (song.events.back().tick, 4 * (int64_t) 0x0FFFFFFF);

    const auto beats = Mixer::computeClickBeats (song, 48000.0);
    // At this length the spacing limit alone would still allow a huge list, so the fixed maximum
    // decides the size.
    EXPECT_EQ (beats.samples.size(), Mixer::maxClickBeats);
    // Capacity is what the vectors really hold in memory, which can exceed their size. A beat
    // takes nine bytes, eight for the sample and one for the accent, and the limit is 64 MiB.
    EXPECT_LE (beats.samples.capacity() * sizeof (int64_t) + beats.accents.capacity(), (size_t) 64 << 20);
    EXPECT_TRUE (std::is_sorted (beats.samples.begin(), beats.samples.end()));

    // The Mixer takes such a song like any other.
    Mixer mixer;
    mixer.setSong (std::make_shared<const Song> (song));
    EXPECT_EQ (mixer.getPositionInSamples(), 0);
}
