// Stems mixed per family inside render: read positions and offsets, gain
// ramps, stems adding up, the click stem, and the streamed path with its
// play position and under-runs.

#include "RecordingMidiOutput.h"
#include "SongMaker.h"

#include "engine/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tavro::test;

namespace
{
    /** A streamed stem whose every frame tells its own index: left frame + 1,
        right -(frame + 1), silence outside [0, length). Frames in the missing
        range read as silence and make the read report an under-run. */
    class RampStem : public StreamedStem
    {
    public:
        explicit RampStem (int64_t lengthFrames) : length (lengthFrames) {}

        // One read call as it came in, kept with the play position at that moment, so a test can
        // check that render stored the position before it read.
        struct Read
        {
            int64_t start;
            int n;
            int64_t playPositionSeen;
        };

        // Fills both channels for all n frames even when some are missing, and returns false if at
        // least one was. A request may start before frame 0 or run past length; those frames are
        // silence but no under-run.
        bool read (int64_t start, int n, float* left, float* right) override
        {
            reads.push_back ({ start, n, playPosition.load() });
            bool complete = true;

            for (int k = 0; k < n; ++k)
            {
                const int64_t frame = start + k;
                const bool inside = frame >= 0 && frame < length;
                const bool missing = inside && frame >= missingFrom && frame < missingTo;
                // Once false this stays false, while the loop goes on to write the remaining
                // frames.
                complete = complete && ! missing;

                // The + 1 tells frame 0 apart from silence. A float holds whole numbers up to 2^24
                // exactly, so the tests can compare these values with ==.
                const float value = inside && ! missing ? (float) (frame + 1) : 0.0f;
                left[k] = value;
                right[k] = -value;
            }
            return complete;
        }

        int64_t length;
        // Empty by default: no frame is both >= -1 and < -1, so nothing is missing until a test
        // sets the range.
        int64_t missingFrom = -1, missingTo = -1;
        std::vector<Read> reads;
    };

    /** A decoded stem with the same frame-index content as RampStem. */
    StemSource rampSource (int family, int64_t lengthFrames, int64_t offset = 0)
    {
        StemSource s;
        s.family = family;
        s.offsetSamples = offset;
        for (int64_t i = 0; i < lengthFrames; ++i)
        {
            s.left.push_back ((float) (i + 1));
            s.right.push_back ((float) -(i + 1));
        }
        return s;
    }

    // Both channels hold the same value, so the output is that value times the gains in force. The
    // gain is only stored here; the Mixer applies it.
    StemSource constantSource (int family, float value, float gain = 1.0f, int64_t lengthFrames = 48000)
    {
        StemSource s;
        s.family = family;
        s.gain = gain;
        s.left.assign ((size_t) lengthFrames, value);
        s.right.assign ((size_t) lengthFrames, value);
        return s;
    }

    // The set's length is given apart from that of its stems. Its default of ten seconds lets
    // tests render past the song's end at 48000.
    std::shared_ptr<StemSet> stemSet (std::vector<StemSource> sources, int64_t lengthSamples = 10 * 48000)
    {
        auto set = std::make_shared<StemSet>();
        set->stems = std::move (sources);
        set->lengthSamples = lengthSamples;
        return set;
    }

    /** What render left in the family buffers and the click buffer, block after block. */
    struct Capture
    {
        // Indexed by family, then by channel: 0 is left, 1 is right.
        std::array<std::array<std::vector<float>, 2>, InstrumentFamily::stemCount> families;
        std::vector<float> click;
    };

    /** A Mixer playing a short song with these stems. */
    struct StemRig
    {
        // Stems, song and play are in place before the first render, so captured index 0 is song
        // frame 0. The external output is a plain pointer: declare it before the rig so that it
        // outlives the Mixer.
        explicit StemRig (std::shared_ptr<const StemSet> set, ExternalMidiOutput* external = nullptr)
        {
            mixer.setExternalOutput (external);
            mixer.setStems (std::move (set));
            mixer.setSong (SongMaker().endOfTrack (48000).build());
            mixer.play();
        }

        // May be called repeatedly: the capture grows, so its indexes keep counting from the first
        // block. Without a click the Mixer gets a null pointer, and zeros are captured to keep the
        // lengths in step.
        void render (int64_t frames, int blockSize, bool withClick = true)
        {
            std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize), click ((size_t) blockSize);
            float* outs[] = { left.data(), right.data() };

