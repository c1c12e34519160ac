/*
 * Lets several threads work on one mixer so that a data race or deadlock between rendering and the
 * setters has a chance to show. The audio thread counts finished blocks in an atomic, and the
 * test's own thread waits for that count to advance after each round of setter calls. The timer
 * and controller threads spin until a shared flag is set. The outcome checked at the end is the
 * block count alone; races are for the sanitizer to report.
 */
#include "MixerTestSupport.h"
#include "RecordingMidiOutput.h"
#include "SongMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tavro::test;

namespace
{
    std::shared_ptr<const Song> busySong()
    {
        SongMaker maker;
        for (int ch = 0; ch < 16; ++ch)
            maker.program (0, ch, ch * 8).controller (0, ch, 7, 100).controller (0, ch, 11, 120);

        // Steps of 2400 samples over ten seconds at 48 kHz give 200 steps. The key cycles through
        // 48 to 71, so step 25 plays 49, and the controller value wraps to 0 at step 128.
        for (int64_t t = 0; t < 10 * 48000; t += 2400)
            for (int ch : { 0, 4, 9, 12 })
                maker.note (t, ch, 48 + (int) (t / 2400) % 24, 100, 4800).controller (t, ch, 1, (int) (t / 2400) % 128);

        return maker.build();
    }
}

// Run under ThreadSanitizer as well: the audio thread renders while the
// message, controller and HTTP threads call every setter and the timer takes
// the meters and masks.
TEST (MixerConcurrency, RenderingWhileEverySetterRuns)
{
    Mixer mixer;
    std::string error;
    if (haveTestSoundFont())
    {
        ASSERT_TRUE (mixer.loadSoundFont (testSoundFont, error)) << error;
    }

    auto song = busySong();
    auto stems = std::make_shared<StemSet>();
    stems->stems.push_back ({});
    stems->stems.back().family = InstrumentFamily::strings;
    stems->lengthSamples = 48000 * 12;

    mixer.setSong (song);
    mixer.play();

    std::atomic<bool> done { false };
    std::atomic<int64_t> blocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (512), right (512), click (512);
        float* outs[] = { left.data(), right.data() };
        while (! done.load())
        {
            mixer.render (outs, 2, 512, click.data());
            // Reading one sample per channel makes this thread touch the buffers' storage, so a
            // resize from another thread at the wrong moment becomes a visible conflict.
            for (auto& buffer : mixer.familyStemBuffers)
                for (auto& channel : buffer)
                    if (! channel.empty())
                        (void) channel[0];
            blocks.fetch_add (1);
        }
    });

    std::thread timer ([&]
    {
        while (! done.load())
        {
            (void) mixer.takeMeterLevels();
            (void) mixer.underrunMask.exchange (0);
            (void) mixer.stemFamilyMaskCopy.load();
            (void) mixer.isPlaying();
            (void) mixer.getPositionInSamples();
            (void) mixer.getFamilyStates();
            std::this_thread::yield();
        }
    });

    std::thread controller ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            const int family = i % 8;
            const auto state = mixer.getFamilyState (family);
            // No other thread changes the families, so the state read above is still current when
            // it is inverted here.
            mixer.setFamilyEnabled (family, ! state.enabled);
            mixer.setFamilyVolume (family, (i * 7) % 128);
            std::this_thread::yield();
        }
    });

    RecordingMidiOutput out;
    for (int round = 0; round < 6; ++round)
    {
        mixer.setChannelMuted (round % 16, round % 2 == 0);
        mixer.setTranspose (round - 3);
        mixer.setMasterGainDb ((float) -round);
        mixer.setNormalize (round % 2 == 1);
        mixer.setSynthSettings ({ 40 + round, 50, 50, 50, round });
        (void) mixer.getSynthSettings();
        (void) mixer.getSoundFontPath();
        (void) mixer.getChannelState (round);
        (void) mixer.getEffectiveChannelVolume (round);
        mixer.setClickDelayMs (round * 10);
        // Rounds 1 and 4 attach the recorder and the others detach it, which switches the output
        // both ways during rendering.
        mixer.setExternalOutput (round % 3 == 1 ? &out : nullptr);
        mixer.seek (48000 * round);
        mixer.pause();
        mixer.play();
        mixer.panic();
        mixer.setStems (round % 2 == 0 ? stems : nullptr);
        if (round == 3)
        {
            mixer.setSampleRate (44100.0, error);
            mixer.loadSoundFont (testSoundFont, error);
            mixer.setSampleRate (48000.0, error);
        }
        mixer.setSong (song);
        (void) mixer.getLengthInSamples();
        mixer.play();

        // Let the audio thread through between rounds.
        const int64_t seen = blocks.load();
        // A block in progress may have begun before this round's calls, so the wait asks for four
        // more.
        while (blocks.load() < seen + 4)
            std::this_thread::yield();
    }

    // The flag has to be set before the joins, because the three loops have no other way to end.
    done.store (true);
    audio.join();
    timer.join();
    controller.join();

    // The recorder is declared after the mixer and destroyed before it, so a pointer left in the
    // mixer would dangle.
    mixer.setExternalOutput (nullptr);
    // Six rounds of at least four blocks make 24 or more.
    EXPECT_GT (blocks.load(), 20);
}
