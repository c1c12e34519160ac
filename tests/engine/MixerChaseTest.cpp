/*
 * Seeks into songs and checks that the Mixer first restores what the skipped events would have
 * left behind: program, controllers, bend, channel pressure and held notes. These messages go out
 * at once, during the seek and even while stopped; events from the target on follow when blocks
 * are rendered. ExternalRig forgets what loading sent, so sentNow() shows what came after it. The
 * last two tests listen to the synthesizer's audio instead and need a SoundFont.
 */
#include "ExternalRig.h"
#include "MixerTestSupport.h"
#include "SongMaker.h"

#include <gtest/gtest.h>

using namespace tavro::test;

namespace
{
    // One second in samples at 48 kHz, the unit of event times and seek targets here.
    constexpr int64_t second = 48000;
    using Bytes = std::vector<uint8_t>;

    /** Channel 1 plays bass with a note held from 28 s to 32 s. */
    std::shared_ptr<const Song> heldBassSong()
    {
        // The note at 10 s is over long before 30 s, where the tests seek to, so it must not be
        // restored. Key 52 is in the middle of its four seconds there.
        SongMaker maker;
        maker.program (0, 0, 33).controller (second, 0, 7, 90)
             .note (10 * second, 0, 50, 70, second)
             .noteOn (28 * second, 0, 52, 88).noteOff (32 * second, 0, 52)
             .endOfTrack (40 * second);
        return maker.build();
    }

    // Finds a message wherever it stands, for checks where the order does not matter.
    bool contains (const std::vector<Bytes>& list, const Bytes& m)
    {
        return std::find (list.begin(), list.end(), m) != list.end();
    }
}

TEST (MixerChase, RestoresProgramVolumeAndHeldNoteAtTheTarget)
{
    ExternalRig rig (heldBassSong(), nullptr, ExternalRig::stopped);
    // Set before the seek, so that the restored volume is already scaled: 90 * 64 / 127 = 45.35,
    // sent as 45.
    rig.mixer.setFamilyVolume (InstrumentFamily::bass, 64);
    rig.mixer.play();
    rig.mixer.seek (30 * second);

    EXPECT_TRUE (rig.mixer.isPlaying()) << "a seek while playing goes on playing";
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 30 * second);

    const std::vector<Bytes> expected = {
        { 0xC0, 33 },
        { 0xB0, 7, 45 },       // 90 scaled by the bass fader at 64
        { 0x90, 52, 88 },      // the held note, at once with its velocity
    };
    // The whole list is compared, so neither the fader nor play() may have sent anything of its
    // own.
    EXPECT_EQ (rig.sentNow(), expected);

    // The reset before the chase panics the module.
    ASSERT_FALSE (rig.out.calls.empty());
    EXPECT_EQ (rig.out.calls.front().kind, RecordedCall::panic);
    EXPECT_EQ (rig.out.calls.front().channel, -1);

    // Its note-off at 32 s ends it.
    rig.out.clear();
    // From 30 s to 33 s, past the note-off at 32 s. The recorded sample counts from the start of
    // the song, not from the seek.
    rig.renderBlocks (3 * second);
    const auto offs = rig.out.messages ({ 0x80 });
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].bytes, (Bytes { 0x80, 52, 0 }));
    EXPECT_EQ (offs[0].sample, 32 * second);
}

// The stem already contains the bass, so restoring the held note would double it. Program and
// volume are still sent, the volume unscaled because no fader was moved.
TEST (MixerChase, HeldNoteOfAFamilyWithAStemIsNotRestored)
{
    ExternalRig rig (heldBassSong(), stemsOf ({ InstrumentFamily::bass }), ExternalRig::stopped);
    rig.mixer.seek (30 * second);

    EXPECT_EQ (rig.sentNow(), (std::vector<Bytes> { { 0xC0, 33 }, { 0xB0, 7, 90 } }));
}