            for (int64_t done = 0; done < frames; done += blockSize)
            {
                // The last block takes what is left: 100000 frames in blocks of 512 end with one
                // of 160.
                const int n = (int) std::min<int64_t> (blockSize, frames - done);
                mixer.render (outs, 2, n, withClick ? click.data() : nullptr);

                for (size_t f = 0; f < captured.families.size(); ++f)
                    for (size_t c = 0; c < 2; ++c)
                    {
                        // The next render writes to these buffers again, and they can be longer
                        // than n, so the first n frames are copied out after every block.
                        const auto& buffer = mixer.familyStemBuffers[f][c];
                        captured.families[f][c].insert (captured.families[f][c].end(), buffer.begin(), buffer.begin() + n);
                    }

                captured.click.insert (captured.click.end(), click.begin(), click.begin() + n);
            }
        }

        const std::vector<float>& left (int family) const    { return captured.families[(size_t) family][0]; }
        const std::vector<float>& right (int family) const   { return captured.families[(size_t) family][1]; }

        Mixer mixer;
        Capture captured;
    };

    // Wants exact zeros, so even a faint remainder fails. An empty vector counts as silent, so
    // render before asking.
    bool silent (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; });
    }

    // The left and right vectors stay empty, as the samples come from the streamer. The caller
    // keeps its own shared_ptr to look at the reads and the play position afterwards.
    StemSource streamedSource (int family, std::shared_ptr<RampStem> streamer, int64_t offset = 0)
    {
        StemSource s;
        s.family = family;
        s.offsetSamples = offset;
        s.streamer = std::move (streamer);
        return s;
    }

    /** The frame-index value a ramp stem with this start offset gives at song frame s. */
    float rampAt (int64_t s, int64_t offset, int64_t length)
    {
        // With offset 1000, song frame 1000 is stem frame 0 and gives 1. With offset -1000, song
        // frame 0 is already stem frame 1000 and gives 1001.
        const int64_t frame = s - offset;
        return frame >= 0 && frame < length ? (float) (frame + 1) : 0.0f;
    }
}

//==============================================================================
struct OffsetCase
{
    const char* name;
    int64_t offset;
    bool external;
    int64_t expectedShift;   // song frame of the stem's first frame
};

class StemOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P (StemOffset, DecodedStemStartsAtItsOffset)
{
    const auto c = GetParam();
    const int64_t length = 3000;
    RecordingMidiOutput out;
    // The external output is here for its effect on timing: with one set, the stem is expected 960
    // frames later, which is 20 ms at 48000 frames a second.
    StemRig rig (stemSet ({ rampSource (InstrumentFamily::bass, length, c.offset) }), c.external ? &out : nullptr);
    rig.render (100000, 512);

    // Going through the whole stretch also covers the silence before and after the 3000 stem
    // frames. ASSERT stops at the first wrong frame instead of reporting thousands.
    for (int64_t s = 0; s < 100000; ++s)
    {
        ASSERT_EQ (rig.left (InstrumentFamily::bass)[(size_t) s], rampAt (s, c.expectedShift, length)) << "frame " << s;
        ASSERT_EQ (rig.right (InstrumentFamily::bass)[(size_t) s], -rampAt (s, c.expectedShift, length)) << "frame " << s;
    }
}

// The delay adds to the stem's own offset: 50000 + 960 = 50960.
INSTANTIATE_TEST_SUITE_P (Offsets, StemOffset, testing::Values (
    OffsetCase { "AtTheStart", 0, false, 0 },
    OffsetCase { "TwoSecondsIn", 96000, false, 96000 },
    OffsetCase { "BeforeTheSongStart", -1000, false, -1000 },
    OffsetCase { "ExternalModuleDelaysBy20ms", 0, true, 960 },
    OffsetCase { "OffsetAndExternalModule", 50000, true, 50960 }),
    [] (const testing::TestParamInfo<OffsetCase>& info) { return std::string (info.param.name); });

TEST (StemMix, StreamedStemReadsAtTheSameFramesAsADecodedOne)
{
    StemRig rig (stemSet ({ streamedSource (InstrumentFamily::keys, std::make_shared<RampStem> (5000), 1000), rampSource (InstrumentFamily::strings, 5000, 1000) }));
    rig.render (8000, 512);

    EXPECT_EQ (rig.left (InstrumentFamily::keys), rig.left (InstrumentFamily::strings));
    EXPECT_EQ (rig.right (InstrumentFamily::keys), rig.right (InstrumentFamily::strings));
    // Two equally silent or equally shifted stems would pass the comparisons above, so stem frame
    // 0 is also pinned to song frame 1000.
    EXPECT_EQ (rig.left (InstrumentFamily::keys)[1000], 1.0f);
}

