/*
 * Reads a Standard MIDI File into tracks of events, puts events in order and gives them times in
 * seconds. Reading loads the whole input into one buffer, after text conversion if it does not
 * begin with "M", then readBinary walks a BinaryParser over it and fills the tracks.
 * compareMidiFileEvents is the one ordering behind both sorting and merging. Timing needs absolute
 * ticks and merged order, so computeEventSeconds sets up both before it walks the tempo changes.
 * tickState and trackState record the form the events are in, and the conversions return early
 * when there is nothing to do.
 */
#include "song/MidiFile.h"
#include "song/MidiTextConverter.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>

// A file's events fill 32 bytes each, two to a cache line.
static_assert (sizeof (MidiEventBytes) == 12, "the bytes of an event stay 12 bytes");
static_assert (sizeof (MidiFileEvent) == 32, "an event stays 32 bytes");

//==============================================================================
bool MidiFileEvent::isNote() const
{
    // The mask drops the channel in the low four bits: 0x93 & 0xF0 is 0x90, a note-on on any
    // channel.
    return bytes.size() == 3 && ((bytes[0] & 0xF0) == 0x80 || (bytes[0] & 0xF0) == 0x90);
}

bool MidiFileEvent::isNoteOn() const
{
    // A note-on with velocity 0 counts as a note-off, so 90 3C 00 fails here and passes isNoteOff.
    return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0;
}

bool MidiFileEvent::isNoteOff() const
{
    return bytes.size() == 3
        && ((bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0));
}

bool MidiFileEvent::isTempo() const
{
    // A tempo event is FF 51, a length byte and three value bytes. The size test guarantees that
    // bytes[3] to bytes[5] exist for getTempoMicroseconds.
    return bytes.size() == 6 && bytes[0] == 0xFF && bytes[1] == 0x51;
}

bool MidiFileEvent::isMeta() const
{
    return ! bytes.empty() && bytes[0] == 0xFF;
}

bool MidiFileEvent::isEndOfTrack() const
{
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x2F;
}

int MidiFileEvent::getTempoMicroseconds() const
{
    if (! isTempo())
        return 0;

    // The value is 24 bits, high byte first: 07 A1 20 gives 500000 microseconds per quarter note.
    // It cannot overflow an int.
    return (bytes[3] << 16) | (bytes[4] << 8) | bytes[5];
}

double MidiFileEvent::getTempoBpm() const
{
    const int micros = getTempoMicroseconds();
    // -1.0 answers both for events that are not a tempo and for a tempo of 0, which would divide
    // by zero. 500000 microseconds gives 120 BPM.
    return micros > 0 ? 60000000.0 / micros : -1.0;
}

double MidiFileEvent::getTempoSecondsPerTick (int ticksPerQuarterNote) const
{
    if (ticksPerQuarterNote <= 0)
        return 0.0;

    // 500000 microseconds at 480 ticks gives 0.5 / 480, about 0.00104 seconds per tick. An event
    // that is not a tempo gives 0.
    return getTempoMicroseconds() / 1000000.0 / ticksPerQuarterNote;
}

//==============================================================================
int compareMidiFileEvents (const MidiFileEvent& a, const MidiFileEvent& b)
{
    if (a.tick != b.tick)
        return a.tick < b.tick ? -1 : 1;

    // Numbers above 0 come from the reader. When both events have one, read order settles a shared
    // tick and the rules by kind below are not reached; they serve events without a number.
    if (a.sequence > 0 && b.sequence > 0 && a.sequence != b.sequence)
        return a.sequence < b.sequence ? -1 : 1;

    const bool aEnd = a.isEndOfTrack(), bEnd = b.isEndOfTrack();
    // End-of-track goes last on its tick, so no other event at that tick lands behind it.
    if (aEnd != bEnd)
        return aEnd ? 1 : -1;

    const bool aMeta = a.isMeta(), bMeta = b.isMeta();
    // Two meta events tie, which leaves them in the order they had under a stable sort.
    if (aMeta || bMeta)
        return aMeta == bMeta ? 0 : (aMeta ? -1 : 1);

    const bool aNote = a.isNote(), bNote = b.isNote();
    // Other channel messages go before notes, so a program change on the same tick is in force
    // when the note starts.
    if (aNote != bNote)
        return aNote ? 1 : -1;

    if (aNote)
    {
        const bool aOn = a.isNoteOn(), bOn = b.isNoteOn();
        // On one tick note-ons precede note-offs, and within either group the lower key goes
        // first.
        if (aOn != bOn)
            return aOn ? -1 : 1;

        return a.bytes[1] == b.bytes[1] ? 0 : (a.bytes[1] < b.bytes[1] ? -1 : 1);
    }

    // The size tests guard the reads of bytes[1] and bytes[2]. Controller number decides first,
    // then value: controller 7 goes before controller 10, whatever the channel.
    const bool aControl = ! a.bytes.empty() && (a.bytes[0] & 0xF0) == 0xB0 && a.bytes.size() >= 3;
    const bool bControl = ! b.bytes.empty() && (b.bytes[0] & 0xF0) == 0xB0 && b.bytes.size() >= 3;
    if (aControl && bControl)
    {
        if (a.bytes[1] != b.bytes[1])
            return a.bytes[1] < b.bytes[1] ? -1 : 1;
        if (a.bytes[2] != b.bytes[2])
            return a.bytes[2] < b.bytes[2] ? -1 : 1;
    }

    return 0;
}

