// What one song leaves on the MIDI channels never reaches the next, and a
// family fader only scales what the playing song set.

#include "MixerTestSupport.h"
#include "SongMaker.h"

#include <fluidsynth.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tavro::test;

namespace
{
    constexpr int64_t second = 48000;
    // 48000 / 512 is 93.75, so 96 blocks are 49152 frames, or 1.024 seconds.
    constexpr int blocksPerSecond = 96;   // 512-frame blocks at 48 kHz, near enough

    /** Renders 512-frame blocks and returns their level in dB (RMS of both channels). */
    double levelDb (Mixer& mixer, int blocks)
    {
        // Rendering moves the song on, so the tests also call this just to advance and drop the
        // result. The blocks count must be above zero, as the mean divides by it.
        std::vector<float> left (512), right (512);
        float* outs[] = { left.data(), right.data() };
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            mixer.render (outs, 2, 512, nullptr);
            for (int i = 0; i < 512; ++i)
                sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
        }
        // A steady 0.1 on both channels has a mean square of 0.01 and gives -20 dB. The tiny
        // addend makes pure silence -300 dB instead of the logarithm of zero.
        return 10.0 * std::log10 (sum / (2.0 * 512.0 * blocks) + 1e-30);
    }

    /** Piano on channel 1 and drums on channel 10 (either, or both), a note
        on each every quarter second. */
    SongMaker steadySong (int64_t length, bool piano = true, bool drums = true)
    {
        SongMaker maker;
        maker.program (0, 0, 0);
        // A note starts only where a full quarter second still fits: a length of 96000 gives eight
        // starts, 0 to 84000. Each lasts 9600 samples, and the track ends one second after length
        // to let the sound die away.
        for (int64_t t = 0; t + second / 4 <= length; t += second / 4)
        {
            if (piano)
                maker.note (t, 0, 60, 100, second / 5);
            if (drums)
                maker.note (t, 9, 38, 100, second / 5);
        }
        return maker.endOfTrack (length + second);
    }

    /** Loads a song as the main window does: the song's volume first, then the song. */
    void loadAndPlay (Mixer& mixer, std::shared_ptr<const Song> song)
    {
        mixer.pause();
        mixer.setMasterGainDb (0.0f);
        mixer.setSong (std::move (song));
        mixer.play();
    }
}

TEST (ChannelState, TrackerDefaultsAreTheSynthesizersOwn)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth (settings);
    ASSERT_NE (synth, nullptr);

    for (int channel = 0; channel < 16; ++channel)
    {
        // Starting from -1, which is no controller value, shows up a query that wrote nothing.
        int volume = -1, expression = -1;
        ASSERT_EQ (fluid_synth_get_cc (synth, channel, 7, &volume), FLUID_OK);
        ASSERT_EQ (fluid_synth_get_cc (synth, channel, 11, &expression), FLUID_OK);
        EXPECT_EQ (ChannelTracker::defaultVolume, volume) << "channel " << channel + 1;
        EXPECT_EQ (ChannelTracker::defaultExpression, expression) << "channel " << channel + 1;

        const auto record = ChannelTracker().getChannel (channel);
        EXPECT_EQ (record.volume, volume);
        EXPECT_EQ (record.expression, expression);
    }

    // The synth was built on these settings, so it has to go first.
    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
}

TEST (ChannelState, ASongPlaysAsOnAFreshStartAfterOneThatTurnedAChannelDown)
{
    TAVRO_NEED_SOUNDFONT();
    // Song A sets channel volume (controller 7) to 20 and expression (11) to 50. Song B sets
    // neither, so anything left over from A would make B quieter.
    const auto songA = steadySong (2 * second).controller (0, 0, 7, 20).controller (0, 0, 11, 50).build();
    const auto songB = steadySong (4 * second).build();

    auto fresh = makeSoundingMixer();
    loadAndPlay (*fresh, songB);
    const double alone = levelDb (*fresh, 3 * blocksPerSecond);

    struct Case { const char* name; std::function<void (Mixer&)> between; };
    // Song A ends at 144000 samples. The first case renders 196608 frames and runs past that; the
    // other two leave after 49152, with A's controllers already sent. The last one asks for the
    // rate again to have the synthesizer rebuilt.
    const Case cases[] = {
        { "song A played to its end", [] (Mixer& m) { levelDb (m, 4 * blocksPerSecond); } },
        { "song A stopped halfway",   [] (Mixer& m) { levelDb (m, blocksPerSecond); m.pause(); } },
        { "A, then a rebuilt synth",  [] (Mixer& m) { levelDb (m, blocksPerSecond); std::string e; m.setSampleRate (48000.0, e); } },
    };

    for (auto& c : cases)
    {
        auto mixer = makeSoundingMixer();
        loadAndPlay (*mixer, songA);
        c.between (*mixer);
        loadAndPlay (*mixer, songB);
        EXPECT_EQ (mixer->getChannelState (0).volume, ChannelTracker::defaultVolume) << c.name;
        EXPECT_NEAR (levelDb (*mixer, 3 * blocksPerSecond), alone, 0.1) << c.name;
    }
}

TEST (ChannelState, AFaderMovedAwayAndBackLeavesTheLevel)
{
    TAVRO_NEED_SOUNDFONT();

    for (int family : { (int) InstrumentFamily::keys, (int) InstrumentFamily::drums })
    {
        // The song holds the tested family alone, so no other instrument can hide a change in its
        // level.
        const bool keys = family == InstrumentFamily::keys;
        const auto song = steadySong (6 * second, keys, ! keys).build();

        // The song as the synthesizer plays it, nothing resent.
        auto untouched = makeSoundingMixer();
        untouched->setSong (song);
        untouched->play();
        levelDb (*untouched, blocksPerSecond);
        const double before = levelDb (*untouched, 3 * blocksPerSecond);

        auto mixer = makeSoundingMixer();
        loadAndPlay (*mixer, song);
        // The four advances between fader moves are 48, 24, 12 and 12 blocks, 96 in all. That
        // equals the untouched mixer's lead-in, so both levels are measured over the same stretch
        // of the song. Change one of these lengths and the others must make up for it.
        levelDb (*mixer, blocksPerSecond / 2);
        mixer->setFamilyVolume (family, 30);
        levelDb (*mixer, blocksPerSecond / 4);
        mixer->setFamilyEnabled (family, false);
        levelDb (*mixer, blocksPerSecond / 8);
        mixer->setFamilyEnabled (family, true);
        mixer->setFamilyVolume (family, 127);
        levelDb (*mixer, blocksPerSecond / 8);
        // Without this, two silent renders would agree and the comparison below would pass.
        EXPECT_GT (before, -60.0) << "family " << family + 1 << " is silent";
        EXPECT_NEAR (levelDb (*mixer, 3 * blocksPerSecond), before, 0.1) << "family " << family + 1;
    }
}
