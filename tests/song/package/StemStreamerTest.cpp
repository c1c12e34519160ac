/*
 * Tests StemStreamer on stems whose samples encode their own frame number, so a wrong, shifted or
 * stale block shows up as a wrong value. A fixture writes the package and opens a streaming
 * reader; preload then fills the first blocks on the calling thread, and startStreaming lets a
 * background thread fill others around playPosition. Reads return at once and report whether the
 * frames were all there, so tests that depend on the thread poll until they are. Later tests cover
 * resampling, shutdown, memory use and reads that race with filling.
 */
#include "song/StemLoading.h"
#include "song/StemStreamer.h"
#include "tests/song/package/PackageTestSupport.h"
#include "tests/support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    // Positions are written as multiples of B, so frame n * B is the first frame of block n.
    constexpr int B = StemStreamer::blockSize;

    /** A streamer on one ramp stem of a package made for the test. */
    struct StreamerFixture
    {
        // The extension has to match the kind, since it names the codec. The default, 32-bit
        // float, keeps the ramp exact and allows comparison without a tolerance. On failure
        // streamer stays null, which callers check before use, because a constructor cannot report
        // it by a return value.
        StreamerFixture (int64_t frames, double fileRate, double outputRate, int channels = 2,
                         AudioKind kind = AudioKind::wavFloat, int compression = 0)
        {
            const auto package = scratch.package ({ { juce::String ("1-drums") + extensionOf (kind), makeAudio (kind, frames, channels, fileRate), compression } });
            // Shared with the streamer, which goes on reading from the archive after this
            // constructor has returned.
            auto zip = std::make_shared<juce::ZipFile> (package);
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            auto reader = tp::openStreamingReader (formats, *zip, 0);

            if (reader == nullptr)
            {
                ADD_FAILURE() << "no streaming reader";
                return;
            }

            streamer = std::make_shared<StemStreamer> (zip, std::move (reader), outputRate);
        }

        /** Fills the resident blocks and starts the thread; false without a streamer. */
        bool preloadAndStart()
        {
            if (streamer == nullptr)
                return false;

            streamer->preload (nullptr, {});
            streamer->startStreaming();
            return true;
        }

        // Declared before streamer, so it is destroyed after it: the fixture lets go of the
        // streamer before the folder with the package is deleted.
        ScratchFolder scratch;
        std::shared_ptr<StemStreamer> streamer;
    };

    struct Read
    {
        bool complete = false;
        std::vector<float> left, right;
    };

    Read readFrames (StemStreamer& streamer, int64_t start, int n)
    {
        Read r;
        // 99 lies outside the ramp, which stays below 1 for frames under 2^24. Samples that read()
        // leaves untouched are therefore noticed, even where silence is expected.
        r.left.assign ((size_t) n, 99.0f);
        r.right.assign ((size_t) n, 99.0f);
        r.complete = streamer.read (start, n, r.left.data(), r.right.data());
        return r;
    }

    /** Checks frames against the ramp, with zeros outside [0, length). */
    void expectRamp (const Read& r, int64_t start, int64_t length, const char* what)
    {
        for (size_t k = 0; k < r.left.size(); ++k)
        {
            const int64_t frame = start + (int64_t) k;
            const bool inside = frame >= 0 && frame < length;
            ASSERT_EQ (r.left[k], inside ? rampSample (frame, 0) : 0.0f) << what << " frame " << frame;
            // At frame 0 the right channel's ramp is -0.0f, which compares equal to 0.0f.
            ASSERT_EQ (r.right[k], inside ? rampSample (frame, 1) : 0.0f) << what << " frame " << frame;
        }
    }

    /** Waits (generously) until the frames read completely. */
    bool waitForFrames (StemStreamer& streamer, int64_t start, int n)
    {
        // Gives up after about 20 s. Polling does not set playPosition, so the caller must first
        // put it where these frames will be streamed.
        for (int i = 0; i < 2000; ++i)
        {
            if (readFrames (streamer, start, n).complete)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    }
}