namespace
{
    bool eventComesFirst (const MidiFileEvent& a, const MidiFileEvent& b)
    {
        // Strictly less, as the standard algorithms require: for a tie it gives false both ways
        // round, and stability then decides.
        return compareMidiFileEvents (a, b) < 0;
    }

    // A stable sort stays memory-safe even for events whose order the rules
    // leave inconsistent, and keeps read order among equals; events read from
    // a file are nearly always in order already.
    void sortEvents (std::vector<MidiFileEvent>& events)
    {
        if (! std::is_sorted (events.begin(), events.end(), eventComesFirst))
            std::stable_sort (events.begin(), events.end(), eventComesFirst);
    }
}

//==============================================================================
void MidiFileTrack::sort()
{
    sortEvents (events);
}

//==============================================================================
namespace
{

/** Reads one binary Standard MIDI File from memory. Every check writes its
    diagnostic lines and gives false. */
class BinaryParser
{
public:
    // Nothing is copied: the data and the file name must outlive the parser.
    BinaryParser (const uint8_t* data, size_t size, const std::string& fileName)
        : data (data), size (size), fileName (fileName) {}

    // Relies on pos not exceeding size, since the unsigned subtraction would wrap to a huge count.
    // Reads therefore test the room left before they advance.
    size_t remaining() const        { return size - pos; }
    bool atEnd() const              { return pos >= size; }

    /** Checks the letters of a chunk id, one by one. */
    bool expectChunkId (const char* id, const char* const ordinals[4], const char* where, size_t first)
    {
        // first skips letters already matched: the file header starts at 1 because its "M" has
        // been seen, a track chunk at 0.
        for (size_t i = first; i < 4; ++i)
        {
            if (atEnd())
            {
                std::cerr << "In file " << fileName << ": unexpected end of file.\n"
                          << "Expecting '" << id[i] << "' at " << ordinals[i] << " byte" << where
                          << ", but found nothing." << std::endl;
                return false;
            }

            const char c = (char) data[pos++];
            if (c != id[i])
            {
                std::cerr << "File " << fileName << " is not a MIDI file\n"
                          << "Expecting '" << id[i] << "' at " << ordinals[i] << " byte" << where
                          << " but got '" << c << "'" << std::endl;
                return false;
            }
        }
        return true;
    }

    bool readBigEndian (int byteCount, uint32_t& value)
    {
        if (remaining() < (size_t) byteCount)
        {
            // A short read writes no message and leaves value untouched; the caller reports it.
            // Moving to the end makes the next check for input fail too.
            pos = size;
            return false;
        }

        value = 0;
        // The first byte is the most significant: 01 E0 gives 480.
        for (int i = 0; i < byteCount; ++i)
            value = (value << 8) | data[pos++];
        return true;
    }

    // The result is false in every case, so a caller can report and fail in one return statement.
    bool unexpectedEnd()
    {
        std::cerr << "Error: unexpected end of file." << std::endl;
        return false;
    }

