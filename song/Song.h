#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** A tempo change: bpm quarter notes per minute from tick on. */
struct TempoPoint
{
    int64_t tick = 0;
    double seconds = 0.0;   // time of the tick
    double bpm = 120.0;
};

struct TimeSignature
{
    int64_t tick = 0;
    double seconds = 0.0;
    int32_t numerator = 4;      // 1 to 32
    int32_t denominator = 4;    // 1, 2, 4, 8, 16 or 32
};

/** One event of the file with its time: the MIDI file event's bytes unchanged. */
struct SongEvent
{
    int64_t tick = 0;
    double seconds = 0.0;
    int64_t sample = 0;
    int32_t track = 0;
    std::vector<uint8_t> bytes;
};

/** A syllable or word of the lyrics. */
struct SongLyric
{
    int64_t tick = 0;
    double seconds = 0.0;
    int64_t sample = 0;
    int32_t track = 0;
    int32_t line = 0;           // lyric line index, from 0
    bool startsNewWord = false;
    bool startsNewLine = false;
    bool endsWord = false;
    bool endsLine = false;
    std::string text;           // UTF-8
};

struct SongChord
{
    int64_t tick = 0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int64_t sample = 0;         // of the start
    int32_t track = 0;
    std::string name;           // the chord symbol
};

struct SectionMarker
{
    int64_t tick = 0;
    double seconds = 0.0;
    std::string name;           // UTF-8
};

/** The immutable model of one song, built by MidiFileReader::read and then
    shared as std::shared_ptr<const Song>. Events, lyrics and chords are
    ordered by (sample, track); markers by tick.
*/
struct Song
{
    std::string path;                       // UTF-8
    int32_t ticksPerQuarterNote = 480;
    double sampleRate = 48000.0;            // rate of every sample field
    bool hasTiming = true;                  // tempo map and time signatures are meaningful
    std::vector<TempoPoint> tempo;
    std::vector<TimeSignature> timeSignatures;
    std::vector<SongEvent> events;
    std::vector<SongLyric> lyrics;
    std::vector<SongChord> chords;
    std::vector<SectionMarker> markers;

    /** The tick at a time, from the tempo points (120 BPM without any). */
    int64_t secondsToTicks (double seconds) const;
};
