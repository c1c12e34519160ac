/*
 * Plays short built songs through a mixer and compares the MIDI messages it sends, and the samples
 * they carry, with numbers worked out by hand. The usual path is a SongMaker song placed in an
 * ExternalRig, whose renderBlocks advances the mixer while its recorder collects the calls.
 * Position, length, effective volumes and meters are read back from the mixer directly. The order
 * of setter and render calls is part of each case, since a setter placed between two renders must
 * affect the second and not the first. Tests of resending supply their own clock, so they do not
 * depend on real time.
 */
#include "ExternalRig.h"
#include "MixerTestSupport.h"
#include "SongMaker.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

using namespace tavro::test;

namespace
{
    /** Captures std::clog for one scope. */
    struct LogCapture
    {
        // The text member is declared before previous and therefore exists when its buffer is
        // handed to std::clog. With the two members swapped, the initializer would use a stream
        // that is not yet constructed.
        LogCapture()  : previous (std::clog.rdbuf (text.rdbuf())) {}
        // The destructor body runs before the members are destroyed, so std::clog has its old
        // buffer back before the captured one goes away.
        ~LogCapture() { std::clog.rdbuf (previous); }
        std::ostringstream text;
        std::streambuf* previous;
    };
}

//==============================================================================
class MixerEventTiming : public testing::TestWithParam<int> {};

TEST_P (MixerEventTiming, EveryEventLeavesAtItsOwnSampleInsideItsBlock)
{
    const int blockSize = GetParam();
    // The positions sit on both sides of block edges: 6, 7, 8 for blocks of 7, 511 to 513 for 512,
    // and 4095 to 4097 for 4096. 10000 and 10010 share one block of 512, which runs from 9728 to
    // 10239.
    const std::vector<int64_t> samples = { 0, 1, 6, 7, 8, 511, 512, 513, 4095, 4096, 4097, 10000, 10010, 48000 };

    SongMaker maker;
    for (size_t i = 0; i < samples.size(); ++i)
        maker.noteOn (samples[i], 0, 40 + (int) i, 100);

    ExternalRig rig (maker.build());
    rig.renderBlocks (60000, blockSize);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        EXPECT_EQ (ons[i].first, samples[i]);
        EXPECT_EQ (ons[i].second, 40 + (int) i);
    }

    // Each timed message falls inside the block announced before it.
    int64_t start = -1, end = -1;
    int blocks = 0;
    for (auto& c : rig.out.calls)
    {
        if (c.kind == RecordedCall::sync)
        {
            // A negative end means that no block has been announced yet, so the first one must
            // start at 0. Later ones must start where the one before ended, without gap or
            // overlap.
            EXPECT_EQ (c.sample, end < 0 ? 0 : end) << "blocks follow each other";
            start = c.sample;
            end = c.sample + c.numSamples;
            ++blocks;
        }
        else if (c.kind == RecordedCall::sendAt)
        {
            EXPECT_GE (c.sample, start);
            // The end is exclusive: with blocks of 512, the event at 512 belongs to the second
            // block.
            EXPECT_LT (c.sample, end);
        }
    }
    // The division rounds up so that a partly needed last block counts: 60000 samples take 15
    // blocks of 4096 and 8572 blocks of 7.
    EXPECT_EQ (blocks, (int) ((60000 + blockSize - 1) / blockSize));
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, MixerEventTiming, testing::Values (1, 7, 512, 4096));

TEST (MixerPlayback, SongReadAtAnotherRateIsRescaledEventByEvent)
{
    SongMaker maker (44100.0);
    maker.noteOn (0, 0, 60, 100).noteOn (22050, 0, 61, 100).noteOn (44100, 0, 62, 100);

    ExternalRig rig (maker.build());
    rig.renderBlocks (50000, 512);

    const auto ons = rig.noteOns();
    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (ons[0].first, 0);
    // 22050 * 48000 / 44100 = 24000.
    EXPECT_EQ (ons[1].first, 24000);
    EXPECT_EQ (ons[2].first, 48000);
    // The two seconds of tail are counted at the mixer's rate, 96000 samples, and are not rescaled
    // with the events.
    EXPECT_EQ (rig.mixer.getLengthInSamples(), 48000 + 96000);
}

