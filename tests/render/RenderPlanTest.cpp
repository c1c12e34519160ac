/*
 * Checks how a song is split into seven family parts, cut to a length and turned back into a song
 * that holds one part. The tests write events by hand as seconds plus raw MIDI bytes, build a Song
 * from them, and compare parts as lists of text words, so that order, bytes and times are checked
 * together. Family numbers count from 0 here: channel 10 goes to 0, program 33 to 1, a channel
 * without a program to 3, and program 48 to 4.
 */
#include "render/RenderPlan.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
    using Bytes = std::vector<uint8_t>;

    struct At { double seconds; Bytes bytes; };

    Song songOf (std::initializer_list<At> events)
    {
        Song song;
        int track = 0;
        for (const auto& e : events)
        {
            SongEvent event;
            event.seconds = e.seconds;
            // Positions count 48000 samples per second, cut toward zero: 0.5 s becomes 24000.
            // Events keep the order in which they are listed; nothing here sorts them.
            event.sample = (int64_t) (e.seconds * 48000.0);
            event.track = track;
            event.bytes = e.bytes;
            song.events.push_back (event);
        }
        return song;
    }

    /** The part as "status:data1" words, for comparing whole lists. */
    std::vector<std::string> words (const std::vector<RenderPlan::PartEvent>& part)
    {
        std::vector<std::string> out;
        for (const auto& e : part)
            out.push_back (juce::String::toHexString (e.bytes, e.length, 0).toStdString() + "@" + std::to_string (e.seconds));
        return out;
    }

    // Must format exactly as words() does, since the two results are compared as text.
    std::string w (Bytes b, double seconds)
    {
        return juce::String::toHexString (b.data(), (int) b.size(), 0).toStdString() + "@" + std::to_string (seconds);
    }
}

TEST (RenderPlan, SplitsASongIntoFamilyParts)
{
    struct Case
    {
        const char* what;
        Song song;
        std::vector<std::vector<std::string>> parts;   // families 0.. in order; the rest empty
        std::array<int, 7> notes;
        double duration;
    };

    // Durations follow the last channel event, not the end marker: the first case has FF 2F at 1.5
    // s but lasts 1.0 s. A dropped event still counts, so the unmatched note-off at 2.0 s sets the
    // duration although the part ends at 0.3 s. A note-on with velocity 0 is a note-off and adds
    // nothing to the note count.
    const Case cases[] = {
        { "channel 10 alone gives one part",
          songOf ({ { 0.0, { 0xB9, 7, 100 } }, { 0.5, { 0x99, 36, 100 } }, { 1.0, { 0x89, 36, 0 } }, { 1.5, { 0xFF, 0x2F, 0 } } }),
          { { w ({ 0xB9, 7, 100 }, 0.0), w ({ 0x99, 36, 100 }, 0.5), w ({ 0x89, 36, 0 }, 1.0) } },
          { 1, 0, 0, 0, 0, 0, 0 }, 1.0 },

        { "no program change renders as keys",
          songOf ({ { 0.0, { 0x90, 60, 90 } }, { 1.0, { 0x90, 60, 0 } } }),
          { {}, {}, {}, { w ({ 0x90, 60, 90 }, 0.0), w ({ 0x90, 60, 0 }, 1.0) } },
          { 0, 0, 0, 1, 0, 0, 0 }, 1.0 },

        { "a keys-then-strings channel puts its controllers into both parts",
          songOf ({ { 0.0, { 0xB0, 7, 90 } }, { 0.1, { 0x90, 60, 90 } }, { 0.2, { 0x80, 60, 0 } },
                    { 0.3, { 0xC0, 48 } }, { 0.4, { 0x90, 62, 90 } }, { 0.5, { 0xB0, 64, 127 } }, { 0.6, { 0x80, 62, 0 } } }),
          { {}, {}, {},
            { w ({ 0xB0, 7, 90 }, 0.0), w ({ 0x90, 60, 90 }, 0.1), w ({ 0x80, 60, 0 }, 0.2), w ({ 0xC0, 48 }, 0.3), w ({ 0xB0, 64, 127 }, 0.5) },
            { w ({ 0xB0, 7, 90 }, 0.0), w ({ 0xC0, 48 }, 0.3), w ({ 0x90, 62, 90 }, 0.4), w ({ 0xB0, 64, 127 }, 0.5), w ({ 0x80, 62, 0 }, 0.6) } },
          { 0, 0, 0, 1, 1, 0, 0 }, 0.6 },

        { "an unmatched note-off and a silent channel's controllers are dropped",
          songOf ({ { 0.0, { 0xC1, 33 } }, { 0.1, { 0x91, 40, 80 } }, { 0.2, { 0x81, 41, 0 } }, { 0.3, { 0x81, 40, 0 } },
                    { 0.4, { 0xB5, 7, 1 } }, { 2.0, { 0x85, 40, 0 } } }),
          { {}, { w ({ 0xC1, 33 }, 0.0), w ({ 0x91, 40, 80 }, 0.1), w ({ 0x81, 40, 0 }, 0.3) } },
          { 0, 1, 0, 0, 0, 0, 0 }, 2.0 },

        { "meta and System Exclusive events count for nothing",
          songOf ({ { 0.0, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } }, { 0.0, { 0x99, 38, 1 } }, { 9.0, { 0xFF, 0x2F, 0 } } }),
          { { w ({ 0x99, 38, 1 }, 0.0) } },
          { 1, 0, 0, 0, 0, 0, 0 }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto plan = RenderPlan::fromSong (c.song);
        for (int f = 0; f < 7; ++f)
        {
            // A case may list fewer than seven families. The missing ones are compared with an
            // empty list, so an event that strays into a later family fails too.
            const auto expected = (size_t) f < c.parts.size() ? c.parts[(size_t) f] : std::vector<std::string>();
            EXPECT_EQ (words (plan.parts[f]), expected) << "family " << f;
            EXPECT_EQ (plan.noteCounts[f], c.notes[(size_t) f]) << "family " << f;
        }
        EXPECT_DOUBLE_EQ (plan.durationSeconds, c.duration);
    }
}