    /** A variable-length quantity of up to five bytes; values beyond a
        signed 32-bit number are refused instead of wrapping. */
    bool readVariableLength (uint32_t& value)
    {
        // Five groups of 7 bits make 35 bits, too many for 32, so the sum is kept in 64 bits and
        // checked at the end. 83 60 gives 3 * 128 + 96 = 480.
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i)
        {
            if (atEnd())
                return unexpectedEnd();

            const uint8_t b = data[pos++];
            v = (v << 7) | (b & 0x7F);

            if ((b & 0x80) == 0)
            {
                // 87 FF FF FF 7F is the largest value accepted, 2147483647; 88 80 80 80 00 is one
                // more and is refused.
                if (v > (uint64_t) std::numeric_limits<int32_t>::max())
                {
                    std::cerr << "VLV number is too large" << std::endl;
                    return false;
                }
                value = (uint32_t) v;
                return true;
            }
        }

        // Reached when the fifth byte still has its top bit set, which announces a sixth.
        std::cerr << "VLV number is too large" << std::endl;
        return false;
    }

    bool readDataByte (MidiEventBytes& out)
    {
        if (atEnd())
            return unexpectedEnd();

        const uint8_t b = data[pos++];
        // Data bytes have their top bit clear. A set bit means a status byte stands where the
        // message still needed data.
        if (b >= 0x80)
        {
            std::cerr << "MIDI data byte too large: " << (int) b << std::endl;
            return false;
        }
        out.push_back (b);
        return true;
    }

    bool readPayload (uint32_t length, MidiEventBytes& out)
    {
        // The length comes from the file: never trust it beyond what is there.
        if (length > remaining())
        {
            pos = size;
            return unexpectedEnd();
        }

        out.append (data + pos, length);
        pos += length;
        return true;
    }

    /** One track's events up to and including its end-of-track event, each
        numbered from sequence on. */
    bool readTrackEvents (int trackIndex, MidiFileTrack& track, int32_t& sequence)
    {
        auto& events = track.events;
        // 0 stands for no status yet, which no channel status can be. Being local, it does not
        // carry over from one track to the next.
        uint8_t runningStatus = 0;
        // Both the tick so far and a delta fit in 31 bits, so their 64-bit sum cannot overflow
        // before the limit is checked.
        int64_t tick = 0;

        for (;;)
        {
            uint32_t delta = 0;

            // Nearly every delta time is one byte.
            if (pos < size && data[pos] < 0x80)
                delta = data[pos++];
            else if (! readVariableLength (delta))
                return false;

            tick += delta;
            if (tick > std::numeric_limits<int32_t>::max())
            {
                std::cerr << "Error: absolute tick is too large at offset " << pos << std::endl;
                return false;
            }

            if (atEnd())
                return unexpectedEnd();

            const size_t statusOffset = pos;
            uint8_t status = data[pos++];

            // A byte below 0x80 is data under running status. After 90 3C 40, the bytes 00 3E 40
            // are a delta of 0 and another note-on for key 3E.
            if (status < 0x80)
            {
                if (runningStatus == 0)
                {
                    std::cerr << "Error: running command with no previous channel command at offset "
                              << statusOffset << std::endl;
                    return false;
                }
                --pos;   // the data byte is read below as the message's first
                status = runningStatus;
            }
            else if (status < 0xF0)
            {
                // Statuses from 0xF0 up leave runningStatus alone, so a channel message that
                // follows a meta event may still omit its status.
                runningStatus = status;
            }

            // The bytes are read straight into the track's new element to avoid a move. If the
            // message fails, the element is taken off again, so no half-read event stays behind.
            auto& event = events.emplace_back();
            bool endOfTrack = false;

            if (! readMessage (status, event.bytes, endOfTrack))
            {
                events.pop_back();
                return false;
            }

            event.tick = (int32_t) tick;
            event.track = trackIndex;
            event.sequence = sequence++;

            // Only an end-of-track event ends a track with success; input that runs out first
            // makes the read fail.
            if (endOfTrack)
                return true;
        }
    }

