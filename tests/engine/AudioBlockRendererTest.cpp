/*
 * Renders short blocks through AudioBlockRenderer with a real Mixer behind it and judges the
 * result by three things: the return value, the samples in the device buffers and the mixer's
 * position. Device supplies the buffers as an array of channel pointers. Playing holds a mixer
 * that already has its song and is playing, with the block prepared for one size before render is
 * called. The running flag belongs to the caller and is passed to render, which clears it when the
 * song ends.
 */
#include "engine/AudioBlockRenderer.h"
#include "tests/engine/MixerTestSupport.h"
#include "tests/engine/SongMaker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavro::test;

namespace
{
    // The pointers refer into data's inner vectors, so a copied Device would still write to the
    // original's samples.
    struct Device
    {
        explicit Device (int channels, int frames)
            : data ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f))
        {
            for (auto& c : data)
                pointers.push_back (c.data());
        }

        float peak() const
        {
            float p = 0.0f;
            for (auto& c : data)
                for (float s : c)
                    p = std::max (p, std::abs (s));
            return p;
        }

        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
    };

    std::shared_ptr<const Song> oneSecondSong()
    {
        return SongMaker().program (0, 0, 0).note (0, 0, 60, 120, 40000).endOfTrack (48000).build();
    }

    // A Mixer playing the one-second song, with the block buffers prepared.
    struct Playing
    {
        explicit Playing (int blockSize)
        {
            mixer.setSong (oneSecondSong());
            mixer.play();
            block.prepare (mixer, blockSize);
        }

        Mixer mixer;
        AudioBlockRenderer block;
    };
}

TEST (AudioBlockRenderer, SilentAndMixerUntouchedUntilReadyLoadedAndRunning)
{
    Playing p (512);
    auto& mixer = p.mixer;
    auto& block = p.block;

    struct Case { bool ready, hasSong, running; } cases[] = {
        { false, true, true }, { true, false, true }, { true, true, false }, { false, false, false },
    };
    // The first three cases each withhold one condition, so no single check can stand in for
    // another.
    for (auto& c : cases)
    {
        std::atomic<bool> running { c.running };
        Device device (2, 512);
        EXPECT_FALSE (block.render (mixer, c.ready, c.hasSong, running, {}, device.pointers.data(), 2, 512));
        EXPECT_EQ (mixer.getPositionInSamples(), 0) << "the Mixer was rendered";
        EXPECT_EQ (device.peak(), 0.0f);
        // A refused render leaves the flag as it found it, even when it was true.
        EXPECT_EQ (running.load(), c.running);
    }
}

TEST (AudioBlockRenderer, RendersWhileRunningAndClearsTheFlagAtTheEnd)
{
    TAVRO_NEED_SOUNDFONT();
    Mixer mixer;
    std::string error;
    ASSERT_TRUE (mixer.loadSoundFont (testSoundFont, error)) << error;
    mixer.setSong (oneSecondSong());
    mixer.play();

    AudioBlockRenderer block;
    block.prepare (mixer, 512);
    std::atomic<bool> running { true };

    float peak = 0.0f;
    int blocks = 0;
    // At 512 frames the 94th block passes sample 48000; the cap of 1000 ends the loop if the flag
    // is never cleared.
    while (running.load() && blocks < 1000)
    {
        Device device (4, 512);
        EXPECT_TRUE (block.render (mixer, true, true, running, {}, device.pointers.data(), 4, 512));
        peak = std::max (peak, device.peak());
        ++blocks;
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_FALSE (running.load()) << "the song's end must clear the running flag";
    EXPECT_FALSE (mixer.isPlaying());
    EXPECT_LT (blocks, 1000);
}

TEST (AudioBlockRenderer, LargerBlockThanAnnouncedAndNoChannels)
{
    Playing p (256);
    auto& mixer = p.mixer;
    auto& block = p.block;

    std::atomic<bool> running { true };
    Device device (2, 10000);
    // Prepared for 256 frames but asked for 10000 in one call; the position must advance by all of
    // them.
    EXPECT_TRUE (block.render (mixer, true, true, running, {}, device.pointers.data(), 2, 10000));
    EXPECT_EQ (mixer.getPositionInSamples(), 10000);

    // A device without outputs: the Mixer still advances, nothing is written.
    EXPECT_TRUE (block.render (mixer, true, true, running, {}, nullptr, 0, 512));
    EXPECT_EQ (mixer.getPositionInSamples(), 10512);
}
