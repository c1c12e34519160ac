// The built-in click as rendered: its bursts, their place, their level, and
// independence from how the song is cut into blocks.

#include "MixerTestSupport.h"
#include "RecordingMidiOutput.h"
#include "SongMaker.h"

#include <gtest/gtest.h>

using namespace tavro::test;

namespace
{
    // 4/4 at 120 BPM: a beat every 24000 samples at 48000 Hz, up to 4 s.
    std::shared_ptr<const Song> fourBarSong()
    {
        return SongMaker().noteOn (0, 0, 60, 100).endOfTrack (4 * 48000).build();
    }

    /** The click buffer of the first frames of the song, rendered in blocks. */
    std::vector<float> renderClickTrack (Mixer& mixer, int64_t frames, int blockSize)
    {
        // The blockSize must be above zero, or the loop below would never advance.
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize), click ((size_t) blockSize);
        float* outs[] = { left.data(), right.data() };
        std::vector<float> track;

        for (int64_t done = 0; done < frames; done += blockSize)
        {
            // The last block may be shorter: 77000 frames in blocks of 512 end with one of 200.
            // Just those n samples are kept, as the rest of the buffer is left from the block
            // before.
            const int n = (int) std::min<int64_t> (blockSize, frames - done);
            mixer.render (outs, 2, n, click.data());
            track.insert (track.end(), click.begin(), click.begin() + n);
        }
        return track;
    }

    std::vector<float> playClick (int64_t frames, int blockSize, int delayMs = 0, ExternalMidiOutput* external = nullptr)
    {
        // No SoundFont is loaded here; the click sounds without one. The external output is
        // borrowed and has to outlive this local mixer.
        Mixer mixer;
        mixer.setExternalOutput (external);
        mixer.setClickDelayMs (delayMs);
        mixer.setSong (fourBarSong());
        mixer.play();
        return renderClickTrack (mixer, frames, blockSize);
    }

    /** Sign changes in [from, to). */
    int zeroCrossings (const std::vector<float>& x, size_t from, size_t to)
    {
        // Zero counts as positive, so a wave that touches zero and turns back adds nothing. A full
        // cycle gives two changes.
        int count = 0;
        for (size_t i = from + 1; i < to; ++i)
            if ((x[i - 1] < 0.0f) != (x[i] < 0.0f))
                ++count;
        return count;
    }

    float peakOf (const std::vector<float>& x)
    {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    constexpr size_t burst = 2160;   // 45 ms at 48000 Hz
}

class ClickBlockSplit : public testing::TestWithParam<int> {};