TEST (MixerPlayback, RateDifferenceBelowOneThousandthPlaysSamplesUnchanged)
{
    // Rescaling from this rate would put 47999 at about 47998.9995, which truncation would turn
    // into 47998. Treating the rates as equal keeps the sample exact.
    SongMaker maker (48000.0005);
    maker.noteOn (47999, 0, 60, 100);

    ExternalRig rig (maker.build());
    rig.renderBlocks (50000, 512);

    ASSERT_EQ (rig.noteOns().size(), 1u);
    EXPECT_EQ (rig.noteOns()[0].first, 47999);
}

TEST (MixerPlayback, NonChannelAndShortMessagesAreSkipped)
{
    SongMaker maker;
    maker.event (0, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 })
         .event (10, { 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7 })
         .event (20, { 0x90, 60 })        // too short for a note-on
         .event (30, { 0xB0, 7 })         // too short for a controller
         .event (40, {})
         .event (50, { 0x91, 200, 200 })  // data above 127 counts as 127
         .event (60, { 0xC1, 33 });

    ExternalRig rig (maker.build());
    rig.renderBlocks (1024);

    const auto sent = rig.out.messages ({ 0x90, 0xC0 });
    // Of the note-ons and program changes, the three-byte one at 50 and the two-byte one at 60 get
    // through. A program change needs just one data byte, so its two bytes are a complete message.
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].bytes, (std::vector<uint8_t> { 0x91, 127, 127 }));
    EXPECT_EQ (sent[0].sample, 50);
    EXPECT_EQ (sent[1].bytes, (std::vector<uint8_t> { 0xC1, 33 }));
    EXPECT_EQ (sent[1].sample, 60);
}

//==============================================================================
TEST (MixerPlayback, LengthIsLastEventPlusTwoSecondsOrTheStems)
{
    Mixer mixer;
    EXPECT_EQ (mixer.getLengthInSamples(), 0);

    // The end of track counts as the last event even though the note is at 0, so the length is
    // 96000 + 96000.
    auto song = SongMaker().noteOn (0, 0, 60, 100).endOfTrack (96000).build();
    mixer.setSong (song);
    EXPECT_EQ (mixer.getLengthInSamples(), 192000);

    auto stems = std::make_shared<StemSet>();
    stems->lengthSamples = 300000;
    mixer.setStems (stems);
    // The stems' 300000 samples exceed the song's 192000 and set the length.
    EXPECT_EQ (mixer.getLengthInSamples(), 300000);

    mixer.setSong (SongMaker().build());
    EXPECT_EQ (mixer.getLengthInSamples(), 0) << "a song without events has no length, stems or not";
}

TEST (MixerPlayback, SongEndsAtItsLengthAndThenRestartsFromTheStart)
{
    ExternalRig rig (SongMaker().noteOn (1000, 0, 60, 100).build());
    const int64_t length = rig.mixer.getLengthInSamples();
    ASSERT_EQ (length, 1000 + 96000);

    // Stops one sample short of the end, where the mixer must still be playing.
    rig.renderBlocks (length - 1, 4096);
    EXPECT_TRUE (rig.mixer.isPlaying());
    // This block reaches far past the end, yet the position must stay at 97000 and not run on to
    // 101095.
    rig.renderBlocks (4096, 4096);
    EXPECT_FALSE (rig.mixer.isPlaying());
    EXPECT_EQ (rig.mixer.getPositionInSamples(), length);

    // Rendering while stopped outputs silence and does not move.
    float left[64] = { 1.0f }, right[64] = { 1.0f };
    float* outs[] = { left, right };
    rig.mixer.render (outs, 2, 64, nullptr);
    EXPECT_EQ (left[0], 0.0f);
    EXPECT_EQ (rig.mixer.getPositionInSamples(), length);

    rig.out.clear();
    // Playing again from the end goes back to 0. The recorder was emptied just before, so the note
    // found below belongs to the second pass.
    rig.mixer.play();
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 0);
    rig.renderBlocks (2048);
    ASSERT_EQ (rig.noteOns().size(), 1u);
    EXPECT_EQ (rig.noteOns()[0].first, 1000);
}

TEST (MixerPlayback, SongWithoutEventsStopsInItsFirstBlock)
{
    ExternalRig rig (SongMaker().build());
    EXPECT_TRUE (rig.mixer.isPlaying());
    // The length is 0, so the first block already finds the song finished and the position does
    // not move.
    rig.renderBlocks (512);
    EXPECT_FALSE (rig.mixer.isPlaying());
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 0);
}

