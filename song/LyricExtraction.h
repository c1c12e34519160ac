#pragma once

#include "song/MidiFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The sung text of a MIDI or karaoke file as timed syllables with line
    numbers and spacing flags. Lyric events are preferred, then lyric text in
    System Exclusive events, then karaoke text events; one source serves the
    whole song. Texts stay in the file's encoding. Callable from any thread on
    a MidiFile that thread owns.
*/

/** Position of the first 00 20 24 00 at byte 1 or later of a System
    Exclusive event: the header of its lyric or chord text. The byte after it
    is 01 for chord text (sysExChordTextMark) and anything else for lyrics. */
std::optional<size_t> findSysExTextHeader (const MidiEventBytes& bytes);

constexpr uint8_t sysExChordTextMark = 0x01;

/** One syllable found in the file. */
struct LyricSyllable
{
    double seconds = 0.0;       // the event's time
    int32_t tick = 0;
    int32_t track = 0;
    int32_t line = 0;           // 0 for the first line, then +1 per line
    bool startsNewWord = false; // a blank belongs before it
    bool startsNewLine = false;
    bool endsWord = false;      // a blank belongs after it
    bool endsLine = false;
    std::string text;           // not yet converted to UTF-8
};

/** Times the file's events (MidiFile::computeEventSeconds) and returns its
    syllables ordered by (tick, track, sequence). */
std::vector<LyricSyllable> extractLyrics (MidiFile& file);

/** The same from a timed file's meta and System Exclusive events, listed
    track by track in file order (other events are ignored). The song reader
    collects them in one pass that serves every part of the song. */
std::vector<LyricSyllable> extractLyricsFromEvents (const std::vector<const MidiFileEvent*>& events);

/** The events of a timed file that carry text or tempo: meta and System
    Exclusive events of at least 3 bytes, track by track in file order. */
std::vector<const MidiFileEvent*> collectMetaAndSysExEvents (const MidiFile& file);

/** The data of a meta event after its length, cut at the event's end; empty
    for anything that is no meta event or whose length is malformed. */
std::string readMetaText (const MidiFileEvent& event);

/** One lyric text taken apart into its text and the breaks around it. */
struct ParsedLyricSyllable
{
    bool breakOnly = false;     // only a line break, no text
    bool startsNewWord = false;
    bool startsNewLine = false;
    bool endsWord = false;
    bool endsLine = false;
    std::string text;
};

/** Reads the karaoke conventions of one lyric text: a leading "/" or "\" or a
    line break opens a new line, blanks mark word boundaries, and a trailing
    line break (or its "\n" / "\r" escape) ends the line. */
ParsedLyricSyllable parseLyricSyllable (std::string text);

/** True for karaoke header tags (@K, @L, @T, @V), copyright lines and web
    addresses, which are no lyrics. */
bool isLyricMetadata (const std::string& text);