    /** The message after its status byte, into bytes (status first). */
    bool readMessage (uint8_t status, MidiEventBytes& bytes, bool& endOfTrack)
    {
        // For channel messages the low four bits are the channel and are dropped. For 0xF0 they
        // select the message, so the code below the switch tests status itself.
        const int kind = status & 0xF0;

        // Nearly all of a file: a channel message whose two data bytes are there.
        if (kind != 0xC0 && kind != 0xD0 && kind != 0xF0
             && remaining() >= 2 && data[pos] < 0x80 && data[pos + 1] < 0x80)
        {
            const uint8_t message[3] = { status, data[pos], data[pos + 1] };
            bytes.append (message, 3);
            pos += 2;
            return true;
        }

        // Messages that miss the quick path go byte by byte, so that a missing or oversized data
        // byte gets its own diagnostic.
        bytes.push_back (status);

        switch (kind)
        {
            case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0:
                return readDataByte (bytes) && readDataByte (bytes);

            case 0xC0: case 0xD0:
                return readDataByte (bytes);

            default:
                break;
        }

        if (status == 0xF0 || status == 0xF7)
        {
            uint32_t length = 0;
            // The length is used but not stored: F0 03 43 12 F7 in the file becomes F0 43 12 F7 in
            // the event. Meta events below do keep their length bytes.
            return readVariableLength (length) && readPayload (length, bytes);
        }

        if (status != 0xFF)
            return true;   // a system common or real-time byte stands alone

        if (atEnd())
            return unexpectedEnd();

        const uint8_t type = data[pos++];
        bytes.push_back (type);

        uint32_t length = 0;
        for (int i = 0;; ++i)
        {
            if (atEnd())
                return unexpectedEnd();

            const uint8_t b = data[pos++];
            // Length bytes stay in the event, so a tempo is stored as FF 51 03 and three value
            // bytes, the six that isTempo looks for.
            bytes.push_back (b);
            length = (length << 7) | (b & 0x7F);

            if ((b & 0x80) == 0)
                break;

            // Four bytes carry 28 bits, so length cannot overflow its 32 bits. A fourth byte that
            // announces another is refused.
            if (i == 3)
            {
                std::cerr << "Error: meta-event length VLV is too large" << std::endl;
                return false;
            }
        }

        if (! readPayload (length, bytes))
            return false;

        // Set only once the payload has been read, so a cut-off end-of-track event fails instead
        // of ending the track.
        endOfTrack = type == 0x2F;
        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    const std::string& fileName;
};

const char* const headerOrdinals[4] = { "first", "second", "third", "fourth" };

/** Everything left in source, copied once into buffer when the stream can
    tell how much that is. */
void readWholeStream (std::streambuf& source, std::string& buffer)
{
    std::streamsize expected = source.in_avail();
    const auto here = source.pubseekoff (0, std::ios::cur, std::ios::in);

    if (here != std::streampos (-1))
    {
        const auto end = source.pubseekoff (0, std::ios::end, std::ios::in);
        // Goes back to where reading stood; without it the loop below would start at the end and
        // find nothing.
        source.pubseekpos (here, std::ios::in);

        if (end != std::streampos (-1) && end > here)
            expected = std::max<std::streamsize> (expected, end - here);
    }

    // One byte more than expected finds the end without growing again; what
    // a stream claims sizes only the first block, and growth does the rest.
    const size_t first = (size_t) std::min<std::streamsize> (std::max<std::streamsize> (expected, 0), 1 << 30);
    // For 50000 expected bytes the buffer gets 50001: the first sgetn fills 50000, the second asks
    // for one byte, gets none and ends the loop.
    buffer.resize (std::max<size_t> (first + 1, 4096));
    size_t used = 0;

    for (;;)
    {
        // Growing before the call keeps the request at one byte or more, so a result of 0 means
        // the end of the input and not a full buffer.
        if (used == buffer.size())
            buffer.resize (buffer.size() * 2);

        const auto got = source.sgetn (&buffer[used], (std::streamsize) (buffer.size() - used));

        if (got <= 0)
            break;

        used += (size_t) got;
    }

    buffer.resize (used);
}

} // namespace

//==============================================================================
MidiFile::MidiFile()
{
    // A new object holds one empty track, so tracks[0] exists before anything has been read.
    tracks.push_back (std::make_unique<MidiFileTrack>());
}

MidiFile::~MidiFile() = default;

void MidiFile::clear()
{
    // Leaves no track at all, unlike the constructor, and does not touch the file name, the
    // division or readStatus.
    tracks.clear();
    tickState = TickState::absolute;
    trackState = TrackState::split;
}

bool MidiFile::read (const std::string& path)
{
    // Only the part after the last slash is kept, for the diagnostics: "songs/a.mid" becomes
    // "a.mid".
    const auto slash = path.find_last_of ('/');
    fileName = slash == std::string::npos ? path : path.substr (slash + 1);
    readStatus = true;

    // Binary mode keeps a platform's line-ending translation from altering the bytes.
    std::ifstream input (path, std::ios::binary);
    if (! input.is_open())
    {
        readStatus = false;
        return false;
    }

    return read (input);
}

