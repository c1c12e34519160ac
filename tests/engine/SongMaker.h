/*
 * Collects MIDI events in call order and turns them into a read-only Song whose events are sorted
 * by sample. The message helpers all go through event, which derives seconds and ticks from the
 * sample position, and return the maker so that calls can be chained. build copies the events, so
 * a maker can add more and build again.
 */
#pragma once

// Builds Song objects directly, event by event at sample positions, for
// tests that need no MIDI file.

#include "song/Song.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavro::test
{

class SongMaker
{
public:
    explicit SongMaker (double sampleRate = 48000.0) : rate (sampleRate) {}

    SongMaker& event (int64_t sample, std::vector<uint8_t> bytes, int track = 0)
    {
        SongEvent e;
        e.sample = sample;
        e.seconds = (double) sample / rate;
        // Truncated to a whole tick: sample 24000 at 48000 Hz is 0.5 s, tick 480.
        e.tick = (int64_t) (e.seconds * 960.0);   // 480 ticks per quarter at 120 BPM
        e.track = track;
        e.bytes = std::move (bytes);
        events.push_back (std::move (e));
        return *this;
    }

    SongMaker& noteOn (int64_t sample, int channel, int key, int velocity)
    { return event (sample, { (uint8_t) (0x90 | channel), (uint8_t) key, (uint8_t) velocity }); }

    // The channel must be 0 to 15, as it is ORed into the status byte: 16 would turn 0x80 into
    // 0x90, a note on.
    SongMaker& noteOff (int64_t sample, int channel, int key)
    { return event (sample, { (uint8_t) (0x80 | channel), (uint8_t) key, 0 }); }

    SongMaker& note (int64_t sample, int channel, int key, int velocity, int64_t length)
    { return noteOn (sample, channel, key, velocity).noteOff (sample + length, channel, key); }

    SongMaker& controller (int64_t sample, int channel, int number, int value)
    { return event (sample, { (uint8_t) (0xB0 | channel), (uint8_t) number, (uint8_t) value }); }

    SongMaker& program (int64_t sample, int channel, int program)
    { return event (sample, { (uint8_t) (0xC0 | channel), (uint8_t) program }); }

    SongMaker& endOfTrack (int64_t sample)
    { return event (sample, { 0xFF, 0x2F, 0x00 }); }

    std::shared_ptr<const Song> build() const
    {
        auto song = std::make_shared<Song>();
        song->sampleRate = rate;
        song->tempo.push_back ({});
        song->timeSignatures.push_back ({});
        song->events = events;
        // Stable, so events on the same sample and track keep the order they were added in.
        std::stable_sort (song->events.begin(), song->events.end(), [] (const SongEvent& a, const SongEvent& b)
        {
            return a.sample != b.sample ? a.sample < b.sample : a.track < b.track;
        });
        return song;
    }

private:
    double rate;
    std::vector<SongEvent> events;
};

} // namespace tavro::test
