#include "engine/MidiOutTiming.h"

#include <algorithm>

void MidiOutTiming::sync (int64_t blockStart, int numSamples, double sampleRate, double nowMs) noexcept
{
    if (sampleRate <= 0.0)
        return;

    double origin = nowMs - (double) blockStart * 1000.0 / sampleRate;

    // A late callback must not move the module's timing: the earliest origin
    // of an unbroken run of blocks holds, creeping by at most a microsecond.
    if (synced && blockStart == nextBlockStart && nowMs - lastSyncMs <= maxGapMs)
        origin = std::min (origin, originMs + creepMs);

    originMs = origin;
    rate = sampleRate;
    nextBlockStart = blockStart + numSamples;
    lastSyncMs = nowMs;
    synced = true;
}

double MidiOutTiming::stamp (int64_t samplePosition, double nowMs) const noexcept
{
    return (synced ? (double) samplePosition * 1000.0 / rate + originMs : nowMs) + aheadMs;
}