TEST_P (ClickBlockSplit, SameSamplesAsOneBlock)
{
    // A click offset puts bursts across block edges of every size here.
    const int64_t frames = 3 * 24000 + 5000;
    // 7 ms are 336 samples, so the bursts start at 336, 24336, 48336 and 72336, and the last one
    // ends inside the 77000 frames.
    const auto whole = playClick (frames, (int) frames, 7);
    const auto split = playClick (frames, GetParam(), 7);

    ASSERT_EQ (split.size(), whole.size());
    // The floats must match exactly, so the burst's phase and envelope may not depend on where a
    // block begins.
    EXPECT_EQ (split, whole);
    // Two silent tracks would be equal too.
    EXPECT_GT (peakOf (whole), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, ClickBlockSplit, testing::Values (1, 37, 512));

TEST (ClickSound, ShortBurstOnEveryBeatHigherOnTheFirstOfABar)
{
    const auto click = playClick (5 * 24000, 512);

    for (size_t beat = 0; beat < 5; ++beat)
    {
        const size_t onset = beat * 24000;
        SCOPED_TRACE ("beat " + std::to_string (beat));

        EXPECT_EQ (click[onset], 0.0f) << "the attack starts from silence";
        EXPECT_NE (click[onset + 1], 0.0f);
        EXPECT_NE (click[onset + burst - 1], 0.0f);
        for (size_t i = onset + burst; i < onset + 24000; ++i)
            ASSERT_EQ (click[i], 0.0f) << "silence after the burst, at " << i;

        // 1760 Hz on the first beat of a bar, 1175 Hz on the others.
        const double hz = zeroCrossings (click, onset, onset + burst) / 2.0 / 0.045;
        // In 45 ms, 1760 Hz makes about 158 sign changes and 1175 Hz about 105. One change is
        // worth 11 Hz, so the tolerance forgives two miscounted at the burst's edges.
        EXPECT_NEAR (hz, beat % 4 == 0 ? 1760.0 : 1175.0, 30.0);
    }

    const float peak = peakOf (click);
    EXPECT_GT (peak, 0.55f);
    EXPECT_LE (peak, 0.7f);
}

// The shift is the expected distance in samples, 48 per millisecond. The external module's 960 are
// added after the delay is clamped: 500 ms gives 24000 + 960 = 24960.
struct ClickOffsetCase
{
    int delayMs;
    bool external;
    int64_t shift;
};

class ClickOffset : public testing::TestWithParam<ClickOffsetCase> {};

TEST_P (ClickOffset, BurstStartsThatFarFromItsBeat)
{
    const auto c = GetParam();
    RecordingMidiOutput out;
    const auto click = playClick (4 * 24000, 512, c.delayMs, c.external ? &out : nullptr);

    // The third beat leaves room on both sides: the earliest onset is 43200 and the latest 72960,
    // within the 96000 frames rendered.
    const auto onset = (size_t) (2 * 24000 + c.shift);
    EXPECT_EQ (click[onset - 1], 0.0f);
    // The attack's first sample is itself zero, so the burst shows from the next one on.
    EXPECT_EQ (click[onset], 0.0f);
    EXPECT_NE (click[onset + 1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Offsets, ClickOffset, testing::Values (
    ClickOffsetCase { 0, false, 0 },
    ClickOffsetCase { 250, false, 12000 },
    ClickOffsetCase { -100, false, -4800 },
    ClickOffsetCase { 0, true, 960 },              // the external module's 20 ms
    ClickOffsetCase { 500, true, 24960 },
    ClickOffsetCase { 9999, false, 24000 },        // clamped to +500
    ClickOffsetCase { -9999, false, -4800 }));     // clamped to -100

TEST (ClickSound, FamilyVolumeScalesItAndZeroOrOffSilencesIt)
{
    auto clickAt = [] (int volume, bool enabled)
    {
        Mixer mixer;
        mixer.setFamilyVolume (InstrumentFamily::click, volume);
        mixer.setFamilyEnabled (InstrumentFamily::click, enabled);
        mixer.setSong (fourBarSong());
        mixer.play();
        // 30000 frames hold two whole bursts, at 0 and at 24000.
        return renderClickTrack (mixer, 30000, 512);
    };

    const auto full = clickAt (127, true);
    const auto half = clickAt (64, true);
    // The fader is linear: 64 of 127 multiplies the samples by about 0.504.
    for (size_t i = 0; i < full.size(); i += 7)
        ASSERT_NEAR (half[i], full[i] * 64.0f / 127.0f, 1e-6f);

    EXPECT_EQ (peakOf (clickAt (0, true)), 0.0f);
    EXPECT_EQ (peakOf (clickAt (127, false)), 0.0f);
}

TEST (ClickSound, MeterHoldsTheClickPeak)
{
    Mixer mixer;
    mixer.setSong (fourBarSong());
    mixer.play();
    const auto click = renderClickTrack (mixer, 24000, 512);

    EXPECT_FLOAT_EQ (mixer.takeMeterLevels()[InstrumentFamily::click], peakOf (click));
    // Taking the levels resets them, so a second call with nothing rendered in between reads zero.
    EXPECT_EQ (mixer.takeMeterLevels()[InstrumentFamily::click], 0.0f);
}

TEST (ClickSound, NewRateMovesTheBeats)
{
    Mixer mixer;
    std::string error;
    mixer.setSong (fourBarSong());
    // The rate changes after the song is set, so the beat list has to be worked out again: the
    // beat at 1.0 second moves from sample 48000 to 44100.
    ASSERT_TRUE (mixer.setSampleRate (44100.0, error)) << error;
    mixer.play();
    const auto click = renderClickTrack (mixer, 50000, 512);

    EXPECT_EQ (click[44099], 0.0f);
    EXPECT_EQ (click[44100], 0.0f);
    EXPECT_NE (click[44101], 0.0f);
    EXPECT_EQ (click[48001], 0.0f) << "nothing left at the old place";
}

TEST (ClickSound, SongWithoutTimingHasNoClick)
{
    // The built song is const, so a copy is made to switch its timing off.
    auto song = std::make_shared<Song> (*fourBarSong());
    song->hasTiming = false;

    Mixer mixer;
    mixer.setSong (song);
    mixer.play();
    EXPECT_EQ (peakOf (renderClickTrack (mixer, 30000, 512)), 0.0f);
}
