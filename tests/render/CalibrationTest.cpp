// The delay analysis, the calibration sequences, the level advice and the meter.

#include "render/Calibration.h"

#include <gtest/gtest.h>

namespace
{

// 48 samples per millisecond, so the 20 ms delay used in most rows is 960 samples.
constexpr double sr = 48000.0;

/** A recording of the hit positions with a burst (level, 20 ms) at each
    listed onset, over a noise floor. */
std::vector<std::vector<float>> recording (int64_t length, const std::vector<int64_t>& onsets, float level = 0.5f,
                                           float noise = 0.0f, int channels = 1)
{
    std::vector<std::vector<float>> c ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
    // A fixed seed gives the same noise on every run, so the noisy rows cannot pass or fail by
    // chance.
    juce::Random rng (7);
    for (auto& ch : c)
        for (auto& x : ch)
            x = noise * (rng.nextFloat() * 2.0f - 1.0f);
    // The burst is 960 samples of alternating sign and replaces the noise under it. It goes into
    // the last channel alone, so a two-channel recording has a silent left side. Bursts that cross
    // either end of the recording are cut there.
    for (auto o : onsets)
        for (int64_t j = o; j < o + 960 && j < length; ++j)
            if (j >= 0)
                c.back()[(size_t) j] = level * (((j - o) % 2) ? -1.0f : 1.0f);
    return c;
}

// Taken from the real measurement sequence, so the analysis is tried at the positions that
// sequence plays.
std::vector<int64_t> tenHits()
{
    return calibrationMeasurement (sr, false).hitPositions;
}

// Stops at the shorter list: three delays against ten hits place three onsets and leave the other
// seven hits without a response. A delay of -1.5 ms moves an onset 72 samples earlier.
std::vector<int64_t> shifted (const std::vector<int64_t>& hits, const std::vector<double>& delaysMs)
{
    std::vector<int64_t> out;
    for (size_t i = 0; i < hits.size() && i < delaysMs.size(); ++i)
        out.push_back (hits[i] + std::llround (delaysMs[i] * sr / 1000.0));
    return out;
}

} // namespace

TEST (AnalyseCalibration, Cases)
{
    const auto hits = tenHits();
    // 102 tenths of a second are 489600 samples at this rate, the measurement length that
    // LengthsAndHits expects.
    const int64_t len = samplesForTenths (102, sr);

    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> channels;
        std::vector<int64_t> hits;
        bool ok; double delayMs, spreadMs; int count;
        const char* message;
    };

    const std::vector<double> twenty (10, 20.0);
    // The delay is a median, not a mean: 10, 11, 12 and 30 ms give 12, the upper of the two middle
    // values, and the spread is the largest minus the smallest, 20. Three clear hits are enough;
    // with two the count is still reported, but delay and spread stay 0. In the "past the end" row
    // the recording stops 1500 samples after the last hit, so just 540 samples of its burst
    // remain.
    const Case cases[] = {
        { "no channel", {}, hits, false, 0, 0, 0, "No recording." },
        { "no hit", recording (len, {}), {}, false, 0, 0, 0, "No recording." },
        { "steady", recording (len, shifted (hits, twenty)), hits, true, 20.0, 0.0, 10, "" },
        { "four values", recording (len, shifted (hits, { 10, 11, 12, 30 })), { hits[0], hits[1], hits[2], hits[3] },
          true, 12.0, 20.0, 4, "" },
        { "three hits", recording (len, shifted (hits, { 20, 21, 22 })), hits, true, 21.0, 2.0, 3, "" },
        { "two hits", recording (len, shifted (hits, { 20, 21 })), hits, false, 0, 0, 2,
          "Too few clear hits to measure the delay. Raise the level a little." },
        { "silent", recording (len, {}), hits, false, 0, 0, 0,
          "No signal on the chosen input. Check the cables, the input channels and the level." },
        { "below the floor", recording (len, shifted (hits, twenty), 0.0025f), hits, false, 0, 0, 0,
          "No signal on the chosen input. Check the cables, the input channels and the level." },
        { "noisy pre-window", recording (len, shifted (hits, twenty), 0.5f, 0.2f), hits, false, 0, 0, 0,
          "Too few clear hits to measure the delay. Raise the level a little." },
        { "quiet noise", recording (len, shifted (hits, twenty), 0.5f, 0.01f), hits, true, 20.0, 0.0, 10, "" },
        { "right channel only", recording (len, shifted (hits, twenty), 0.5f, 0.0f, 2), hits, true, 20.0, 0.0, 10, "" },
        { "early onset", recording (len, shifted (hits, std::vector<double> (10, -1.5))), hits, true, -1.5, 0.0, 10, "" },
        { "onset inside the pre-window", recording (len, shifted (hits, std::vector<double> (10, -6.0))), hits, false, 0, 0, 0,
          "Too few clear hits to measure the delay. Raise the level a little." },
        { "hit before 0.15 s", recording (len, { 2000, 50000, 90000 }), { 1040, 49040, 89040 }, true, 20.0, 0.0, 3, "" },
        // The last response window runs past the end: only the samples there count.
        { "past the end", recording (hits[9] + 1500, shifted (hits, twenty)), hits, true, 20.0, 0.0, 10, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto r = analyseCalibration (c.channels, c.hits, sr);
        EXPECT_EQ (r.ok, c.ok);
        // The tolerance can be this tight because the delays in the table fall on whole samples at
        // 48 kHz, for example 11 ms on 528.
        EXPECT_NEAR (r.delayMs, c.delayMs, 1.0e-9);
        EXPECT_NEAR (r.spreadMs, c.spreadMs, 1.0e-9);
        EXPECT_EQ (r.hits, c.count);
        EXPECT_EQ (r.message, juce::String (c.message));
    }
}

