/*
 * Splits a song into one part per instrument family. Walk reads the events twice and yields, per
 * family, the indices of its events in song order. From these, fromSong copies compact events for
 * the hardware passes, while selectEvents hands out the indices themselves, from which songOfPart
 * builds a complete Song for an internal pass. truncate shortens a finished plan and recounts its
 * notes.
 */
#include "render/RenderPlan.h"

#include "engine/InstrumentFamily.h"

#include <algorithm>

namespace
{
    constexpr int noChannelFamily = -1;

    bool isChannelMessage (const SongEvent& e)
    {
        // Lets through 0x80 to 0xEF with at least one data byte, so meta and system events stay
        // out. The helpers below read bytes[0] unchecked and rely on this test: 0x93 is kind 0x90
        // on channel 3.
        return e.bytes.size() >= 2 && e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0;
    }

    int kindOf (const SongEvent& e)      { return e.bytes[0] & 0xF0; }
    int channelOf (const SongEvent& e)   { return e.bytes[0] & 0x0F; }

    bool isNoteOn (const SongEvent& e)
    {
        return kindOf (e) == 0x90 && e.bytes.size() >= 3 && e.bytes[2] > 0;
    }

    bool isNoteOff (const SongEvent& e)
    {
        // In MIDI a note-on with velocity 0 ends the note, so it must not count as a note.
        return kindOf (e) == 0x80 || (kindOf (e) == 0x90 && e.bytes.size() >= 3 && e.bytes[2] == 0);
    }

    int noteFamily (int channel, int program)
    {
        if (channel == InstrumentFamily::drumChannel)
            return InstrumentFamily::drums;

        const int family = familyForGmProgram (program);
        // The result indexes arrays of familyCount entries, so a family outside that range becomes
        // keys.
        return family >= 0 && family < RenderPlan::familyCount ? family : (int) InstrumentFamily::keys;
    }

    /** The two readings: which families each channel plays, then where every event goes. */
    struct Walk
    {
        RenderPlan::Selection selection;
        int noteCounts[RenderPlan::familyCount] {};
        double durationSeconds = 0.0;

        // The first reading is needed because a controller may come before the notes it affects.
        // If a channel plays family 1 and later family 3, a volume set at the start must reach
        // both parts.
        explicit Walk (const Song& song)
        {
            bool channelPlays[16][RenderPlan::familyCount] {};
            int program[16] {};

            for (const auto& e : song.events)
            {
                if (! isChannelMessage (e))
                    continue;
                if (kindOf (e) == 0xC0)
                    program[channelOf (e)] = e.bytes[1] & 0x7F;
                else if (isNoteOn (e))
                    channelPlays[channelOf (e)][noteFamily (channelOf (e), program[channelOf (e)])] = true;
            }

            // The second reading starts at the top again; programs left from the song's end would
            // put its first notes in the wrong family.
            std::fill (std::begin (program), std::end (program), 0);
            int sounding[16][128];
            for (auto& channel : sounding)
                std::fill (std::begin (channel), std::end (channel), noChannelFamily);

            for (size_t i = 0; i < song.events.size(); ++i)
            {
                const auto& e = song.events[i];
                if (! isChannelMessage (e))
                    continue;

                durationSeconds = std::max (durationSeconds, e.seconds);
                const int channel = channelOf (e);

                if (isNoteOn (e))
                {
                    const int family = noteFamily (channel, program[channel]);
                    // Remembers where the note went, so its note-off follows it: if key 60 starts
                    // in family 1 and the program then changes to family 3, the release still goes
                    // to family 1.
                    sounding[channel][e.bytes[1] & 0x7F] = family;
                    selection[(size_t) family].push_back (i);
                    ++noteCounts[family];
                    continue;
                }

                if (isNoteOff (e))
                {
                    int& family = sounding[channel][e.bytes[1] & 0x7F];
                    // A release with no sounding note, such as a second note-off for one key, goes
                    // to no part.
                    if (family != noChannelFamily)
                        selection[(size_t) family].push_back (i);
                    family = noChannelFamily;
                    continue;
                }

                if (kindOf (e) == 0xC0)
                    program[channel] = e.bytes[1] & 0x7F;

                // Controllers, program changes and the like go to each family the channel plays;
                // on a channel without notes they go nowhere.
                for (int f = 0; f < RenderPlan::familyCount; ++f)
                    if (channelPlays[channel][f])
                        selection[(size_t) f].push_back (i);
            }
        }
    };

