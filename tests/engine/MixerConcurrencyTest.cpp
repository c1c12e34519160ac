/*
 * Runs the Mixer's setters and getters on several threads while another renders without pause.
 * RenderLoop stands in for the audio device and counts its blocks, so a test can wait until
 * rendering has really overlapped with its calls. Few results are asserted in the first test; its
 * value lies in the overlapping accesses. The second also checks that path, rate and sound are
 * right after competing rebuilds of the synthesizer.
 */
#include "MixerTestSupport.h"
#include "RecordingMidiOutput.h"
#include "SongMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace tavro::test;

namespace
{
    // Ten seconds with a new note every 2400 samples on four channels, each held for 4800. Notes
    // overlap, so seeks into the song find some of them held.
    std::shared_ptr<const Song> busySong()
    {
        SongMaker maker;
        for (int ch = 0; ch < 16; ++ch)
            maker.program (0, ch, ch * 8).controller (0, ch, 7, 100).controller (0, ch, 11, 120);

        // The step number runs from 0 to 199. Keys wrap within 48 to 71, and controller 1 wraps at
        // 128 to stay a 7-bit value.
        for (int64_t t = 0; t < 10 * 48000; t += 2400)
            for (int ch : { 0, 4, 9, 12 })
                maker.note (t, ch, 48 + (int) (t / 2400) % 24, 100, 4800).controller (t, ch, 1, (int) (t / 2400) % 128);

        return maker.build();
    }

    /** The audio thread: renders 512-frame blocks back to back until stopped. */
    class RenderLoop
    {
    public:
        explicit RenderLoop (Mixer& m, std::function<void()> afterEachBlock = {})
            : mixer (m), afterBlock (std::move (afterEachBlock)), thread ([this] { run(); }) {}

        ~RenderLoop()                           { stop(); }

        // May be called more than once: the destructor calls it again after an explicit stop, and
        // joinable() then skips the join.
        void stop()
        {
            done.store (true);
            if (thread.joinable())
                thread.join();
        }

        int64_t getBlocks() const               { return blocks.load(); }

        // Waits for count more blocks from now. It must be called while the loop is running, since
        // after stop() the counter no longer moves and the wait would not end.
        void waitForBlocks (int64_t count) const
        {
            const int64_t target = blocks.load() + count;
            while (blocks.load() < target)
                std::this_thread::yield();
        }

    private:
        void run()
        {
            std::vector<float> left (512), right (512), click (512);
            float* outs[] = { left.data(), right.data() };
            while (! done.load())
            {
                mixer.render (outs, 2, 512, click.data());
                if (afterBlock)
                    afterBlock();
                blocks.fetch_add (1);
            }
        }

        Mixer& mixer;
        std::function<void()> afterBlock;
        std::atomic<bool> done { false };
        std::atomic<int64_t> blocks { 0 };
        // Declared last because members are initialized in this order: the thread starts running
        // at once and uses the flag, the counter and the callback.
        std::thread thread;
    };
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
    // Reads the stem buffers after each block on the rendering thread itself, as a reader of the
    // finished block would. Empty channels have no first sample to read.
    RenderLoop audio (mixer, [&]
    {
        for (auto& buffer : mixer.familyStemBuffers)
            for (auto& channel : buffer)
                if (! channel.empty())
                    (void) channel[0];
    });

    // Polls the shared state. Taking underrunMask with exchange reads and clears it in one step,
    // so a bit set in between is not lost.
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
            // Reading and then writing the state is two calls, but no other thread here switches
            // families on or off.
            const auto state = mixer.getFamilyState (family);
            mixer.setFamilyEnabled (family, ! state.enabled);
            mixer.setFamilyVolume (family, (i * 7) % 128);
            std::this_thread::yield();
        }
    });

    RecordingMidiOutput out;
    // The remainders mix the states: the output is attached in rounds 1 and 4, stems are set in
    // the even rounds, and round 3 changes the rate and loads a SoundFont.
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
        mixer.setExternalOutput (round % 3 == 1 ? &out : nullptr);
        mixer.seek (48000 * round);
        mixer.pause();
        mixer.play();
        mixer.panic();
        mixer.setStems (round % 2 == 0 ? stems : nullptr);
        if (round == 3)
        {
            // The results are not checked here, as this test also runs without the SoundFont.
            mixer.setSampleRate (44100.0, error);
            mixer.loadSoundFont (testSoundFont, error);
            mixer.setSampleRate (48000.0, error);
        }
        mixer.setSong (song);
        (void) mixer.getLengthInSamples();
        mixer.play();

        // Let the audio thread through between rounds.
        audio.waitForBlocks (4);
    }

    // The flag ends the timer and controller loops; without it their joins would wait forever.
    done.store (true);
    audio.stop();
    timer.join();
    controller.join();

    // out is destroyed before mixer, so the mixer must let go of its pointer first.
    mixer.setExternalOutput (nullptr);
    // Six rounds that each wait for 4 blocks give at least 24.
    EXPECT_GT (audio.getBlocks(), 20);
}