TEST (CalibrationSequences, LengthsAndHits)
{
    // The measurement lasts 10.2 s at either rate. The test sound lasts 4.8 s with its setup and
    // 4.3 s without.
    EXPECT_EQ (calibrationMeasurement (44100, false).length, 449820);
    EXPECT_EQ (calibrationMeasurement (48000, false).length, 489600);
    EXPECT_EQ (calibrationTestSound (48000, false, true).length, 230400);
    EXPECT_EQ (calibrationTestSound (48000, false, false).length, 206400);
    EXPECT_EQ (calibrationTestSound (44100, false, true).length, 211680);

    auto m = calibrationMeasurement (48000, true);
    ASSERT_EQ (m.hitPositions.size(), 10u);
    // Hits come every 0.8 s, from sample 67200 (1.4 s) to 412800 (8.6 s).
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (m.hitPositions[(size_t) i], std::llround ((1.4 + 0.8 * i) * 48000));
    // The reset and one message at 0.7 s come before the first hit, which leaves ten messages for
    // the ten hits. Without the reset the count is 11.
    ASSERT_EQ (m.messages.size(), 12u);
    EXPECT_EQ (m.messages[0].bytes[0], 0xF0);
    EXPECT_EQ (m.messages[0].samplePosition, 2400);
    EXPECT_EQ (m.messages[1].samplePosition, 33600);
    // 0x99 is a note-on on MIDI channel 10, the General MIDI drum channel.
    EXPECT_EQ (m.messages[2].bytes[0], 0x99);
    EXPECT_EQ (m.messages[2].bytes[1], 76);
    EXPECT_EQ (calibrationMeasurement (48000, false).messages.size(), 11u);
}

TEST (CalibrationSequences, TestSoundWithAndWithoutSetup)
{
    auto s = calibrationTestSound (48000, true, true);
    // Reset, program, two volumes; four hits of 2 drums, 3 chord notes and 3 note-offs.
    ASSERT_EQ (s.messages.size(), 4u + 4u * 8u);
    EXPECT_EQ (s.messages[0].bytes[0], 0xF0);
    EXPECT_EQ (s.messages[1].bytes[0], 0xC0);
    // A program change has one data byte, so it is two bytes long where the volumes are three. The
    // setup messages after the reset start at 0.25 s and are 480 samples (10 ms) apart.
    EXPECT_EQ (s.messages[1].length, 2);
    EXPECT_EQ (s.messages[1].samplePosition, 12000);
    EXPECT_EQ (s.messages[2].samplePosition, 12480);
    EXPECT_EQ (s.messages[3].samplePosition, 12960);
    // The first hit at 0.6 s, drums then chord, in order.
    std::vector<int> keys;
    // These five messages share one sample position, so their order in the list is what fixes the
    // order of sending.
    for (int i = 4; i < 9; ++i)
    {
        EXPECT_EQ (s.messages[(size_t) i].samplePosition, 28800);
        keys.push_back (s.messages[(size_t) i].bytes[1]);
    }
    EXPECT_EQ (keys, (std::vector<int> { 36, 49, 48, 55, 64 }));

    // Without the setup everything moves 24000 samples earlier: the first hit goes from 28800 to
    // 4800, the same 0.5 s by which the sequence is shorter. The last note-off at 3.9 s leaves
    // 19200 samples before the end.
    auto loop = calibrationTestSound (48000, true, false);
    ASSERT_EQ (loop.messages.size(), 32u);
    EXPECT_EQ (loop.messages[0].samplePosition, 4800);
    EXPECT_EQ (loop.messages.back().samplePosition, std::llround (3.9 * 48000));
    EXPECT_EQ (loop.messages.back().bytes[0], 0x80);
    EXPECT_EQ (loop.messages.back().bytes[1], 71);
}