TEST (MixerPlayback, PauseKeepsPositionAndNextEvent)
{
    ExternalRig rig (SongMaker().noteOn (100, 0, 60, 100).noteOn (3000, 0, 62, 100).build());
    rig.renderBlocks (1024);
    rig.mixer.pause();
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 1024);
    // These 4096 samples would have reached the note at 3000 if the position moved while paused.
    rig.renderBlocks (4096);
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 1024);
    EXPECT_EQ (rig.noteOns().size(), 1u);

    rig.mixer.play();
    // Playback goes on from 1024 to 5120. A restart from 0 would send the note at 100 again, and a
    // lost event index would leave out the one at 3000.
    rig.renderBlocks (4096);
    ASSERT_EQ (rig.noteOns().size(), 2u);
    EXPECT_EQ (rig.noteOns()[1].first, 3000);
}

TEST (MixerPlayback, RenderWithoutOutputsOrFramesDoesNothing)
{
    ExternalRig rig (SongMaker().noteOn (0, 0, 60, 100).build());
    float buffer[16];
    float* outs[] = { buffer };
    // Each of the three calls lacks one thing: the output array, the channels or the frames. The
    // empty call list below means that no block is announced to the external output either.
    rig.mixer.render (nullptr, 2, 16, nullptr);
    rig.mixer.render (outs, 0, 16, nullptr);
    rig.mixer.render (outs, 1, 0, nullptr);
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 0);
    EXPECT_TRUE (rig.out.calls.empty());
}

TEST (MixerPlayback, ExtraOutputsClickAndStemBuffersAreCleared)
{
    Mixer mixer;
    mixer.setStems (stemsOf ({ 2 }));
    mixer.setSong (SongMaker().noteOn (0, 0, 60, 100).build());
    mixer.play();

    std::vector<float> a (600, 1.0f), b (600, 1.0f), c (600, 1.0f), click (600, 1.0f);
    // A null entry among the outputs is allowed, and the output after it must still be cleared.
    float* outs[] = { a.data(), b.data(), nullptr, c.data() };
    mixer.render (outs, 4, 600, click.data());

    // The two vectors here were filled with 1, so a zero maximum shows that they were overwritten.
    // The stem buffers must also have room for the whole block of 600 frames.
    for (auto* buffer : { &c, &click, &mixer.familyStemBuffers[2][0], &mixer.familyStemBuffers[2][1] })
    {
        ASSERT_GE (buffer->size(), 600u);
        EXPECT_EQ (*std::max_element (buffer->begin(), buffer->begin() + 600), 0.0f);
    }
    // Bit n stands for family n, so a stem set with family 2 alone gives 4.
    EXPECT_EQ (mixer.stemFamilyMaskCopy.load(), 1 << 2);
}

//==============================================================================
TEST (MixerNotes, TransposeFollowsTheSoundingKey)
{
    SongMaker maker;
    maker.noteOn (0, 0, 60, 100).noteOff (2000, 0, 60)
         .noteOn (0, 1, 125, 100).noteOff (2000, 1, 125)
         .noteOn (0, 9, 36, 100).noteOff (2000, 9, 36)
         .noteOn (3000, 0, 64, 100).noteOff (3100, 0, 64)
         .event (3200, { 0xA0, 64, 50 });

    ExternalRig rig (maker.build());
    rig.mixer.setTranspose (5);
    rig.renderBlocks (1024);
    // The first block ended at 1024, so the note-offs at 2000 arrive under the new transpose. They
    // must still release the keys that were started, 60 + 5 = 65 and not 62, or those notes would
    // hang.
    rig.mixer.setTranspose (2);   // while the notes sound
    rig.renderBlocks (4096);

    const auto sent = rig.out.messages ({ 0x80, 0x90, 0xA0 });
    std::vector<std::vector<uint8_t>> bytes;
    for (auto& c : sent)
        bytes.push_back (c.bytes);

    // The note at 3000 starts after the change and uses 64 + 2 = 66 for both its messages. The key
    // pressure at 3200 is expected on 66 as well.
    const std::vector<std::vector<uint8_t>> expected = {
        { 0x90, 65, 100 }, { 0x91, 127, 100 }, { 0x99, 36, 100 },   // 125 + 5 clamps to 127; drums stay
        { 0x80, 65, 0 }, { 0x81, 127, 0 }, { 0x89, 36, 0 },         // the keys that sounded
        { 0x90, 66, 100 }, { 0x80, 66, 0 },
        { 0xA0, 66, 50 },
    };
    EXPECT_EQ (bytes, expected);
}

