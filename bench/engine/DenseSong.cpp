/*
 * Generates a repeatable, busy test song, as a Song for the Mixer or as the bytes of a MIDI file.
 * Both forms come from denseSongEvents, which builds one event list in ticks and sorts it;
 * denseSong adds sample times and denseSongFile turns ticks into deltas. A change to the pattern
 * or to the order of random draws therefore changes both alike.
 */
#include "DenseSong.h"

#include "tests/support/MidiFileBuilder.h"

#include <algorithm>

namespace tavro::bench
{

namespace
{
    // A quarter note is 8 steps, or 480 ticks, so the step must change together with
    // denseTicksPerQuarter.
    constexpr int64_t step = 60;   // a 32nd note

    // One part's pattern. The strings, for example, play 4 notes every 32 steps and hold them for
    // 32, with keys from 55 to 66.
    struct Instrument
    {
        int channel, program;
        int every;        // steps between chords
        int notes;        // notes per chord
        int length;       // steps a note lasts
        int lowKey, span;
        int velocity;
    };

    // Channels count from 0. Channel 9 is left out because the drums are written separately in
    // denseSongEvents.
    const Instrument instruments[] = {
        { 0, 0,   1, 2, 3,  48, 24, 90 },    // piano
        { 1, 48,  32, 4, 32, 55, 12, 70 },   // strings
        { 2, 25,  1, 2, 3,  52, 12, 85 },    // guitar
        { 3, 33,  2, 1, 2,  28, 12, 100 },   // bass
        { 4, 16,  8, 3, 8,  60, 12, 60 },    // organ
        { 5, 61,  2, 2, 2,  58, 10, 80 },    // brass
        { 6, 89,  16, 3, 16, 60, 12, 60 },   // pad
        { 7, 73,  1, 1, 1,  72, 12, 85 },    // flute
        { 8, 11,  2, 2, 4,  64, 24, 75 },    // vibraphone
        { 10, 12, 1, 2, 2,  60, 24, 80 },    // marimba
    };}

std::vector<DenseEvent> denseSongEvents (double seconds, bool allChannels)
{
    // At 120 BPM a second holds 2 quarters of 8 steps, so 60 seconds make 960 steps.
    const int64_t steps = (int64_t) (seconds * 16.0);
    std::vector<DenseEvent> events;
    // The fixed seed gives the same song on every call, which keeps runs comparable.
    uint32_t random = 12345;
    // Gives 0 to range - 1. The unsigned multiplication wraps by design, and the low 8 bits are
    // dropped because they repeat quickly in this kind of generator.
    auto next = [&] (int range) { random = random * 1664525u + 1013904223u; return (int) ((random >> 8) % (uint32_t) range); };

    // The three data bytes 07 A1 20 are 500000 microseconds per quarter note.
    events.push_back ({ 0, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 } });   // 120 BPM
    // With all channels, every other chord of channels 1 to 5 plays on channels 12 to 16.
    auto channelOf = [&] (const Instrument& p, int64_t s)
    {
        // Alternates by chord, not by step: the strings use channel 1 at step 0 and channel 12 at
        // step 32.
        return allChannels && p.channel <= 4 && (s / p.every) % 2 == 1 ? p.channel + 11 : p.channel;
    };

    for (auto& p : instruments)
    {
        for (int c : { p.channel, p.channel + 11 })
        {
            // The second channel is set up only where channelOf can return it.
            if (c != p.channel && ! (allChannels && p.channel <= 4))
                continue;
            events.push_back ({ 0, { (uint8_t) (0xC0 | c), (uint8_t) p.program } });
            events.push_back ({ 0, { (uint8_t) (0xB0 | c), 7, 100 } });
        }
    }

