// Under-runs of streamed stems when a 512-frame audio callback plays them at
// real time or faster and jumps around, as the Mixer would read them.

#include "bench/song/package/BenchPackages.h"
#include "song/TavroPackage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

using namespace tavro::bench;

namespace
{
    constexpr int callbackFrames = 512;

    // A relative seek in song seconds, due at a wall-clock time since the start. Lists must be in
    // ascending time order, because playStems looks only at the next entry.
    struct Jump { double atWallSeconds; double bySeconds; };

    /** Plays every stem of the set for wallSeconds; returns the callbacks with an under-run. */
    int playStems (const StemSet& set, double speed, double wallSeconds, const std::vector<Jump>& jumps, int& callbacks)
    {
        using clock = std::chrono::steady_clock;
        // Wall time between callbacks: 512 / 48000 s is about 10.7 ms at speed 1 and 1.3 ms at
        // speed 8.
        const auto period = std::chrono::duration<double> (callbackFrames / 48000.0 / speed);
        const auto start = clock::now();
        auto next = start;
        int64_t position = 0;
        size_t nextJump = 0;
        int underruns = 0;
        // All stems read into the same two buffers, since the audio is discarded and only the
        // result of each read counts.
        std::vector<float> left (callbackFrames), right (callbackFrames);
        callbacks = 0;

        while (clock::now() - start < std::chrono::duration<double> (wallSeconds))
        {
            const std::chrono::duration<double> elapsed = clock::now() - start;

            // At most one jump is taken per callback; a second one that is already due waits for
            // the next.
            if (nextJump < jumps.size() && elapsed.count() >= jumps[nextJump].atWallSeconds)
            {
                // A seek between two callbacks: the Mixer tells the streamers at once.
                position = std::max<int64_t> (0, position + (int64_t) (jumps[nextJump++].bySeconds * 48000.0));

                for (const auto& stem : set.stems)
                {
                    // The new position is stored before the streamer is told of the move. It is
                    // relative to the stem's own start, so it is negative while the song is still
                    // ahead of a stem with a positive offset.
                    stem.streamer->playPosition = position - stem.offsetSamples;
                    stem.streamer->playPositionMoved();
                }

                // Gives the streamers half a period, about 5.3 ms at speed 1, between the seek and
                // the first read at the new place.
                std::this_thread::sleep_for (period / 2);
            }

            bool missed = false;

            for (const auto& stem : set.stems)
            {
                const auto p = position - stem.offsetSamples;
                stem.streamer->playPosition = p;
                // The read stands on the right of |=, which does not short-circuit, so the
                // remaining stems are still read after a miss. However many stems miss, the
                // callback counts as one under-run.
                missed |= ! stem.streamer->read (p, callbackFrames, left.data(), right.data());
            }

            underruns += missed ? 1 : 0;
            ++callbacks;
            position += callbackFrames;

            // Faster than real time plays as many frames per callback, more often.
            next += std::chrono::duration_cast<clock::duration> (period);
            // Deadlines advance from the previous deadline, not from now, so oversleeping does not
            // add up. After a late callback the following ones run without sleeping until they
            // have caught up.
            std::this_thread::sleep_until (next);
        }

        return underruns;
    }

    void BM_StreamPlayback (benchmark::State& state)
    {
        const auto kind = (StemKind) state.range (0);
        const double speed = (double) state.range (1);
        const bool jumping = state.range (2) != 0;
        const auto package = benchPackage (kind);
        // Opened ahead of the timed loop, so the cost of opening stays out of the result.
        auto contents = TavroPackage::open (package, 48000.0, nullptr, benchFolder().getChildFile ("cache"));

        if (contents.stems == nullptr)
        {
            state.SkipWithError ("could not open the benchmark package");
            return;
        }

        // Forward 30 s, back 30 s, forward 2 minutes, back 2 minutes, 2 s apart.
        const std::vector<Jump> jumps = jumping
            ? std::vector<Jump> { { 2.0, 30.0 }, { 4.0, -30.0 }, { 6.0, 120.0 }, { 8.0, -120.0 } }
            : std::vector<Jump> {};
        int underruns = 0, callbacks = 0;

        // The count is assigned, not summed, which fits the single iteration registered below. A
        // run lasts about 12 s whatever the outcome, so the counters are the result: some 1125
        // callbacks at speed 1 and 9000 at speed 8.
        for (auto _ : state)
            underruns = playStems (*contents.stems, speed, 12.0, jumps, callbacks);

        state.SetLabel (std::string (kindName (kind)) + (jumping ? ", jumps of 30 s and 2 min" : ""));
        state.counters["underruns"] = underruns;
        state.counters["callbacks"] = callbacks;
    }
}

// The argument order must match range (0) to range (2) above. Even at speed 8 with jumps, playback
// ends near 96 s and peaks near 184 s, within the 300 s stems.
BENCHMARK (BM_StreamPlayback)
    ->ArgNames ({ "kind", "speed", "jumps" })
    ->Args ({ (int) StemKind::storedWav, 1, 0 })->Args ({ (int) StemKind::storedWav, 1, 1 })
    ->Args ({ (int) StemKind::storedWav, 8, 0 })->Args ({ (int) StemKind::storedWav, 8, 1 })
    ->Args ({ (int) StemKind::storedFlac, 1, 1 })->Args ({ (int) StemKind::storedFlac, 8, 1 })
    ->Args ({ (int) StemKind::deflatedWav, 1, 1 })->Args ({ (int) StemKind::deflatedWav, 8, 1 })
    ->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