TEST (MixerNotes, TransposeIsClamped)
{
    ExternalRig rig (SongMaker().noteOn (0, 0, 60, 100).noteOn (10, 0, 61, 100).build());
    rig.mixer.setTranspose (100);
    // Five samples cover the note at 0 but not the one at 10, so each note gets its own transpose.
    rig.renderBlocks (5);
    rig.mixer.setTranspose (-100);
    rig.renderBlocks (20);
    ASSERT_EQ (rig.noteOns().size(), 2u);
    // The range is 24 semitones either way: 60 + 24 = 84 and 61 - 24 = 37.
    EXPECT_EQ (rig.noteOns()[0].second, 84);
    EXPECT_EQ (rig.noteOns()[1].second, 37);
}

TEST (MixerNotes, NoteOnDroppingByMuteAndStems)
{
    // A note-on is dropped when its channel is muted or when the stem set holds the channel's
    // family. The family follows from the program, except that channel index 9 counts as drums
    // whatever its program. A channel without a program has no family and so matches no stem.
    struct Case
    {
        const char* name;
        std::vector<int> stemFamilies;
        int channel; int program;     // -1: no program change
        bool muted;
        bool sounds;
    };
    const std::vector<Case> cases = {
        { "no stems",                         {},     0, 25, false, true },
        { "guitar stem drops guitars",        { 2 },  0, 25, false, false },
        { "guitar stem keeps keys",           { 2 },  0, 0,  false, true },
        { "no program change is never dropped", { 2, 3 }, 0, -1, false, true },
        { "drum stem drops channel 10",       { 0 },  9, -1, false, false },
        { "drum stem drops channel 10 after a program", { 0 }, 9, 25, false, false },
        { "guitar stem keeps channel 10",     { 2 },  9, 25, false, true },
        { "click stem drops nothing",         { 7 },  0, 25, false, true },
        { "muted channel",                    {},     3, 0,  true,  false },
        { "muted channel without stems or program", {}, 3, -1, true, false },
    };

    for (auto& c : cases)
    {
        SongMaker maker;
        if (c.program >= 0)
            maker.program (0, c.channel, c.program);
        maker.controller (5, c.channel, 64, 127).note (10, c.channel, 60, 100, 100);

        // An empty family list passes no stem set at all rather than an empty one.
        ExternalRig rig (maker.build(), c.stemFamilies.empty() ? nullptr : stemsOf (c.stemFamilies));
        if (c.muted)
            rig.mixer.setChannelMuted (c.channel, true);
        rig.renderBlocks (512);

        EXPECT_EQ (rig.noteOns().size(), c.sounds ? 1u : 0u) << c.name;
        // A note-off goes out even when its note-on was dropped, so a key started before a mute or
        // a stem change can still be released.
        EXPECT_EQ (rig.out.messages ({ 0x80 }).size(), 1u) << c.name << ": note-offs always pass";

        bool sustainSent = false;
        for (auto& m : rig.out.messages ({ 0xB0 }))
            sustainSent |= m.bytes[1] == 64;
        EXPECT_TRUE (sustainSent) << c.name << ": controllers always pass";
        EXPECT_EQ (rig.out.messages ({ 0xC0 }).size(), c.program >= 0 ? 1u : 0u) << c.name;
    }
}

TEST (MixerNotes, MutingSilencesTheChannelAtOnce)
{
    ExternalRig rig (SongMaker().noteOn (0, 0, 60, 100).build());
    rig.mixer.setChannelMuted (4, true);
    rig.mixer.setChannelMuted (16, true);   // ignored
    rig.mixer.setChannelMuted (-1, true);   // ignored

    // No block is rendered in this test, so the panic has to come from the setter call itself.
    // Comparing the whole list also shows that the two channels outside 0 to 15 caused none.
    std::vector<int> panics;
    for (auto& c : rig.out.calls)
        if (c.kind == RecordedCall::panic)
            panics.push_back (c.channel);
    EXPECT_EQ (panics, std::vector<int> { 4 });
}

