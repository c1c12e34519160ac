#pragma once

#include "song/IMidiFileSource.h"

/** Builds a Song from a Standard MIDI File (".mid", ".midi", ".kar"): tempo
    map, time signatures, every event with its sample position, lyrics,
    chords and section markers.

    Keeps no state: any number of threads may read at once, each call working
    on its own data.
*/
class MidiFileReader : public IMidiFileSource
{
public:
    Song read (const std::string& path, double sampleRate) override;
};