bool MidiFile::read (std::istream& input)
{
    try
    {
        std::string buffer;

        // peek leaves the byte in the stream, so the buffer still begins with "M". An empty stream
        // peeks as end of file and takes the text branch.
        if (input.peek() == 'M')
        {
            readWholeStream (*input.rdbuf(), buffer);
        }
        else
        {
            std::ostringstream bytes;
            MidiTextConverter::convert (input, bytes);   // whatever it made is parsed
            buffer = std::move (bytes).str();

            if (buffer.empty() || buffer[0] != 'M')
            {
                std::cerr << "Bad MIDI data input" << std::endl;
                readStatus = false;
                return false;
            }
        }

        // The parser reads directly from buffer, which lives until this call returns. Events hold
        // copies of their bytes, so nothing points into it afterwards.
        readStatus = readBinary (reinterpret_cast<const uint8_t*> (buffer.data()), buffer.size());
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "Error: not enough memory to read MIDI file " << fileName << std::endl;
        readStatus = false;
    }
    catch (const std::exception& e)
    {
        std::cerr << "Error: cannot read MIDI file " << fileName << ": " << e.what() << std::endl;
        readStatus = false;
    }

    return readStatus;
}

bool MidiFile::readBinary (const uint8_t* data, size_t size)
{
    BinaryParser parser (data, size, fileName);
    parser.pos = 1;   // the "M" was checked by the caller

    if (! parser.expectChunkId ("MThd", headerOrdinals, "", 1))
        return false;

    uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;

    if (! parser.readBigEndian (4, headerLength))
        return parser.unexpectedEnd();

    // Only a 6-byte header is accepted, so exactly three 2-byte fields follow: format, track count
    // and division.
    if (headerLength != 6)
    {
        std::cerr << "File " << fileName << " is not a MIDI 1.0 Standard MIDI file.\n"
                  << "The header size is " << headerLength << " bytes." << std::endl;
        return false;
    }

    if (! parser.readBigEndian (2, format))
        return parser.unexpectedEnd();

    if (format != 0 && format != 1)
    {
        std::cerr << "Error: cannot handle a type-" << format << " MIDI file" << std::endl;
        return false;
    }

    if (! parser.readBigEndian (2, trackCount))
        return parser.unexpectedEnd();

    if (format == 0 && trackCount != 1)
    {
        std::cerr << "Error: Type 0 MIDI file can only contain one track\n"
                  << "Instead track count is: " << trackCount << std::endl;
        return false;
    }

    // A failure before this point leaves the earlier tracks as they were; one after it leaves the
    // new tracks with whatever was read.
    clear();

    // Each track reserves its events when its chunk begins.
    tracks.reserve (trackCount);
    // The count came from two bytes, so a false one creates at most 65535 empty tracks.
    for (uint32_t i = 0; i < trackCount; ++i)
        tracks.push_back (std::make_unique<MidiFileTrack>());

    if (! parser.readBigEndian (2, division))
        return parser.unexpectedEnd();

    if ((division & 0x8000) == 0)
    {
        ticksPerQuarterNote = (int) division;
    }
    else
    {
        // With the top bit set, the high byte is the frame rate negated in two's complement. E7 28
        // gives 256 - 231 = 25 frames of 40 ticks, and 1000 is stored. An unfamiliar rate only
        // brings a warning.
        const int framesPerSecond = 256 - (int) (division >> 8);
        const int ticksPerFrame = (int) (division & 0xFF);

        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
            std::cerr << "Warning: unknown FPS: " << framesPerSecond << '\n'
                      << "Using non-standard FPS: " << framesPerSecond << std::endl;

        ticksPerQuarterNote = framesPerSecond * ticksPerFrame;
    }

    // Starts at 1 because compareMidiFileEvents takes only numbers above 0 as read order.
    int32_t sequence = 1;   // in read order, across the tracks

    for (uint32_t t = 0; t < trackCount; ++t)
    {
        if (! parser.expectChunkId ("MTrk", headerOrdinals, " in track", 0))
            return false;

        uint32_t chunkLength = 0;
        if (! parser.readBigEndian (4, chunkLength))
        {
            parser.unexpectedEnd();
            continue;
        }

        // An event takes at least two bytes: room for what the chunk can
        // hold, within the bytes left, which the tracks still to come share.
        // Never what a length merely declares.
        auto& track = *tracks[t];
        // At least 1 inside the loop, so the division below is sound. With a chunk length of 4000,
        // 9000 bytes left and 3 tracks to go, the track reserves min(2000, 1500) = 1500 events.
        const size_t tracksLeft = trackCount - t;
        track.reserve (std::min<size_t> (chunkLength / 2, parser.remaining() / 2 / tracksLeft));

        if (! parser.readTrackEvents ((int) t, track, sequence))
            return false;
    }

    // readTrackEvents has already added up the delta times, so there is nothing left to convert.
    tickState = TickState::absolute;
    return true;
}

