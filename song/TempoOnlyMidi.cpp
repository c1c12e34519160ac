// The MIDI part of a package that brings none: one tempo, one time signature
// and a controller at the song's end, so the reader gets a length and a beat.

#include "song/TavroPackage.h"

#include <cmath>

namespace TavroPackage
{

namespace
{
    // Writes the lowest bytes of value, highest first; bits above them are dropped. 480 in two
    // bytes becomes 01 E0.
    void appendBigEndian (juce::MemoryOutputStream& out, uint32_t value, int bytes)
    {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
            out.writeByte ((char) ((value >> shift) & 0xFF));
    }

    // Splits value into groups of seven bits, lowest first, then writes them in reverse with the
    // top bit set on all but the last. 480 is 3 * 128 + 96 and becomes 83 60.
    void appendVariableLength (juce::MemoryOutputStream& out, uint32_t value)
    {
        uint8_t groups[5];
        int count = 0;

        // Runs at least once, so that 0 still gives one byte.
        do
        {
            groups[count++] = (uint8_t) (value & 0x7F);
            value >>= 7;
        }
        while (value != 0);

        while (--count > 0)
            out.writeByte ((char) (groups[count] | 0x80));

        out.writeByte ((char) groups[0]);
    }
}

juce::MemoryBlock synthesiseTempoMidi (const PackageManifest& manifest, double seconds)
{
    // A NaN would pass through the limits, so it is replaced before them.
    const double bpm = juce::jlimit (minBpm, maxBpm, std::isfinite (manifest.bpm) ? manifest.bpm : 120.0);
    const int numerator = juce::jlimit (1, 32, manifest.numerator);
    const int denominator = juce::jlimit (1, 32, manifest.denominator);
    const double length = std::isfinite (seconds) ? std::max (seconds, 1.0) : 1.0;

    // A variable-length quantity holds at most 28 bits.
    const auto endTicks = (uint32_t) juce::jlimit (0.0, (double) 0x0FFFFFFF, std::round (length * bpm / 60.0 * 480.0));

    // The track is built first because its chunk header states its size.
    juce::MemoryOutputStream track;
    track.writeByte (0);
    track.write ("\xFF\x51\x03", 3);
    // Microseconds per quarter note: 120 BPM gives 500000.
    appendBigEndian (track, (uint32_t) std::llround (60000000.0 / bpm), 3);

    track.writeByte (0);
    track.write ("\xFF\x58\x04", 3);
    track.writeByte ((char) numerator);
    // MIDI stores the denominator as a power of two: 8 is written as 3, and 6 rounds down to 2,
    // meaning 4.
    track.writeByte ((char) (int) std::floor (std::log2 ((double) denominator)));
    track.writeByte (24);
    track.writeByte (8);

    // The whole length is the delta time before this controller; 10 seconds at 120 BPM are 9600
    // ticks.
    appendVariableLength (track, endTicks);
    track.write ("\xB0\x7B\x00", 3);

    track.writeByte (0);
    // The explicit size keeps the zero byte that a C string would end at.
    track.write ("\xFF\x2F\x00", 3);

    juce::MemoryOutputStream file;
    file.write ("MThd", 4);
    appendBigEndian (file, 6, 4);
    appendBigEndian (file, 0, 2);
    appendBigEndian (file, 1, 2);
    // Ticks per quarter note; must match the 480 used for endTicks.
    appendBigEndian (file, 480, 2);
    file.write ("MTrk", 4);
    appendBigEndian (file, (uint32_t) track.getDataSize(), 4);
    file.write (track.getData(), track.getDataSize());

    return file.getMemoryBlock();
}

} // namespace TavroPackage
