#pragma once

// A dense generated song for the engine benchmarks: eleven channels at 120 BPM,
// about 450 events per second and about 200 voices with a General MIDI
// SoundFont. The same events become a Song and a Standard MIDI File.

#include "song/Song.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tavro::bench
{

/** 480 ticks per quarter at 120 BPM: one tick is 50 samples at 48000 Hz. */
constexpr int denseTicksPerQuarter = 480;
constexpr int64_t denseSamplesPerTick = 50;

struct DenseEvent
{
    int64_t tick;
    std::vector<uint8_t> bytes;
};

/** The events of that many seconds, in tick order. With allChannels, every
    other chord of channels 1 to 5 plays on channels 12 to 16 instead: the
    same notes and voices on all 16 channels. */
std::vector<DenseEvent> denseSongEvents (double seconds, bool allChannels = false);

/** The song at 48000 Hz. */
std::shared_ptr<const Song> denseSong (double seconds, bool allChannels = false);

/** The song as a format-0 Standard MIDI File. */
std::vector<uint8_t> denseSongFile (double seconds, bool allChannels = false);

} // namespace tavro::bench
