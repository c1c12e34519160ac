#pragma once

#include "song/MidiEventBytes.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

/** One timed event of a Standard MIDI File.

    bytes holds the whole message as stored: a channel message with its own
    status byte (running status resolved), a meta event as FF, type, the
    length as written and the data, a System Exclusive event as F0 or F7 and
    its data (without the length). Short messages are held inside the event.
*/
struct MidiFileEvent
{
    MidiEventBytes bytes;
    int32_t tick = 0;       // absolute once read
    int32_t track = 0;      // track chunk it came from, from 0
    int32_t sequence = 0;   // 1, 2, 3 ... in read order; 0 means none
    double seconds = 0.0;   // set by MidiFile::computeEventSeconds

    bool isNote() const;
    bool isNoteOn() const;
    bool isNoteOff() const;
    bool isTempo() const;
    bool isMeta() const;        // status 0xFF
    bool isEndOfTrack() const;  // FF 2F

    /** Microseconds per quarter note of a tempo event; 0 for any other event. */
    int getTempoMicroseconds() const;

    /** 60,000,000 / microseconds per quarter note; -1 for a non-tempo event
        and for a tempo of 0 microseconds, which has no meaning. */
    double getTempoBpm() const;

    /** Seconds per tick of a tempo event at the given division; 0 when the
        event is no tempo or the division is not positive. */
    double getTempoSecondsPerTick (int ticksPerQuarterNote) const;
};

/** Order of two events: negative when a comes first, positive when b does,
    0 for no preference. Tick first, then sequence number, then message kind. */
int compareMidiFileEvents (const MidiFileEvent& a, const MidiFileEvent& b);

/** The events of one track, in order, held by value in one array: reading a
    file takes one block per track, not one per event. */
class MidiFileTrack
{
public:
    int size() const                                   { return (int) events.size(); }
    bool empty() const                                 { return events.empty(); }
    MidiFileEvent& operator[] (int index)              { return events[(size_t) index]; }
    const MidiFileEvent& operator[] (int index) const  { return events[(size_t) index]; }

    void append (MidiFileEvent event)                  { events.push_back (std::move (event)); }
    void append (std::unique_ptr<MidiFileEvent> event) { if (event != nullptr) append (std::move (*event)); }
    void reserve (size_t count)                        { events.reserve (count); }
    void clear()                                       { events.clear(); }

    /** Sorts with compareMidiFileEvents. */
    void sort();

    std::vector<MidiFileEvent> events;
};

/** The Standard MIDI File library: reads format 0 and 1 files (or their text
    byte notation) into one event list per track with absolute ticks, sorts
    them and times them from the file's tempo events.

    Diagnostics go to the standard error stream; failure is reported only by
    the result of read(). A MidiFile is used by one thread.
*/
class MidiFile
{
public:
    enum class TrackState { split, joined };
    enum class TickState { absolute, delta };

    MidiFile();
    ~MidiFile();

    MidiFile (const MidiFile&) = delete;
    MidiFile& operator= (const MidiFile&) = delete;

    /** Reads a file by path; false without a diagnostic when it cannot be opened. */
    bool read (const std::string& path);

    /** Reads a binary file, or the byte notation when the first byte is not "M". */
    bool read (std::istream& input);

    void toAbsoluteTicks();
    void sortTracks();
    void computeEventSeconds();
    void mergeTracks();

    int getTicksPerQuarterNote() const      { return ticksPerQuarterNote; }
    int getTrackCount() const               { return (int) tracks.size(); }
    int getEventCount (int track) const     { return tracks[(size_t) track]->size(); }

    MidiFileTrack& operator[] (int track)                 { return *tracks[(size_t) track]; }
    const MidiFileTrack& operator[] (int track) const     { return *tracks[(size_t) track]; }
    MidiFileEvent& getEvent (int track, int index)        { return (*tracks[(size_t) track])[index]; }
    const MidiFileEvent& getEvent (int track, int index) const { return (*tracks[(size_t) track])[index]; }

    TrackState getTrackState() const        { return trackState; }
    TickState getTickState() const          { return tickState; }
    bool getReadStatus() const              { return readStatus; }
    const std::string& getFileName() const  { return fileName; }

private:
    bool readBinary (const uint8_t* data, size_t size);
    void clear();

    std::vector<std::unique_ptr<MidiFileTrack>> tracks;
    int ticksPerQuarterNote = 120;
    TrackState trackState = TrackState::split;
    TickState tickState = TickState::absolute;
    std::string fileName;
    bool readStatus = true;
};