    for (int64_t s = 0; s < steps; ++s)
    {
        const int64_t tick = s * step;

        // Drums: hi-hat on every 16th, kick on the beats, snare on 2 and 4.
        auto hit = [&] (int key, int velocity)
        {
            events.push_back ({ tick, { 0x99, (uint8_t) key, (uint8_t) velocity } });
            events.push_back ({ tick + step, { 0x89, (uint8_t) key, 0 } });
        };
        if (s % 2 == 0)  hit (42, 70 + next (30));
        if (s % 8 == 0)  hit (36, 110);
        // A bar has 32 steps, so this hits steps 8 and 24.
        if (s % 16 == 8) hit (38, 105);
        if (s % 4 == 2)  hit (44, 60);

        for (auto& p : instruments)
        {
            if (s % p.every != 0)
                continue;

            const auto channel = (uint8_t) channelOf (p, s);
            for (int n = 0; n < p.notes; ++n)
            {
                // The key is drawn before the velocity; swapping the draws would give another
                // song. The loudest part reaches 100 + 19 = 119, within MIDI's limit of 127.
                const auto key = (uint8_t) (p.lowKey + next (p.span));
                events.push_back ({ tick, { (uint8_t) (0x90 | channel), key, (uint8_t) (p.velocity + next (20)) } });
                // One tick early, so a note ends before the same key can start again on the next
                // step: a 3-step piano note lasts 179 ticks.
                events.push_back ({ tick + p.length * step - 1, { (uint8_t) (0x80 | channel), key, 0 } });
            }
        }

        // Controllers move on every step to add load between the notes. Each formula stays within
        // 0 to 127; the pitch bend's high byte, for one, runs from 60 to 67 around the centre of
        // 64.
        events.push_back ({ tick, { 0xB1, 1, (uint8_t) (s % 128) } });
        events.push_back ({ tick, { 0xB6, 11, (uint8_t) (80 + s % 40) } });
        events.push_back ({ tick, { 0xE7, 0, (uint8_t) (64 + (s % 8) - 4) } });
        events.push_back ({ tick, { 0xB8, 10, (uint8_t) (32 + s % 64) } });
        events.push_back ({ tick, { 0xB2, 91, (uint8_t) (20 + s % 30) } });
        events.push_back ({ tick, { 0xBA, 11, (uint8_t) (90 + s % 30) } });
    }

    // 32 steps cover the longest note, a strings chord, even if it starts near the end.
    events.push_back ({ steps * step + 32 * step, { 0xFF, 0x2F, 0x00 } });
    // Stable, so events on the same tick keep the order they were added in: tempo and programs
    // stay ahead of the first notes.
    std::stable_sort (events.begin(), events.end(), [] (const DenseEvent& a, const DenseEvent& b) { return a.tick < b.tick; });
    return events;
}

std::shared_ptr<const Song> denseSong (double seconds, bool allChannels)
{
    auto song = std::make_shared<Song>();
    song->ticksPerQuarterNote = denseTicksPerQuarter;
    song->tempo.push_back ({ 0, 0.0, 120.0 });
    song->timeSignatures.push_back ({});

    for (auto& e : denseSongEvents (seconds, allChannels))
    {
        SongEvent event;
        event.tick = e.tick;
        // One factor is enough for the whole song because the tempo never changes.
        event.sample = e.tick * denseSamplesPerTick;
        event.seconds = (double) event.sample / 48000.0;
        event.bytes = e.bytes;
        song->events.push_back (std::move (event));
    }
    return song;
}

std::vector<uint8_t> denseSongFile (double seconds, bool allChannels)
{
    test::MidiFileBuilder file (0, denseTicksPerQuarter);
    auto& track = file.track();
    int64_t last = 0;

    for (auto& e : denseSongEvents (seconds, allChannels))
    {
        // The list is sorted by tick, so the difference cannot be negative and wrap.
        const auto delta = (uint32_t) (e.tick - last);
        last = e.tick;

        // Skips the status, type and length bytes and passes only the data, which is empty for the
        // end of the track.
        if (e.bytes[0] == 0xFF)
            track.meta (delta, e.bytes[1], std::vector<uint8_t> (e.bytes.begin() + 3, e.bytes.end()));
        else
            track.event (delta, e.bytes);
    }
    return file.bytes();
}

} // namespace tavro::bench
