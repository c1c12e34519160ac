/*
 * Gathers tempo changes in any order and turns them into a list from which a tick's time can be
 * worked out. finalise() has to run after the last add() and before a conversion, because until
 * then the points are unsorted and their times are still 0. Afterwards a conversion needs only the
 * one point in force at its tick.
 */
#include "song/TempoMap.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

TempoMap::TempoMap (int ticks)
    : ticksPerQuarterNote (ticks)
{
    if (ticksPerQuarterNote <= 0)
        throw std::invalid_argument ("ticksPerQuarterNote must be positive");

    points.push_back (TempoPoint { 0, 0.0, 120.0 });
}

void TempoMap::add (int64_t tick, double bpm)
{
    // An infinite or zero tempo would make every later time meaningless.
    if (tick < 0 || ! std::isfinite (bpm) || bpm <= 0.0)
        return;

    points.push_back (TempoPoint { tick, 0.0, bpm });
}

void TempoMap::finalise()
{
    // Stability keeps points of one tick in the order they were added, so the last one added wins
    // below.
    std::stable_sort (points.begin(), points.end(),
                      [] (const TempoPoint& a, const TempoPoint& b) { return a.tick < b.tick; });

    std::vector<TempoPoint> collapsed;
    collapsed.reserve (points.size());

    for (const auto& point : points)
    {
        // The constructor's point sorts first, so a file tempo at tick 0 replaces its 120 BPM
        // here.
        if (! collapsed.empty() && collapsed.back().tick == point.tick)
            collapsed.back().bpm = point.bpm;
        else
            collapsed.push_back (point);
    }

    for (size_t i = 0; i < collapsed.size(); ++i)
    {
        if (i == 0)
        {
            collapsed[i].seconds = 0.0;
            continue;
        }

        const auto& previous = collapsed[i - 1];
        // At 480 ticks per quarter note and 120 BPM, a point at tick 960 gets 960 * 60 / (480 *
        // 120) = 1 second.
        collapsed[i].seconds = previous.seconds
                             + (double) (collapsed[i].tick - previous.tick) * 60.0
                                   / ((double) ticksPerQuarterNote * previous.bpm);
    }

    points = std::move (collapsed);
}

double TempoMap::ticksToSeconds (int64_t tick) const
{
    if (tick <= 0 || points.empty())
        return 0.0;

    // The last point at or before the tick.
    auto next = std::upper_bound (points.begin(), points.end(), tick,
                                  [] (int64_t t, const TempoPoint& p) { return t < p.tick; });

    if (next == points.begin())
        return 0.0;

    const auto& point = *(next - 1);
    return point.seconds + (double) (tick - point.tick) * 60.0 / ((double) ticksPerQuarterNote * point.bpm);
}

int64_t TempoMap::ticksToSamples (int64_t tick, double rate) const
{
    if (tick <= 0)
        return 0;

    // Rounds once, from the absolute time, so rounding errors don't add up from event to event.
    return (int64_t) std::llround (ticksToSeconds (tick) * rate);
}
