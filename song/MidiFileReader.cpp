/*
 * Loads a MIDI file and turns it into a self-contained Song whose events, lyrics and chords are
 * placed at sample positions. The file's ticks are made absolute, sorted and timed first, because
 * the later steps rely on that order. One list of meta and System Exclusive events then feeds the
 * lyrics, chords, tempo map, time signatures and section markers. The tempo map is the shared
 * clock: it is filled and finalised before a tick is converted with it. Lyrics and chords are
 * sorted last, once their samples are known.
 */
#include "song/MidiFileReader.h"

#include "song/ChordExtraction.h"
#include "song/LyricExtraction.h"
#include "song/MidiFile.h"
#include "song/SectionNames.h"
#include "song/TempoMap.h"
#include "song/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace
{
    using EventList = std::vector<const MidiFileEvent*>;

    // Reads events laid out as FF 58, length, numerator, exponent, so the values sit at bytes 3
    // and 4. The result is never empty and begins no later than tick 0, which lets a lookup find a
    // metre for the start of the song.
    std::vector<TimeSignature> readTimeSignatures (const EventList& metaEvents, const TempoMap& tempoMap)
    {
        std::vector<TimeSignature> signatures;

        for (const auto* event : metaEvents)
        {
            const auto& bytes = event->bytes;

            if (bytes.size() < 5 || bytes[0] != 0xFF || bytes[1] != 0x58)
                continue;

            const int numerator = bytes[3], exponent = bytes[4];

            // An event outside these ranges is dropped, so the signature before it stays in force.
            // The limit on the exponent also keeps the shift below small: 5 gives a denominator of
            // 32.
            if (numerator < 1 || numerator > 32 || exponent > 5)
                continue;

            TimeSignature signature;
            signature.tick = event->tick;
            signature.seconds = tempoMap.ticksToSeconds (event->tick);
            signature.numerator = numerator;
            // The file stores the denominator as a power of two: 6/8 arrives as 6 and 3, and 1 <<
            // 3 is 8.
            signature.denominator = 1 << exponent;
            signatures.push_back (signature);
        }

        // The events may come from several tracks. Being stable, the sort keeps signatures on the
        // same tick in the order they were met.
        std::stable_sort (signatures.begin(), signatures.end(),
                          [] (const TimeSignature& a, const TimeSignature& b) { return a.tick < b.tick; });

        // Music before the first signature counts as 4/4. If the first one is at tick 1920, a 4/4
        // entry is put in front of it at tick 0.
        if (signatures.empty() || signatures.front().tick > 0)
            signatures.insert (signatures.begin(), TimeSignature { 0, 0.0, 4, 4 });

        return signatures;
    }

    // Keeps only the marker events (FF 06) whose text sectionNameFromMarker recognises. The
    // encoding is decided for each marker alone, unlike the lyrics, which are judged as one text.
    std::vector<SectionMarker> readSectionMarkers (const EventList& metaEvents, const TempoMap& tempoMap)
    {
        std::vector<SectionMarker> markers;

        for (const auto* event : metaEvents)
        {
            if (event->bytes.size() < 3 || event->bytes[0] != 0xFF || event->bytes[1] != 0x06)
                continue;

            auto text = readMetaText (*event);

            if (! isValidUtf8 (text))
                text = cp1252ToUtf8 (text);

            auto name = sectionNameFromMarker (text);

            if (! name)
                continue;

            // The same section marked in several tracks counts once.
            const bool duplicate = std::any_of (markers.begin(), markers.end(), [&] (const SectionMarker& m)
            {
                // Markers with equal names match when less than 2 ticks apart: 480 and 481 are one
                // marker, 480 and 482 are two. The first one met is kept. The difference is taken
                // in 64 bits so it cannot overflow.
                return m.name == *name && std::llabs (m.tick - (int64_t) event->tick) < 2;
            });

            if (! duplicate)
                markers.push_back (SectionMarker { event->tick, tempoMap.ticksToSeconds (event->tick), *name });
        }

        // Sorting can wait until here because the duplicate test searches all the markers kept so
        // far, whatever their order.
        std::stable_sort (markers.begin(), markers.end(),
                          [] (const SectionMarker& a, const SectionMarker& b) { return a.tick < b.tick; });
        return markers;
    }

    bool comesBefore (const SongEvent& a, const SongEvent& b)
    {
        return a.sample != b.sample ? a.sample < b.sample : a.track < b.track;
    }

    // Every event of the file, its bytes copied out, ordered by (sample, track).
    // Each track's events are in tick order and so in sample order: merging
    // the tracks gives the order without sorting the whole list.
    std::vector<SongEvent> takeEvents (MidiFile& file, const TempoMap& tempoMap, double sampleRate)
    {
        size_t eventCount = 0;

        for (int t = 0; t < file.getTrackCount(); ++t)
            eventCount += (size_t) file.getEventCount (t);

        std::vector<SongEvent> events;
        events.reserve (eventCount);
        // Holds the index where each track's run begins and, after the loop, the end of the list.
        // Tracks of 3, 0 and 2 events give 0, 3, 3, 5.
        std::vector<size_t> runStarts;

        for (int t = 0; t < file.getTrackCount(); ++t)
        {
            runStarts.push_back (events.size());

            for (int e = 0; e < file.getEventCount (t); ++e)
            {
                auto& event = file.getEvent (t, e);
                SongEvent songEvent;
                songEvent.tick = event.tick;
                songEvent.seconds = tempoMap.ticksToSeconds (event.tick);
                // Rounded to the nearest sample: 0.5 seconds at 44100 is sample 22050.
                songEvent.sample = (int64_t) std::llround (songEvent.seconds * sampleRate);
                songEvent.track = t;
                songEvent.bytes.assign (event.bytes.begin(), event.bytes.end());
                events.push_back (std::move (songEvent));
            }
        }

        runStarts.push_back (events.size());

        // Merge neighbouring runs pairwise until one is left.
        while (runStarts.size() > 2)
        {
            std::vector<size_t> merged;

            // Each pass about halves the number of runs. Starts of 0, 3, 5, 9 become 0, 5, 9 and
            // then 0, 9, which ends the loop.
            for (size_t i = 0; i + 1 < runStarts.size(); i += 2)
            {
                merged.push_back (runStarts[i]);

                // A last run without a partner is carried over to the next pass. inplace_merge is
                // stable, so events that compare equal keep their order within the track.
                if (i + 2 < runStarts.size())
                    std::inplace_merge (events.begin() + (std::ptrdiff_t) runStarts[i],
                                        events.begin() + (std::ptrdiff_t) runStarts[i + 1],
                                        events.begin() + (std::ptrdiff_t) runStarts[i + 2], comesBefore);
            }

            merged.push_back (events.size());
            runStarts = std::move (merged);
        }

        // A rate that is not positive leaves the runs unsorted; merging kept
        // each track's order, so a stable sort still gives the right result.
        if (! std::is_sorted (events.begin(), events.end(), comesBefore))
            std::stable_sort (events.begin(), events.end(), comesBefore);

        return events;
    }

    // Records with the same sample and track stay in the order the extraction gave them.
    template <typename Record>
    void sortBySampleAndTrack (std::vector<Record>& records)
    {
        std::stable_sort (records.begin(), records.end(), [] (const Record& a, const Record& b)
        {
            if (a.sample != b.sample)
                return a.sample < b.sample;

            return a.track < b.track;
        });
    }
}

