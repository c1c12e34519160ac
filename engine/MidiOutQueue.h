#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>

/** The queue of an external MIDI output between the thread that renders and
    the sender thread: a lock-free FIFO of 8192 slots, then a list of timed
    messages waiting for their time.

    A panic must silence what was queued before it: every slot carries its
    channel's panic count from when it was pushed, and the sender drops a slot
    whose count is older. Later pushes (the chase after a reset) stay.

    push: the one producer at a time. panic: any thread. step and clear: the
    one consumer (the sender thread, or its owner while that thread is stopped).
*/
class MidiOutQueue
{
public:
    static constexpr int capacity = 8192;
    static constexpr int maxBytes = 8;

    MidiOutQueue();

    /** timeMs <= 0 means at once. False (dropped) for a length of 0 or over 8
        bytes or when the FIFO is full; never blocks. */
    bool push (const uint8_t* bytes, int length, double timeMs) noexcept;

    /** From now on the channel's earlier messages are dropped (-1: all 16). */
    void panic (int channel) noexcept;

    /** The writer of one message; the queue calls it with writeLock held. */
    using Write = std::function<void (const uint8_t* bytes, int length)>;

    /** Takes every slot from the FIFO, writes the ones due at nowMs (a late one
        at once) and keeps the rest; each write happens under writeLock, after
        checking there that no panic came since the push. Returns the time of
        the next waiting message, +infinity when none waits. */
    double step (double nowMs, std::mutex& writeLock, const Write& write);

    /** Drops everything queued and waiting. */
    void clear();

    size_t waitingCount() const noexcept    { return waiting.size(); }
    int freeSlots() const noexcept          { return fifo.getFreeSpace(); }
    int readyCount() const noexcept         { return fifo.getNumReady(); }

    static constexpr double never = std::numeric_limits<double>::infinity();

private:
    struct Slot
    {
        double timeMs = 0.0;
        uint8_t bytes[maxBytes] {};
        int32_t length = 0;
        uint32_t panicStamp = 0;
    };

    static int channelOf (const Slot& s) noexcept
    {
        return s.bytes[0] >= 0x80 && s.bytes[0] < 0xF0 ? (s.bytes[0] & 0x0F) : -1;
    }

    bool isCurrent (const Slot& s) const noexcept;
    void writeIfCurrent (const Slot& s, std::mutex& writeLock, const Write& write);

    std::array<Slot, capacity> slots;
    juce::AbstractFifo fifo { capacity };
    std::array<std::atomic<uint32_t>, 16> panicCounts {};
    std::deque<Slot> waiting;   // by time; equal times in push order
};
