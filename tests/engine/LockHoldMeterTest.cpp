/*
 * Uses real sleeps around a mutex to check that a Hold locks it for the length of its scope and
 * records the time under a caller number. The meter keeps a maximum per caller, for elapsed time
 * and, on request, for CPU time. The bounds leave slack for the scheduler.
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
        // The last argument asks for CPU time as well; caller 5 below passes false and so reads 0.
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 2, true);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    {
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 2, true);   // shorter: the longest stays
    }
    {
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 5, false);
        EXPECT_FALSE (mutex.try_lock()) << "the hold holds the mutex";
    }
    EXPECT_TRUE (mutex.try_lock()) << "and lets it go";
    // The successful try_lock above took the mutex, so it must be given back.
    mutex.unlock();

    EXPECT_GE (meter.longestNs (2), 20'000'000);
    EXPECT_LT (meter.longestCpuNs (2), 10'000'000) << "a sleeping holder spends no CPU time";
    EXPECT_EQ (meter.longestCpuNs (5), 0) << "not measured";
    EXPECT_LT (meter.longestNs (5), meter.longestNs (2));
    EXPECT_EQ (meter.longestNs (0), 0);

    // Callers outside the slots are neither recorded nor read.
    meter.record (LockHoldMeter::maxCallers, 1'000'000'000);
    meter.record (-1, 1'000'000'000);
    EXPECT_EQ (meter.longestNs (LockHoldMeter::maxCallers), 0);
    EXPECT_EQ (meter.longestNs (-1), 0);

    meter.reset();
    EXPECT_EQ (meter.longestNs (2), 0);
}

TEST (LockHoldMeter, AWaitForTheLockIsTimed)
{
    std::mutex mutex;
    LockHoldMeter meter;
    int64_t waited = 0;

    // Locked before the thread starts, so the waiter cannot get the mutex early.
    mutex.lock();
    std::thread waiter ([&]
    {
        LockHoldMeter::Hold<std::mutex> hold (mutex, meter, 1, false);
        waited = hold.waitedNs();
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    mutex.unlock();
    waiter.join();
    // Below the 20 ms slept, because the thread may begin waiting a little after the sleep has
    // begun.
    EXPECT_GE (waited, 15'000'000);
}
