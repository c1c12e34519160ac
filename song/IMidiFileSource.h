#pragma once

#include "song/Song.h"

#include <string>

/** Something that builds a Song from a MIDI file; MidiFileReader is the one
    implementation, and tests may put their own in its place.
*/
class IMidiFileSource
{
public:
    virtual ~IMidiFileSource() = default;

    /** Reads the file at path and times every event at sampleRate. Throws
        std::runtime_error ("Cannot read MIDI file: " and the path) for a file
        that cannot be read, and std::invalid_argument ("ticksPerQuarterNote
        must be positive") for a file whose division is 0. */
    virtual Song read (const std::string& path, double sampleRate) = 0;
};
