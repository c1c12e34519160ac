// libFuzzer target for the Standard MIDI File reader: any bytes, binary or
// byte notation, go through MidiFile::read; a file that reads is then sorted
// and timed, and what the reader promises about its result is checked.
// Built and run by scripts/fuzz.sh.

#include "song/MidiFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace
{

// Holds the real buffer of std::cerr from LLVMFuzzerInitialize on, so that fail can still print
// after the stream has been silenced. It is null until then.
std::streambuf* realErrorStream = nullptr;

// Aborting is what makes libFuzzer count the input as a crash and keep it; a plain return would
// let the run go on.
[[noreturn]] void fail (const char* what)
{
    // The buffer must go back before anything is printed. Setting it also clears the stream's
    // error state, which a null buffer leaves bad and which would drop the message.
    std::cerr.rdbuf (realErrorStream);
    std::cerr << "broken promise: " << what << std::endl;
    std::abort();
}

// An ordinary function rather than assert, so the checks stay active in builds that define NDEBUG.
void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

bool isChannelStatus (uint8_t status)    { return status >= 0x80 && status < 0xF0; }

// Expects a channel status. The low four bits are the channel and are masked off: 0xC5 gives 0xC0
// and so 2 bytes, 0x93 gives 0x90 and so 3, status byte included.
size_t expectedChannelMessageSize (uint8_t status)
{
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

/** What holds after every successful read. */
size_t checkFreshRead (const MidiFile& midi)
{
    size_t total = 0;
    // Declared outside the track loop because numbering runs on across tracks: if track 0 ends
    // with 3, track 1 must start with 4. The first event of the file has number 1.
    int32_t lastSequence = 0;

    check (midi.getTickState() == MidiFile::TickState::absolute, "ticks absolute after a read");
    check (midi.getTrackState() == MidiFile::TrackState::split, "tracks split after a read");

    for (int t = 0; t < midi.getTrackCount(); ++t)
    {
        // Ticks start again for each track. The start value of 0 also rules out a negative first
        // tick.
        int32_t lastTick = 0;
        for (int i = 0; i < midi.getEventCount (t); ++i)
        {
            const auto& event = midi.getEvent (t, i);
            // Has to come before bytes[0] is read below.
            check (! event.bytes.empty(), "an event has bytes");
            check (event.track == t, "an event carries its track index");
            check (event.tick >= lastTick, "ticks do not decrease within a track");
            check (event.sequence == lastSequence + 1, "sequence numbers count up in read order");

            const uint8_t status = event.bytes[0];
            check (status >= 0x80, "every event starts with a status byte");
            if (isChannelStatus (status))
            {
                check (event.bytes.size() == expectedChannelMessageSize (status), "channel message length");
                for (size_t b = 1; b < event.bytes.size(); ++b)
                    check (event.bytes[b] < 0x80, "channel data bytes are below 0x80");
            }

            lastTick = event.tick;
            lastSequence = event.sequence;
            ++total;
        }

        // A track without events is accepted, and the guard keeps the index from becoming -1.
        if (midi.getEventCount (t) > 0)
            check (midi.getEvent (t, midi.getEventCount (t) - 1).isEndOfTrack(), "a read track ends with FF 2F");
    }

    return total;
}

/** What holds after sortTracks and computeEventSeconds. */
void checkTimed (const MidiFile& midi, size_t expectedTotal)
{
    size_t total = 0;
    for (int t = 0; t < midi.getTrackCount(); ++t)
    {
        double lastSeconds = 0.0;
        int32_t lastTick = 0;
        for (int i = 0; i < midi.getEventCount (t); ++i)
        {
            const auto& event = midi.getEvent (t, i);
            check (event.track == t, "track i holds exactly the events of track i");
            check (event.tick >= lastTick, "timed events are in tick order");
            // Infinity would pass the comparison with 0, so isfinite is needed as well.
            check (std::isfinite (event.seconds) && event.seconds >= 0.0, "seconds are finite and not negative");
            check (event.seconds >= lastSeconds, "seconds do not decrease in track order");
            lastSeconds = event.seconds;
            lastTick = event.tick;
            ++total;
        }
    }

    check (total == expectedTotal, "timing neither loses nor adds events");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The reader's diagnostics would slow every run down; an error stream
    // without a buffer drops them before any formatting is done.
    realErrorStream = std::cerr.rdbuf (nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The explicit size keeps zero bytes in the input, which a plain C string would end at.
    std::istringstream input (std::string (reinterpret_cast<const char*> (data), size));

    MidiFile midi;
    const bool ok = midi.read (input);
    check (ok == midi.getReadStatus(), "read gives its read status");

    // A refused input is a normal outcome; the checks below apply to files that were read.
    if (! ok)
        return 0;

    const size_t total = checkFreshRead (midi);

    // Sorting comes before timing, and checkTimed relies on both having run.
    midi.sortTracks();
    midi.computeEventSeconds();
    checkTimed (midi, total);

    // Merging goes last because checkTimed compares each event's track with the index of the track
    // that holds it.
    midi.mergeTracks();
    check (midi.getTrackCount() == 1, "merging leaves one track");
    check ((size_t) midi.getEventCount (0) == total, "merging neither loses nor adds events");

    return 0;
}
