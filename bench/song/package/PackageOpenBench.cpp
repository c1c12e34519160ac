// Opening a package of eight five-minute stems until it can play, against
// extracting and decoding the same stems with unzip and flac.

#include "bench/song/package/BenchPackages.h"
#include "song/TavroPackage.h"
#include "tests/support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <string>

using namespace tavro::bench;
using tavro::test::processMemoryKb;

namespace
{
    // Writing 5 here makes Linux lower the process's VmHWM to its current resident size. The
    // temporary stream is flushed and closed at the end of the statement, so the reset is done
    // before the caller goes on.
    void resetPeakResident()
    {
        std::ofstream ("/proc/self/clear_refs") << "5";
    }

    void BM_OpenPackage (benchmark::State& state)
    {
        const auto kind = (StemKind) state.range (0);
        // Made or found before the loop, so writing the stems never counts as opening time.
        const auto package = benchPackage (kind);

        if (package == juce::File())
        {
            state.SkipWithError ("could not write the benchmark package");
            return;
        }

        const auto cache = benchFolder().getChildFile ("cache");
        long peakKb = 0, baseKb = 0;

        for (auto _ : state)
        {
            malloc_trim (0);   // what the previous round freed must not hide this one's growth
            baseKb = processMemoryKb ("VmRSS:");
            resetPeakResident();
            TavroPackage::Progress progress;
            auto contents = TavroPackage::open (package, 48000.0, &progress, cache);
            // Growth over this round's own baseline, the largest round kept: a baseline of 204800
            // kB and a peak of 266240 kB give 61440 kB, reported as 60 MiB.
            peakKb = std::max (peakKb, processMemoryKb ("VmHWM:") - baseKb);

            if (contents.stems == nullptr)
            {
                state.SkipWithError (contents.error.toRawUTF8());
                return;
            }

            // Dropping the stems is not timed, but it must happen before the next round takes its
            // baseline, or they would be counted in it.
            state.PauseTiming();
            contents = {};
            state.ResumeTiming();
        }

        state.SetLabel (kindName (kind));
        state.counters["peak_MiB"] = (double) peakKb / 1024.0;
        state.counters["package_MiB"] = (double) package.getSize() / (1024.0 * 1024.0);
    }

    /** The same stems through unzip -p piped into flac -d, all at once. */
    void BM_UnzipPipedIntoFlac (benchmark::State& state)
    {
        const auto package = benchPackage (StemKind::storedFlac);

        if (std::system ("command -v unzip >/dev/null && command -v flac >/dev/null") != 0)
        {
            state.SkipWithError ("unzip or flac is not installed");
            return;
        }

        std::string command = "(";

        // Entry names must come from stemName, as in benchPackage; stem 7, for example, is
        // stems/1-part7.flac.
        for (int i = 0; i < stemCount; ++i)
            command += "unzip -p '" + package.getFullPathName().toStdString() + "' '"
                       + stemName (i, StemKind::storedFlac).toStdString() + "' | flac -d -s -c - >/dev/null & ";

        // Without the wait the shell would return while the background pipelines still decode.
        command += "wait)";

        for (auto _ : state)
            if (std::system (command.c_str()) != 0)
                state.SkipWithError ("unzip | flac failed");

        state.SetLabel ("unzip -p | flac -d, 8 stems in parallel");
    }
}

BENCHMARK (BM_OpenPackage)
    ->Arg ((int) StemKind::storedWav)->Arg ((int) StemKind::storedFlac)->Arg ((int) StemKind::deflatedWav)
    ->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
// The work runs in child processes, whose time this process's own CPU clock misses, so wall time
// is used.
BENCHMARK (BM_UnzipPipedIntoFlac)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
