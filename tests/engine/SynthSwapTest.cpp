// The audio thread's wait for the Mixer while its synthesizer is built anew
// with a large SoundFont, or swapped for a clean one by a seek, a new song or
// play from the end; and the result of each.

#include "MixerTestSupport.h"
#include "SongMaker.h"
#include "tests/support/PacedRenderThread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <array>
#include <functional>
#include <thread>

using namespace tavro::test;

namespace
{
    // Debian's fluid-soundfont-gm: 148 MB, the size of a SoundFont used on stage.
    const std::string largeSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

    constexpr int blockFrames = 512;
    constexpr double blockMs = 1000.0 * blockFrames / 48000.0;

    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    /** Chords on eight channels for a minute: many voices and the reverb busy. */
    std::shared_ptr<const Song> busySong()
    {
        SongMaker maker;
        for (int ch = 0; ch < 8; ++ch)
            maker.program (0, ch, ch * 10);

        for (int64_t t = 0; t < 60 * 48000; t += 12000)
            for (int ch = 0; ch < 8; ++ch)
                maker.note (t, ch, 48 + ch * 3 + (int) (t / 12000) % 12, 100, 24000);

        return maker.build();
    }
}

TEST (SynthSwap, RenderWaitsLessThanABlockWhileTheSynthesizerIsBuiltAnewOrSwapped)
{
    if (! std::filesystem::exists (largeSoundFont) || ! haveTestSoundFont())
        GTEST_SKIP() << "needs " << largeSoundFont << " and " << testSoundFont
                     << " (Debian packages fluid-soundfont-gm and timgm6mb-soundfont)";

    Mixer mixer;
    std::string error;
    ASSERT_TRUE (mixer.loadSoundFont (largeSoundFont, error)) << error;
    mixer.setSong (busySong());
    mixer.play();

    PacedRenderThread audio (mixer, blockFrames);
    audio.waitForBlocks (20);

    struct Step { const char* name; std::function<bool()> run; };
    const Step steps[] = {
        { "setSampleRate (44100)",           [&] { return mixer.setSampleRate (44100.0, error); } },
        { "setSampleRate (48000)",           [&] { return mixer.setSampleRate (48000.0, error); } },
        { "setSampleRate (48000) again",     [&] { return mixer.setSampleRate (48000.0, error); } },
        { "loadSoundFont (TimGM6mb)",        [&] { return mixer.loadSoundFont (testSoundFont, error); } },
        { "loadSoundFont (FluidR3_GM)",      [&] { return mixer.loadSoundFont (largeSoundFont, error); } },
        { "setSampleRate (48000) after it",  [&] { return mixer.setSampleRate (48000.0, error); } },
        { "seek (40 s)",                     [&] { mixer.seek (40 * 48000); return mixer.isPlaying(); } },
        { "seek (5 s)",                      [&] { mixer.seek (5 * 48000); return mixer.isPlaying(); } },
        { "seek (5 s) again",                [&] { mixer.seek (5 * 48000); return mixer.isPlaying(); } },
        { "setSong, play",                   [&] { mixer.setSong (busySong()); mixer.play(); return mixer.isPlaying(); } },
        { "play from the end",               [&] { mixer.seek (mixer.getLengthInSamples()); mixer.play(); return mixer.isPlaying(); } },
    };

    // A render call held up by the lock is long on every try; one held up by a
    // loaded machine's scheduler is not, so each step gets up to three tries.
    for (auto& step : steps)
    {
        double waitMs = 0.0;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            audio.takeLongestMs();
            const auto start = Clock::now();
            ASSERT_TRUE (step.run()) << step.name << ": " << error;
            const double callMs = millisecondsSince (start);
            audio.waitForBlocks (3);   // a render blocked by the call ends after it
            waitMs = audio.takeLongestMs();

            std::printf ("%-32s took %8.1f ms; longest render call meanwhile %6.2f ms (one block: %.1f ms)\n",
                         step.name, callMs, waitMs, blockMs);
            if (waitMs < blockMs)
                break;
        }
        EXPECT_LT (waitMs, blockMs) << step.name << " held the Mixer's lock for " << waitMs << " ms";
    }

    EXPECT_EQ (mixer.getSoundFontPath(), largeSoundFont);
}