TEST (StemMix, StreamedStemGetsItsPlayPositionBeforeEachRead)
{
    auto streamer = std::make_shared<RampStem> (48000);
    RecordingMidiOutput out;
    StemRig rig (stemSet ({ streamedSource (InstrumentFamily::guitars, streamer, 700) }), &out);
    // The stem's own offset counts here, but not the delay of 960 frames, which shows only in the
    // positions render sets.
    EXPECT_EQ (streamer->playPosition.load(), -700) << "set with the song";

    rig.render (10 * 256, 256);

    ASSERT_EQ (streamer->reads.size(), 10u);
    for (size_t i = 0; i < streamer->reads.size(); ++i)
    {
        const auto& r = streamer->reads[i];
        // Block 0 reads from -1660 and block 9 from 2304 - 1660 = 644, so the stem is read even
        // while a whole block lies before its first frame.
        const int64_t expected = (int64_t) i * 256 - 700 - 960;
        EXPECT_EQ (r.start, expected) << "read " << i;
        EXPECT_EQ (r.n, 256);
        EXPECT_EQ (r.playPositionSeen, expected) << "read " << i;
    }

    // Seeking and playing tell the streamer where to read ahead, without delays.
    rig.mixer.seek (30000);
    EXPECT_EQ (streamer->playPosition.load(), 30000 - 700);
    rig.mixer.pause();
    // Wipes the value that seek left, so the next check proves that play stores the position
    // again.
    streamer->playPosition.store (0);
    rig.mixer.play();
    EXPECT_EQ (streamer->playPosition.load(), 30000 - 700);
}

TEST (StemMix, UnderRunMarksOnlyItsFamilyAndPlaysSilence)
{
    auto streamer = std::make_shared<RampStem> (48000);
    streamer->missingFrom = 2000;
    streamer->missingTo = 2100;
    StemRig rig (stemSet ({ streamedSource (InstrumentFamily::winds, streamer), rampSource (InstrumentFamily::drums, 48000) }));

    rig.render (1536, 512);
    EXPECT_EQ (rig.mixer.underrunMask.exchange (0), 0) << "all there so far";

    // These two blocks cover frames 1536 to 2559 and split the gap: 2000 to 2047 falls in the
    // first, 2048 to 2099 in the second.
    rig.render (1024, 512);
    // The exchange also clears the mask; with a plain load the bit would still be set at the next
    // check.
    EXPECT_EQ (rig.mixer.underrunMask.exchange (0), 1 << InstrumentFamily::winds);

    rig.render (1024, 512);
    EXPECT_EQ (rig.mixer.underrunMask.load(), 0) << "taken, and not set again";

    const auto& winds = rig.left (InstrumentFamily::winds);
    // Both edges of the gap are checked: missingTo itself is present again, and the good frames of
    // an incomplete block still play.
    EXPECT_EQ (winds[1999], 2000.0f);
    EXPECT_EQ (winds[2000], 0.0f);
    EXPECT_EQ (winds[2099], 0.0f);
    EXPECT_EQ (winds[2100], 2101.0f);
}

TEST (StemMix, UnderRunOfAClickStemMarksTheClick)
{
    auto streamer = std::make_shared<RampStem> (48000);
    streamer->missingFrom = 0;
    streamer->missingTo = 10;
    StemRig rig (stemSet ({ streamedSource (InstrumentFamily::click, streamer) }));
    rig.render (512, 512);
    // The click has its own bit in the same mask, although its samples go to the click buffer and
    // not to a family buffer.
    EXPECT_EQ (rig.mixer.underrunMask.load(), 1 << InstrumentFamily::click);
}

//==============================================================================
TEST (StemMix, FamilyVolumeJumpFadesOverOneBlock)
{
    StemRig rig (stemSet ({ constantSource (InstrumentFamily::bass, 1.0f) }));
    rig.render (512, 512);
    rig.mixer.setFamilyVolume (InstrumentFamily::bass, 0);
    rig.render (3 * 512, 512);

    const auto& bass = rig.left (InstrumentFamily::bass);
    for (size_t k = 0; k < 512; ++k)
    {
        ASSERT_EQ (bass[k], 1.0f) << "the first block of a set has no ramp";
        // The ramp starts at the old gain and falls by 1/512 a frame: frame 256 of the block is at
        // 0.5, the last at 1/512, and zero comes with the next block.
        ASSERT_NEAR (bass[512 + k], 1.0f - (float) k / 512.0f, 1e-6f) << k;
        ASSERT_EQ (bass[1024 + k], 0.0f);
    }
}

