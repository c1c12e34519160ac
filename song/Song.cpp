#include "song/Song.h"

#include <cmath>

int64_t Song::secondsToTicks (double seconds) const
{
    const double ppq = ticksPerQuarterNote < 2 ? 1.0 : (double) ticksPerQuarterNote;

    if (tempo.empty())
        return (int64_t) std::llround (ppq * 2.0 * seconds);

    // The last point at or before the time; earlier times use the first point.
    const TempoPoint* point = &tempo.front();

    for (const auto& candidate : tempo)
    {
        if (candidate.seconds > seconds)
            break;

        point = &candidate;
    }

    return point->tick + (int64_t) std::llround ((seconds - point->seconds) * point->bpm * ppq / 60.0);
}
