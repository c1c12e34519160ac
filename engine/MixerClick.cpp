// The built-in click: the beat list from the song's time signatures and
// tempo map, and the short sine bursts played on it.

#include "engine/Mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double beatsPerSecondLimit = 100.0;   // one beat per 10 ms of song
    constexpr double spareBeats = 16.0;
    constexpr double twoPi = 6.283185307179586476925286766559;

    constexpr double clickSeconds = 0.045;
    constexpr double attackSeconds = 0.001;
    constexpr double decaySeconds = 0.008;
    constexpr double accentHz = 1760.0;
    constexpr double beatHz = 1175.0;
    constexpr int externalDelayMs = 20;

    /** Seconds at a tick from the song's tempo points (120 BPM without any).
        Ticks mostly rise from one call to the next, so the search goes on from
        where it stopped instead of from the first point each time. */
    class TempoCursor
    {
    public:
        TempoCursor (const std::vector<TempoPoint>& tempoPoints, int ticksPerQuarter)
            : points (tempoPoints), ppq (ticksPerQuarter) {}

        double secondsAt (double tick)
        {
            if (points.empty())
                return tick * 0.5 / ppq;

            if (tick < lastTick)
                index = 0;

            lastTick = tick;

            // Ticks before the first point use the first point.
            while (index + 1 < points.size() && (double) points[index + 1].tick <= tick)
                ++index;

            const auto& point = points[index];
            return (tick - (double) point.tick) * 60.0 / (ppq * point.bpm) + point.seconds;
        }

    private:
        const std::vector<TempoPoint>& points;
        const double ppq;
        size_t index = 0;
        double lastTick = -std::numeric_limits<double>::infinity();
    };
}

void Mixer::setClickDelayMs (int ms)
{
    Locked lock (*this, LockCaller::mixSetters);
    clickDelayMs = std::clamp (ms, -100, 500);
}

Mixer::ClickBeats Mixer::computeClickBeats (const Song& song, double rate)
{
    ClickBeats beats;
    if (song.events.empty() || ! song.hasTiming)
        return beats;

    const int ppq = std::max (song.ticksPerQuarterNote, 1);
    const int64_t endTick = song.events.back().tick;
    TempoCursor tempo (song.tempo, ppq);

    // A file with one tick per quarter and the largest deltas would otherwise
    // ask for hundreds of millions of beats.
    const double songSeconds = std::max (tempo.secondsAt ((double) endTick), 0.0);
    const auto budget = (size_t) std::min ((double) maxClickBeats, spareBeats + songSeconds * beatsPerSecondLimit);

    static const std::vector<TimeSignature> fourFour (1);
    const auto& segments = song.timeSignatures.empty() ? fourFour : song.timeSignatures;

    for (size_t i = 0; i < segments.size(); ++i)
    {
        const auto& segment = segments[i];
        const int numerator = std::max (segment.numerator, 1);
        const int denominator = std::max (segment.denominator, 1);

        double beat = 4.0 * ppq / denominator;
        int beatsPerBar = numerator;

        // Compound metres (6/8, 9/8, 12/8, ...) click on the dotted quarter.
        if (denominator == 8 && numerator >= 6 && numerator % 3 == 0)
        {
            beat *= 3.0;
            beatsPerBar = numerator / 3;
        }

        const auto start = (double) segment.tick;
        const auto end = (double) (i + 1 < segments.size() ? segments[i + 1].tick : endTick);

        // Each segment starts a bar of its own.
        for (int64_t k = 0; start + (double) k * beat < end; ++k)
        {
            if (beats.samples.size() >= budget)
                return beats;

            const double seconds = tempo.secondsAt (start + (double) k * beat);
            beats.samples.push_back (std::llround (seconds * rate));
            beats.accents.push_back (k % beatsPerBar == 0 ? 1 : 0);
        }
    }

    return beats;
}

void Mixer::rebuildClickBeats()
{
    auto beats = song != nullptr ? computeClickBeats (*song, sampleRate) : ClickBeats();
    clickBeats = std::move (beats.samples);
    clickAccents = std::move (beats.accents);
}

void Mixer::renderClick (float* clickBuffer, int numSamples, int64_t blockStart)
{
    const auto& state = families[InstrumentFamily::click];
    if (! state.enabled || state.volume < 1 || clickBeats.empty())
        return;

    const auto length = (int64_t) (clickSeconds * sampleRate);
    const int64_t delay = std::llround (((externalOutput != nullptr ? externalDelayMs : 0) + clickDelayMs) * 0.001 * sampleRate);
    const float amplitude = (float) state.volume * 0.7f / 127.0f;
    const int64_t blockEnd = blockStart + numSamples;

    // A burst that began in an earlier block finishes in this one.
    auto beat = std::lower_bound (clickBeats.begin(), clickBeats.end(), blockStart - delay - length);

    for (; beat != clickBeats.end(); ++beat)
    {
        const int64_t onset = *beat + delay;
        if (onset >= blockEnd)
            break;

        const bool accented = clickAccents[(size_t) (beat - clickBeats.begin())] != 0;
        const double frequency = accented ? accentHz : beatHz;
        const int64_t last = std::min (onset + length, blockEnd);

        for (int64_t i = std::max (onset, blockStart); i < last; ++i)
        {
            const double t = (double) (i - onset) / sampleRate;
            const double envelope = std::exp (-t / decaySeconds) * std::min (t / attackSeconds, 1.0);
            clickBuffer[i - blockStart] += (float) (std::sin (twoPi * frequency * t) * envelope) * amplitude;
        }
    }
}
