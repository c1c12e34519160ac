/*
 * Checks the conversion between ticks and time under changing tempos, in both directions. The
 * TempoMap tests add changes, call finalise and only then read points or convert, the order in
 * which the map is meant to be used. The Song test goes the other way, from seconds to ticks, and
 * sets the tempo points directly without a map.
 */
#include "song/Song.h"
#include "song/TempoMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

TEST (TempoMap, RefusesDivisionsThatAreNotPositive)
{
    for (int division : { 0, -1, -480 })
    {
        try
        {
            TempoMap map (division);
            // Reached only if the constructor accepted the value. FAIL returns from the test, so
            // the remaining divisions are not tried.
            FAIL() << "no exception for " << division;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ ("ticksPerQuarterNote must be positive", e.what());
        }
    }
}

// At 120 BPM a quarter note of 480 ticks lasts 60 / 120 = 0.5 s, which is 24000 samples at 48 kHz.
// Ticks before the start are held at time zero.
TEST (TempoMap, StartsAt120BpmAndConvertsTicks)
{
    TempoMap map (480);
    map.finalise();

    ASSERT_EQ (1u, map.getPoints().size());
    EXPECT_EQ (0, map.getPoints()[0].tick);
    EXPECT_DOUBLE_EQ (120.0, map.getPoints()[0].bpm);
    EXPECT_DOUBLE_EQ (0.5, map.ticksToSeconds (480));
    EXPECT_EQ (24000, map.ticksToSamples (480, 48000.0));
    EXPECT_EQ (0.0, map.ticksToSeconds (0));
    EXPECT_EQ (0.0, map.ticksToSeconds (-100));
    EXPECT_EQ (0, map.ticksToSamples (-100, 48000.0));
}

struct TempoCase
{
    // Appears in failure messages only; the test itself is named by its index, as these texts
    // contain spaces.
    const char* name;
    std::vector<std::pair<int64_t, double>> added;
    std::vector<TempoPoint> expected;
};

class TempoMapCases : public ::testing::TestWithParam<TempoCase> {};

TEST_P (TempoMapCases, FinalisesToTheExpectedPoints)
{
    const auto& c = GetParam();
    TempoMap map (480);

    for (auto [tick, bpm] : c.added)
        map.add (tick, bpm);

    map.finalise();
    const auto& points = map.getPoints();

    // Must stop the test on a difference, because the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ (c.expected.size(), points.size()) << c.name;

    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ (c.expected[i].tick, points[i].tick) << c.name << " point " << i;
        // Seconds are sums over the earlier segments, so they get a small tolerance for rounding.
        EXPECT_NEAR (c.expected[i].seconds, points[i].seconds, 1e-12) << c.name << " point " << i;
        EXPECT_DOUBLE_EQ (c.expected[i].bpm, points[i].bpm) << c.name << " point " << i;
    }
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Each point's seconds follow from the tempo before it. In the sorted case, 960 ticks at 120 BPM
// take 1.0 s and the next 960 at 240 BPM take 0.5 s, so the third point lies at 1.5 s.
INSTANTIATE_TEST_SUITE_P (Table, TempoMapCases, ::testing::Values (
    TempoCase { "no tempo", {}, { { 0, 0.0, 120.0 } } },
    TempoCase { "120 at tick 0 replaces the start", { { 0, 120.0 } }, { { 0, 0.0, 120.0 } } },
    TempoCase { "60 at tick 0", { { 0, 60.0 } }, { { 0, 0.0, 60.0 } } },
    TempoCase { "the last of one tick wins", { { 960, 120.0 }, { 960, 90.0 } },
                { { 0, 0.0, 120.0 }, { 960, 1.0, 90.0 } } },
    TempoCase { "sorted by tick", { { 1920, 60.0 }, { 960, 240.0 } },
                { { 0, 0.0, 120.0 }, { 960, 1.0, 240.0 }, { 1920, 1.5, 60.0 } } },
    TempoCase { "negative ticks and tempos without meaning are ignored",
                { { -1, 60.0 }, { 480, 0.0 }, { 480, -5.0 }, { 480, inf }, { 480, nan } },
                { { 0, 0.0, 120.0 } } }),
    [] (const auto& info) { return std::to_string (info.index); });

// Tick 1440 is 960 ticks at 120 BPM, 1 s, plus 480 ticks at 60 BPM, another 1 s; the 2 s make
// 96000 samples.
TEST (TempoMap, ConvertsAcrossTempoChanges)
{
    TempoMap map (480);
    map.add (960, 60.0);
    map.finalise();

    EXPECT_DOUBLE_EQ (1.0, map.ticksToSeconds (960));
    EXPECT_DOUBLE_EQ (2.0, map.ticksToSeconds (1440));
    EXPECT_EQ (96000, map.ticksToSamples (1440, 48000.0));
}

TEST (TempoMap, RoundsHalfASampleAwayFromZero)
{
    // 60 BPM at 256 ticks per quarter note: every time below is exact in
    // binary, so the products land exactly on half a sample.
    TempoMap map (256);
    map.add (0, 60.0);
    map.finalise();

    // 3 / 256 s × 48000 = 562.5. Rounding halves to the even neighbour would give 562 here, and 0
    // and 2 in the last two checks.
    EXPECT_EQ (563, map.ticksToSamples (3, 48000.0));
    EXPECT_EQ (188, map.ticksToSamples (1, 48000.0));   // 187.5
    EXPECT_EQ (1, map.ticksToSamples (64, 2.0));        // 0.25 s × 2 = 0.5
    EXPECT_EQ (3, map.ticksToSamples (64, 10.0));       // 2.5
}

TEST (SongSecondsToTicks, FollowsTheTempoPoints)
{
    Song song;
    song.ticksPerQuarterNote = 480;

    EXPECT_EQ (480, song.secondsToTicks (0.5));   // no points: 120 BPM

    // The seconds are stored with the points and must agree with their ticks: 960 ticks at 120 BPM
    // end at 1.0 s. For 1.5 s, the remaining 0.5 s at 60 BPM adds 240 ticks to 960.
    song.tempo = { { 0, 0.0, 120.0 }, { 960, 1.0, 60.0 } };
    EXPECT_EQ (0, song.secondsToTicks (0.0));
    EXPECT_EQ (480, song.secondsToTicks (0.5));
    EXPECT_EQ (960, song.secondsToTicks (1.0));
    EXPECT_EQ (1200, song.secondsToTicks (1.5));
    EXPECT_EQ (-480, song.secondsToTicks (-0.5));  // earlier times use the first point

    // With one tick per quarter note, 2 s at the default 120 BPM are four quarter notes, hence 4
    // ticks.
    song.ticksPerQuarterNote = 0;   // taken as 1
    song.tempo.clear();
    EXPECT_EQ (4, song.secondsToTicks (2.0));
}

} // namespace
