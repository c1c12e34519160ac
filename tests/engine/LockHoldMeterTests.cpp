/*
 * Checks the three-argument Hold, which records elapsed time without asking for CPU time: the
 * mutex is locked for the scope, and the longest hold is kept per caller number.
 */
#include "engine/LockHoldMeter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

TEST (LockHoldMeter, KeepsTheLongestHoldOfEachCaller)
{
    std::mutex mutex;
    LockHoldMeter meter;

    {
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 2);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    {
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 2);   // shorter: the longest stays
    }
    {
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 5);
        EXPECT_FALSE (mutex.try_lock()) << "the hold holds the mutex";
    }
    EXPECT_TRUE (mutex.try_lock()) << "and lets it go";
    mutex.unlock();

    // 20 ms in nanoseconds; sleep_for never sleeps for less, so the bound needs no slack. The
    // short second hold must not replace it.
    EXPECT_GE (meter.longestNs (2), 20'000'000);
    EXPECT_LT (meter.longestNs (5), meter.longestNs (2));
    EXPECT_EQ (meter.longestNs (0), 0);

    // Callers outside the slots are neither recorded nor read.
    meter.record (LockHoldMeter::maxCallers, 1'000'000'000);
    // Valid caller numbers run from 0 to maxCallers - 1, so both ends are tried.
    meter.record (-1, 1'000'000'000);
    EXPECT_EQ (meter.longestNs (LockHoldMeter::maxCallers), 0);
    EXPECT_EQ (meter.longestNs (-1), 0);

    meter.reset();
    EXPECT_EQ (meter.longestNs (2), 0);
}
