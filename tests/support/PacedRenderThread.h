#pragma once

// Plays a Mixer like an audio device: one block per period on a thread of its
// own (real-time when the system grants it), timing every render call.

#include "engine/Mixer.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tavro::test
{

class PacedRenderThread
{
public:
    using Clock = std::chrono::steady_clock;

    PacedRenderThread (Mixer& m, int framesPerBlock, double rate = 48000.0)
        : mixer (m), frames (framesPerBlock), blockMs (1000.0 * framesPerBlock / rate), thread ([this] { run(); }) {}

    ~PacedRenderThread()
    {
        done.store (true);
        thread.join();
    }

    /** The longest render call since the last take, in ms; resets it. */
    double takeLongestMs()                    { return (double) longestNs.exchange (0) / 1e6; }
    int64_t getBlocks() const                 { return blocks.load(); }
    double getBlockMs() const                 { return blockMs; }

    /** Whether the thread got a real-time priority. */
    bool isRealTime() const                   { return realTime.load(); }

    void waitForBlocks (int64_t count) const
    {
        const int64_t target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

private:
    void run()
    {
        sched_param param {};
        param.sched_priority = 70;
        realTime.store (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0);   // without the right, it runs as it is

        std::vector<float> left ((size_t) frames), right ((size_t) frames), click ((size_t) frames);
        float* outs[] = { left.data(), right.data() };
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (blockMs));
        auto next = Clock::now();

        while (! done.load())
        {
            const auto start = Clock::now();
            mixer.render (outs, 2, frames, click.data());
            const auto ns = (int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();

            int64_t longest = longestNs.load();
            while (ns > longest && ! longestNs.compare_exchange_weak (longest, ns))
            {
            }
            blocks.fetch_add (1);

            next += period;
            if (next < Clock::now())
                next = Clock::now();   // late: the device would have skipped ahead too
            std::this_thread::sleep_until (next);
        }
    }

    Mixer& mixer;
    const int frames;
    const double blockMs;
    std::atomic<bool> done { false };
    std::atomic<bool> realTime { false };
    std::atomic<int64_t> longestNs { 0 };
    std::atomic<int64_t> blocks { 0 };
    std::thread thread;
};

} // namespace tavro::test
