// Stem sets swapped in while a song plays: the audio thread keeps reading the
// family buffers after render, without the lock, as the audio callback does.

#include "SongMaker.h"

#include "engine/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace tavro::test;

namespace
{
    // Reports every read as complete, so the streamed path runs without under-runs, and adds
    // nothing to the levels checked.
    class SilentStreamedStem : public StreamedStem
    {
    public:
        bool read (int64_t, int n, float* left, float* right) override
        {
            std::fill (left, left + n, 0.0f);
            std::fill (right, right + n, 0.0f);
            return true;
        }
    };

    /** A differently shaped set each round: other families, other lengths. */
    std::shared_ptr<const StemSet> roundSet (int round)
    {
        auto set = std::make_shared<StemSet>();
        // Lengths change with the round, from 1037 frames in round 1 to 8363 in round 199, so a
        // swap brings both other families and other sizes.
        for (int family : { round % InstrumentFamily::stemCount, (round + 3) % InstrumentFamily::stemCount, (int) InstrumentFamily::click })
        {
            StemSource s;
            s.family = family;
            s.left.assign ((size_t) (1000 + round * 37), 0.25f);
            s.right = s.left;
            set->stems.push_back (std::move (s));
        }

        StemSource streamed;
        streamed.family = (round + 5) % InstrumentFamily::stemCount;
        streamed.streamer = std::make_shared<SilentStreamedStem>();
        set->stems.push_back (std::move (streamed));

        set->lengthSamples = 48000 * 600;
        return set;
    }
}

// Run under ThreadSanitizer as well.
TEST (MixerConcurrency, StemSwapsWhileTheAudioThreadReadsTheFamilyBuffers)
{
    Mixer mixer;
    mixer.setStems (roundSet (0));
    mixer.setSong (SongMaker().noteOn (0, 0, 60, 100).endOfTrack (48000).build());
    mixer.play();

    std::atomic<bool> done { false };
    std::atomic<bool> outOfRange { false };
    std::atomic<int64_t> blocks { 0 };

    std::thread audio ([&]
    {
        // The block size changes on every call; the local buffers fit the largest, 8192.
        const int sizes[] = { 64, 256, 1024, 8192 };
        std::vector<float> left (8192), right (8192), click (8192);
        float* outs[] = { left.data(), right.data() };

        for (int64_t i = 0; ! done.load(); ++i)
        {
            const int n = sizes[i % 4];
            mixer.render (outs, 2, n, click.data());

            // What the audio callback does next: route the families that have a stem.
            const int32_t mask = mixer.stemFamilyMaskCopy.load();
            for (int f = 0; f < InstrumentFamily::stemCount; ++f)
            {
                if ((mask & (1 << f)) == 0)
                    continue;

                // The buffers must hold n frames even if a swap has just come in from the other
                // thread. The negated comparison also catches NaN, which a plain > 1 would let
                // through.
                for (auto& channel : mixer.familyStemBuffers[(size_t) f])
                    for (int k = 0; k < n; ++k)
                        if (! (std::abs (channel[(size_t) k]) <= 1.0f))
                            outOfRange.store (true);
            }
            blocks.fetch_add (1);
        }
    });

    for (int round = 1; round <= 200; ++round)
    {
        // Every tenth round takes the stems away altogether, so swaps to and from no set are
        // covered too.
        mixer.setStems (round % 10 == 0 ? nullptr : roundSet (round));
        mixer.setFamilyVolume (round % InstrumentFamily::count, 40 + round % 80);

        if (round % 20 == 0)
            mixer.seek (0);
        // Playback may have stopped by now; it is started again so that later swaps meet a playing
        // Mixer.
        if (! mixer.isPlaying())
            mixer.play();

        // A block already under way during the swap may be the first to finish, so the second is
        // the one that surely began after it.
        const int64_t seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }

    // Joining before the checks means that no block is still being counted or compared.
    done.store (true);
    audio.join();

    EXPECT_FALSE (outOfRange.load());
    // 200 rounds each waited for two more blocks.
    EXPECT_GE (blocks.load(), 400);
}
