#include "DenseSong.h"

#include "engine/Mixer.h"
#include "tests/support/PacedRenderThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <numeric>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    constexpr double blockSeconds = blockSize / sampleRate;
    const char* const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    // A null result means the benchmark has already been marked as skipped, so the caller must
    // return without entering its loop.
    std::unique_ptr<Mixer> makeMixer (benchmark::State& state, std::shared_ptr<const Song> song)
    {
        auto mixer = std::make_unique<Mixer>();
        std::string error;
        if (! std::filesystem::exists (soundFont) || ! mixer->loadSoundFont (soundFont, error))
        {
            state.SkipWithError ("needs Debian's timgm6mb-soundfont");
            return nullptr;
        }
        mixer->setSong (std::move (song));
        mixer->play();
        return mixer;
    }

    double elapsedSeconds (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    /** Mean, 99th percentile and worst of the times, as fractions of a block's period. */
    void reportBlockShares (benchmark::State& state, std::vector<double> times, double period)
    {
        // Without this, the mean would divide by zero and back() would read from an empty vector.
        if (times.empty())
            return;

        std::sort (times.begin(), times.end());
        const double mean = std::accumulate (times.begin(), times.end(), 0.0) / (double) times.size();
        state.counters["mean_share"] = mean / period;
        // The index is rounded down: 5600 times give 5599 * 0.99, so element 5543. With only 40
        // times it is element 38, the second longest.
        state.counters["p99_share"] = times[(size_t) ((double) (times.size() - 1) * 0.99)] / period;
        state.counters["worst_share"] = times.back() / period;
    }
}

// Mixer::render at 512-frame blocks on a dense song (about 450 events per
// second, about 200 voices); shares of the block period of 10.7 ms.
static void MixerRenderDenseSong (benchmark::State& state)
{
    // Static, so the song is generated only once even if the library calls this function again.
    static const auto song = tavro::bench::denseSong (60.0);
    auto mixer = makeMixer (state, song);
    if (mixer == nullptr)
        return;

    std::vector<float> left (blockSize), right (blockSize);
    float* outs[] = { left.data(), right.data() };
    std::vector<double> times;
    // Room for every time up front, so the vector never has to grow during the loop.
    times.reserve ((size_t) state.max_iterations);

    for (auto _ : state)
    {
        // 5600 blocks are about 59.7 seconds of audio, just short of the 60 seconds of notes;
        // should the mixer stop earlier, it is started again outside the timed part.
        if (! mixer->isPlaying())
            mixer->play();

        const auto start = std::chrono::steady_clock::now();
        mixer->render (outs, 2, blockSize, nullptr);
        const double t = elapsedSeconds (start);
        // UseManualTime makes the library count only what is passed here, which leaves out the
        // play check and the bookkeeping.
        state.SetIterationTime (t);
        times.push_back (t);
        benchmark::DoNotOptimize (left.data());
    }

    reportBlockShares (state, times, blockSeconds);
}
BENCHMARK (MixerRenderDenseSong)->Iterations (5600)->UseManualTime()->Unit (benchmark::kMicrosecond);

// How long a call of Mixer::seek takes at 10, 50 and 90 % of a 10-minute dense
// song, in shares of one 512-frame block: the chase into a clean synthesizer
// and the next spare, off the lock (MixerRenderWhileSeeking shows the lock).
static void MixerSeekCall (benchmark::State& state)
{
    static const auto song = tavro::bench::denseSong (600.0);
    auto mixer = makeMixer (state, song);
    if (mixer == nullptr)
        return;

    const auto target = (int64_t) ((double) mixer->getLengthInSamples() * (double) state.range (0) / 100.0);
    std::vector<float> left (blockSize), right (blockSize);
    float* outs[] = { left.data(), right.data() };
    std::vector<double> times;

    for (auto _ : state)
    {
        // Voices sounding before each seek, as in a show.
        for (int i = 0; i < 20; ++i)
            mixer->render (outs, 2, blockSize, nullptr);

        const auto start = std::chrono::steady_clock::now();
        mixer->seek (target);
        const double t = elapsedSeconds (start);
        state.SetIterationTime (t);
        times.push_back (t);
    }

    reportBlockShares (state, times, blockSeconds);
}
BENCHMARK (MixerSeekCall)->Arg (10)->Arg (50)->Arg (90)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);

// The longest render call of a paced render thread at 256-frame blocks while
// this thread seeks 50 times to random places in a dense 16-channel song with
// FluidR3_GM; the same without seeks beside it. Goal: under 25 % of a block
// (1.33 ms at 48 kHz) with seeks.
static void MixerRenderWhileSeeking (benchmark::State& state)
{
    constexpr int frames = 256;
    const char* const largeFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    static const auto song = tavro::bench::denseSong (300.0, true);

    Mixer mixer;
    std::string error;
    if (! std::filesystem::exists (largeFont) || ! mixer.loadSoundFont (largeFont, error))
    {
        state.SkipWithError ("needs Debian's fluid-soundfont-gm");
        return;
    }
    mixer.setSong (song);
    mixer.play();

    for (auto _ : state)
    {
        tavro::test::PacedRenderThread audio (mixer, frames);
        audio.waitForBlocks (400);

        // Playing without seeks, as long as the seeks will take.
        audio.takeLongestMs();
        audio.waitForBlocks (2000);
        const double quietMs = audio.takeLongestMs();

        uint32_t random = 4711;
        double longestSeekCallMs = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i)
        {
            random = random * 1664525u + 1013904223u;
            const auto target = (int64_t) ((double) (random >> 8) / (double) (1u << 24) * (double) mixer.getLengthInSamples() * 0.95);
            const auto seekStart = std::chrono::steady_clock::now();
            mixer.seek (target);
            longestSeekCallMs = std::max (longestSeekCallMs, 1000.0 * elapsedSeconds (seekStart));
            audio.waitForBlocks (20);
        }
        audio.waitForBlocks (5);
        const double seekingMs = audio.takeLongestMs();
        state.SetIterationTime (elapsedSeconds (start));

        state.counters["real_time_thread"] = audio.isRealTime() ? 1 : 0;
        state.counters["longest_render_ms_seeking"] = seekingMs;
        state.counters["longest_render_share_seeking"] = seekingMs / audio.getBlockMs();
        state.counters["longest_render_ms_no_seeks"] = quietMs;
        state.counters["longest_seek_call_ms"] = longestSeekCallMs;
    }
}
BENCHMARK (MixerRenderWhileSeeking)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