//==============================================================================
TEST (MixerFamilies, SettersClampAndIgnoreUnknownFamilies)
{
    Mixer mixer;
    {
        // Families run from 0 to 7. The inner scope gives std::clog back before the remaining
        // checks, and the exact text shows one line per rejected call, in call order.
        LogCapture log;
        mixer.setFamilyVolume (8, 10);
        mixer.setFamilyEnabled (-1, false);
        EXPECT_EQ (log.text.str(), "[Mixer] Ongeldige family: 8\n[Mixer] Ongeldige family: -1\n");
    }

    mixer.setFamilyVolume (1, 300);
    mixer.setFamilyVolume (2, -5);
    mixer.setFamilyEnabled (3, false);

    const auto states = mixer.getFamilyStates();
    // Family 0 was not touched, so this is the default: full volume and enabled.
    EXPECT_EQ (states[0].volume, 127);
    EXPECT_TRUE (states[0].enabled);
    EXPECT_EQ (states[1].volume, 127);
    EXPECT_EQ (states[2].volume, 0);
    EXPECT_FALSE (states[3].enabled);
    EXPECT_EQ (mixer.getFamilyState (2).volume, 0);
    // Asking for an unknown family yields a silent, disabled state instead of reading outside the
    // table.
    EXPECT_EQ (mixer.getFamilyState (8).volume, 0);
    EXPECT_FALSE (mixer.getFamilyState (8).enabled);
    EXPECT_FALSE (mixer.getFamilyState (-1).enabled);
}

TEST (MixerFamilies, ControllersCarryTheFamilyFactor)
{
    // The factor is volume / 127, or 0 for a disabled family, and it applies to controllers 7 and
    // 11. At volume 64, a value of 100 becomes 100 * 64 / 127 = 50.4, sent as 50. Controller 10
    // keeps its value even with the fader at 0.
    struct Case { const char* name; int family; int volume; bool enabled; int controller; int value; int expected; };
    const Case cases[] = {
        { "bass volume at half",      1, 64, true,  7, 100, 50 },
        { "bass expression at half",  1, 64, true, 11, 100, 50 },
        { "bass off",                 1, 127, false, 7, 100, 0 },
        { "keys fader leaves bass",   3, 0,  true,  7, 100, 100 },
        { "other controllers pass",   1, 0,  true, 10, 100, 100 },
    };

    for (auto& c : cases)
    {
        SongMaker maker;
        maker.program (0, 0, 33).controller (100, 0, c.controller, c.value);
        ExternalRig rig (maker.build());
        rig.mixer.setFamilyVolume (c.family, c.volume);
        rig.mixer.setFamilyEnabled (c.family, c.enabled);
        rig.renderBlocks (512);

        int seen = -1;
        // Matching on sample 100 picks the song's own event and leaves out a resend of the same
        // controller at another sample. If nothing matches, seen stays -1 and the check fails.
        for (auto& m : rig.out.messages ({ 0xB0 }))
            if (m.bytes[0] == 0xB0 && m.bytes[1] == c.controller && m.sample == 100)
                seen = m.bytes[2];
        EXPECT_EQ (seen, c.expected) << c.name;
    }
}

TEST (MixerFamilies, DrumsFaderActsOnChannelTenBeforeAnyProgramChange)
{
    ExternalRig rig (SongMaker().controller (0, 9, 7, 100).noteOn (0, 9, 36, 100).endOfTrack (48000).build());
    int64_t now = 1000000000;
    rig.mixer.setClock ([&] { return now; });
    rig.renderBlocks (512);

    rig.out.clear();
    // The clock counts nanoseconds. Moving it on by 100 ms passes the 30 ms spacing of resends, so
    // the next block may send the fader change at once.
    now += 100000000;
    rig.mixer.setFamilyVolume (InstrumentFamily::drums, 64);
    rig.renderBlocks (512);

    const auto resent = rig.out.messages ({ 0xB0 });
    ASSERT_FALSE (resent.empty());
    EXPECT_EQ (resent[0].bytes, (std::vector<uint8_t> { 0xB9, 7, 50 }));   // lroundf (100 * 64 / 127)
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (9), 50);
    // The stored family stays unknown because no program arrived; the drums fader reaches the
    // channel through its index.
    EXPECT_EQ (rig.mixer.getChannelState (9).family, -1);

    rig.out.clear();
    now += 100000000;
    rig.mixer.setFamilyEnabled (InstrumentFamily::drums, false);
    rig.renderBlocks (512);
    ASSERT_FALSE (rig.out.messages ({ 0xB0 }).empty());
    EXPECT_EQ (rig.out.messages ({ 0xB0 })[0].bytes, (std::vector<uint8_t> { 0xB9, 7, 0 }));
}

