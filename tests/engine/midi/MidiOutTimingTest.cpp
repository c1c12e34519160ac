#include "engine/MidiOutQueue.h"
#include "engine/MidiOutTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Block { int64_t start; int n; double atMs; };

    struct TimingCase
    {
        const char* name;
        std::vector<Block> blocks;     // synced in order at 48000 Hz
        int64_t sample;
        double nowMs;                  // when the message is stamped
        double expectedStamp;
        double tolerance;
    };

    class TimingStamps : public ::testing::TestWithParam<TimingCase> {};
}

TEST_P (TimingStamps, StampFollowsTheBlockMapping)
{
    const auto& c = GetParam();
    MidiOutTiming timing;
    for (auto& b : c.blocks)
        timing.sync (b.start, b.n, 48000.0, b.atMs);
    EXPECT_NEAR (timing.stamp (c.sample, c.nowMs), c.expectedStamp, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (MidiOutTiming, TimingStamps, ::testing::Values (
    TimingCase { "OriginThousand", { { 0, 512, 1000.0 } }, 96000, 1000.0, 3020.0, 1e-9 },
    // The second block comes 0.3 ms late: the origin keeps the earlier value (+0.001 at most).
    TimingCase { "LateBlockKeepsTheOrigin", { { 0, 512, 1000.0 }, { 512, 512, 1000.0 + 512.0 / 48.0 + 0.3 } },
                 0, 0.0, 1020.0, 0.0011 },
    // An early block moves the origin earlier.
    TimingCase { "EarlyBlockMovesItEarlier", { { 0, 512, 1000.0 }, { 512, 512, 1000.0 + 512.0 / 48.0 - 0.5 } },
                 0, 0.0, 1019.5, 1e-9 },
    // A seek: the block start jumps, so the origin is measured again.
    TimingCase { "JumpRemeasures", { { 0, 512, 1000.0 }, { 48000, 512, 1010.0 } }, 48000, 0.0, 1030.0, 1e-9 },
    // A pause over 100 ms between consecutive blocks re-measures too.
    TimingCase { "PauseRemeasures", { { 0, 512, 1000.0 }, { 512, 512, 1200.0 } }, 512, 0.0, 1220.0, 1e-9 },
    // A pause of exactly 100 ms still counts as one run.
    TimingCase { "HundredMsStillOneRun", { { 0, 512, 1000.0 }, { 512, 512, 1100.0 } }, 512, 0.0, 1000.0 + 512.0 / 48.0 + 20.0 + 0.001, 1e-9 },
    TimingCase { "UnsyncedIsNowPlusTwenty", {}, 96000, 500.0, 520.0, 1e-9 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiOutTiming, ResetForgetsTheMapping)
{
    MidiOutTiming timing;
    timing.sync (0, 512, 48000.0, 1000.0);
    timing.reset();
    EXPECT_DOUBLE_EQ (timing.stamp (96000, 7.0), 27.0);
}

TEST (MidiOutTiming, ZeroRateIsIgnored)
{
    MidiOutTiming timing;
    timing.sync (0, 512, 0.0, 1000.0);
    EXPECT_FALSE (timing.isSynced());
}

//==============================================================================
namespace
{
    struct Written
    {
        std::vector<std::vector<uint8_t>> messages;
        MidiOutQueue::Write write()
        {
            return [this] (const uint8_t* b, int n) { messages.emplace_back (b, b + n); };
        }
    };

    void push (MidiOutQueue& q, std::vector<uint8_t> bytes, double time)
    {
        ASSERT_TRUE (q.push (bytes.data(), (int) bytes.size(), time));
    }
}

TEST (MidiOutQueue, ImmediateAtOnceTimedAtTheirTimeLateAtOnce)
{
    MidiOutQueue q;
    std::mutex lock;
    Written w;
    push (q, { 0x90, 60, 100 }, 300.0);
    push (q, { 0x90, 61, 100 }, 200.0);
    push (q, { 0xB0, 7, 100 }, 0.0);

    EXPECT_DOUBLE_EQ (q.step (100.0, lock, w.write()), 200.0);
    ASSERT_EQ (w.messages.size(), 1u);
    EXPECT_EQ (w.messages[0][0], 0xB0);

    // Late by far more than 200 ms: still sent, in time order.
    EXPECT_EQ (q.step (900.0, lock, w.write()), MidiOutQueue::never);
    ASSERT_EQ (w.messages.size(), 3u);
    EXPECT_EQ (w.messages[1][1], 61);
    EXPECT_EQ (w.messages[2][1], 60);
}

TEST (MidiOutQueue, PanicDropsItsChannelsEarlierMessagesOnly)
{
    MidiOutQueue q;
    std::mutex lock;
    Written w;
    push (q, { 0x93, 60, 100 }, 50.0);    // channel 4, before the panic
    push (q, { 0x93, 62, 100 }, 0.0);     // at once, but still queued
    push (q, { 0x92, 64, 100 }, 50.0);    // channel 3 stays
    q.step (10.0, lock, w.write());        // some already wait in the list
    push (q, { 0x93, 65, 100 }, 60.0);    // in the FIFO when the panic comes
    ASSERT_EQ (w.messages.size(), 1u);     // the immediate one went out before the panic
    w.messages.clear();

    q.panic (3);
    push (q, { 0x93, 67, 90 }, 0.0);      // the chase after the panic
    push (q, { 0x93, 69, 90 }, 55.0);

    q.step (1000.0, lock, w.write());
    std::vector<std::vector<uint8_t>> expected { { 0x93, 67, 90 }, { 0x92, 64, 100 }, { 0x93, 69, 90 } };
    EXPECT_EQ (w.messages, expected);
}

TEST (MidiOutQueue, PanicOfAllChannelsKeepsSystemMessages)
{
    MidiOutQueue q;
    std::mutex lock;
    Written w;
    for (int c = 0; c < 16; ++c)
        push (q, { (uint8_t) (0x90 | c), 60, 100 }, 10.0);
    push (q, { 0xF8 }, 10.0);
    q.panic (-1);
    q.step (100.0, lock, w.write());
    ASSERT_EQ (w.messages.size(), 1u);
    EXPECT_EQ (w.messages[0][0], 0xF8);
}

TEST (MidiOutQueue, FullFifoAndLongMessagesAreDroppedWithoutBlocking)
{
    MidiOutQueue q;
    const uint8_t note[3] = { 0x90, 60, 100 };
    int accepted = 0;
    for (int i = 0; i < 10000; ++i)
        accepted += q.push (note, 3, 5.0) ? 1 : 0;
    // A FIFO of 8192 keeps one slot free to tell full from empty.
    EXPECT_EQ (accepted, MidiOutQueue::capacity - 1);
    EXPECT_EQ (q.freeSlots(), 0);

    MidiOutQueue fresh;
    const uint8_t nine[9] {};
    EXPECT_FALSE (fresh.push (nine, 9, 0.0));
    EXPECT_FALSE (fresh.push (nine, 0, 0.0));
    EXPECT_TRUE (fresh.push (nine, 8, 0.0));
}

TEST (MidiOutQueue, ClearDropsQueuedAndWaiting)
{
    MidiOutQueue q;
    std::mutex lock;
    Written w;
    push (q, { 0x90, 60, 100 }, 50.0);
    q.step (0.0, lock, w.write());
    push (q, { 0x90, 61, 100 }, 0.0);
    EXPECT_EQ (q.waitingCount(), 1u);
    q.clear();
    EXPECT_EQ (q.waitingCount(), 0u);
    EXPECT_EQ (q.step (1000.0, lock, w.write()), MidiOutQueue::never);
    EXPECT_TRUE (w.messages.empty());
}
