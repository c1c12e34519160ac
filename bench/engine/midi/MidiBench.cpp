// The external MIDI output and the song-info scanner while a Mixer renders a
// dense song in real time on another thread:
// - MidiOutSinkTiming: 1000 timed messages a second through the sink to a
//   port that notes when each arrives, beside a bare sleep_until loop aiming
//   at the same times; push cost and send-time error, and their ratio.
// - SongInfoScanOf500Files: the scanner over 500 generated files beside
//   MidiFileReader::read of the same files alone; the worst render block
//   meanwhile and the longest wait of a reader on the song mutex.

#include "bench/engine/DenseSong.h"

#include "engine/Mixer.h"
#include "engine/MidiOutSink.h"
#include "engine/SongInfoScanner.h"
#include "song/MidiFileReader.h"
#include "tests/support/FakeMidiDevices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
    using steady = std::chrono::steady_clock;
    constexpr int blockSize = 512;
    constexpr double blockMs = 1000.0 * blockSize / 48000.0;
    const char* const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    double percentile (std::vector<double> v, double p)
    {
        if (v.empty())
            return 0.0;
        std::sort (v.begin(), v.end());
        return v[(size_t) ((double) (v.size() - 1) * p)];
    }

    /** A Mixer rendering a dense song block by block at the pace of a 512-frame device. */
    class RenderingMixer
    {
    public:
        bool start()
        {
            std::string error;
            if (! std::filesystem::exists (soundFont) || ! mixer.loadSoundFont (soundFont, error))
                return false;
            mixer.setSong (tavro::bench::denseSong (120.0));
            mixer.play();
            thread = std::thread ([this] { run(); });
            return true;
        }

        /** Stops and returns the worst block as a share of its period. */
        double stop()
        {
            done = true;
            thread.join();
            return worstMs / blockMs;
        }

    private:
        void run()
        {
            std::vector<float> l (blockSize), r (blockSize);
            float* outs[] = { l.data(), r.data() };
            auto next = steady::now();
            while (! done)
            {
                const auto start = steady::now();
                if (! mixer.isPlaying())
                {
                    mixer.seek (0);
                    mixer.play();
                }
                mixer.render (outs, 2, blockSize, nullptr);
                worstMs = std::max (worstMs, std::chrono::duration<double, std::milli> (steady::now() - start).count());
                next += std::chrono::microseconds ((int64_t) (blockMs * 1000.0));
                std::this_thread::sleep_until (next);
            }
        }

        Mixer mixer;
        std::thread thread;
        std::atomic<bool> done { false };
        double worstMs = 0.0;
    };
}

