#pragma once

// A clock that moves only when a test moves it; any thread may read it.

#include <atomic>

namespace tavro::test
{

class FakeClock
{
public:
    explicit FakeClock (double startMs = 0.0) : nowMs (startMs) {}

    double now() const noexcept          { return nowMs.load(); }
    void set (double ms) noexcept        { nowMs.store (ms); }
    void advance (double ms) noexcept
    {
        auto current = nowMs.load();
        while (! nowMs.compare_exchange_weak (current, current + ms)) {}
    }

    /** As a callable for the classes that take one. */
    auto function() { return [this] { return now(); }; }

private:
    std::atomic<double> nowMs;
};

} // namespace tavro::test
