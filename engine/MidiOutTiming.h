#pragma once

#include <cstdint>

/** Maps the sample positions of rendered blocks to wall-clock milliseconds for
    an external MIDI output: each block's sync measures the origin (the time of
    sample 0), consecutive blocks keep the earliest origin seen, and a message
    is stamped 20 ms after its sample's time, so the sender has time to deliver
    it. Plain and single-threaded: the producer side of a sink owns it.
*/
class MidiOutTiming
{
public:
    static constexpr double aheadMs = 20.0;
    static constexpr double maxGapMs = 100.0;
    static constexpr double creepMs = 0.001;

    /** Forgets the mapping: the next stamp is now + 20 until a sync. */
    void reset() noexcept                 { synced = false; }

    /** One block about to render, at wall-clock nowMs. Ignored for a rate <= 0. */
    void sync (int64_t blockStart, int numSamples, double sampleRate, double nowMs) noexcept;

    /** The wall-clock time at which a message of that sample goes out. */
    double stamp (int64_t samplePosition, double nowMs) const noexcept;

    bool isSynced() const noexcept        { return synced; }
    double origin() const noexcept        { return originMs; }

private:
    bool synced = false;
    double originMs = 0.0;
    double rate = 48000.0;
    int64_t nextBlockStart = 0;
    double lastSyncMs = 0.0;
};