TEST (StemStreamer, PreloadedBlocksReadExactlyAcrossBlockBoundaries)
{
    StreamerFixture f (20 * B, 48000.0, 48000.0);
    ASSERT_NE (f.streamer, nullptr);
    EXPECT_EQ (f.streamer->getLengthFrames(), 20 * B);

    float last = 0.0f;
    // Progress must rise strictly with each report and end at exactly 1.
    f.streamer->preload (nullptr, [&] (float p) { EXPECT_GT (p, last); last = p; });
    EXPECT_FLOAT_EQ (last, 1.0f);

    // The reads stay within the 16 preloaded blocks, as no thread is running. The one at 3 * B - 1
    // takes a single frame from block 2 and the other 511 from block 3.
    for (int64_t start : { (int64_t) 0, (int64_t) B - 100, (int64_t) 3 * B - 1, (int64_t) 15 * B + 7 })
    {
        const auto r = readFrames (*f.streamer, start, 512);
        EXPECT_TRUE (r.complete) << start;
        expectRamp (r, start, 20 * B, "preloaded");
    }

    // One read spanning three blocks.
    const auto wide = readFrames (*f.streamer, 4 * B - 10, B + 20);
    EXPECT_TRUE (wide.complete);
    // The read takes the last 10 frames of block 3, all of block 4 and the first 10 of block 5.
    expectRamp (wide, 4 * B - 10, 20 * B, "wide");
}

TEST (StemStreamer, OutsideTheStemIsSilenceWithoutAMiss)
{
    StreamerFixture f (1000, 48000.0, 48000.0);
    ASSERT_NE (f.streamer, nullptr);
    f.streamer->preload (nullptr, {});
    f.streamer->startStreaming();   // nothing to fill: the stem is one resident block

    struct Case { int64_t start; int n; };
    // The cases overlap the start, overlap the end, lie wholly after, lie wholly before and match
    // the stem exactly. For { 990, 20 }, frames 990 to 999 come from the ramp and the next 10 are
    // zeros, and the read still counts as complete.
    for (const auto& c : { Case { -50, 100 }, Case { 990, 20 }, Case { 2000, 10 }, Case { -100, 50 }, Case { 0, 1000 } })
    {
        const auto r = readFrames (*f.streamer, c.start, c.n);
        EXPECT_TRUE (r.complete) << c.start;
        expectRamp (r, c.start, 1000, "short stem");
    }
}

TEST (StemStreamer, BlockNotYetFilledIsAnUnderrunOfSilence)
{
    StreamerFixture f (20 * B, 48000.0, 48000.0);
    ASSERT_NE (f.streamer, nullptr);
    f.streamer->preload (nullptr, {});

    // The thread is not running: block 16 was never filled.
    const auto r = readFrames (*f.streamer, 16 * B - 256, 512);
    EXPECT_FALSE (r.complete);

    // The read straddles blocks 15 and 16. The first 256 frames are delivered although the read as
    // a whole is incomplete, and the rest are overwritten with zeros, not left at 99.
    for (size_t k = 0; k < 512; ++k)
        ASSERT_EQ (r.left[k], k < 256 ? rampSample (16 * B - 256 + (int64_t) k, 0) : 0.0f) << k;
}

TEST (StemStreamer, CancelledPreloadStopsEarly)
{
    StreamerFixture f (20 * B, 48000.0, 48000.0);
    ASSERT_NE (f.streamer, nullptr);
    std::atomic<bool> cancel { false };
    int reports = 0;
    // The flag is raised from inside the third report. A count that stays at 3 shows that preload
    // looks at it before reporting again.
    f.streamer->preload (&cancel, [&] (float) { if (++reports == 3) cancel = true; });
    EXPECT_EQ (reports, 3);
    EXPECT_FALSE (readFrames (*f.streamer, 5 * B, 16).complete);
}

TEST (StemStreamer, JumpRefillsAroundTheNewPosition)
{
    constexpr int64_t blocks = 100;
    StreamerFixture f (blocks * B, 48000.0, 48000.0);
    ASSERT_TRUE (f.preloadAndStart());

    // Ahead of the start: blocks 16 to 41 come without a jump.
    EXPECT_TRUE (waitForFrames (*f.streamer, 41 * B, B));
    // The thread fills a limited stretch ahead of the play position, so block 43 stays empty for
    // as long as the position is at the start.
    EXPECT_FALSE (readFrames (*f.streamer, 43 * B, 16).complete);

    const int64_t target = 70 * B + 123;
    // Storing the position is all a jump takes; the streaming thread picks it up by itself.
    f.streamer->playPosition = target;
    ASSERT_TRUE (waitForFrames (*f.streamer, target, 512));
    expectRamp (readFrames (*f.streamer, target, 512), target, blocks * B, "after jump");

    // The block before, and the ones ahead to the end of the stem.
    EXPECT_TRUE (waitForFrames (*f.streamer, 69 * B, B));
    EXPECT_TRUE (waitForFrames (*f.streamer, (blocks - 1) * B, B));
    expectRamp (readFrames (*f.streamer, (blocks - 1) * B, B), (blocks - 1) * B, blocks * B, "last block");

    // Resident blocks stay.
    expectRamp (readFrames (*f.streamer, 0, 512), 0, blocks * B, "start");
}