TEST (SynthSwap, RebuiltSynthesizerStartsClearAndKeepsTheSettings)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();

    // A held note with a program, pitch bend and pan that a reset clears.
    auto held = SongMaker().program (0, 0, 48).controller (0, 0, 10, 0).event (0, { 0xE0, 0, 0 })
                           .noteOn (0, 0, 60, 110).endOfTrack (20 * 48000).build();
    auto piano = SongMaker().program (0, 0, 0).note (0, 0, 60, 110, 3 * 48000).build();

    struct Case { const char* name; std::function<bool (std::string&)> rebuild; };
    const Case cases[] = {
        { "a new rate",          [&] (std::string& e) { return mixer->setSampleRate (44100.0, e); } },
        { "the same rate",       [&] (std::string& e) { return mixer->setSampleRate (44100.0, e); } },
        { "a SoundFont load",    [&] (std::string& e) { return mixer->loadSoundFont (testSoundFont, e); } },
    };

    for (auto& c : cases)
    {
        mixer->setSynthSettings ({ 50, 50, 50, 50, 0 });
        mixer->setSong (held);
        mixer->play();
        ASSERT_GT (renderPeak (*mixer, 48000 / 4), 0.01f) << c.name;

        // Nothing of the old synthesizer sounds on in the new one.
        std::string error;
        ASSERT_TRUE (c.rebuild (error)) << c.name << ": " << error;
        EXPECT_LT (renderPeak (*mixer, 48000 / 4), 1e-5f) << c.name;
        EXPECT_EQ (mixer->getSoundFontPath(), testSoundFont) << c.name;

        // Settings made before carry over: gain 20 % at -6 dB plays at 0.2 of gain 50 %.
        mixer->setSynthSettings ({ 20, 50, 50, 50, 0 });
        mixer->setMasterGainDb (-6.0f);
        ASSERT_TRUE (c.rebuild (error)) << c.name << ": " << error;
        mixer->setSong (piano);
        mixer->play();
        const float lower = renderPeak (*mixer, 48000 / 4);

        mixer->setSynthSettings ({ 50, 50, 50, 50, 0 });
        mixer->setMasterGainDb (0.0f);
        mixer->setSong (piano);
        mixer->play();
        const float full = renderPeak (*mixer, 48000 / 4);
        ASSERT_GT (full, 0.01f) << c.name;
        EXPECT_NEAR (lower / full, 0.4f * std::pow (10.0f, -6.0f / 20.0f), 0.02f) << c.name;
    }
}

TEST (SynthSwap, CommandsHoldTheLockOnlyBriefly)
{
    if (! std::filesystem::exists (largeSoundFont))
        GTEST_SKIP() << "needs " << largeSoundFont << " (Debian package fluid-soundfont-gm)";

    Mixer mixer;
    std::string error;
    ASSERT_TRUE (mixer.loadSoundFont (largeSoundFont, error)) << error;
    const auto song = busySong();
    mixer.setSong (song);
    mixer.play();
    PacedRenderThread audio (mixer, 256);
    audio.waitForBlocks (20);

    // What the remote commands and the window do while a song plays: load
    // and play (playnow, next), stop, seek, the faders, reads of the state.
    auto commands = [&]
    {
        mixer.pause();
        mixer.setStems (nullptr);
        mixer.setTranspose (0);
        mixer.setMasterGainDb (-3.0f);
        mixer.setSampleRate (48000.0, error);
        mixer.setSong (song);
        mixer.play();
        audio.waitForBlocks (10);
        mixer.seek (20 * 48000);
        audio.waitForBlocks (10);
        mixer.pause();
        mixer.seek (0);
        mixer.play();
        for (int f = 0; f < 8; ++f)
        {
            mixer.setFamilyVolume (f, 64);
            mixer.setFamilyEnabled (f, f % 2 == 0);
            mixer.setFamilyEnabled (f, true);
            mixer.setFamilyVolume (f, 127);
        }
        mixer.setChannelMuted (3, true);
        mixer.setChannelMuted (3, false);
        (void) mixer.getFamilyStates();
        (void) mixer.getChannelState (0);
        mixer.seek (mixer.getLengthInSamples());
        mixer.play();
        audio.waitForBlocks (10);
    };

    // A hold that waited for the 2-second flush is long every time; one
    // stretched by a loaded machine is not: the best of three rounds counts.
    using Caller = Mixer::LockCaller;
    std::array<double, (size_t) Caller::count> best {};
    best.fill (1e12);
    for (int round = 0; round < 3; ++round)
    {
        mixer.resetLockHolds();
        commands();
        for (int c = 0; c < (int) Caller::count; ++c)
            best[(size_t) c] = std::min (best[(size_t) c], mixer.getLongestLockHoldUs ((Caller) c));
    }

    for (int c = 0; c < (int) Caller::count; ++c)
    {
        std::printf ("%-55s longest hold %9.1f us\n", Mixer::lockCallerName ((Caller) c), best[(size_t) c]);
        if ((Caller) c != Caller::render)
            EXPECT_LT (best[(size_t) c], 5000.0) << Mixer::lockCallerName ((Caller) c);
    }
}
