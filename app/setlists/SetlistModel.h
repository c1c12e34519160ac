#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The setlist model: a setlist is a name and its songs, each song a file
    with the settings it plays with and the marks measured from it. Plain
    values, kept by SetlistStore on the message thread.
*/
struct SongEntry
{
    juce::File file;
    juce::String name;          // empty: the file name is shown
    int32_t transpose = 0;      // semitones
    int32_t volume = 0;         // whole dB
    double length = -1.0;       // seconds, -1 until measured
    int32_t lyrics = -1;        // 1 yes, 0 no, -1 not yet measured
    int32_t chords = -1;
    int32_t midi = -1;
    int32_t audio = -1;
    int64_t fileTime = 0;       // ms since 1970 at which the marks were taken
    bool missing = false;
};

struct Setlist
{
    juce::String name;
    std::vector<SongEntry> songs;
};