    bool isPartNoteOn (const RenderPlan::PartEvent& e)
    {
        return (e.bytes[0] & 0xF0) == 0x90 && e.length >= 3 && e.bytes[2] > 0;
    }
}

RenderPlan RenderPlan::fromSong (const Song& song)
{
    const Walk walk (song);

    RenderPlan plan;
    plan.durationSeconds = walk.durationSeconds;

    for (int f = 0; f < familyCount; ++f)
    {
        plan.noteCounts[f] = walk.noteCounts[f];
        auto& part = plan.parts[f];
        part.reserve (walk.selection[(size_t) f].size());

        for (const size_t index : walk.selection[(size_t) f])
        {
            const auto& source = song.events[index];
            PartEvent e;
            e.seconds = source.seconds;
            // PartEvent holds its bytes in place, so the copy is capped at 3.
            e.length = (int32_t) std::min<size_t> (source.bytes.size(), 3);
            std::copy (source.bytes.begin(), source.bytes.begin() + e.length, e.bytes);
            part.push_back (e);
        }
    }

    return plan;
}

RenderPlan::Selection RenderPlan::selectEvents (const Song& song)
{
    return Walk (song).selection;
}

void RenderPlan::truncate (double seconds)
{
    durationSeconds = std::min (durationSeconds, seconds);

    for (int f = 0; f < familyCount; ++f)
    {
        auto& part = parts[f];
        // An event exactly at the limit stays: with 30, one at 30.0 is kept and one at 30.01 goes.
        // A family whose notes all start later drops to a count of 0, and renderPasses then skips
        // it.
        part.erase (std::remove_if (part.begin(), part.end(), [seconds] (const PartEvent& e) { return e.seconds > seconds; }),
                    part.end());
        noteCounts[f] = (int) std::count_if (part.begin(), part.end(), isPartNoteOn);
    }
}

int RenderPlan::familiesWithNotes() const
{
    return (int) std::count_if (std::begin (noteCounts), std::end (noteCounts), [] (int n) { return n > 0; });
}

std::shared_ptr<const Song> songOfPart (const Song& song, const RenderPlan::Selection& selection, int family)
{
    auto part = std::make_shared<Song>();
    part->path = song.path;
    part->ticksPerQuarterNote = song.ticksPerQuarterNote;
    part->sampleRate = song.sampleRate;
    part->hasTiming = song.hasTiming;
    part->tempo = song.tempo;
    part->timeSignatures = song.timeSignatures;

    // Without this return, size() - 1 below would wrap around on an empty song.
    if (song.events.empty())
        return part;

    std::vector<size_t> chosen = selection[(size_t) family];
    for (size_t i = 0; i < song.events.size(); ++i)
    {
        const auto& e = song.events[i];
        // Adds the drum channel's volume changes (controller 7) to every part, also where that
        // channel has no notes.
        if (e.bytes.size() >= 3 && e.bytes[0] == (0xB0 | InstrumentFamily::drumChannel) && e.bytes[1] == 7)
            chosen.push_back (i);
    }
    // The added indices sit at the end and may already be there, so order and uniqueness are
    // restored: 2, 5, 9 plus 2, 7 becomes 2, 5, 7, 9.
    std::sort (chosen.begin(), chosen.end());
    chosen.erase (std::unique (chosen.begin(), chosen.end()), chosen.end());

    part->events.reserve (chosen.size() + 1);
    for (const size_t i : chosen)
        part->events.push_back (song.events[i]);

    // The song's end, as an event no synthesizer plays: the last event may
    // belong to another family.
    const size_t last = song.events.size() - 1;
    // The copy keeps the last event's time and only its bytes change. A part ending at event 420
    // of 500 thus still lasts until event 499, and one that already holds the last event needs
    // nothing.
    if (chosen.empty() || chosen.back() != last)
    {
        SongEvent end = song.events[last];
        end.bytes = { 0xFF, 0x2F, 0x00 };
        part->events.push_back (std::move (end));
    }

    return part;
}
