// The hardware pass's message list and sizes, from plain parts.

#include "render/HardwarePassSchedule.h"

#include <gtest/gtest.h>

namespace
{

// The bytes are a raw MIDI message. The default length suits notes and controllers; a program
// change must pass 2.
RenderPlan::PartEvent ev (double seconds, uint8_t a, uint8_t b, uint8_t c = 0, int length = 3)
{
    RenderPlan::PartEvent e;
    e.seconds = seconds;
    e.bytes[0] = a; e.bytes[1] = b; e.bytes[2] = c;
    e.length = length;
    return e;
}

// The second data byte is ignored, so controller messages that differ just in value are all found,
// in list order.
std::vector<int64_t> positionsOf (const HardwarePassSchedule& s, uint8_t status, uint8_t data1)
{
    std::vector<int64_t> out;
    for (auto& m : s.messages)
        if (m.bytes[0] == status && m.bytes[1] == data1)
            out.push_back (m.samplePosition);
    return out;
}

} // namespace

TEST (HardwarePassSchedule, SizesFollowRateDelayAndDuration)
{
    // The lead-in is 0.6 s, and the capture is the duration plus 3 s plus any positive delay. In
    // the first row 12.5 ms is 600 samples, so the capture is 63 * 48000 + 600 = 3024600 and the
    // total adds 28800. An oversized delay is held to 240000 samples, 5 s, and one that is not a
    // number counts as 0.
    struct Case { double sr, delayMs, duration; int64_t delay, leadIn, capture, total; };
    const Case cases[] = {
        { 48000, 12.5, 60.0, 600, 28800, 3024600, 3053400 },
        { 48000, -5.0, 60.0, -240, 28800, 3024000, 3052800 },        // a negative delay adds nothing
        { 44100, 0.0, 10.0, 0, 26460, 573300, 599760 },
        { 48000, 99999999.0, 1.0, 240000, 28800, 48000 + 144000 + 240000, 28800 + 432000 },   // clamped
        { 48000, std::numeric_limits<double>::quiet_NaN(), 1.0, 0, 28800, 192000, 220800 },
    };

    for (auto& c : cases)
    {
        auto s = makeHardwarePassSchedule ({ ev (0.0, 0x90, 60, 100) }, c.duration, c.sr, c.delayMs, false);
        SCOPED_TRACE (c.delayMs);
        EXPECT_EQ (s.delay, c.delay);
        EXPECT_EQ (s.leadIn, c.leadIn);
        EXPECT_EQ (s.capture, c.capture);
        EXPECT_EQ (s.total, c.total);
        EXPECT_EQ (s.total, s.leadIn + s.capture);
    }
}

TEST (HardwarePassSchedule, ResetIsOneSysExOrThirtyTwoControllers)
{
    // One SysEx, the note itself, and one closing message for each of the 16 channels.
    auto gm = makeHardwarePassSchedule ({ ev (0.0, 0x90, 60, 100) }, 1.0, 48000, 0, true);
    ASSERT_EQ (gm.messages.front().length, 6);
    EXPECT_EQ (gm.messages.front().samplePosition, 2400);
    EXPECT_EQ (gm.messages.front().bytes[0], 0xF0);
    EXPECT_EQ (gm.messages.front().bytes[5], 0xF7);
    EXPECT_EQ (gm.messages.size(), 1u + 1u + 16u);

    // Without the SysEx each channel gets two controllers instead: 123, all notes off, and 121,
    // reset all controllers.
    auto plain = makeHardwarePassSchedule ({ ev (0.0, 0x90, 60, 100) }, 1.0, 48000, 0, false);
    EXPECT_EQ (plain.messages.size(), 32u + 1u + 16u);
    // Channels are 4 samples apart, so the last all-notes-off goes out at 2460, before the first
    // controller reset at 2880.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (positionsOf (plain, uint8_t (0xB0 | i), 121), std::vector<int64_t> { 2880 + 4 * i });
        // All notes off at the start, and again 0.3 s after the song.
        EXPECT_EQ (positionsOf (plain, uint8_t (0xB0 | i), 123),
                   (std::vector<int64_t> { 2400 + 4 * i, 28800 + 48000 + 14400 + 4 * i }));
    }
}

