#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

/** The longest time each caller held a lock, kept in atomics so that the
    audio thread can record its own holds without logging or allocating, and
    a benchmark or test can read them from any thread.
*/
class LockHoldMeter
{
public:
    static constexpr int maxCallers = 16;

    /** Holds a mutex like std::lock_guard; on release, records how long it
        was held for its caller (0..maxCallers-1; others are not recorded). */
    template <class Mutex>
    class Hold
    {
    public:
        Hold (Mutex& m, LockHoldMeter& holds, int caller) noexcept
            : mutex (m), meter (holds), who (caller)
        {
            mutex.lock();
            start = std::chrono::steady_clock::now();
        }

        ~Hold()
        {
            const auto held = std::chrono::steady_clock::now() - start;
            mutex.unlock();
            meter.record (who, std::chrono::duration_cast<std::chrono::nanoseconds> (held).count());
        }

        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;

    private:
        Mutex& mutex;
        LockHoldMeter& meter;
        const int who;
        std::chrono::steady_clock::time_point start;
    };

    /** The longest hold of a caller since the last reset, in nanoseconds; 0 outside the range. */
    int64_t longestNs (int caller) const noexcept
    {
        return caller >= 0 && caller < maxCallers ? longest[(size_t) caller].load() : 0;
    }

    void reset() noexcept
    {
        for (auto& l : longest)
            l.store (0);
    }

    void record (int caller, int64_t ns) noexcept
    {
        if (caller < 0 || caller >= maxCallers)
            return;

        auto& l = longest[(size_t) caller];
        int64_t current = l.load();
        while (ns > current && ! l.compare_exchange_weak (current, ns))
        {
        }
    }

private:
    std::array<std::atomic<int64_t>, maxCallers> longest {};
};
