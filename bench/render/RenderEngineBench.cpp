// The render engine's audio callback per 1024-frame stereo block with a dense
// message list, beside a bare copy of the block: percentiles of the time per
// block and the allocations made on the calling thread.

#include "render/HardwarePassSchedule.h"
#include "render/RenderEngine.h"

#include "tests/support/FakeMidiDevices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Per thread, so allocations made elsewhere while the callback runs are not counted. The total
// below is shared and therefore atomic.
thread_local bool countAllocations = false;
std::atomic<long> allocations { 0 };
}

// Replaces the global operator new for the whole program, counting only while the calling thread's
// flag is up. One byte is requested for size 0 because malloc (0) may return null, which here must
// mean failure.
void* operator new (std::size_t size)
{
    if (countAllocations)
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Both forms must use free, since the memory comes from malloc above.
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }

namespace
{
constexpr int block = 1024;
constexpr double rate = 48000.0;

struct Percentiles { double p50, p99, max; };

// Sorts its own copy, so the caller's order is kept. Needs at least one time. For 4000 times, p50
// is index 2000, p99 index 3960 and max index 3999.
Percentiles percentiles (std::vector<double> t)
{
    std::sort (t.begin(), t.end());
    return { t[t.size() / 2], t[(size_t) (t.size() * 0.99)], t.back() };
}

void report (benchmark::State& state, const std::vector<double>& times, long allocs)
{
    const auto p = percentiles (times);
    // The time one block lasts at this rate: 1024 frames at 48000 Hz are about 21333 µs, so a p99
    // of 213 µs shows as about 1 %.
    const double periodUs = block * 1.0e6 / rate;
    state.counters["p50_us"] = p.p50;
    state.counters["p99_us"] = p.p99;
    state.counters["max_us"] = p.max;
    state.counters["p99_of_period_pct"] = 100.0 * p.p99 / periodUs;
    state.counters["allocations"] = (double) allocs;
}

std::vector<RenderEngine::TimedMessage> denseList (int64_t length)
{
    // Forty messages a block: notes on and off, controllers, across 16 channels.
    std::vector<RenderEngine::TimedMessage> m;
    // The integer division gives a step of 25 samples, so the first block holds the messages at 0
    // to 1000.
    for (int64_t s = 0; s < length; s += block / 40)
    {
        const auto ch = uint8_t ((s / 64) % 16);
        // Every third message is a controller (0xB0), the others note-ons (0x90). Sample 25 gives
        // a note-on for key 61 at velocity 25; sample 3200 gives velocity 0, which MIDI treats as
        // a note-off. Both data bytes stay below 128.
        m.push_back (makeTimedMessage (s, { uint8_t (((s / 25) % 3 == 0 ? 0xB0 : 0x90) | ch), uint8_t (36 + s % 60), uint8_t (s % 128) }));
    }
    sortTimedMessages (m);
    return m;
}

// Calls the engine's callback directly, without opening an audio device. The callback therefore
// runs on the benchmark's own thread, the one whose allocation flag is raised.
void engineCallback (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tavro::test::FakeMidiDevices midi;
    midi.addOutput ("bench");
    juce::AudioDeviceManager dm;
    RenderEngine engine (dm);
    engine.getSink().open ("bench");

    const int blocks = 4000;
    const int64_t length = (int64_t) blocks * block;
    auto& recorder = engine.getRecorder();
    recorder.prepare (rate, 2, length + 8192);
    recorder.start (denseList (length), length);

    juce::AudioBuffer<float> in (2, block), out (2, block);
    // A fixed seed gives the same noise, from -0.5 to 0.5, in every run.
    juce::Random rng (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            in.setSample (c, i, rng.nextFloat() - 0.5f);

    std::vector<double> times;
    // Reserved up front, and the push below is guarded by the capacity, so storing a time never
    // reallocates.
    times.reserve (blocks);
    long allocs = 0;
    for (auto _ : state)
    {
        // When the recording is over it is started again, so later iterations still measure a
        // recording callback. Building the list is kept out of the library's timing and out of the
        // times stored here.
        if (recorder.getState() == 3)
        {
            state.PauseTiming();
            recorder.start (denseList (length), length);
            state.ResumeTiming();
        }
        const auto before = allocations.load();
        // Raised just around the measured call and lowered before the time is stored, so the
        // bench's own bookkeeping is not counted.
        countAllocations = true;
        const auto t0 = std::chrono::steady_clock::now();
        engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, block, {});
        const auto t1 = std::chrono::steady_clock::now();
        countAllocations = false;
        allocs += allocations.load() - before;
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
    }
    report (state, times, allocs);
    engine.getSink().close();
}

// The yardstick for engineCallback: the same block copied into a capture buffer and the output
// cleared, timed and counted in the same way.
void bareCopy (benchmark::State& state)
{
    juce::AudioBuffer<float> in (2, block), out (2, block);
    // The vectors are filled with zeros here, so the memory has been written once before timing
    // starts.
    std::vector<std::vector<float>> capture (2, std::vector<float> ((size_t) block * 4000));
    std::vector<double> times;
    times.reserve (4000);
    size_t k = 0;
    long allocs = 0;
    for (auto _ : state)
    {
        const auto before = allocations.load();
        countAllocations = true;
        const auto t0 = std::chrono::steady_clock::now();
        // Walks through the capture block by block and wraps after 4000: the call with k = 4001
        // writes at sample 1024 again.
        const auto at = (k++ % 4000) * (size_t) block;
        for (int c = 0; c < 2; ++c)
        {
            std::copy (in.getReadPointer (c), in.getReadPointer (c) + block, capture[(size_t) c].begin() + (long) at);
            out.clear (c, 0, block);
        }
        // Makes the compiler treat the written memory as observed before the clock is read;
        // nothing else reads the capture, so the copies could otherwise be dropped.
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        countAllocations = false;
        allocs += allocations.load() - before;
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
    }
    report (state, times, allocs);
}

} // namespace

// 4000 iterations match the blocks in the recording and the room reserved for times.
BENCHMARK (engineCallback)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareCopy)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
