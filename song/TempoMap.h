#pragma once

#include "song/Song.h"

#include <cstdint>
#include <vector>

/** The tempo map of one file while it is read: tempo points collected from
    the file's tempo events, then finalised into points with their times, and
    the conversions of ticks to seconds and to sample positions.

    Used by one thread at a time; the finished Song keeps the points.
*/
class TempoMap
{
public:
    /** Starts with the single point {0, 0 s, 120 BPM}. Throws
        std::invalid_argument when ticksPerQuarterNote is not positive. */
    explicit TempoMap (int ticksPerQuarterNote);

    /** Appends a tempo from tick on. Ignored for a negative tick and for a
        bpm that is not a positive finite number. */
    void add (int64_t tick, double bpm);

    /** Sorts the points by tick (stable), collapses points at one tick into the
        first of them with the bpm of the last, and gives every point its time. */
    void finalise();

    /** Time of a tick from the finalised points; 0 at or below tick 0. */
    double ticksToSeconds (int64_t tick) const;

    /** The tick's time at rate, rounded half away from zero; 0 at or below tick 0. */
    int64_t ticksToSamples (int64_t tick, double rate) const;

    const std::vector<TempoPoint>& getPoints() const    { return points; }
    int getTicksPerQuarterNote() const                  { return ticksPerQuarterNote; }

private:
    int ticksPerQuarterNote;
    std::vector<TempoPoint> points;
};