// A key is restored if more note-ons than note-offs precede the target. Key 62 has two note-ons
// and one note-off, so one is left, sent with the latest velocity, 90. Key 64 ends through a
// note-on with velocity 0, and the stray note-off for key 66 must not lead to a message.
TEST (MixerChase, HeldNotesCountNoteOnsMinusNoteOffs)
{
    SongMaker maker;
    maker.note (0, 2, 60, 100, 100)                                  // over before the target
         .noteOn (0, 2, 62, 40).noteOn (200, 2, 62, 90).noteOff (300, 2, 62)   // one still held
         .noteOn (0, 2, 64, 50).event (50, { 0x92, 64, 0 })          // velocity 0 ends it
         .noteOff (10, 2, 66)                                        // a stray note-off
         .noteOn (400, 2, 67, 90)
         .endOfTrack (second);
    ExternalRig rig (maker.build(), nullptr, ExternalRig::stopped);
    rig.mixer.seek (400);   // the note-on at 400 is not before the target

    EXPECT_EQ (rig.sentNow(), (std::vector<Bytes> { { 0x92, 62, 90 } }));

    rig.out.clear();
    rig.mixer.play();
    rig.renderBlocks (512);
    const auto ons = rig.out.messages ({ 0x90 });
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 400) << "playing resumes at the first event at or after the target";
}

// Controllers 121 and 123 go first although 123 comes last in the song: sent later, the reset
// would undo restored controllers and 123 would end restored notes. Bank select (0 and 32)
// precedes the program because a bank takes effect with the next program change.
TEST (MixerChase, RestoreOrderPutsChannelModeControllersFirst)
{
    SongMaker maker;
    maker.controller (0, 3, 0, 1).controller (0, 3, 32, 2).program (0, 3, 48)
         .controller (10, 3, 121, 0)                   // reset all controllers
         .controller (20, 3, 1, 30).controller (20, 3, 11, 40).controller (20, 3, 64, 127)
         .controller (20, 3, 7, 100)
         .event (30, { 0xE3, 0x10, 0x50 })
         .event (40, { 0xD3, 0x22 })
         .event (50, { 0xA3, 60, 10 })                 // key pressure is not chased
         .controller (60, 3, 123, 0)
         .endOfTrack (second);
    ExternalRig rig (maker.build(), nullptr, ExternalRig::stopped);
    rig.mixer.seek (1000);

    // After the program, the controllers follow by ascending number, not by time, so 0 and 32
    // appear a second time. Bend and channel pressure close the list.
    const std::vector<Bytes> expected = {
        { 0xB3, 121, 0 }, { 0xB3, 123, 0 },
        { 0xB3, 0, 1 }, { 0xB3, 32, 2 }, { 0xC3, 48 },
        { 0xB3, 0, 1 }, { 0xB3, 1, 30 }, { 0xB3, 7, 100 }, { 0xB3, 11, 40 }, { 0xB3, 32, 2 }, { 0xB3, 64, 127 },
        { 0xE3, 0x10, 0x50 },
        { 0xD3, 0x22 },
    };
    EXPECT_EQ (rig.sentNow(), expected);
}

// Both seeks lead to the same three values. If the second one still compared them with what was
// last sent, all three would be dropped as repeats, although the reset may have changed the
// module's state.
TEST (MixerChase, ExternalDeduplicationAppliesToTheChase)
{
    SongMaker maker;
    maker.controller (0, 0, 7, 100).controller (0, 0, 10, 64).controller (0, 0, 64, 127).endOfTrack (second);
    ExternalRig rig (maker.build(), nullptr, ExternalRig::stopped);
    rig.mixer.seek (100);
    EXPECT_EQ (rig.sentNow().size(), 3u);

    // A seek resets the send caches, so the same state is sent again.
    rig.out.clear();
    rig.mixer.seek (200);
    EXPECT_EQ (rig.sentNow().size(), 3u);
}

