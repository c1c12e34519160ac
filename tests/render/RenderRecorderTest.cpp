// The recorder block by block, on a recording MIDI output.

#include "render/HardwarePassSchedule.h"

#include "tests/engine/RecordingMidiOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tavro::test::RecordedCall;
using tavro::test::RecordingMidiOutput;

namespace
{

// Plays the part of the audio callback: each call to block() hands the recorder one buffer, and
// the sink keeps the MIDI calls it makes. The stream position advances in every state, so a
// sample's value tells when it was played.
struct RecorderRig
{
    juce::CriticalSection callbackLock;
    // The recorder is built on callbackLock, so the lock has to be declared before it: members are
    // constructed in this order and destroyed in reverse.
    RenderEngine::Recorder recorder { callbackLock };
    RecordingMidiOutput sink;
    std::vector<float> left, right;
    int64_t streamPosition = 0;

    /** One block of a ramp: sample k of the stream holds k / 1e6 (left) and -k / 1e6 (right). */
    void block (int n, int inputs = 2)
    {
        left.resize ((size_t) n); right.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = float (streamPosition + i) / 1.0e6f;
            right[(size_t) i] = -float (streamPosition + i) / 1.0e6f;
        }
        streamPosition += n;
        // Taken after the resize, which may move the samples. The block runs under the same lock
        // that the recorder was given.
        const float* in[] = { left.data(), right.data() };
        const juce::ScopedLock sl (callbackLock);
        recorder.processBlock (in, inputs, n, &sink);
    }

    // Positions of the timed messages alone, in sending order; sync calls are left out.
    std::vector<int64_t> sentSamples() const
    {
        std::vector<int64_t> out;
        for (auto& c : sink.calls)
            if (c.kind == RecordedCall::sendAt)
                out.push_back (c.sample);
        return out;
    }
};

} // namespace

TEST (RenderRecorder, StatesGoOneTwoThreeAndTheCopyStopsAtLength)
{
    RecorderRig r;
    ASSERT_TRUE (r.recorder.prepare (48000, 2, 1000));
    EXPECT_EQ (r.recorder.getState(), 0);

    r.block (64);   // idle: nothing recorded, nothing synced
    r.recorder.start ({}, 300);
    EXPECT_EQ (r.recorder.getState(), 1);

    // The idle block has moved the ramp on to 64, so the first recorded sample must be 64 / 1e6.
    // This shows that the copy begins with the block after start().
    const int64_t streamStart = r.streamPosition;
    r.block (128);
    EXPECT_EQ (r.recorder.getState(), 2);
    EXPECT_EQ (r.recorder.getRecorded(), 128);
    r.block (128);
    EXPECT_EQ (r.recorder.getState(), 2);
    // 256 of 300 samples are in, so this block gives only its first 44 and the state moves to 3.
    r.block (128);
    EXPECT_EQ (r.recorder.getState(), 3);
    EXPECT_EQ (r.recorder.getRecorded(), 300);
    r.block (128);      // finished: no more syncs
    EXPECT_EQ (r.recorder.getRecorded(), 300);

    // Sync positions count from the start of the recording, not of the stream: 0, 128, 256. The
    // last block is synced although only part of it is kept.
    int syncs = 0;
    for (auto& c : r.sink.calls)
    {
        if (c.kind == RecordedCall::sync)
        {
            EXPECT_EQ (c.sample, 128 * syncs);
            ++syncs;
        }
    }
    EXPECT_EQ (syncs, 3);

    auto& b = r.recorder.getBuffers();
    ASSERT_EQ (b.size(), 2u);
    // The buffer keeps its prepared 1000 samples, and those past the recorded 300 stay zero. Exact
    // comparison works because the expected value is calculated just as block() calculates it.
    for (int64_t i = 0; i < 1000; ++i)
    {
        const float want = i < 300 ? float (streamStart + i) / 1.0e6f : 0.0f;
        ASSERT_EQ (b[0][(size_t) i], want) << i;
        ASSERT_EQ (b[1][(size_t) i], -want) << i;
    }
}

TEST (RenderRecorder, EventsGoOutInTheirBlockAndLateOnesAtTheBlockStart)
{
    RecorderRig r;
    ASSERT_TRUE (r.recorder.prepare (48000, 1, 4096));
    std::vector<RenderEngine::TimedMessage> ev {
        makeTimedMessage (0, { 0x90, 60, 100 }),
        makeTimedMessage (127, { 0x90, 61, 100 }),
        makeTimedMessage (128, { 0x90, 62, 100 }),
        makeTimedMessage (300, { 0x90, 63, 100 }),
        makeTimedMessage (5000, { 0x90, 64, 100 }),   // beyond the length: never sent
    };
    r.recorder.start (std::move (ev), 512);
    r.block (128);
    // The first block covers samples 0 to 127, so the event at 127 still goes out and the one at
    // 128 waits for the next block.
    EXPECT_EQ (r.sentSamples(), (std::vector<int64_t> { 0, 127 }));
    r.block (128);
    r.block (128);
    r.block (128);
    // Four blocks fill the length of 512; this fifth one runs in the finished state and must send
    // nothing more.
    r.block (128);
    EXPECT_EQ (r.sentSamples(), (std::vector<int64_t> { 0, 127, 128, 300 }));

    // A list whose first event lies before the first block: sent at 0.
    RecorderRig late;
    ASSERT_TRUE (late.recorder.prepare (48000, 1, 4096));
    std::vector<RenderEngine::TimedMessage> one { makeTimedMessage (0, { 0x90, 60, 1 }) };
    one[0].samplePosition = -50;
    late.recorder.start (std::move (one), 512);
    late.block (128);
    EXPECT_EQ (late.sentSamples(), std::vector<int64_t> { 0 });
}