TEST (StemMix, StemGainIsTheSquareOfTheFamilyFactorTimesGainAndMaster)
{
    const float gain = 0.8f;
    StemRig rig (stemSet ({ constantSource (InstrumentFamily::keys, 0.5f, gain) }));
    rig.mixer.setFamilyVolume (InstrumentFamily::keys, 64);
    rig.mixer.setMasterGainDb (-6.0f);
    rig.render (2 * 512, 512);

    // setStems reset the ramp; the family and master changes came before the first block.
    const float v = 64.0f / 127.0f;
    // The family factor v, about 0.504, enters twice: 0.5 * 0.504 * 0.8 * 0.504 * 0.501 is about
    // 0.0509.
    const float expected = 0.5f * v * gain * v * std::pow (10.0f, -6.0f / 20.0f);
    for (size_t k = 0; k < 1024; k += 31)
    {
        ASSERT_NEAR (rig.left (InstrumentFamily::keys)[k], expected, 1e-6f);
        ASSERT_NEAR (rig.right (InstrumentFamily::keys)[k], expected, 1e-6f);
    }
}

TEST (StemMix, MasterGainAndFamilyOffRampToo)
{
    StemRig rig (stemSet ({ constantSource (InstrumentFamily::others, 1.0f) }));
    // One block at full gain first, since the first block of a set has no ramp.
    rig.render (256, 256);
    rig.mixer.setMasterGainDb (-20.0f);
    rig.render (512, 256);
    rig.mixer.setFamilyEnabled (InstrumentFamily::others, false);
    rig.render (512, 256);

    const auto& others = rig.left (InstrumentFamily::others);
    // -20 dB is a factor of 0.1, so the ramp from 1 to 0.1 stands at 1 - 0.45 = 0.55 halfway.
    EXPECT_NEAR (others[256 + 128], 1.0f - 0.9f * 0.5f, 1e-5f) << "halfway down to -20 dB";
    EXPECT_NEAR (others[512], 0.1f, 1e-6f);
    // This ramp starts from the 0.1 reached before, not from 1.
    EXPECT_NEAR (others[768 + 128], 0.05f, 1e-6f) << "halfway down to off";
    EXPECT_EQ (others[1024], 0.0f);
    EXPECT_EQ (others[1279], 0.0f);
}

TEST (StemMix, StemsOfOneFamilyAddAndTheMeterTakesTheLargerPeak)
{
    StemRig rig (stemSet ({ constantSource (InstrumentFamily::bass, 0.25f),
                            constantSource (InstrumentFamily::bass, 0.5f, 1.2f),
                            constantSource (InstrumentFamily::drums, 0.1f) }));
    rig.render (1024, 512);

    EXPECT_FLOAT_EQ (rig.left (InstrumentFamily::bass)[100], 0.25f + 0.6f);
    EXPECT_FLOAT_EQ (rig.right (InstrumentFamily::bass)[1000], 0.25f + 0.6f);
    EXPECT_FLOAT_EQ (rig.left (InstrumentFamily::drums)[100], 0.1f);

    const auto meters = rig.mixer.takeMeterLevels();
    // The family's output is 0.25 + 0.5 * 1.2 = 0.85, but the meter shows 0.6, the peak of its
    // louder stem.
    EXPECT_FLOAT_EQ (meters[InstrumentFamily::bass], 0.6f);
    EXPECT_FLOAT_EQ (meters[InstrumentFamily::drums], 0.1f);
    EXPECT_EQ (meters[InstrumentFamily::guitars], 0.0f);
}

TEST (StemMix, FamiliesWithoutAStemStaySilentAfterASwap)
{
    StemRig rig (stemSet ({ constantSource (InstrumentFamily::guitars, 0.5f) }));
    rig.render (512, 512);
    ASSERT_EQ (rig.left (InstrumentFamily::guitars)[0], 0.5f);

    rig.mixer.setStems (stemSet ({ constantSource (InstrumentFamily::strings, 0.5f) }));
    // The mask follows setStems at once, before another render.
    EXPECT_EQ (rig.mixer.stemFamilyMaskCopy.load(), 1 << InstrumentFamily::strings);
    rig.render (512, 512);

    for (size_t k = 512; k < 1024; ++k)
    {
        // The guitars buffer held 0.5 before the swap; left as it was, it would play the old block
        // again.
        ASSERT_EQ (rig.left (InstrumentFamily::guitars)[k], 0.0f);
        ASSERT_EQ (rig.left (InstrumentFamily::strings)[k], 0.5f);
    }
}