// The muted channel still gets its program and volume, so that it has the right sound once it is
// unmuted.
TEST (MixerChase, MutedChannelKeepsControllersButNotNotes)
{
    SongMaker maker;
    maker.program (0, 5, 0).controller (0, 5, 7, 99).noteOn (0, 5, 60, 100).endOfTrack (second);
    ExternalRig rig (maker.build(), nullptr, ExternalRig::stopped);
    rig.mixer.setChannelMuted (5, true);
    // Drops whatever muting itself sent, leaving the messages of the seek.
    rig.out.clear();
    rig.mixer.seek (1000);

    EXPECT_EQ (rig.sentNow(), (std::vector<Bytes> { { 0xC5, 0 }, { 0xB5, 7, 99 } }));
}

// Key 60 moves to 63, while key 38 on channel index 9 stays, since there a key selects a drum, not
// a pitch.
TEST (MixerChase, TransposeShiftsRestoredNotesAndTheirNoteOffs)
{
    SongMaker maker;
    maker.note (0, 0, 60, 100, 2000).note (0, 9, 38, 100, 2000).endOfTrack (second);
    ExternalRig rig (maker.build(), nullptr, ExternalRig::stopped);
    rig.mixer.setTranspose (3);
    rig.mixer.play();
    rig.mixer.seek (1000);

    EXPECT_EQ (rig.sentNow(), (std::vector<Bytes> { { 0x90, 63, 100 }, { 0x99, 38, 100 } }));

    // Changed while the notes sound. The note-off must still name key 63, the one that was
    // started; a note-off for 60 would leave 63 hanging.
    rig.mixer.setTranspose (0);
    rig.out.clear();
    // Covers samples 1000 to 3048, with both note-offs at 2000.
    rig.renderBlocks (2048);
    const auto offs = rig.out.messages ({ 0x80 });
    ASSERT_EQ (offs.size(), 2u);
    EXPECT_EQ (offs[0].bytes, (Bytes { 0x80, 63, 0 }));
    EXPECT_EQ (offs[1].bytes, (Bytes { 0x89, 38, 0 }));
}

// A target before the start becomes 0. The program change at sample 0 is not before that target,
// so it is not restored but comes with the first rendered block. A target past the end becomes the
// song's length and stops playback.
TEST (MixerChase, TargetsOutsideTheSongAreClamped)
{
    ExternalRig rig (heldBassSong(), nullptr, ExternalRig::stopped);
    rig.mixer.play();
    rig.mixer.seek (-5 * second);
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 0);
    EXPECT_TRUE (rig.sentNow().empty()) << "nothing before the start";
    EXPECT_TRUE (rig.mixer.isPlaying());

    rig.renderBlocks (512);
    ASSERT_FALSE (rig.out.messages ({ 0xC0 }).empty());
    EXPECT_EQ (rig.out.messages ({ 0xC0 })[0].sample, 0) << "the first event plays again";

    rig.mixer.seek (1000 * second);
    EXPECT_EQ (rig.mixer.getPositionInSamples(), rig.mixer.getLengthInSamples());
    EXPECT_FALSE (rig.mixer.isPlaying()) << "a seek to the end stops";
}

