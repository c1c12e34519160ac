#include "engine/MidiOutQueue.h"

#include <algorithm>
#include <cstring>

MidiOutQueue::MidiOutQueue()
{
    for (auto& c : panicCounts)
        c.store (0);
}

bool MidiOutQueue::push (const uint8_t* bytes, int length, double timeMs) noexcept
{
    if (bytes == nullptr || length <= 0 || length > maxBytes)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;

    auto& slot = slots[(size_t) (size1 > 0 ? start1 : start2)];
    slot.timeMs = timeMs;
    std::memcpy (slot.bytes, bytes, (size_t) length);
    slot.length = length;
    const int channel = channelOf (slot);
    slot.panicStamp = channel >= 0 ? panicCounts[(size_t) channel].load (std::memory_order_acquire) : 0;
    fifo.finishedWrite (1);
    return true;
}

void MidiOutQueue::panic (int channel) noexcept
{
    for (int c = 0; c < 16; ++c)
        if (channel < 0 || channel == c)
            panicCounts[(size_t) c].fetch_add (1, std::memory_order_acq_rel);
}

bool MidiOutQueue::isCurrent (const Slot& s) const noexcept
{
    const int channel = channelOf (s);
    return channel < 0 || panicCounts[(size_t) channel].load (std::memory_order_acquire) == s.panicStamp;
}

void MidiOutQueue::writeIfCurrent (const Slot& s, std::mutex& writeLock, const Write& write)
{
    // The check sits inside the lock: a panic raises the count before it takes
    // the lock, so a message is either written before the panic's messages or
    // not at all.
    std::lock_guard<std::mutex> l (writeLock);
    if (isCurrent (s))
        write (s.bytes, s.length);
}

double MidiOutQueue::step (double nowMs, std::mutex& writeLock, const Write& write)
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

    auto take = [&] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& slot = slots[(size_t) i];
            if (! isCurrent (slot))
                continue;
            if (slot.timeMs <= 0.0)
            {
                writeIfCurrent (slot, writeLock, write);
                continue;
            }
            // Messages arrive nearly in time order: the place is almost always the end.
            auto at = waiting.end();
            while (at != waiting.begin() && std::prev (at)->timeMs > slot.timeMs)
                --at;
            waiting.insert (at, slot);
        }
    };
    take (start1, size1);
    take (start2, size2);
    fifo.finishedRead (size1 + size2);

    while (! waiting.empty() && waiting.front().timeMs <= nowMs)
    {
        const Slot slot = waiting.front();
        waiting.pop_front();
        writeIfCurrent (slot, writeLock, write);
    }

    // Anything a panic made stale leaves the list before it is waited for.
    waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [this] (const Slot& s) { return ! isCurrent (s); }),
                   waiting.end());

    return waiting.empty() ? never : waiting.front().timeMs;
}

void MidiOutQueue::clear()
{
    fifo.finishedRead (fifo.getNumReady());
    waiting.clear();
}
