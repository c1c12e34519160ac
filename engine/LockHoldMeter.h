#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

/** The longest time each caller held a lock, kept in atomics so that the
    audio thread can record its own holds without logging or allocating, and
    a benchmark or test can read them from any thread. A hold can also count
    the holder's own CPU time: a long hold with little CPU time is a holder
    that the scheduler put aside, not one that worked long.
*/
class LockHoldMeter
{
public:
    static constexpr int maxCallers = 16;

    /** Holds a mutex like std::lock_guard; on release, records how long it
        was held for its caller (0..maxCallers-1; others are not recorded),
        and with cpuTime the thread's CPU time during the hold too (a system
        call each way: not for the audio thread). */
    template <class Mutex>
    class Hold
    {
    public:
        Hold (Mutex& m, LockHoldMeter& holds, int caller, bool cpuTime) noexcept
            : mutex (m), meter (holds), who (caller), withCpu (cpuTime)
        {
            asked = std::chrono::steady_clock::now();
            mutex.lock();
            start = std::chrono::steady_clock::now();
            if (withCpu)
                startCpu = threadCpuNs();
        }

        ~Hold()
        {
            const auto held = std::chrono::steady_clock::now() - start;
            const int64_t cpu = withCpu ? threadCpuNs() - startCpu : 0;
            mutex.unlock();
            meter.record (who, std::chrono::duration_cast<std::chrono::nanoseconds> (held).count());
            if (withCpu)
                meter.recordCpu (who, cpu);
        }

        /** How long the lock took to get, in nanoseconds. */
        int64_t waitedNs() const noexcept
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds> (start - asked).count();
        }

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        Mutex& mutex;
        LockHoldMeter& meter;
        const int who;
        const bool withCpu;
        std::chrono::steady_clock::time_point asked, start;
        int64_t startCpu = 0;
    };

    /** The longest hold of a caller since the last reset, in nanoseconds; 0 outside the range. */
    int64_t longestNs (int caller) const noexcept
    {
        return caller >= 0 && caller < maxCallers ? longest[(size_t) caller].load() : 0;
    }

    /** The most CPU time of the caller's thread during one of its holds. */
    int64_t longestCpuNs (int caller) const noexcept
    {
        return caller >= 0 && caller < maxCallers ? longestCpu[(size_t) caller].load() : 0;
    }

    void reset() noexcept
    {
        for (auto& l : longest)
            l.store (0);
        for (auto& l : longestCpu)
            l.store (0);
    }

    void record (int caller, int64_t ns) noexcept      { raise (longest, caller, ns); }
    void recordCpu (int caller, int64_t ns) noexcept   { raise (longestCpu, caller, ns); }

    static int64_t threadCpuNs() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
    }

private:
    using Slots = std::array<std::atomic<int64_t>, maxCallers>;

    static void raise (Slots& slots, int caller, int64_t ns) noexcept
    {
        if (caller < 0 || caller >= maxCallers)
            return;

        auto& l = slots[(size_t) caller];
        int64_t current = l.load();
        while (ns > current && ! l.compare_exchange_weak (current, ns))
        {
        }
    }

    Slots longest {};
    Slots longestCpu {};
};
