/*
 * Four threads raise a plain, non-atomic counter under the mutex, so a lost update would show in
 * the total; try_lock is then checked against a held and a released mutex.
 */
#include "engine/PriorityInheritingMutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

TEST (PriorityInheritingMutex, ExcludesOtherThreads)
{
    PriorityInheritingMutex mutex;
    int64_t count = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                std::lock_guard<PriorityInheritingMutex> lock (mutex);
                ++count;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (count, 80000);

    mutex.lock();
    bool taken = true;
    // Tried from a second thread, since the holder is this one.
    std::thread ([&] { taken = mutex.try_lock(); }).join();
    EXPECT_FALSE (taken) << "a held mutex is not taken by another thread";
    mutex.unlock();
    EXPECT_TRUE (mutex.try_lock());
    mutex.unlock();
}
