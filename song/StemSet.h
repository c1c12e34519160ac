#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** What the Mixer needs of a stem played straight out of its package.
    StemStreamer implements it; the Mixer only sees this, so the engine
    stays free of the package reader.
*/
class StreamedStem
{
public:
    virtual ~StreamedStem() = default;

    /** Copies n frames from stem-relative frame start; frames outside the
        stem are silence. False when a needed block was not ready (the frames
        are then silence). Audio thread: never locks, allocates or waits. */
    virtual bool read (int64_t start, int n, float* left, float* right) = 0;

    /** Called after the Mixer moved playPosition by a new song, a seek or a
        play (never from the audio thread), so a streamer can start reading
        around the new place at once instead of at its next idle check. */
    virtual void playPositionMoved() {}

    /** The stem-relative frame the Mixer is about to read; written by the
        Mixer before each read and when it sets a song, seeks or plays. */
    std::atomic<int64_t> playPosition { 0 };
};

/** One stem of an opened package: decoded at the output rate, or streamed. */
struct StemSource
{
    int32_t family = 0;             // 0..7, 7 = click
    float gain = 1.0f;              // linear
    int64_t offsetSamples = 0;      // where the stem's first frame falls on the song, output frames
    std::vector<float> left, right; // decoded stem; empty for a streamed stem
    std::shared_ptr<StreamedStem> streamer;   // null for a decoded stem
};

/** The stems of an opened package, made once and then shared read-only. */
struct StemSet
{
    std::vector<StemSource> stems;
    int64_t lengthSamples = 0;              // largest stem length plus offset
    std::array<std::string, 8> labels;      // per family, UTF-8, empty when none
};
