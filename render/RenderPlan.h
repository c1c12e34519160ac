#pragma once

#include "song/Song.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** One song split into the event lists of the seven rendered families 0..6:
    for counting notes, for the song's duration and as the score of a pass.
    A channel starts at program 0, so a channel without a program change
    plays keys; channel 10 always plays drums. Any thread.
*/
struct RenderPlan
{
    static constexpr int familyCount = 7;

    struct PartEvent
    {
        double seconds = 0.0;       // from the song's start
        uint8_t bytes[4] {};        // the message's first one to three bytes, the rest 0
        int32_t length = 0;         // bytes used: 2 or 3
    };

    std::vector<PartEvent> parts[familyCount];
    int noteCounts[familyCount] {};
    double durationSeconds = 0.0;   // the last channel message; 0 without any

    static RenderPlan fromSong (const Song& song);

    /** Keeps what lies at or before seconds and counts the notes again. */
    void truncate (double seconds);

    /** The families with notes. */
    int familiesWithNotes() const;

    /** Per family, the indices into song.events of the events its part holds
        (the same choice fromSong makes), ascending. */
    using Selection = std::array<std::vector<size_t>, familyCount>;
    static Selection selectEvents (const Song& song);
};

/** A song of one family's part alone, for a pass of its own: the selected
    events of that family, channel 10's controller 7 events (the reference of
    Normalize) and, as a silent end-of-track event at the time of the song's
    last event, its end (so every part keeps the song's length), with the
    song's timing. Any thread; may throw std::bad_alloc.
*/
std::shared_ptr<const Song> songOfPart (const Song& song, const RenderPlan::Selection& selection, int family);
