/*
 * Plays a list of timed MIDI messages while recording the input channels into buffers allocated
 * beforehand, so processBlock itself never allocates. An atomic state links the two sides: 0 idle,
 * 1 armed, 2 running, 3 complete. prepare sizes the buffers, start arms a take and processBlock
 * runs it block by block until the length is reached. prepare, start and cancel first go idle
 * under the audio callback lock and only then touch what processBlock reads.
 */
#include "render/RenderEngine.h"

#include "engine/ExternalMidiOutput.h"

#include <algorithm>
#include <cmath>
#include <new>

RenderEngine::Recorder::Recorder (const juce::CriticalSection& audioCallbackLock)
    : callbackLock (audioCallbackLock)
{
}

void RenderEngine::Recorder::becomeIdle() noexcept
{
    // Once this returns no block is in flight, and the next one sees state 0.
    const juce::ScopedLock sl (callbackLock);
    state.store (0, std::memory_order_release);
}

bool RenderEngine::Recorder::prepare (double rate, int channels, int64_t newCapacity)
{
    becomeIdle();

    sampleRate = rate;
    const int count = juce::jlimit (1, 2, channels);
    std::vector<std::vector<float>> fresh;
    std::vector<std::vector<float>> old;
    old.swap (buffers);

    try
    {
        fresh.resize ((size_t) count);
        for (auto& b : fresh)
            b.assign ((size_t) std::max<int64_t> (newCapacity, 0), 0.0f);
    }
    catch (const std::exception&)
    {
        // The old buffers are already swapped out, so a failed prepare leaves none; with capacity
        // 0 a later start records nothing and completes in its first non-empty block.
        capacity = 0;
        length = 0;
        events.clear();
        return false;
    }

    buffers.swap (fresh);
    capacity = std::max<int64_t> (newCapacity, 0);
    channelCount.store (count, std::memory_order_relaxed);
    return true;
}

void RenderEngine::Recorder::start (std::vector<TimedMessage>&& newEvents, int64_t newLength)
{
    becomeIdle();

    for (auto& b : buffers)
        std::fill (b.begin(), b.end(), 0.0f);

    std::vector<TimedMessage> old (std::move (newEvents));
    events.swap (old);  // the previous list is freed here, outside any block
    nextEvent = 0;
    position.store (0, std::memory_order_relaxed);
    // Clipping to capacity keeps the copy in processBlock inside the buffers.
    length = std::min (capacity, std::max<int64_t> (newLength, 0));
    recorded.store (0, std::memory_order_relaxed);
    state.store (1, std::memory_order_release);
}

void RenderEngine::Recorder::cancel()
{
    becomeIdle();
    recorded.store (0, std::memory_order_relaxed);
}

void RenderEngine::Recorder::processBlock (const float* const* inputs, int numInputs, int n, ExternalMidiOutput* sink) noexcept
{
    const int channels = std::min (channelCount.load (std::memory_order_relaxed), 2);

    for (int i = 0; i < channels; ++i)
    {
        float p = 0.0f;
        if (i < numInputs && inputs != nullptr && inputs[i] != nullptr)
            for (int s = 0; s < n; ++s)
                p = std::max (p, std::abs (inputs[i][s]));

        auto old = peaks[i].load (std::memory_order_relaxed);
        // takePeaks may reset the peak between the load and the exchange; a failed exchange
        // reloads old, so the comparison is repeated with the current value.
        while (p > old && ! peaks[i].compare_exchange_weak (old, p, std::memory_order_relaxed))
            ;
    }

    int s = state.load (std::memory_order_acquire);
    if (s == 1)
    {
        position.store (0, std::memory_order_relaxed);
        state.store (2, std::memory_order_release);
        s = 2;
    }

    if (s != 2 || n <= 0)
        return;

    const auto pos = position.load (std::memory_order_relaxed);

    if (sink != nullptr)
        sink->sync (pos, n, sampleRate);

    // The list must ascend by samplePosition, since the loop stops at the first event past this
    // block. An event whose time has already passed goes out at pos.
    while (nextEvent < events.size() && events[nextEvent].samplePosition < pos + n)
    {
        const auto& e = events[nextEvent];
        if (sink != nullptr)
            sink->sendAt (e.bytes, e.length, std::max (e.samplePosition, pos));
        ++nextEvent;
    }

    // The last block is cut at length: with length 1000, pos 768 and n 512 only 232 samples are
    // copied. A channel without input keeps the zeros start wrote.
    const auto k = (int) juce::jlimit<int64_t> (0, n, length - pos);
    for (int i = 0; i < channels && i < (int) buffers.size(); ++i)
        if (k > 0 && i < numInputs && inputs != nullptr && inputs[i] != nullptr)
            std::copy (inputs[i], inputs[i] + k, buffers[(size_t) i].begin() + pos);

    const auto next = pos + n;
    position.store (next, std::memory_order_relaxed);
    // The release order makes the copied samples visible to a thread that reads this count with
    // acquire.
    recorded.store (std::min (next, length), std::memory_order_release);
    if (next >= length)
        state.store (3, std::memory_order_release);
}

void RenderEngine::Recorder::takePeaks (float& left, float& right) noexcept
{
    left = peaks[0].exchange (0.0f);
    right = peaks[1].exchange (0.0f);
}