TEST (MixerFamilies, ExternalResendIsThrottledAndSendsOnlyChanges)
{
    SongMaker maker;
    maker.program (0, 0, 0).controller (0, 0, 7, 100).controller (0, 0, 11, 127)
         .program (0, 1, 0).controller (0, 1, 7, 80)
         .endOfTrack (480000);
    ExternalRig rig (maker.build());

    int64_t now = 5000000000;
    rig.mixer.setClock ([&] { return now; });
    rig.renderBlocks (512);

    // A fader swept in 5 ms steps, one block per step.
    std::vector<int64_t> resendTimes;
    std::map<std::pair<int, int>, int> lastSent;   // (channel, controller) -> value
    // Checks what one block sent against the last value for the same channel and controller. A
    // first sighting has nothing to compare with and is just stored. The result tells whether the
    // block sent any controller at all.
    auto collect = [&]
    {
        bool any = false;
        for (auto& m : rig.out.messages ({ 0xB0 }))
        {
            const auto key = std::make_pair (m.bytes[0] & 0x0F, (int) m.bytes[1]);
            auto previous = lastSent.find (key);
            if (previous != lastSent.end())
            {
                EXPECT_NE (previous->second, m.bytes[2]) << "only changed values are sent";
            }
            lastSent[key] = m.bytes[2];
            any = true;
        }
        return any;
    };

    // The fader goes from 127 down to 127 - 59 = 68 in 300 ms. With 30 ms between resends there is
    // room for about ten, and the check below asks for at least five.
    for (int step = 0; step < 60; ++step)
    {
        now += 5000000;
        rig.mixer.setFamilyVolume (InstrumentFamily::keys, 127 - step);
        rig.out.clear();
        // 240 samples are 5 ms at 48 kHz, so the song advances in step with the test clock.
        rig.renderBlocks (240, 240);
        if (collect())
            resendTimes.push_back (now);
    }

    ASSERT_GE (resendTimes.size(), 5u);
    // Neighbouring resends must lie at least 30 ms apart on the test clock.
    for (size_t i = 1; i < resendTimes.size(); ++i)
        EXPECT_GE (resendTimes[i] - resendTimes[i - 1], 30000000);

    // What is still pending goes out once the 30 ms have passed.
    now += 40000000;
    rig.out.clear();
    rig.renderBlocks (240, 240);
    collect();

    // The final fader value is 68: 100 * 68 / 127 = 53.5 rounds to 54, 80 gives 43, and the
    // expression value 127 gives 68 itself.
    const int expectedKeys = (int) std::lroundf (100 * 68 / 127.0f);
    EXPECT_EQ ((lastSent[{ 0, 7 }]), expectedKeys);
    EXPECT_EQ ((lastSent[{ 1, 7 }]), (int) std::lroundf (80 * 68 / 127.0f));
    EXPECT_EQ ((lastSent[{ 0, 11 }]), 68);
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (0), expectedKeys);
}

TEST (MixerFamilies, MasterGainMovesIntoControllerSevenWithAnExternalOutput)
{
    SongMaker maker;
    maker.program (0, 0, 0).controller (0, 0, 7, 100).controller (1000, 1, 7, 100).endOfTrack (48000);
    ExternalRig rig (maker.build());
    // The gain is set before the first block, so both controller events already carry it when they
    // are sent and the count of two leaves no room for a resend.
    rig.mixer.setMasterGainDb (-6.0f);
    rig.renderBlocks (2048);

    std::vector<std::vector<uint8_t>> volumes;
    for (auto& m : rig.out.messages ({ 0xB0 }))
        if (m.bytes[1] == 7 && (m.bytes[0] & 0x0F) < 2)
            volumes.push_back (m.bytes);

    // 100 * 10^(-6/20) = 50.1
    ASSERT_EQ (volumes.size(), 2u);
    EXPECT_EQ (volumes[0], (std::vector<uint8_t> { 0xB0, 7, 50 }));
    EXPECT_EQ (volumes[1], (std::vector<uint8_t> { 0xB1, 7, 50 })) << "channels without a family take the master factor too";

    rig.mixer.setMasterGainDb (100.0f);   // clamped to +18
    // At +18 dB the factor is about 7.9, which would make 794 out of 100; the result is held at
    // the controller maximum.
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (0), 127);
    rig.mixer.setExternalOutput (nullptr);
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (0), 100) << "the internal synthesizer takes the gain instead";
}

