#pragma once

// Builds Standard MIDI Files in memory for tests: header, tracks, delta times,
// running status, meta and System Exclusive events, and deliberately broken
// forms (wrong chunk lengths, missing end of track, raw bytes).

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tavro::test
{

using Bytes = std::vector<uint8_t>;

/** The variable-length quantity of a value: 7-bit groups, most significant first. */
inline Bytes vlq (uint32_t value)
{
    Bytes out;
    out.push_back ((uint8_t) (value & 0x7F));
    while ((value >>= 7) != 0)
        out.insert (out.begin(), (uint8_t) (0x80 | (value & 0x7F)));
    return out;
}

/** The payload of a text System Exclusive event: 43 00 20 24 00, then kind
    (00 lyric text, 01 chord text), the text and F7. */
inline Bytes sysExText (const std::string& text, uint8_t kind)
{
    Bytes payload { 0x43, 0x00, 0x20, 0x24, 0x00, kind };
    payload.insert (payload.end(), text.begin(), text.end());
    payload.push_back (0xF7);
    return payload;
}

class MidiTrackBuilder
{
public:
    /** Raw bytes, written as they are (no delta time). */
    MidiTrackBuilder& raw (const Bytes& bytes)                  { data.insert (data.end(), bytes.begin(), bytes.end()); return *this; }
    MidiTrackBuilder& raw (std::initializer_list<uint8_t> b)    { return raw (Bytes (b)); }

    /** A delta time followed by the message bytes (status included, or data
        bytes only to use running status). */
    MidiTrackBuilder& event (uint32_t delta, const Bytes& message)   { raw (vlq (delta)); return raw (message); }
    MidiTrackBuilder& event (uint32_t delta, std::initializer_list<uint8_t> m) { return event (delta, Bytes (m)); }

    MidiTrackBuilder& noteOn (uint32_t delta, int channel, int key, int velocity)
    { return event (delta, { (uint8_t) (0x90 | channel), (uint8_t) key, (uint8_t) velocity }); }

    MidiTrackBuilder& noteOff (uint32_t delta, int channel, int key, int velocity = 0)
    { return event (delta, { (uint8_t) (0x80 | channel), (uint8_t) key, (uint8_t) velocity }); }

    MidiTrackBuilder& controller (uint32_t delta, int channel, int number, int value)
    { return event (delta, { (uint8_t) (0xB0 | channel), (uint8_t) number, (uint8_t) value }); }

    MidiTrackBuilder& program (uint32_t delta, int channel, int program)
    { return event (delta, { (uint8_t) (0xC0 | channel), (uint8_t) program }); }

    /** A meta event FF type length data. */
    MidiTrackBuilder& meta (uint32_t delta, uint8_t type, const Bytes& payload)
    {
        raw (vlq (delta));
        raw ({ 0xFF, type });
        raw (vlq ((uint32_t) payload.size()));
        return raw (payload);
    }

    MidiTrackBuilder& text (uint32_t delta, uint8_t type, const std::string& s)
    { return meta (delta, type, Bytes (s.begin(), s.end())); }

    MidiTrackBuilder& tempo (uint32_t delta, uint32_t microsecondsPerQuarter)
    {
        return meta (delta, 0x51, { (uint8_t) (microsecondsPerQuarter >> 16),
                                    (uint8_t) (microsecondsPerQuarter >> 8),
                                    (uint8_t) microsecondsPerQuarter });
    }

    MidiTrackBuilder& timeSignature (uint32_t delta, int numerator, int denominatorPower)
    { return meta (delta, 0x58, { (uint8_t) numerator, (uint8_t) denominatorPower, 24, 8 }); }

    /** F0 (or F7) length data. */
    MidiTrackBuilder& sysex (uint32_t delta, const Bytes& payload, uint8_t status = 0xF0)
    {
        raw (vlq (delta));
        raw ({ status });
        raw (vlq ((uint32_t) payload.size()));
        return raw (payload);
    }

    MidiTrackBuilder& endOfTrack (uint32_t delta = 0)  { return meta (delta, 0x2F, {}); }

    /** Writes this length into the chunk header instead of the real one. */
    MidiTrackBuilder& declaredLength (uint32_t length)  { lengthOverride = length; return *this; }

    Bytes chunk() const
    {
        Bytes out { 'M', 'T', 'r', 'k' };
        const uint32_t len = lengthOverride ? *lengthOverride : (uint32_t) data.size();
        out.push_back ((uint8_t) (len >> 24));
        out.push_back ((uint8_t) (len >> 16));
        out.push_back ((uint8_t) (len >> 8));
        out.push_back ((uint8_t) len);
        out.insert (out.end(), data.begin(), data.end());
        return out;
    }

    Bytes data;
    std::optional<uint32_t> lengthOverride;
};

class MidiFileBuilder
{
public:
    explicit MidiFileBuilder (int format = 1, int division = 480)
        : format (format), division (division) {}

    /** Adds a track and returns it for filling. */
    MidiTrackBuilder& track()                           { tracks.emplace_back(); return tracks.back(); }

    /** Declares this many tracks in the header instead of the real count. */
    MidiFileBuilder& declaredTracks (int count)         { trackCountOverride = count; return *this; }

    /** Bytes appended after the last track. */
    MidiFileBuilder& trailing (const Bytes& bytes)      { tail = bytes; return *this; }

    Bytes bytes() const
    {
        Bytes out { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
        const int count = trackCountOverride ? *trackCountOverride : (int) tracks.size();
        for (int v : { format, count, division })
        {
            out.push_back ((uint8_t) (v >> 8));
            out.push_back ((uint8_t) v);
        }
        for (auto& t : tracks)
        {
            auto c = t.chunk();
            out.insert (out.end(), c.begin(), c.end());
        }
        out.insert (out.end(), tail.begin(), tail.end());
        return out;
    }

    std::string str() const { auto b = bytes(); return std::string (b.begin(), b.end()); }

    /** Writes the file and returns its path. */
    std::string writeTo (const std::string& path) const
    {
        std::ofstream f (path, std::ios::binary);
        auto b = bytes();
        f.write (reinterpret_cast<const char*> (b.data()), (std::streamsize) b.size());
        return path;
    }

    int format, division;
    std::vector<MidiTrackBuilder> tracks;
    std::optional<int> trackCountOverride;
    Bytes tail;
};

} // namespace tavro::test