TEST (RenderRecorder, PeaksMoveInEveryStateAndCancelStops)
{
    RecorderRig r;
    ASSERT_TRUE (r.recorder.prepare (48000, 2, 4096));
    float l = 0, rr = 0;

    // On a rising ramp the last sample is the largest, so the first block peaks at 255 / 1e6. The
    // right channel is negative, which shows that peaks are magnitudes. Taking the peaks resets
    // them, so a second take with no block between gives zero.
    auto peakAfterBlock = [&]
    {
        r.block (256);
        r.recorder.takePeaks (l, rr);
        EXPECT_FLOAT_EQ (l, float (r.streamPosition - 1) / 1.0e6f);
        EXPECT_FLOAT_EQ (rr, float (r.streamPosition - 1) / 1.0e6f);
        r.recorder.takePeaks (l, rr);
        EXPECT_EQ (l, 0.0f);
        EXPECT_EQ (rr, 0.0f);
    };

    peakAfterBlock();                       // 0
    // The event at 600 belongs to the third block of this recording, which is cancelled after its
    // first. The three blocks that follow would have carried it past 600, so an empty list proves
    // that cancel() dropped it.
    r.recorder.start ({ makeTimedMessage (600, { 0x90, 60, 1 }) }, 1000);
    peakAfterBlock();                       // 1 -> 2
    EXPECT_EQ (r.recorder.getState(), 2);
    r.recorder.cancel();
    EXPECT_EQ (r.recorder.getState(), 0);
    EXPECT_EQ (r.recorder.getRecorded(), 0);
    peakAfterBlock();                       // 0 again: nothing sent
    peakAfterBlock();
    peakAfterBlock();
    EXPECT_TRUE (r.sentSamples().empty());

    // A length of exactly one block goes from 1 to 3 in a single call, without being seen in state
    // 2.
    r.recorder.start ({}, 256);
    peakAfterBlock();
    EXPECT_EQ (r.recorder.getState(), 3);
    peakAfterBlock();                       // 3

    // One input channel on a stereo recorder: the second stays silent.
    r.block (256, 1);
    r.recorder.takePeaks (l, rr);
    EXPECT_GT (l, 0.0f);
    EXPECT_EQ (rr, 0.0f);
}

TEST (RenderRecorder, AMemoryFailureLeavesItIdle)
{
    RecorderRig r;
    // 2^60 samples per channel cannot be allocated. prepare() has to report that by returning
    // false, and a block in this state makes no MIDI call, not even a sync.
    EXPECT_FALSE (r.recorder.prepare (48000, 2, int64_t (1) << 60));
    EXPECT_EQ (r.recorder.getState(), 0);
    EXPECT_TRUE (r.recorder.getBuffers().empty());
    r.block (128);
    EXPECT_TRUE (r.sink.calls.empty());
    // A failed prepare() does not spoil the recorder: a later one with a normal size succeeds.
    EXPECT_TRUE (r.recorder.prepare (48000, 2, 4096));
    EXPECT_EQ (r.recorder.getBuffers().size(), 2u);
}

// The audio thread runs blocks under the callback lock while another thread
// prepares, starts and cancels: what a block reads is never freed under it.
TEST (RenderRecorderHandOver, BlocksAgainstPrepareStartCancel)
{
    juce::CriticalSection callbackLock;
    RenderEngine::Recorder recorder { callbackLock };
    ASSERT_TRUE (recorder.prepare (48000, 2, 4096));

    struct NullOut : ExternalMidiOutput
    {
        void sync (int64_t, int, double) override {}
        void sendAt (const uint8_t*, int, int64_t) override { ++sent; }
        void sendNow (const uint8_t*, int) override {}
        void panic (int) override {}
        // A plain int is enough: only the audio thread adds to it, and it is read after join().
        int sent = 0;
    } sink;

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        std::vector<float> l (256, 0.25f), r (256, -0.5f);
        const float* in[] = { l.data(), r.data() };
        while (! done.load())
        {
            const juce::ScopedLock sl (callbackLock);
            recorder.processBlock (in, 2, 256, &sink);
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        std::vector<RenderEngine::TimedMessage> ev;
        for (int k = 0; k < 200; ++k)
            ev.push_back (makeTimedMessage (k * 10, { 0x99, 76, 127 }));
        // Two of three rounds reuse the buffers of an earlier one. The channel count changes
        // between 1 and 2 and the capacity between 1024 and 1408, so the blocks meet buffers of
        // changing shape.
        if (i % 3 == 0)
        {
            ASSERT_TRUE (recorder.prepare (48000, 1 + i % 2, 1024 + 64 * (i % 7)));
        }
        // The length of 2048 is larger than every capacity prepared in this loop, and the events
        // reach up to sample 1990.
        recorder.start (std::move (ev), 2048);
        if (i % 5 == 4)
        {
            // Now and then let a recording get under way before it is cancelled.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
            // The wait ends after 200 ms at the latest, so a starved audio thread cannot hang the
            // test.
            while (recorder.getState() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        std::this_thread::yield();
        if (i % 2 == 0)
            recorder.cancel();
        float a, b;
        recorder.takePeaks (a, b);
    }

    // Must come before join(), since the audio loop ends only on this flag.
    done = true;
    audio.join();
    EXPECT_GT (sink.sent, 0);
}