TEST (RenderPlan, TruncateKeepsAnEventExactlyAtTheCut)
{
    auto plan = RenderPlan::fromSong (songOf ({ { 29.0, { 0x90, 60, 90 } }, { 30.0, { 0x90, 62, 90 } },
                                                { 30.0, { 0x80, 60, 0 } }, { 30.001, { 0x90, 64, 90 } }, { 31.0, { 0x80, 62, 0 } } }));
    // Notes 60, 62 and 64 start on a channel without a program change, so all three are counted in
    // family 3.
    ASSERT_EQ (plan.noteCounts[3], 3);
    plan.truncate (30.0);

    EXPECT_EQ (words (plan.parts[3]), (std::vector<std::string> { w ({ 0x90, 60, 90 }, 29.0), w ({ 0x90, 62, 90 }, 30.0),
                                                                  w ({ 0x80, 60, 0 }, 30.0) }));
    // Note 64 starts 1 ms after the cut and is gone. Note 62 starts at the cut and still counts,
    // although its note-off at 31 s was removed.
    EXPECT_EQ (plan.noteCounts[3], 2);
    EXPECT_DOUBLE_EQ (plan.durationSeconds, 30.0);
    EXPECT_EQ (plan.familiesWithNotes(), 1);

    // This cut lies before every remaining event, so the family loses its notes and the duration
    // follows the cut.
    plan.truncate (10.0);
    EXPECT_EQ (plan.familiesWithNotes(), 0);
    EXPECT_DOUBLE_EQ (plan.durationSeconds, 10.0);
}

TEST (RenderPlan, APartSongHoldsItsPartChannelTensVolumeAndTheSongsEnd)
{
    const auto song = songOf ({ { 0.0, { 0xB9, 7, 64 } }, { 0.0, { 0xB0, 7, 100 } }, { 0.1, { 0x99, 36, 100 } },
                                { 0.2, { 0x90, 60, 90 } }, { 0.3, { 0x89, 36, 0 } }, { 0.4, { 0x80, 60, 0 } },
                                { 5.0, { 0x90, 72, 90 } } });   // a stray last note-on of the keys
    const auto selection = RenderPlan::selectEvents (song);

    const auto drums = songOfPart (song, selection, 0);
    std::vector<Bytes> bytes;
    for (const auto& e : drums->events)
        bytes.push_back (e.bytes);
    EXPECT_EQ (bytes, (std::vector<Bytes> { { 0xB9, 7, 64 }, { 0x99, 36, 100 }, { 0x89, 36, 0 }, { 0xFF, 0x2F, 0 } }));
    // The keys end the song at 5.0 s, long after the last drum event. The drum part is closed with
    // an end marker at that same sample, so both parts span the whole song.
    EXPECT_EQ (drums->events.back().sample, song.events.back().sample);

    const auto keys = songOfPart (song, selection, 3);
    bytes.clear();
    for (const auto& e : keys->events)
        bytes.push_back (e.bytes);
    // Channel 10's volume comes along although no drum note does. No end marker is added, because
    // this part's own last event already lies at the song's end.
    EXPECT_EQ (bytes, (std::vector<Bytes> { { 0xB9, 7, 64 }, { 0xB0, 7, 100 }, { 0x90, 60, 90 }, { 0x80, 60, 0 }, { 0x90, 72, 90 } }));
}