// Also under ThreadSanitizer: two threads rebuild the synthesizer (a rate
// change and a SoundFont load) while the audio thread renders and a third
// thread changes the settings and the mix.
TEST (MixerConcurrency, SynthRebuildsFromTwoThreadsWhileRendering)
{
    TAVRO_NEED_SOUNDFONT();
    // A link gives the same SoundFont a second path, so the loads alternate between two names. The
    // process id keeps concurrent runs apart.
    const auto other = (std::filesystem::temp_directory_path()
                        / ("tavro-rebuild-" + std::to_string (::getpid()) + ".sf2")).string();
    // create_symlink fails if the name exists, so a leftover is removed first.
    std::filesystem::remove (other);
    std::filesystem::create_symlink (testSoundFont, other);

    Mixer mixer;
    std::string error;
    ASSERT_TRUE (mixer.loadSoundFont (testSoundFont, error)) << error;
    auto song = busySong();
    mixer.setSong (song);
    mixer.play();

    RenderLoop audio (mixer);

    std::atomic<int> failures { 0 };
    // Six changes starting with 44100 end on 48000. The SoundFont thread likewise ends on
    // testSoundFont, which the path check below relies on.
    std::thread rates ([&]
    {
        std::string e;
        for (int i = 0; i < 6; ++i)
            if (! mixer.setSampleRate (i % 2 == 0 ? 44100.0 : 48000.0, e))
                failures.fetch_add (1);
    });

    std::thread soundFonts ([&]
    {
        std::string e;
        for (int i = 0; i < 6; ++i)
            if (! mixer.loadSoundFont (i % 2 == 0 ? other : testSoundFont, e))
                failures.fetch_add (1);
    });

    RecordingMidiOutput out;
    for (int i = 0; i < 200; ++i)
    {
        mixer.setSynthSettings ({ 30 + i % 40, 50, 50, 50, i % 20 });
        mixer.setMasterGainDb ((float) -(i % 12));
        mixer.setFamilyVolume (i % 8, (i * 7) % 128);
        mixer.setExternalOutput (i % 50 == 25 ? &out : nullptr);
        (void) mixer.getSoundFontPath();
        if (i % 20 == 0)
            mixer.setSong (song);
        mixer.play();
        std::this_thread::yield();
    }

    // Both rebuilding threads finish while audio still renders, and the blocks waited for
    // afterwards use the synthesizer that was left.
    rates.join();
    soundFonts.join();
    audio.waitForBlocks (4);
    audio.stop();
    mixer.setExternalOutput (nullptr);

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (mixer.getSoundFontPath(), testSoundFont);

    // The last rate and settings hold in the synthesizer that is left.
    mixer.setSynthSettings ({ 50, 50, 50, 50, 10 });
    mixer.setMasterGainDb (0.0f);
    ASSERT_TRUE (mixer.setSampleRate (48000.0, error)) << error;
    mixer.setSong (SongMaker().program (0, 0, 0).note (0, 0, 60, 110, 48000).build());
    mixer.play();
    // Rendering moves to this thread, which is possible because the audio loop has stopped.
    EXPECT_GT (renderPeak (mixer, 12000), 0.01f);
    // The note ends at 48000, and the length adds 96000 samples, two seconds at this rate.
    EXPECT_EQ (mixer.getLengthInSamples(), 48000 + 96000);

    std::filesystem::remove (other);
}