static void MidiOutSinkTiming (benchmark::State& state)
{
    constexpr int count = 3000;            // three seconds at 1000 a second
    for (auto _ : state)
    {
        RenderingMixer load;
        if (! load.start())
        {
            state.SkipWithError ("needs Debian's timgm6mb-soundfont");
            return;
        }

        tavro::test::FakeMidiDevices devices;
        devices.addOutput ("Module");
        std::vector<double> due (count), sinkError (count, -1.0), pushNs;
        pushNs.reserve (count);
        devices.onSend = [&] (const uint8_t* b, int length)
        {
            if (length == 3 && (b[0] & 0xF0) == 0x90)
            {
                const int i = b[1] | (b[2] << 7);
                if (i < count)
                    sinkError[(size_t) i] = MidiOutSink::systemClockMs() - due[(size_t) i];
            }
        };

        MidiOutSink sink;
        sink.open ("Module");
        const double origin = MidiOutSink::systemClockMs();
        sink.sync (0, blockSize, 48000.0);
        for (int i = 0; i < count; ++i)
        {
            // Pushed 20 ms ahead of its time, as a rendered block's messages are.
            const double sendAt = 100.0 + i;
            due[(size_t) i] = origin + sendAt + MidiOutTiming::aheadMs;
            while (MidiOutSink::systemClockMs() < origin + sendAt)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            const uint8_t note[3] = { 0x90, (uint8_t) (i & 0x7F), (uint8_t) ((i >> 7) & 0x7F) };
            const auto start = steady::now();
            sink.sendAt (note, 3, (int64_t) std::llround (sendAt * 48.0));
            pushNs.push_back ((double) std::chrono::duration_cast<std::chrono::nanoseconds> (steady::now() - start).count());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        sink.close();

        // The same times aimed at by a bare loop.
        std::vector<double> bareError;
        const auto bareStart = steady::now() + std::chrono::milliseconds (50);
        for (int i = 0; i < count; ++i)
        {
            const auto target = bareStart + std::chrono::milliseconds (i);
            std::this_thread::sleep_until (target);
            bareError.push_back (std::chrono::duration<double, std::milli> (steady::now() - target).count());
        }
        const double worstShare = load.stop();

        std::vector<double> arrived;
        for (double e : sinkError)
            if (e >= -1.0)
                arrived.push_back (e);
        state.counters["sent"] = (double) arrived.size();
        state.counters["push_ns_mean"] = std::accumulate (pushNs.begin(), pushNs.end(), 0.0) / (double) pushNs.size();
        state.counters["push_ns_p50"] = percentile (pushNs, 0.5);
        state.counters["push_ns_p99"] = percentile (pushNs, 0.99);
        state.counters["push_ns_max"] = percentile (pushNs, 1.0);
        state.counters["sink_err_ms_p50"] = percentile (arrived, 0.5);
        state.counters["sink_err_ms_p99"] = percentile (arrived, 0.99);
        state.counters["sink_err_ms_max"] = percentile (arrived, 1.0);
        state.counters["sink_err_ms_min"] = percentile (arrived, 0.0);
        state.counters["bare_err_ms_p50"] = percentile (bareError, 0.5);
        state.counters["bare_err_ms_p99"] = percentile (bareError, 0.99);
        state.counters["bare_err_ms_max"] = percentile (bareError, 1.0);
        state.counters["p99_ratio_sink_over_bare"] = percentile (arrived, 0.99) / std::max (1e-6, percentile (bareError, 0.99));
        state.counters["render_worst_share"] = worstShare;
    }
}
BENCHMARK (MidiOutSinkTiming)->Iterations (1)->Unit (benchmark::kMillisecond);

// A rendered block's messages come in a burst: 64 per 512-frame block, each
// stamped 20 ms ahead, then the block period passes.
static void MidiOutSinkPushBurst (benchmark::State& state)
{
    tavro::test::FakeMidiDevices devices;
    devices.addOutput ("Module");
    MidiOutSink sink;
    sink.open ("Module");
    std::vector<double> perMessageNs;
    int64_t blockStart = 0;
    // Paced on the block clock, as a device's callbacks are: a loop of sleeps
    // would fall behind the samples and stamp its messages late.
    auto nextBlock = steady::now();
    for (auto _ : state)
    {
        sink.sync (blockStart, blockSize, 48000.0);
        const auto start = steady::now();
        for (int i = 0; i < 64; ++i)
        {
            const uint8_t note[3] = { 0x90, (uint8_t) i, 100 };
            sink.sendAt (note, 3, blockStart + i * 8);
        }
        const auto ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (steady::now() - start).count();
        perMessageNs.push_back (ns / 64.0);
        state.SetIterationTime (ns * 1e-9);
        blockStart += blockSize;
        nextBlock += std::chrono::microseconds ((int64_t) std::llround (blockMs * 1000.0));
        std::this_thread::sleep_until (nextBlock);
    }
    sink.close();
    state.counters["push_ns_mean"] = std::accumulate (perMessageNs.begin(), perMessageNs.end(), 0.0) / (double) perMessageNs.size();
    state.counters["push_ns_p50"] = percentile (perMessageNs, 0.5);
    state.counters["push_ns_p99"] = percentile (perMessageNs, 0.99);
}
BENCHMARK (MidiOutSinkPushBurst)->Iterations (300)->UseManualTime()->Unit (benchmark::kMicrosecond);

static void SongInfoScanOf500Files (benchmark::State& state)
{
    constexpr int files = 500;
    const auto folder = std::filesystem::temp_directory_path() / ("tavro-scan-bench-" + std::to_string (getpid()));
    std::filesystem::create_directories (folder);
    std::vector<juce::File> paths;
    for (int i = 0; i < files; ++i)
    {
        const auto bytes = tavro::bench::denseSongFile (20.0 + i % 40);
        const auto path = folder / ("song" + std::to_string (i) + ".mid");
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        paths.push_back (juce::File (path.string()));
    }

    for (auto _ : state)
    {
        RenderingMixer load;
        if (! load.start())
        {
            state.SkipWithError ("needs Debian's timgm6mb-soundfont");
            return;
        }

        // The reader alone, one file after another.
        const auto readStart = steady::now();
        MidiFileReader reader;
        for (auto& f : paths)
            benchmark::DoNotOptimize (reader.read (f.getFullPathName().toStdString(), 48000.0).events.size());
        const double readSeconds = std::chrono::duration<double> (steady::now() - readStart).count();

        // The scanner, while the window's side takes the song mutex every 50 ms.
        std::mutex songMutex;
        std::atomic<int> done { 0 };
        std::atomic<bool> scanning { true };
        double longestWaitMs = 0.0;
        std::thread window ([&]
        {
            while (scanning)
            {
                const auto start = steady::now();
                {
                    std::lock_guard<std::mutex> l (songMutex);
                    longestWaitMs = std::max (longestWaitMs, std::chrono::duration<double, std::milli> (steady::now() - start).count());
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
        });

        const auto scanStart = steady::now();
        {
            SongInfoScanner scanner (songMutex, [&] (const juce::File&, const SongInfoScanner::Info&) { ++done; },
                                     [] (std::function<void()> f) { f(); });
            scanner.startThread (juce::Thread::Priority::low);
            scanner.enqueue (paths);
            while (done < files)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        const double scanSeconds = std::chrono::duration<double> (steady::now() - scanStart).count();
        scanning = false;
        window.join();

        state.counters["read_s"] = readSeconds;
        state.counters["scan_s"] = scanSeconds;
        state.counters["scan_over_read"] = scanSeconds / readSeconds;
        state.counters["render_worst_share"] = load.stop();
        state.counters["longest_mutex_wait_ms"] = longestWaitMs;
    }
    std::filesystem::remove_all (folder);
}
BENCHMARK (SongInfoScanOf500Files)->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
