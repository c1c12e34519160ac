// The resident size while packages of 32 and 8 five-minute FLAC stems replace
// each other, as the main window does it: each opens on a thread of its own
// while the previous set still plays, then the previous set is dropped.

#include "bench/song/package/BenchPackages.h"
#include "song/TavroPackage.h"
#include "tests/support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace tavro::bench;

namespace
{
    void BM_PackageReplaceMemory (benchmark::State& state)
    {
        const int rounds = (int) state.range (0);
        const juce::File packages[] = { benchFlacPackage (32), benchFlacPackage (8) };

        for (const auto& package : packages)
        {
            if (package == juce::File())
            {
                state.SkipWithError ("could not write the benchmark packages");
                return;
            }
        }

        const auto cache = benchFolder().getChildFile ("cache");
        double first32 = 0.0, last = 0.0, highest = 0.0;

        for (auto _ : state)
        {
            std::shared_ptr<StemSet> playing;
            std::printf ("resident before any package: %.0f MiB\n", tavro::test::processMemoryKb() / 1024.0);

            for (int load = 0; load < 2 * rounds; ++load)
            {
                const auto& package = packages[load % 2];
                TavroPackage::Contents contents;
                std::thread loader ([&] { contents = TavroPackage::open (package, 48000.0, nullptr, cache); });
                loader.join();

                if (contents.stems == nullptr)
                {
                    state.SkipWithError (contents.error.toRawUTF8());
                    return;
                }

                playing = std::move (contents.stems);

                // The streamers fill their rings around the start meanwhile.
                std::this_thread::sleep_for (std::chrono::milliseconds (1500));
                const double mib = tavro::test::processMemoryKb() / 1024.0;
                std::printf ("load %2d (%2zu stems): resident %.0f MiB\n", load + 1, playing->stems.size(), mib);
                std::fflush (stdout);

                if (load == 0)
                    first32 = mib;

                last = mib;
                highest = std::max (highest, mib);
            }
        }

        state.counters["first32_MiB"] = first32;
        state.counters["last_MiB"] = last;
        state.counters["highest_MiB"] = highest;
        state.counters["last_minus_first32_MiB"] = last - first32;
    }
}

BENCHMARK (BM_PackageReplaceMemory)->Arg (8)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