//==============================================================================
void MidiFile::toAbsoluteTicks()
{
    // Summing ticks that are already absolute would corrupt them, so a second call must do
    // nothing.
    if (tickState == TickState::absolute)
        return;

    for (auto& track : tracks)
    {
        // Deltas count from the event before in the same track, so the sum restarts per track: 0,
        // 10, 5 becomes 0, 10, 15. A sum too large for 32 bits stays at the maximum instead of
        // wrapping.
        int64_t sum = 0;
        for (auto& event : track->events)
        {
            sum += event.tick;
            event.tick = (int32_t) std::min<int64_t> (sum, std::numeric_limits<int32_t>::max());
        }
    }

    tickState = TickState::absolute;
}

void MidiFile::sortTracks()
{
    // Sorts by tick, so it makes sense only on absolute ticks; computeEventSeconds converts them
    // first.
    for (auto& track : tracks)
        track->sort();
}

namespace
{
    /** Sorts each run of items (runStarts gives where each begins) and merges
        them pairwise in log2(runs) passes, stably: equal items keep the order
        of their runs. */
    template <typename Item, typename Less>
    void mergeRuns (std::vector<Item>& items, std::vector<size_t> runStarts, Less less)
    {
        const auto at = [&items] (size_t index) { return items.begin() + (std::ptrdiff_t) index; };
        // Captures runStarts by reference, so after each pass it sees the shorter list. The last
        // run ends where items does.
        const auto runEnd = [&] (size_t r) { return r + 1 < runStarts.size() ? at (runStarts[r + 1]) : items.end(); };

        for (size_t r = 0; r < runStarts.size(); ++r)
            if (! std::is_sorted (at (runStarts[r]), runEnd (r), less))
                std::stable_sort (at (runStarts[r]), runEnd (r), less);

        while (runStarts.size() > 1)
        {
            std::vector<size_t> next;
            for (size_t r = 0; r < runStarts.size(); r += 2)
            {
                // With starts 0, 10, 15 over 20 items, the first pass merges 0-9 with 10-14 and
                // carries the odd run over, giving starts 0, 15; the second pass merges those two.
                next.push_back (runStarts[r]);
                if (r + 1 < runStarts.size())
                    std::inplace_merge (at (runStarts[r]), at (runStarts[r + 1]), runEnd (r + 1), less);
            }
            runStarts.swap (next);
        }
    }

    // Splitting files events by their track field, so timing them in place gives the same tracks
    // only if that field already matches where they sit.
    bool eachEventIsInItsOwnTrack (const std::vector<std::unique_ptr<MidiFileTrack>>& tracks)
    {
        for (size_t t = 0; t < tracks.size(); ++t)
            for (const auto& event : tracks[t]->events)
                if (event.track != (int32_t) t)
                    return false;

        return true;
    }

    bool pointedEventComesFirst (const MidiFileEvent* a, const MidiFileEvent* b)
    {
        return compareMidiFileEvents (*a, *b) < 0;
    }

    /** Seconds of events in merged order, from the tempo events among them;
        gives the highest track index they carry. */
    int timeInOrder (const std::vector<MidiFileEvent*>& order, int ticksPerQuarterNote)
    {
        // A division of 0 has no time per tick: everything stays at 0 seconds.
        double secondsPerTick = ticksPerQuarterNote > 0 ? 60.0 / (ticksPerQuarterNote * 120.0) : 0.0;
        int32_t lastTick = 0;
        double total = 0.0;
        int highestTrack = 0;
        bool first = true;

        for (auto* event : order)
        {
            // At 480 ticks and the initial 120 BPM, a first event at tick 960 falls at 1.0 second.
            // If it sets 1000000 microseconds, an event at tick 1440 falls at 2.0. An event not
            // beyond lastTick takes the present total.
            if (first || event->tick > lastTick)
            {
                total += (double) (event->tick - (int64_t) lastTick) * secondsPerTick;
                lastTick = event->tick;
                first = false;
            }

            // Set before the tempo is applied, because a new tempo counts only for the ticks after
            // its event.
            event->seconds = total;
            highestTrack = std::max (highestTrack, (int) event->track);

            // A tempo of 0 microseconds has no meaning and is passed over.
            if (event->isTempo() && event->getTempoMicroseconds() > 0)
                secondsPerTick = event->getTempoSecondsPerTick (ticksPerQuarterNote);
        }

        return highestTrack;
    }
}