// Throws std::runtime_error when the file cannot be read and std::invalid_argument when its
// division is not positive, so a caller never receives a partly filled Song.
Song MidiFileReader::read (const std::string& path, double sampleRate)
{
    MidiFile file;

    if (! file.read (path))
        throw std::runtime_error ("Cannot read MIDI file: " + path);

    // Refused before any time is computed: every tick conversion divides by it.
    if (file.getTicksPerQuarterNote() <= 0)
        throw std::invalid_argument ("ticksPerQuarterNote must be positive");

    // The order matters: sorting compares ticks, which must be absolute by then, and the timing
    // follows the sorted events.
    file.toAbsoluteTicks();
    file.sortTracks();
    file.computeEventSeconds();

    // One pass over the file finds every event that carries text, tempo or
    // metre. Each track's events are timed in order, so its last event is its latest.
    const auto metaEvents = collectMetaAndSysExEvents (file);
    double maxSeconds = 0.0;

    // Empty tracks are skipped because their last index would be -1. A file without events leaves
    // the maximum at 0.
    for (int t = 0; t < file.getTrackCount(); ++t)
        if (file.getEventCount (t) > 0)
            maxSeconds = std::max (maxSeconds, file.getEvent (t, file.getEventCount (t) - 1).seconds);

    const auto syllables = extractLyricsFromEvents (metaEvents);
    const auto chords = extractChordsFromEvents (metaEvents, maxSeconds);

    Song song;
    song.path = path;
    song.sampleRate = sampleRate;
    song.ticksPerQuarterNote = file.getTicksPerQuarterNote();

    TempoMap tempoMap (song.ticksPerQuarterNote);

    // Tempo events count whichever track they are in. One of 500,000 microseconds per quarter note
    // is added as 120 beats per minute.
    for (const auto* event : metaEvents)
        if (event->isTempo())
            tempoMap.add (event->tick, event->getTempoBpm());

    tempoMap.finalise();
    song.tempo = tempoMap.getPoints();

    song.timeSignatures = readTimeSignatures (metaEvents, tempoMap);
    song.markers = readSectionMarkers (metaEvents, tempoMap);
    song.events = takeEvents (file, tempoMap, sampleRate);

    // One syllable in another encoding means the whole text is in it.
    std::string joined;

    for (const auto& syllable : syllables)
        joined += syllable.text;

    // Testing the joined text also accepts a UTF-8 character whose bytes are split between two
    // syllables, which would fail if each syllable were tested alone.
    const bool utf8 = isValidUtf8 (joined);

    song.lyrics.reserve (syllables.size());

    for (const auto& syllable : syllables)
    {
        SongLyric lyric;
        lyric.tick = syllable.tick;
        lyric.seconds = syllable.seconds;
        // The sample is worked out from the tick through the same tempo map as the events, which
        // keeps the words aligned with the notes.
        lyric.sample = tempoMap.ticksToSamples (syllable.tick, sampleRate);
        lyric.track = syllable.track;
        lyric.line = syllable.line;
        lyric.startsNewWord = syllable.startsNewWord;
        lyric.startsNewLine = syllable.startsNewLine;
        lyric.endsWord = syllable.endsWord;
        lyric.endsLine = syllable.endsLine;
        lyric.text = utf8 ? syllable.text : cp1252ToUtf8 (syllable.text);
        song.lyrics.push_back (std::move (lyric));
    }

    song.chords.reserve (chords.size());

    for (const auto& chord : chords)
    {
        SongChord songChord;
        songChord.tick = chord.tick;
        songChord.startSeconds = chord.startSeconds;
        songChord.endSeconds = chord.endSeconds;
        songChord.sample = tempoMap.ticksToSamples (chord.tick, sampleRate);
        songChord.track = chord.track;
        songChord.name = chord.name;
        song.chords.push_back (std::move (songChord));
    }

    sortBySampleAndTrack (song.lyrics);
    sortBySampleAndTrack (song.chords);

    return song;
}