//==============================================================================
TEST (StemMix, ClickStemTakesThePlaceOfTheClickWithItsOwnOffset)
{
    // With the right channel at zero the mean is half the left, which tells it apart from a sum or
    // a copy of the left channel.
    auto click = rampSource (InstrumentFamily::click, 3000, 24000);
    for (auto& v : click.right)
        v = 0.0f;

    StemRig rig (stemSet ({ click }));
    rig.mixer.setMasterGainDb (-12.0f);   // not applied to the click stem
    rig.mixer.setClickDelayMs (100);
    rig.render (48000, 512);

    EXPECT_EQ (rig.mixer.stemFamilyMaskCopy.load(), 1 << InstrumentFamily::click);

    // No built-in burst on the beat at 0; the stem from 24000 + 4800 on, as the mean of its channels.
    for (int64_t s = 0; s < 48000; ++s)
        ASSERT_EQ (rig.captured.click[(size_t) s], 0.5f * rampAt (s, 24000 + 4800, 3000)) << s;

    for (int f = 0; f < InstrumentFamily::stemCount; ++f)
        EXPECT_TRUE (silent (rig.left (f)) && silent (rig.right (f))) << "family " << f;
}

TEST (StemMix, ClickStemFollowsTheClickFamilyAndNeedsAClickBuffer)
{
    StemRig off (stemSet ({ constantSource (InstrumentFamily::click, 1.0f) }));
    off.mixer.setFamilyEnabled (InstrumentFamily::click, false);
    off.render (512, 512);
    EXPECT_TRUE (silent (off.captured.click));

    // The read log is what counts here: the captured click is zeros anyway when no buffer is
    // passed.
    auto streamer = std::make_shared<RampStem> (48000);
    StemRig none (stemSet ({ streamedSource (InstrumentFamily::click, streamer) }));
    none.render (1024, 512, false);
    EXPECT_TRUE (streamer->reads.empty()) << "no click buffer, no click stem read";
}

TEST (StemMix, MalformedStemsAreSkippedOrReadWithinTheirChannels)
{
    auto shortRight = rampSource (InstrumentFamily::keys, 4000);
    // The left channel still has 4000 frames, so from frame 100 on the right must be silent while
    // the left plays on.
    shortRight.right.resize (100);

    auto stray = constantSource (InstrumentFamily::drums, 1.0f);
    // Neither 12 nor -1 may reach the drums buffer or set a bit in the mask.
    stray.family = 12;
    auto negative = constantSource (InstrumentFamily::drums, 1.0f);
    negative.family = -1;

    StemRig rig (stemSet ({ stray, negative, shortRight }));
    rig.render (2048, 512);

    EXPECT_EQ (rig.left (InstrumentFamily::keys)[1500], 1501.0f);
    EXPECT_EQ (rig.right (InstrumentFamily::keys)[99], -100.0f);
    EXPECT_EQ (rig.right (InstrumentFamily::keys)[100], 0.0f);
    EXPECT_EQ (rig.left (InstrumentFamily::drums)[0], 0.0f);
    EXPECT_EQ (rig.mixer.stemFamilyMaskCopy.load(), 1 << InstrumentFamily::keys);
}

TEST (StemMix, BlocksLargerThanTheBuffersStillMixWhole)
{
    StemRig rig (stemSet ({ rampSource (InstrumentFamily::bass, 20000) }));
    // A single call for all 20000 frames, with no setMaximumBlockSize before it.
    rig.render (20000, 20000);

    ASSERT_GE (rig.mixer.familyStemBuffers[InstrumentFamily::bass][0].size(), 20000u);
    EXPECT_EQ (rig.left (InstrumentFamily::bass)[19999], 20000.0f);

    // Nothing is rendered here, so the sizes come from setMaximumBlockSize alone.
    Mixer prepared;
    prepared.setMaximumBlockSize (16384);
    for (auto& family : prepared.familyStemBuffers)
        for (auto& channel : family)
            EXPECT_EQ (channel.size(), 16384u);
}