void MidiFile::mergeTracks()
{
    if (trackState == TrackState::joined)
        return;

    // A lone track only changes state: its events are neither sorted nor converted to absolute
    // ticks.
    if (tracks.size() == 1)
    {
        trackState = TrackState::joined;
        return;
    }

    // Deltas from different tracks cannot be compared, so this has to come before the merge.
    toAbsoluteTicks();

    size_t total = 0;
    for (auto& track : tracks)
        total += track->events.size();

    auto merged = std::make_unique<MidiFileTrack>();
    auto& events = merged->events;
    events.reserve (total);

    // Each track is one run; sorted runs merge instead of sorting the whole list again.
    std::vector<size_t> runStarts;
    for (auto& track : tracks)
    {
        // Taken before the track's events are added: tracks of 10, 5 and 5 events give starts 0,
        // 10 and 15. An empty track gives an empty run.
        runStarts.push_back (events.size());
        for (auto& event : track->events)
            events.push_back (std::move (event));
    }
    tracks.clear();

    mergeRuns (events, std::move (runStarts), eventComesFirst);

    tracks.push_back (std::move (merged));
    trackState = TrackState::joined;
}

void MidiFile::computeEventSeconds()
{
    // Remembered now because mergeTracks changes trackState.
    const bool wasSplit = trackState == TrackState::split;

    toAbsoluteTicks();

    // Split tracks, each holding only its own events, as a read leaves them:
    // the merged order is walked through pointers, and the events stay where
    // they are, as merging and splitting them again would leave them.
    std::vector<MidiFileEvent*> order;

    if (wasSplit && tracks.size() > 1 && eachEventIsInItsOwnTrack (tracks))
    {
        // Must come before the pointers are gathered: sorting moves events within their vectors,
        // and the pointers would then name the wrong ones.
        sortTracks();

        size_t total = 0;
        for (auto& track : tracks)
            total += track->events.size();

        order.reserve (total);
        std::vector<size_t> runStarts;

        for (auto& track : tracks)
        {
            runStarts.push_back (order.size());
            for (auto& event : track->events)
                order.push_back (&event);
        }

        mergeRuns (order, std::move (runStarts), pointedEventComesFirst);
        // Each event here names the track it sits in, so this is the index of an existing track
        // and the resize below can only shrink the list.
        const int highestTrack = timeInOrder (order, ticksPerQuarterNote);

        // Tracks after the last that holds events go; with only the first
        // left, it is the one joined track.
        tracks.resize ((size_t) highestTrack + 1);
        trackState = highestTrack > 0 ? TrackState::split : TrackState::joined;
        return;
    }

    // The way for tracks already joined, a single track, or events that name another track than
    // their own. A list that was joined before is timed in the order it has.
    mergeTracks();

    order.reserve (tracks[0]->events.size());
    for (auto& event : tracks[0]->events)
        order.push_back (&event);

    const int highestTrack = timeInOrder (order, ticksPerQuarterNote);

    // Splits again only if the tracks came in split and some event names a track beyond the first;
    // otherwise the joined track stays.
    if (wasSplit && highestTrack > 0)
    {
        // Taken out first, because clearing tracks would destroy the events about to be handed
        // out.
        auto merged = std::move (tracks[0]);
        tracks.clear();
        for (int i = 0; i <= highestTrack; ++i)
            tracks.push_back (std::make_unique<MidiFileTrack>());

        // Counting first lets each track reserve exactly what it will receive.
        std::vector<size_t> counts ((size_t) highestTrack + 1, 0);
        for (auto& event : merged->events)
            ++counts[(size_t) event.track];
        for (size_t i = 0; i < counts.size(); ++i)
            tracks[i]->reserve (counts[i]);

        // Walks the merged order, so the events of a track are handed over in that same order.
        for (auto& event : merged->events)
        {
            const auto index = (size_t) event.track;
            tracks[index]->append (std::move (event));
        }

        trackState = TrackState::split;
    }
}
