#pragma once

// Plays every stem of a StemSet as the Mixer reads them, from a thread that
// stands in for a 512-frame audio callback at real time (or faster), with
// seeks between callbacks, and counts the callbacks that came out wrong.

#include "song/StemSet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace tavro::test
{

struct StemSeek { double atWallSeconds; double toSeconds; };

struct StemPlaybackCounts
{
    int callbacks = 0;
    int underruns = 0;      // a stem's block was not ready
    int silent = 0;         // inside the song, yet every stem gave silence
};

/** Plays the set from its start for wallSeconds at speed times real time,
    moving to each seek's place when its time has come. */
inline StemPlaybackCounts playStems (const StemSet& set, double rate, double speed, double wallSeconds,
                                     const std::vector<StemSeek>& seeks, int callbackFrames = 512)
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration<double> (callbackFrames / rate / speed);
    const auto start = clock::now();
    auto next = start;
    int64_t position = 0;
    size_t nextSeek = 0;
    StemPlaybackCounts counts;
    std::vector<float> left ((size_t) callbackFrames), right ((size_t) callbackFrames);

    while (clock::now() - start < std::chrono::duration<double> (wallSeconds))
    {
        const std::chrono::duration<double> elapsed = clock::now() - start;

        if (nextSeek < seeks.size() && elapsed.count() >= seeks[nextSeek].atWallSeconds)
        {
            // A seek between two callbacks: the Mixer tells the streamers at once.
            position = std::max<int64_t> (0, std::llround (seeks[nextSeek++].toSeconds * rate));

            for (const auto& stem : set.stems)
            {
                stem.streamer->playPosition = position - stem.offsetSamples;
                stem.streamer->playPositionMoved();
            }
        }

        bool missed = false, sound = false;

        for (const auto& stem : set.stems)
        {
            const auto p = position - stem.offsetSamples;
            stem.streamer->playPosition = p;
            missed |= ! stem.streamer->read (p, callbackFrames, left.data(), right.data());
            sound = sound || std::any_of (left.begin(), left.end(), [] (float v) { return v != 0.0f; });
        }

        ++counts.callbacks;
        counts.underruns += missed ? 1 : 0;
        counts.silent += ! sound && position + callbackFrames <= set.lengthSamples ? 1 : 0;
        position += callbackFrames;

        // Faster than real time plays as many frames per callback, more often.
        next += std::chrono::duration_cast<clock::duration> (period);
        std::this_thread::sleep_until (next);
    }

    return counts;
}

/** Ten seeks from second 1 of wall time, 0.6 s apart, forward and back over
    a song of songSeconds; the last comes at 6.4 s. */
inline std::vector<StemSeek> tenSeeks (double songSeconds)
{
    const double places[] = { 0.60, 0.20, 0.85, 0.05, 0.45, 0.90, 0.30, 0.70, 0.10, 0.55 };
    std::vector<StemSeek> seeks;

    for (int i = 0; i < 10; ++i)
        seeks.push_back ({ 1.0 + 0.6 * i, places[i] * songSeconds });

    return seeks;
}

} // namespace tavro::test