TEST (HardwarePassSchedule, SetupIsSpreadBeforeTheMusic)
{
    struct Case { int setup; bool withNote; int64_t firstSetup, step, leadIn; };
    // Setup starts at 12000 and the usual lead-in ends at 28800, which leaves 16800 samples. The
    // step is at most 96 and shrinks to no less than 1 as the count grows. At step 1, 16800
    // messages end on 28799, the last sample before the music; 20000 need a lead-in of 12000 +
    // 20000 = 32000.
    const Case cases[] = {
        { 120, true, 12000, 96, 28800 },
        { 1, true, 12000, 96, 28800 },
        { 5000, true, 12000, 2, 28800 },
        { 16800, true, 12000, 1, 28800 },       // just fits
        { 20000, true, 12000, 1, 32000 },       // the lead-in grows
        { 30, false, 12000, 96, 28800 },        // no note-on: every non-note event is setup
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.setup);
        std::vector<RenderPlan::PartEvent> part;
        // All of these have time 0, so their spacing has to come from their place in the list and
        // not from their times.
        for (int k = 0; k < c.setup; ++k)
            part.push_back (ev (0.0, 0xB2, 7, uint8_t (k % 128)));
        if (c.withNote)
            part.push_back (ev (0.1, 0x92, 60, 100));
        // In the row without a note this is the 31st setup message, at 12000 + 30 * 96 = 14880,
        // whatever its own time says.
        part.push_back (ev (0.5, 0xB2, 10, 64));     // after the first note: music

        auto s = makeHardwarePassSchedule (part, 2.0, 48000, 0, true);
        EXPECT_EQ (s.leadIn, c.leadIn);

        auto setup = positionsOf (s, 0xB2, 7);
        ASSERT_EQ ((int) setup.size(), c.setup);
        for (int k = 0; k < c.setup; ++k)
            ASSERT_EQ (setup[(size_t) k], c.firstSetup + k * c.step) << k;
        EXPECT_LT (setup.back(), s.leadIn);

        if (c.withNote)
        {
            EXPECT_EQ (positionsOf (s, 0x92, 60), std::vector<int64_t> { s.leadIn + 4800 });
        }
        // After the first note it is music; without a note it is one more setup message.
        EXPECT_EQ (positionsOf (s, 0xB2, 10),
                   std::vector<int64_t> { c.withNote ? s.leadIn + 24000 : c.firstSetup + c.setup * c.step });
    }
}

TEST (HardwarePassSchedule, EventsAtTheFirstNoteAreMusicAndEqualTimesKeepTheirOrder)
{
    // The first note is the one with velocity 100 at 2.0 s. Events with an earlier time can still
    // be music: the note-off at 1.0 s keeps its own time, while the program change moves to the
    // setup start.
    std::vector<RenderPlan::PartEvent> part {
        ev (0.0, 0xC3, 5, 0, 2),            // setup
        ev (1.0, 0x83, 40, 0),              // a note-off before the first note is music
        ev (2.0, 0xB3, 7, 90),              // at the first note's time: music
        ev (2.0, 0x93, 60, 0),              // velocity 0: not the first note
        ev (2.0, 0x93, 62, 100),
        ev (2.0, 0x83, 60, 0),
    };
    auto s = makeHardwarePassSchedule (part, 3.0, 48000, 0, true);

    // Collects the whole messages at 2.0 s, sample 96000 after the lead-in. Comparing them as a
    // list fails if sorting by time swaps equal entries, which could put a note-off on the wrong
    // side of its note.
    std::vector<std::vector<uint8_t>> atNote;
    for (auto& m : s.messages)
        if (m.samplePosition == s.leadIn + 96000)
            atNote.push_back ({ m.bytes, m.bytes + m.length });
    EXPECT_EQ (atNote, (std::vector<std::vector<uint8_t>> { { 0xB3, 7, 90 }, { 0x93, 60, 0 }, { 0x93, 62, 100 }, { 0x83, 60, 0 } }));

    EXPECT_EQ (positionsOf (s, 0xC3, 5), std::vector<int64_t> { 12000 });
    EXPECT_EQ (positionsOf (s, 0x83, 40), std::vector<int64_t> { s.leadIn + 48000 });

    // Reset, setup, music and closing messages must form one list in time order; equal positions
    // are allowed.
    for (size_t i = 1; i < s.messages.size(); ++i)
        ASSERT_LE (s.messages[i - 1].samplePosition, s.messages[i].samplePosition);
}