TEST (StemStreamer, ResamplesALinearRampExactly)
{
    // 4-point Lagrange reproduces a straight line; the first frame needs frame -1.
    const int64_t frames = 20 * 44100;
    StreamerFixture f (frames, 44100.0, 48000.0);
    ASSERT_NE (f.streamer, nullptr);
    // 882000 frames at 44.1 kHz become 960000 at 48 kHz.
    EXPECT_EQ (f.streamer->getLengthFrames(), std::llround (frames * 48000.0 / 44100.0));

    f.streamer->preload (nullptr, {});
    f.streamer->startStreaming();
    const int64_t length = f.streamer->getLengthFrames();
    const double ratio = 44100.0 / 48000.0;

    // Output frame 1 falls at 0.91875 in the file and would need frame -1; output frame 2 falls at
    // 1.8375 and needs frames 0 to 3, so the checks begin there. The play position is not moved in
    // this test, so the later starts must be filled from the initial one.
    for (int64_t start : { (int64_t) 2, (int64_t) B - 3, (int64_t) 17 * B - 5, length - 600 })
    {
        ASSERT_TRUE (waitForFrames (*f.streamer, start, 512)) << start;
        const auto r = readFrames (*f.streamer, start, 512);

        for (int k = 0; k < 512; ++k)
        {
            const double position = (double) (start + k) * ratio;

            // Interpolation also uses the two frames after the position, and past this limit they
            // would soon lie beyond the end of the file, where the samples no longer follow the
            // line.
            if (position > (double) frames - 3)
                break;

            ASSERT_NEAR (r.left[(size_t) k], position / 16777216.0, 1e-6) << start + k;
            ASSERT_NEAR (r.right[(size_t) k], -position / 16777216.0, 1e-6) << start + k;
        }
    }
}

TEST (StemStreamer, MonoFileFillsBothChannels)
{
    StreamerFixture f (3 * B, 48000.0, 48000.0, 1, AudioKind::flac16, 0);
    ASSERT_NE (f.streamer, nullptr);
    f.streamer->preload (nullptr, {});
    const auto r = readFrames (*f.streamer, B - 50, 100);
    EXPECT_TRUE (r.complete);
    EXPECT_EQ (r.left, r.right);
    // Two silent channels would be equal as well. Index 60 is frame B + 10, well away from the
    // start of the ramp, where 16-bit samples round to zero: one 16-bit step is 2^24 / 2^15 = 512
    // frames.
    EXPECT_NE (r.left[60], 0.0f);
}

TEST (StemStreamer, DestructorStopsAStreamingThreadPromptly)
{
    StreamerFixture f (200 * B, 48000.0, 48000.0, 2, AudioKind::wav16, 6);
    ASSERT_TRUE (f.preloadAndStart());
    f.streamer->playPosition = 150 * B;
    std::this_thread::sleep_for (std::chrono::milliseconds (30));

    // The thread is mid-way through re-inflating a deflated entry; it stops after one block.
    const auto before = std::chrono::steady_clock::now();
    // Drops the test's reference, so the destructor, which has to end the thread, runs within the
    // measured time.
    f.streamer.reset();
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (5000));
}