TEST (CalibrationAdviceTable, JustInsideEachBand)
{
    using T = CalibrationAdvice::Tone;
    // The rows sit on both sides of each limit. A level of exactly -60, -12, -9 or -0.5 belongs to
    // the louder band, but exactly -3 still counts as good. Whether the sound is playing matters
    // below -60, where silence means either that nothing was started or that no signal arrives;
    // the rows above it give level advice even when stopped.
    struct Case { double dB; bool playing; T tone; const char* text; };
    const Case cases[] = {
        { -100.0, false, T::dim, "Press Start to play the test sound." },
        { -60.01, true, T::dim, "No signal. Check the MIDI cable, the module's output, the input channels, and (macOS) the microphone permission." },
        { -60.0, true, T::blue, "Too low: turn the level up." },
        { -12.01, false, T::blue, "Too low: turn the level up." },
        { -12.0, false, T::blue, "A little low: a bit more." },
        { -9.01, false, T::blue, "A little low: a bit more." },
        { -9.0, false, T::green, "Good. This is the right level." },
        { -3.0, false, T::green, "Good. This is the right level." },
        { -2.99, false, T::orange, "A little high: turn the level down a bit." },
        { -0.51, false, T::orange, "A little high: turn the level down a bit." },
        { -0.5, false, T::red, "Too high: it clips. Turn the level down." },
        { 0.0, false, T::red, "Too high: it clips. Turn the level down." },
    };
    for (auto& c : cases)
    {
        auto a = calibrationAdvice (c.dB, c.playing);
        EXPECT_EQ (a.tone, c.tone) << c.dB;
        EXPECT_EQ (a.text, juce::String (c.text)) << c.dB;
    }

    // An amplitude of 0.5 is 20 * log10 (0.5) = -6.02 dB, shown with one decimal. Zero has no
    // logarithm and gets words instead of a number.
    EXPECT_EQ (calibrationLevelText (calibrationDb (0.5)), "Peak -6.0 dBFS");
    EXPECT_EQ (calibrationLevelText (calibrationDb (0.0)), "No signal");
    EXPECT_EQ (calibrationDb (0.00001), -100.0);
}

TEST (CalibrationMeterStep, FallsBackAndHolds)
{
    CalibrationMeterChannel m;
    m.step (0.5f);
    EXPECT_FLOAT_EQ (m.level, 0.5f);
    EXPECT_FLOAT_EQ (m.holdValue, 0.5f);
    // A quieter input does not pull the level straight down to 0.1: it falls by a limited amount
    // per step, while the held peak stays and its count starts.
    m.step (0.1f);
    EXPECT_FLOAT_EQ (m.level, 0.44f);
    EXPECT_FLOAT_EQ (m.holdValue, 0.5f);
    EXPECT_EQ (m.holdCount, 1);
    for (int i = 0; i < 90; ++i)
        m.step (0.0f);
    EXPECT_FLOAT_EQ (m.holdValue, 0.5f);   // held for 91 ticks
    EXPECT_EQ (m.holdCount, 91);
    // The 92nd step in a row below the held peak releases it and sets the count back to 0.
    m.step (0.0f);
    EXPECT_EQ (m.holdValue, 0.0f);
    EXPECT_EQ (m.holdCount, 0);
    // A louder input replaces the held value at once, without waiting for a hold to run out.
    m.step (0.2f);
    EXPECT_FLOAT_EQ (m.holdValue, 0.2f);
}

TEST (CalibrationResultLine, OkAndNot)
{
    CalibrationResult r;
    // Both figures are rounded to one decimal: 41.26 becomes 41.3 and 0.42 becomes 0.4.
    r.ok = true; r.delayMs = 41.26; r.hits = 10; r.spreadMs = 0.42;
    EXPECT_EQ (calibrationResultText (r),
               "Delay: 41.3 ms   (10 hits, spread 0.4 ms). Saved; it goes into every .tavro you render.");
    // The delay and hit count from above are still in r; a failed result must show its message and
    // none of them.
    r.ok = false; r.message = "No recording.";
    EXPECT_EQ (calibrationResultText (r), "No recording.");
}
