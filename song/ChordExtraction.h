#pragma once

#include "song/MidiFile.h"

#include <cstdint>
#include <string>
#include <vector>

/** The chord symbols of a MIDI file, each with its start and end time. Chords
    come from XF chord events, chord text in System Exclusive events, markers,
    text events or lyric events: the first of these sources that holds any
    chord serves the whole song. Callable from any thread on a MidiFile that
    thread owns.
*/

/** One chord found. */
struct ChordEvent
{
    double startSeconds = 0.0;  // the event's time
    double endSeconds = 0.0;
    int32_t tick = 0;
    int32_t track = 0;
    int32_t sequence = 0;       // the event's sequence number
    std::string name;           // normalised, not transposed
};

/** Times the file's events (MidiFile::computeEventSeconds) and returns its
    chords ordered by (tick, track, sequence), a repeated chord counted once.
    maxSeconds, the time of the file's last event, ends the last chord. */
std::vector<ChordEvent> extractChords (MidiFile& file, double maxSeconds);

/** The same from a timed file's meta and System Exclusive events, listed
    track by track in file order (collectMetaAndSysExEvents). */
std::vector<ChordEvent> extractChordsFromEvents (const std::vector<const MidiFileEvent*>& events, double maxSeconds);

/** Reads an XF chord meta event (FF 7F ... 43 7B 01 root type bass bassType)
    into a name such as "F#7/E". False when it holds no valid chord. */
bool parseXfChord (const MidiFileEvent& event, std::string& chord);