TEST (StemStreamer, BlockMemoryGoesBackToTheSystemWhenStreamersAreReplaced)
{
    // As packages replace each other: each set is built on a thread of its own
    // while the previous one still plays, then the previous one is dropped.
    constexpr int streamers = 6;
    // Two channels of 64 blocks of floats: the full buffer of one streamer, whether or not its
    // blocks have been filled.
    constexpr int64_t perStreamer = 2 * 64 * (int64_t) B * (int64_t) sizeof (float);
    constexpr int64_t preloaded = perStreamer / 4;     // the 16 resident blocks of 64
    // Serves to write the package. Its own streamer is dropped before the first measurement, so
    // that it does not count in the baseline.
    StreamerFixture source (StemStreamer::residentBlocks * B, 48000.0, 48000.0, 2, AudioKind::wav16);
    ASSERT_NE (source.streamer, nullptr);
    auto zip = std::make_shared<juce::ZipFile> (source.scratch.file ("song.tavro"));
    source.streamer.reset();
    const auto before = (int64_t) processMemoryKb() * 1024;
    std::vector<std::shared_ptr<StemStreamer>> playing;

    for (int round = 0; round < 6; ++round)
    {
        std::vector<std::shared_ptr<StemStreamer>> next;
        std::thread loader ([&]
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();

            for (int i = 0; i < streamers; ++i)
            {
                if (auto reader = tp::openStreamingReader (formats, *zip, 0))
                {
                    next.push_back (std::make_shared<StemStreamer> (zip, std::move (reader), 48000.0));
                    next.back()->preload (nullptr, {});
                }
            }
        });
        loader.join();
        ASSERT_EQ (next.size(), (size_t) streamers);

        // The previous round's streamers are released here, after the new set has been loaded, so
        // two sets exist together during each later round.
        playing = std::move (next);
        const auto held = (int64_t) processMemoryKb() * 1024 - before;

        // In units of preloaded, perStreamer is 4, so the memory held must lie between 5.4 and 10.
        // Six streamers with their resident blocks account for 6; if the replaced set were still
        // held it would be 12, over the upper bound.
        EXPECT_GE (held, streamers * preloaded * 9 / 10) << "round " << round;
        EXPECT_LE (held, streamers * preloaded + perStreamer) << "round " << round;
    }

    playing.clear();
    // Some memory may stay with the process after the last set is gone, but no more than one full
    // streamer buffer.
    EXPECT_LE ((int64_t) processMemoryKb() * 1024 - before, perStreamer);
}

TEST (StemStreamerConcurrency, ReadsNeverReturnATornBlock)
{
    constexpr int64_t blocks = 80;
    StreamerFixture f (blocks * B, 48000.0, 48000.0);
    ASSERT_TRUE (f.preloadAndStart());

    // An audio-like thread plays fast and jumps around while the streamer fills.
    std::vector<float> left (512), right (512);
    int complete = 0;
    int64_t position = 0;
    const int64_t jumps[] = { 50 * B, 20 * B, 75 * B, 5 * B, 60 * B, 30 * B };
    size_t nextJump = 0;

    for (int i = 0; i < 6000; ++i)
    {
        // Jumps at iterations 999, 1999 and so on up to 5999, which takes each target once.
        if (i % 1000 == 999)
            position = jumps[nextJump++ % std::size (jumps)];

        f.streamer->playPosition = position;

        // Incomplete reads are expected at this speed and are passed over. What must hold is that
        // a read reported as complete contains the right frames throughout.
        if (f.streamer->read (position, 512, left.data(), right.data()))
        {
            ++complete;

            for (int k = 0; k < 512; ++k)
            {
                const int64_t frame = position + k;
                const bool inside = frame < blocks * B;
                ASSERT_EQ (left[(size_t) k], inside ? rampSample (frame, 0) : 0.0f) << frame;
                ASSERT_EQ (right[(size_t) k], inside ? rampSample (frame, 1) : 0.0f) << frame;
            }
        }

        // Moves 4096 frames for each 512 read, with a pause of at least 200 microseconds, so
        // playback can run hundreds of times faster than real time and blocks are replaced while
        // they are being read.
        position += 512 * 8;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // Without one complete read the loop would have compared nothing.
    EXPECT_GT (complete, 0);
}

TEST (StemStreamerConcurrency, SeveralStreamersStartAndStopTogether)
{
    // Held by pointer because a fixture must not be copied as the vector grows: destroying the
    // copied-from ScratchFolder would delete the package on disk.
    std::vector<std::unique_ptr<StreamerFixture>> fixtures;

    for (int i = 0; i < 4; ++i)
    {
        fixtures.push_back (std::make_unique<StreamerFixture> (40 * B, i % 2 == 0 ? 48000.0 : 44100.0, 48000.0));
        ASSERT_NE (fixtures.back()->streamer, nullptr);
    }

    std::vector<std::thread> preloads;

    // Each lambda refers to an element of fixtures, which does not change size until the threads
    // have been joined.
    for (auto& f : fixtures)
        preloads.emplace_back ([&f] { f->streamer->preload (nullptr, {}); });

    for (auto& t : preloads)
        t.join();

    for (auto& f : fixtures)
    {
        f->streamer->startStreaming();
        // The position is set after the start, so every thread meets the jump while already
        // running, and two of the four streamers resample from 44.1 kHz.
        f->streamer->playPosition = 30 * B;
    }

    for (auto& f : fixtures)
        EXPECT_TRUE (waitForFrames (*f->streamer, 30 * B, 512));

    // Destroys the fixtures while their threads are still running, so each streamer must stop
    // independently of the others.
    fixtures.clear();
}