// Program, family and volume of one song must not leak into the next, where the same channel has
// no program change at all.
TEST (MixerChase, ChannelTrackerStartsEachSongAfresh)
{
    ExternalRig rig (SongMaker().program (0, 4, 25).controller (0, 4, 7, 20).endOfTrack (second).build(),
                     nullptr, ExternalRig::stopped);
    rig.mixer.play();
    rig.renderBlocks (512);
    EXPECT_EQ (rig.mixer.getChannelState (4).family, InstrumentFamily::guitars);
    EXPECT_EQ (rig.mixer.getChannelState (4).volume, 20);

    // The next song never changes channel 5's program: the channel has no
    // family in it, so a guitar stem does not drop its notes, and it plays at
    // the module's own volume.
    rig.mixer.setStems (stemsOf ({ InstrumentFamily::guitars }));
    rig.mixer.setSong (SongMaker().noteOn (0, 4, 60, 100).endOfTrack (second).build());
    EXPECT_EQ (rig.mixer.getChannelState (4).family, -1);
    EXPECT_EQ (rig.mixer.getChannelState (4).volume, ChannelTracker::defaultVolume);
    // Cleared before the gain change, so that any volume this change sends is checked below as
    // well.
    rig.out.clear();
    rig.mixer.setMasterGainDb (0.0f);
    rig.mixer.play();
    rig.renderBlocks (512);
    EXPECT_EQ (rig.out.messages ({ 0x90 }).size(), 1u);
    for (auto& m : rig.out.messages ({ 0xB0 }))
        EXPECT_NE (m.bytes, (Bytes { 0xB4, 7, 20 })) << "the first song's volume came back";
}

// The seek happens with no output attached, so the state has to be worked out again when one is
// connected in the middle of a song.
TEST (MixerChase, AttachingAnOutputSendsTheStateAtTheCurrentPosition)
{
    Mixer mixer;
    mixer.setSong (heldBassSong());
    mixer.seek (30 * second);

    RecordingMidiOutput first;
    mixer.setExternalOutput (&first);

    std::vector<Bytes> sent;
    for (auto& c : first.calls)
        if (c.kind == RecordedCall::sendNow)
            sent.push_back (c.bytes);
    EXPECT_TRUE (contains (sent, { 0xC0, 33 }));
    EXPECT_TRUE (contains (sent, { 0xB0, 7, 90 }));
    EXPECT_TRUE (contains (sent, { 0x90, 52, 88 }));

    // Switching to another output panics the first one.
    RecordingMidiOutput second;
    first.clear();
    mixer.setExternalOutput (&second);
    ASSERT_FALSE (first.calls.empty());
    EXPECT_EQ (first.calls.front().kind, RecordedCall::panic);
    EXPECT_EQ (first.calls.front().channel, -1);
    // The output being left hears panics and nothing else, not the state meant for its successor.
    for (auto& c : first.calls)
        EXPECT_EQ (c.kind, RecordedCall::panic);

    first.clear();
    // The first output was detached a step earlier, so removing the second must not reach it.
    mixer.setExternalOutput (nullptr);
    EXPECT_TRUE (first.calls.empty());
}

// Panic sends one call for all channels (-1) and leaves the position at 1024, the two blocks
// already rendered.
TEST (MixerChase, PanicSilencesTheOutputAndKeepsTheTransport)
{
    ExternalRig rig (heldBassSong(), nullptr, ExternalRig::stopped);
    rig.mixer.play();
    rig.renderBlocks (1024);
    rig.out.clear();
    rig.mixer.panic();

    ASSERT_EQ (rig.out.calls.size(), 1u);
    EXPECT_EQ (rig.out.calls[0].kind, RecordedCall::panic);
    EXPECT_EQ (rig.out.calls[0].channel, -1);
    EXPECT_TRUE (rig.mixer.isPlaying());
    EXPECT_EQ (rig.mixer.getPositionInSamples(), 1024);
}

namespace
{
    // Renders whole blocks of 512 and returns the samples interleaved, left first. The length is
    // rounded up: 96000 frames take 188 blocks, 96256 frames. Results compared sample by sample
    // must therefore be asked for with the same count.
    std::vector<float> renderStereo (Mixer& mixer, int64_t frames)
    {
        std::vector<float> left (512), right (512), both;
        float* outs[] = { left.data(), right.data() };
        for (int64_t done = 0; done < frames; done += 512)
        {
            mixer.render (outs, 2, 512, nullptr);
            for (size_t i = 0; i < 512; ++i)
            {
                both.push_back (left[i]);
                both.push_back (right[i]);
            }
        }
        return both;
    }

