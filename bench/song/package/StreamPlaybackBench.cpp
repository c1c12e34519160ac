// Under-runs of streamed stems when a 512-frame audio callback plays them at
// real time or faster and jumps around, as the Mixer would read them; the
// same eight stems stored and deflated through ten seeks; and the time until
// 64 deflated stems can play.

#include "bench/song/package/BenchPackages.h"
#include "song/TavroPackage.h"
#include "tests/support/StemPlaybackProbe.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tavro::bench;
using tavro::test::StemSeek;

namespace
{
    TavroPackage::Contents openBenchPackage (benchmark::State& state, const juce::File& package)
    {
        auto contents = TavroPackage::open (package, 48000.0, nullptr, benchFolder().getChildFile ("cache"));

        if (contents.stems == nullptr)
            state.SkipWithError ("could not open the benchmark package");

        return contents;
    }

    void report (benchmark::State& state, const tavro::test::StemPlaybackCounts& counts)
    {
        state.counters["underruns"] = counts.underruns;
        state.counters["silent"] = counts.silent;
        state.counters["callbacks"] = counts.callbacks;
    }

    void BM_StreamPlayback (benchmark::State& state)
    {
        const auto kind = (StemKind) state.range (0);
        const double speed = (double) state.range (1);
        const bool jumping = state.range (2) != 0;
        auto contents = openBenchPackage (state, benchPackage (kind));

        if (contents.stems == nullptr)
            return;

        // Forward 30 s, back 30 s, forward 2 minutes, back 2 minutes, 2 s apart
        // (of the song's time: at speed 8 those are 16 s of the song apart).
        const double s = speed;
        const std::vector<StemSeek> jumps = jumping
            ? std::vector<StemSeek> { { 2.0, 2.0 * s + 30.0 }, { 4.0, 4.0 * s }, { 6.0, 6.0 * s + 120.0 }, { 8.0, 8.0 * s } }
            : std::vector<StemSeek> {};
        tavro::test::StemPlaybackCounts counts;

        for (auto _ : state)
            counts = tavro::test::playStems (*contents.stems, 48000.0, speed, 12.0, jumps);

        state.SetLabel (std::string (kindName (kind)) + (jumping ? ", jumps of 30 s and 2 min" : ""));
        report (state, counts);
    }

    /** Ten seeks over the five-minute stems, forward and back, at real time. */
    void BM_TenSeeks (benchmark::State& state)
    {
        const auto kind = (StemKind) state.range (0);
        auto contents = openBenchPackage (state, benchPackage (kind));

        if (contents.stems == nullptr)
            return;

        tavro::test::StemPlaybackCounts counts;

        for (auto _ : state)
            counts = tavro::test::playStems (*contents.stems, 48000.0, 1.0, 11.0, tavro::test::tenSeeks (stemSeconds));

        state.SetLabel (std::string (kindName (kind)) + ", 8 stems, 10 seeks");
        report (state, counts);
    }

    /** From the start of the open until the stems can play (the loader's result). */
    void BM_FirstAudio (benchmark::State& state)
    {
        const auto kind = (StemKind) state.range (0);
        const int count = (int) state.range (1);
        const auto package = benchManyStemPackage (kind, count, 60);

        if (package == juce::File())
        {
            state.SkipWithError ("could not write the benchmark package");
            return;
        }

        double worstMs = 0.0;

        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            auto contents = openBenchPackage (state, package);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worstMs = std::max (worstMs, took.count());

            state.PauseTiming();
            contents = {};
            state.ResumeTiming();
        }

        state.SetLabel (std::string (kindName (kind)) + ", " + std::to_string (count) + " one-minute stems");
        state.counters["worst_ms"] = worstMs;
    }
}

BENCHMARK (BM_StreamPlayback)
    ->ArgNames ({ "kind", "speed", "jumps" })
    ->Args ({ (int) StemKind::storedWav, 1, 0 })->Args ({ (int) StemKind::storedWav, 1, 1 })
    ->Args ({ (int) StemKind::storedWav, 8, 0 })->Args ({ (int) StemKind::storedWav, 8, 1 })
    ->Args ({ (int) StemKind::storedFlac, 1, 1 })->Args ({ (int) StemKind::storedFlac, 8, 1 })
    ->Args ({ (int) StemKind::deflatedWav, 1, 1 })->Args ({ (int) StemKind::deflatedWav, 8, 1 })
    ->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_TenSeeks)
    ->ArgNames ({ "kind" })
    ->Arg ((int) StemKind::storedWav)->Arg ((int) StemKind::storedFlac)->Arg ((int) StemKind::deflatedWav)
    ->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_FirstAudio)
    ->ArgNames ({ "kind", "stems" })
    ->Args ({ (int) StemKind::storedWav, 64 })->Args ({ (int) StemKind::deflatedWav, 64 })
    ->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