TEST (MixerFamilies, NormalizeStoresWithoutResend)
{
    SongMaker maker;
    maker.program (0, 0, 0).controller (0, 0, 7, 80).controller (0, 9, 7, 100).endOfTrack (48000);
    ExternalRig rig (maker.build());
    rig.renderBlocks (512);

    rig.out.clear();
    rig.mixer.setNormalize (true);
    rig.renderBlocks (512);
    EXPECT_TRUE (rig.out.messages ({ 0xB0 }).empty());
    // 80 * 127 / 100 = 101.6 rounds to 102, the same factor that takes channel 9 from 100 to 127.
    // These values are readable at once although the block above sent no controller.
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (0), 102);
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (9), 127);
    // A channel outside 0 to 15 reads as 0.
    EXPECT_EQ (rig.mixer.getEffectiveChannelVolume (16), 0);
}

//==============================================================================
TEST (MixerMeters, NoteActivityHalvesEveryQuarterSecondAndTakeResets)
{
    SongMaker maker;
    maker.noteOn (0, 9, 36, 127).program (0, 0, 33).noteOn (0, 0, 40, 127).endOfTrack (480000);
    ExternalRig rig (maker.build());
    rig.mixer.setFamilyVolume (InstrumentFamily::bass, 64);
    rig.renderBlocks (480, 480);

    auto levels = rig.mixer.takeMeterLevels();
    EXPECT_NEAR (levels[0], 1.0f, 1e-6);
    // The bass note has the same full velocity as the drum note, and its family fader scales the
    // level to 64 / 127.
    EXPECT_NEAR (levels[1], 64.0f / 127.0f, 1e-6);
    EXPECT_EQ (levels[2], 0.0f);
    EXPECT_EQ (levels[7], 0.0f);

    EXPECT_EQ (rig.mixer.takeMeterLevels()[0], 0.0f) << "a take resets";

    // Together with the first 480 samples this reaches 12000, a quarter second. The take that
    // follows discards the peaks of that stretch, so the last block is measured alone. A take
    // resets the reported level but not the activity behind it, which has decayed to half by then.
    rig.renderBlocks (12000 - 480, 480);
    rig.mixer.takeMeterLevels();
    rig.renderBlocks (480, 480);   // a quarter second after the note
    levels = rig.mixer.takeMeterLevels();
    EXPECT_NEAR (levels[0], 0.5f, 0.01f);
}

TEST (MixerMeters, ChaseAndStoppedBlocksAddNoActivity)
{
    ExternalRig rig (SongMaker().noteOn (0, 9, 36, 127).noteOff (96000, 9, 36).build());
    rig.mixer.pause();
    // 48000 lies inside the note held from 0 to 96000. Neither the seek into it nor the stopped
    // block after it may show on the meter.
    rig.mixer.seek (48000);
    rig.renderBlocks (512);
    EXPECT_EQ (rig.mixer.takeMeterLevels()[0], 0.0f);
}

//==============================================================================
TEST (MixerPlayback, LargestFileDeltaNeedsNoMemoryOfItsLength)
{
    // One note whose delta is the largest a file allows (0x0FFFFFFF ticks at
    // 1 tick per quarter, 120 BPM): about 4 years of samples.
    const int64_t farSample = (int64_t) 0x0FFFFFFF * 24000;
    SongMaker maker;
    maker.noteOn (farSample, 0, 60, 100).noteOff (farSample + 100, 0, 60);
    // The builder hands out a const song, so the cast is needed to set the tick resolution before
    // the rig receives it.
    auto song = std::const_pointer_cast<Song> (maker.build());
    song->ticksPerQuarterNote = 1;

    ExternalRig rig (song);
    EXPECT_EQ (rig.mixer.getLengthInSamples(), farSample + 100 + 96000);
    rig.renderBlocks (4096);

    // Starts 100 samples before the note, so the first block after the jump contains it. Work or
    // memory in proportion to the skipped distance would be far too much here.
    rig.mixer.seek (farSample - 100);
    rig.renderBlocks (4096);
    ASSERT_EQ (rig.noteOns().size(), 1u);
    EXPECT_EQ (rig.noteOns()[0].first, farSample);

    // A target beyond the end is held at the song's length, and playback stops there.
    rig.mixer.seek (farSample * 2);
    EXPECT_FALSE (rig.mixer.isPlaying());
    EXPECT_EQ (rig.mixer.getPositionInSamples(), rig.mixer.getLengthInSamples());
}