    // The mean square in decibels. The small constant keeps silence at -300 dB instead of minus
    // infinity, and an empty input divides by 1, not by 0.
    double rmsDb (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (float s : x)
            sum += (double) s * s;
        return 10.0 * std::log10 (sum / (double) std::max<size_t> (x.size(), 1) + 1e-30);
    }
}

// Seeking to 30 s puts the note at 31 s one second ahead, just as in the fresh song. If program,
// volume, pan and bend were restored exactly, the two recordings agree sample by sample.
TEST (MixerChase, TheSynthesizerPlaysFromTheTargetAsFromAFreshStartInTheChasedState)
{
    TAVRO_NEED_SOUNDFONT();

    // Bass with a volume, a pan and a bend before 30 s, and a note after it.
    auto chased = SongMaker().program (0, 0, 33).controller (second, 0, 7, 90).controller (2 * second, 0, 10, 30)
                             .event (3 * second, { 0xE0, 0, 80 }).note (10 * second, 0, 40, 100, second)
                             .note (31 * second, 0, 45, 100, second / 2).endOfTrack (40 * second).build();
    // The same state set at the start, the note one second in.
    auto fresh = SongMaker().program (0, 0, 33).controller (0, 0, 7, 90).controller (0, 0, 10, 30)
                            .event (0, { 0xE0, 0, 80 }).note (second, 0, 45, 100, second / 2).endOfTrack (10 * second).build();

    auto reference = makeSoundingMixer();
    reference->setSong (fresh);
    reference->play();
    const auto expected = renderStereo (*reference, 2 * second);

    auto mixer = makeSoundingMixer();
    mixer->setSong (chased);
    mixer->play();
    // Runs the synthesizer before the seek, so that the seek has an earlier state to replace.
    renderStereo (*mixer, second);
    mixer->seek (30 * second);
    const auto played = renderStereo (*mixer, 2 * second);

    // Two silent recordings would also match, so the reference must be audible first.
    ASSERT_GT (rmsDb (expected), -50.0);
    EXPECT_NEAR (rmsDb (played), rmsDb (expected), 0.1);
    float worst = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max (worst, std::abs (played[i] - expected[i]));
    EXPECT_LT (worst, 1e-3f) << "the chased program, volume, pan and bend";
}

TEST (MixerChase, TheSynthesizerRestoresHeldNotesEndsThemAndLeavesNoTailOfTheOldPosition)
{
    TAVRO_NEED_SOUNDFONT();

    // An organ chord held from 28 s to 32 s; loud chords until 10 s, then nothing until 20 s.
    SongMaker maker;
    maker.program (0, 0, 19);
    for (int64_t t = 0; t < 10 * second; t += second / 2)
        maker.note (t, 0, 60, 127, second / 2).note (t, 0, 67, 127, second / 2);
    maker.noteOn (28 * second, 0, 52, 100).noteOff (32 * second, 0, 52).endOfTrack (40 * second);

    auto mixer = makeSoundingMixer();
    mixer->setSong (maker.build());
    mixer->play();
    ASSERT_GT (renderPeak (*mixer, 5 * second), 0.05f);

    mixer->seek (15 * second);
    // No note is held at 15 s, so the very first block must be silent. A release left over from
    // the chords would show here.
    EXPECT_LT (renderPeak (*mixer, 512), 1e-5f) << "a tail of the old position";

    mixer->seek (30 * second);
    EXPECT_GT (renderPeak (*mixer, second / 4), 0.01f) << "the held note does not sound";
    // Goes on from about 30.25 s to 33 s, which gives the note one second after its note-off to
    // fade before the final check.
    renderPeak (*mixer, 2 * second + 3 * second / 4);   // past its note-off at 32 s and its release
    EXPECT_LT (renderPeak (*mixer, second), 1e-4f) << "the held note hangs";
}
