/*
 * Feeds byte strings, and text that spells bytes out, to MidiFile::read and checks the return
 * value, the stored events and the exact text written to std::cerr. The usual path is:
 * MidiFileBuilder, or header, trackChunk and concat, makes the bytes; readBytes or readText reads
 * them under a CerrCapture; the assertions then look into the MidiFile that was filled. Timing
 * tests go on to call computeEventSeconds, some of them after sortTracks or mergeTracks. Event
 * predicates and compareMidiFileEvents are tested directly on hand-made events. The tests share no
 * mutable state, only constant byte strings and parameter tables.
 */
#include "song/MidiFile.h"
#include "tests/support/CerrCapture.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using tavro::test::Bytes;
using tavro::test::CerrCapture;
using tavro::test::MidiFileBuilder;

namespace
{

// Keeps the return value apart from the diagnostics because a read can succeed and still print
// something, as with an unusual frame rate or a chunk length cut off at the end.
struct ReadResult
{
    bool ok;
    std::string errors;
};

// The caller owns the MidiFile, so a test can inspect it after the read or read into the same
// object again.
ReadResult readBytes (MidiFile& file, const Bytes& bytes)
{
    // Must exist before the read starts, or the diagnostics would go to the real std::cerr. The
    // return statement fetches the text while the capture is still alive.
    CerrCapture capture;
    // Building the string from two iterators keeps the zero bytes; a C string would stop at the
    // first one.
    std::istringstream in (std::string (bytes.begin(), bytes.end()));
    const bool ok = file.read (in);
    return { ok, capture.text() };
}

ReadResult readText (MidiFile& file, const std::string& text)
{
    CerrCapture capture;
    std::istringstream in (text);
    const bool ok = file.read (in);
    return { ok, capture.text() };
}

// Builds the 14-byte header chunk, so the first track chunk starts at offset 14 and its events at
// offset 22; the offsets in the expected diagnostics count from there. Track count and division
// are written high byte first: 480 is 0x01E0 and becomes 01 E0. The count is only what the file
// declares, and several tests let it differ from the chunks that follow.
Bytes header (int format, int tracks, int division)
{
    // The casts are required: braces don't allow an int variable to narrow to a byte implicitly.
    return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (uint8_t) format,
             (uint8_t) (tracks >> 8), (uint8_t) tracks, (uint8_t) (division >> 8), (uint8_t) division };
}

// Joins the parts without checking them, so a test can put a damaged or cut-off chunk behind a
// valid header.
Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

/** A track chunk holding these raw event bytes, with the right length. */
Bytes trackChunk (const Bytes& events)
{
    tavro::test::MidiTrackBuilder t;
    // The events go in raw, so an end of track has to be among them. The noEndOfTrack and
    // cutInsideNote cases depend on being able to leave it out.
    t.raw (events);
    return t.chunk();
}

//==============================================================================
// Bytes in, result and exact diagnostics out.
struct FailureCase
{
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and made of characters GoogleTest accepts in a name.
    const char* name;
    Bytes bytes;
    std::string errors;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. It makes a failing case show its name instead of a dump of its fields.
void PrintTo (const FailureCase& c, std::ostream* os) { *os << c.name; }

class MidiFileFailures : public ::testing::TestWithParam<FailureCase> {};

// A failure must show in both the return value and getReadStatus. The diagnostics are compared
// whole, so an extra, missing or reordered line fails the case too.
TEST_P (MidiFileFailures, FailWithTheirDiagnostics)
{
    MidiFile file;
    const auto r = readBytes (file, GetParam().bytes);
    EXPECT_FALSE (r.ok);
    EXPECT_FALSE (file.getReadStatus());
    EXPECT_EQ (r.errors, GetParam().errors);
}

// A complete event list for an empty track: delta 0, then the meta event FF 2F with length 0. It
// differs from eot further down, which has no delta because it stands for a stored event.
const Bytes endOfTrack { 0x00, 0xFF, 0x2F, 0x00 };

// Offsets can be checked by hand: in runningStatusAfterMeta the events start at 22, the text event
// with its delta takes 22 to 26, the next delta is at 27, and the data byte without a status is at
// 28. In tickSumOverflow the first delta is 7 * 2^28 + 268435455 = 2147483647, the largest tick,
// so one more tick is refused. In deltaBeyond32Bits the bytes 8F FF FF FF 7F give 4294967295.
// Where a message has a gap after "file" or "File", the name is empty because the bytes came from
// a stream.
INSTANTIATE_TEST_SUITE_P (Bytes, MidiFileFailures, ::testing::Values (
    FailureCase { "empty", {}, "Bad MIDI data input\n" },
    FailureCase { "notMidi", { 'h', 'e', 'l', 'l', 'o' }, "Error on line 1 at token: hello\nInvalid character in binary number (character is h)\nBad MIDI data input\n" },
    FailureCase { "commentOnly", { ';', ' ', 'x' }, "Bad MIDI data input\n" },
    FailureCase { "shortId", { 'M', 'T' }, "In file : unexpected end of file.\nExpecting 'h' at third byte, but found nothing.\n" },
    FailureCase { "wrongId", { 'M', 'X', 'h', 'd' }, "File  is not a MIDI file\nExpecting 'T' at second byte but got 'X'\n" },
    FailureCase { "wrongD", { 'M', 'T', 'h', 'x' }, "File  is not a MIDI file\nExpecting 'd' at fourth byte but got 'x'\n" },
    FailureCase { "headerSize7", { 'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 1, 0, 1, 1, 0xE0, 0 },
                  "File  is not a MIDI 1.0 Standard MIDI file.\nThe header size is 7 bytes.\n" },
    FailureCase { "format2", header (2, 1, 480), "Error: cannot handle a type-2 MIDI file\n" },
    FailureCase { "format0TwoTracks", header (0, 2, 480),
                  "Error: Type 0 MIDI file can only contain one track\nInstead track count is: 2\n" },
    FailureCase { "missingTrack", concat ({ header (1, 2, 480), trackChunk (endOfTrack) }),
                  "In file : unexpected end of file.\nExpecting 'M' at first byte in track, but found nothing.\n" },
    FailureCase { "wrongTrackId", concat ({ header (1, 1, 480), { 'M', 'T', 'r', 'x', 0, 0, 0, 0 } }),
                  "File  is not a MIDI file\nExpecting 'k' at fourth byte in track but got 'x'\n" },
    FailureCase { "otherChunk", concat ({ header (1, 1, 480), { 'X', 'F', 'I', 'H', 0, 0, 0, 0 } }),
                  "File  is not a MIDI file\nExpecting 'M' at first byte in track but got 'X'\n" },
    FailureCase { "runningStatusFirst", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0x3C, 0x40 }) }),
                  "Error: running command with no previous channel command at offset 23\n" },
    FailureCase { "runningStatusAfterMeta", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x3C }) }),
                  "Error: running command with no previous channel command at offset 28\n" },
    FailureCase { "dataByteTooLarge", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0x90, 0x3C, 0x80 }) }),
                  "MIDI data byte too large: 128\n" },
    FailureCase { "noEndOfTrack", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0x90, 0x3C, 0x40 }) }),
                  "Error: unexpected end of file.\n" },
    FailureCase { "cutInsideNote", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0x90, 0x3C }) }),
                  "Error: unexpected end of file.\n" },
    FailureCase { "deltaOfSixBytes", concat ({ header (1, 1, 480), trackChunk ({ 0x80, 0x80, 0x80, 0x80, 0x80, 0x00 }) }),
                  "VLV number is too large\n" },
    FailureCase { "metaLengthFiveBytes", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00 }) }),
                  "Error: meta-event length VLV is too large\n" },
    // Mended: a five-byte value above 32 bits is refused, not wrapped.
    FailureCase { "deltaBeyond32Bits", concat ({ header (1, 1, 480), trackChunk ({ 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00 }) }),
                  "VLV number is too large\n" },
    // Mended: absolute ticks that would pass 2^31 - 1 are refused.
    FailureCase { "tickSumOverflow", concat ({ header (1, 1, 480), trackChunk ({ 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40,
                                                                                0x01, 0xFF, 0x2F, 0x00 }) }),
                  "Error: absolute tick is too large at offset 31\n" },
    // Mended: a declared System Exclusive length beyond the file is an end of file, not an allocation.
    FailureCase { "hugeSysexLength", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0xF0, 0x87, 0xFF, 0xFF, 0x7F, 0x01 }) }),
                  "Error: unexpected end of file.\n" },
    FailureCase { "hugeMetaLength", concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x01 }) }),
                  "Error: unexpected end of file.\n" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MidiFile, ConstructsEmpty)
{
    // A new object isn't trackless: it has one empty track, 120 ticks per quarter note and a good
    // read status before anything is read.
    MidiFile file;
    EXPECT_EQ (file.getTrackCount(), 1);
    EXPECT_EQ (file.getEventCount (0), 0);
    EXPECT_EQ (file.getTicksPerQuarterNote(), 120);
    EXPECT_TRUE (file.getReadStatus());
}

TEST (MidiFile, ZeroTracksReadsAsNoEvents)
{
    MidiFile file;
    const auto r = readBytes (file, header (1, 0, 480));
    ASSERT_TRUE (r.ok) << r.errors;
    EXPECT_EQ (file.getTrackCount(), 0);
    // Timing has to cope with a file that has no tracks. Afterwards there is one empty track, so
    // event queries on track 0 work again.
    file.computeEventSeconds();
    EXPECT_EQ (file.getTrackCount(), 1);
    EXPECT_EQ (file.getEventCount (0), 0);
}

struct DivisionCase
{
    // The raw 16-bit header field. With the top bit clear it is ticks per quarter note; with it
    // set, the high byte is a negative frame rate and the low byte the ticks per frame.
    int division;
    int ticksPerQuarterNote;
    std::string warnings;
};

void PrintTo (const DivisionCase& c, std::ostream* os) { *os << "division " << c.division; }

class MidiFileDivision : public ::testing::TestWithParam<DivisionCase> {};

TEST_P (MidiFileDivision, GivesTicksPerQuarterNote)
{
    MidiFile file;
    const auto r = readBytes (file, concat ({ header (1, 1, GetParam().division), trackChunk (endOfTrack) }));
    // The diagnostics aren't streamed here because they are compared below: an unknown frame rate
    // gives a warning, not a failed read.
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (file.getTicksPerQuarterNote(), GetParam().ticksPerQuarterNote);
    EXPECT_EQ (r.errors, GetParam().warnings);
}

// 0xE728 has the high byte E7, which is -25 as a signed byte, and the low byte 0x28 = 40, so 25 *
// 40 = 1000. In the same way 0xE850 gives 24 * 80 = 1920. 0xE628 gives 26 * 40 = 1040 with a
// warning, since 26 isn't a known rate. 0xE700 has 0 ticks per frame, so the product is 0,
// accepted without a word like a plain 0.
INSTANTIATE_TEST_SUITE_P (Divisions, MidiFileDivision, ::testing::Values (
    DivisionCase { 480, 480, "" },
    DivisionCase { 0, 0, "" },
    DivisionCase { 0xE728, 1000, "" },
    DivisionCase { 0xE850, 1920, "" },
    DivisionCase { 0xE628, 1040, "Warning: unknown FPS: 26\nUsing non-standard FPS: 26\n" },
    DivisionCase { 0xE700, 0, "" }));

TEST (MidiFile, RunningStatusSurvivesMetaEvents)
{
    MidiFileBuilder b;
    // The event at delta 10 is written without a status byte. The reader must take 0x90 from the
    // note before the text event, so a meta event may not clear the remembered status.
    b.track().noteOn (0, 0, 0x3C, 0x40).text (0, 0x01, "hi").event (10, { 0x3E, 0x40 }).endOfTrack();
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    ASSERT_EQ (file.getEventCount (0), 4);
    // The stored event is complete: the status it shared in the file is filled in.
    EXPECT_EQ (file.getEvent (0, 2).bytes, Bytes ({ 0x90, 0x3E, 0x40 }));
    EXPECT_EQ (file.getEvent (0, 2).tick, 10);
    // A meta event keeps its length byte, here 02, in the stored bytes.
    EXPECT_EQ (file.getEvent (0, 1).bytes, Bytes ({ 0xFF, 0x01, 0x02, 'h', 'i' }));
}

TEST (MidiFile, RunningStatusForOneDataByteMessages)
{
    MidiFileBuilder b;
    // Program change (C2) and channel pressure (D2) take one data byte, so under running status a
    // single byte is a whole event. Reading two would swallow the next delta. The explicit D2 also
    // has to replace C2 as the remembered status.
    b.track().program (0, 2, 5).event (1, { 7 }).event (1, { 0xD2, 0x10 }).event (0, { 0x11 }).endOfTrack();
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    EXPECT_EQ (file.getEvent (0, 1).bytes, Bytes ({ 0xC2, 7 }));
    EXPECT_EQ (file.getEvent (0, 3).bytes, Bytes ({ 0xD2, 0x11 }));
}

TEST (MidiFile, StoresEventsAsTheyAreInTheFile)
{
    MidiFileBuilder b;
    auto& t = b.track();
    t.sysex (0, { 0x7E, 0x7F, 0x09, 0x01, 0xF7 }).sysex (5, { 0x01, 0x02 }, 0xF7);
    t.raw ({ 0x00, 0xF2 }).raw ({ 0x00, 0xE1, 0x00, 0x40 });   // F2 stands alone; its "data" are the next delta and status
    t.endOfTrack (3);
    MidiFile file;
    const auto r = readBytes (file, b.bytes());
    ASSERT_TRUE (r.ok) << r.errors;
    ASSERT_EQ (file.getEventCount (0), 5);
    // The stored System Exclusive event has no length in it, unlike a meta event; the F7 at the
    // end is there because it is part of the data.
    EXPECT_EQ (file.getEvent (0, 0).bytes, Bytes ({ 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
    EXPECT_EQ (file.getEvent (0, 1).bytes, Bytes ({ 0xF7, 0x01, 0x02 }));
    EXPECT_EQ (file.getEvent (0, 2).bytes, Bytes ({ 0xF2 }));
    EXPECT_EQ (file.getEvent (0, 3).bytes, Bytes ({ 0xE1, 0x00, 0x40 }));
    EXPECT_EQ (file.getEvent (0, 4).bytes, Bytes ({ 0xFF, 0x2F, 0x00 }));
    // Ticks are running sums of the deltas: 0 + 5 + 0 + 0 + 3 = 8.
    EXPECT_EQ (file.getEvent (0, 4).tick, 8);
    // Sequence numbers start at 1 and follow the order of reading; sorting and merging use them to
    // settle events on the same tick.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (file.getEvent (0, i).sequence, i + 1);
}

TEST (MidiFile, VariableLengthLimits)
{
    // Five-byte delta whose last byte is below 0x80: accepted.
    auto fiveByteDelta = concat ({ header (1, 1, 480), trackChunk ({ 0x80, 0x80, 0x80, 0x81, 0x00, 0xFF, 0x2F, 0x00 }) });
    MidiFile a;
    ASSERT_TRUE (readBytes (a, fiveByteDelta).ok);
    // The first three bytes add nothing, 0x81 adds 1 and the last byte 0, so the value is 1 * 128
    // + 0 = 128. The limit is on the number of bytes, five for a delta, even when the leading ones
    // are padding.
    EXPECT_EQ (a.getEvent (0, 0).tick, 128);

    // A meta length written in four bytes is accepted and stored as written.
    auto fourByteLength = concat ({ header (1, 1, 480), trackChunk ({ 0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x01, 'x', 0x00, 0xFF, 0x2F, 0x00 }) });
    MidiFile b;
    ASSERT_TRUE (readBytes (b, fourByteLength).ok);
    EXPECT_EQ (b.getEvent (0, 0).bytes, Bytes ({ 0xFF, 0x01, 0x80, 0x80, 0x80, 0x01, 'x' }));

    // The largest delta a file allows still fits.
    auto largest = concat ({ header (1, 1, 480), trackChunk ({ 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00 }) });
    MidiFile c;
    ASSERT_TRUE (readBytes (c, largest).ok);
    // 2147483647 is 2^31 - 1, the largest value of a 32-bit int tick. One tick more is the
    // tickSumOverflow case above.
    EXPECT_EQ (c.getEvent (0, 0).tick, 2147483647);
}

TEST (MidiFile, ChunkLengthDoesNotEndTheTrack)
{
    MidiFileBuilder b;
    // One declared length is too short and the other far too long. Both tracks must still be read
    // whole, because it is the end-of-track event that ends a track.
    b.track().noteOn (0, 0, 60, 100).noteOff (10, 0, 60).endOfTrack().declaredLength (3);
    b.track().noteOn (0, 1, 62, 100).endOfTrack().declaredLength (1000);
    MidiFile file;
    const auto r = readBytes (file, b.bytes());
    ASSERT_TRUE (r.ok) << r.errors;
    EXPECT_EQ (file.getEventCount (0), 3);
    EXPECT_EQ (file.getEventCount (1), 2);
}

TEST (MidiFile, FewerDeclaredTracksIgnoreTheRest)
{
    MidiFileBuilder b;
    b.track().endOfTrack();
    b.track().noteOn (0, 0, 60, 100).endOfTrack();
    // Only the declared track is read, so neither the second chunk nor the stray bytes behind it
    // may cause an error.
    b.declaredTracks (1).trailing ({ 0xDE, 0xAD });
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    EXPECT_EQ (file.getTrackCount(), 1);
}

TEST (MidiFile, LengthCutOffInTheLastTrackStillReads)
{
    // The last chunk has its id but just two of its four length bytes. That is reported yet counts
    // as success, and the track stays empty; a chunk whose id is missing fails instead, as in
    // missingTrack.
    auto bytes = concat ({ header (1, 2, 480), trackChunk (endOfTrack), { 'M', 'T', 'r', 'k', 0, 0 } });
    MidiFile file;
    const auto r = readBytes (file, bytes);
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.errors, "Error: unexpected end of file.\n");
    EXPECT_EQ (file.getTrackCount(), 2);
    EXPECT_EQ (file.getEventCount (1), 0);
}

// Builds one song twice, as binary and in text notation, and requires equal events and ticks.
TEST (MidiFile, ByteNotationReadsLikeItsBinaryTwin)
{
    MidiFileBuilder b (1, 96);
    b.track().tempo (0, 400000).text (0, 0x03, "Piano").endOfTrack (0);
    b.track().program (0, 0, 4).noteOn (0, 0, 60, 90).event (48, { 64, 90 }).noteOff (48, 0, 60)
             .controller (0, 0, 7, 100).sysex (0, { 0x41, 0x10, 0xF7 }).endOfTrack (96);

    // In this notation a bare pair is a hex byte, '60 a decimal byte, 4'6 the number 6 in four
    // bytes, v48 a variable-length number and quoted text its characters. t150 is a tempo in beats
    // per minute: 60000000 / 150 = 400000 microseconds per quarter note, the value given to the
    // builder. The '64 '90 after v48 has no status, so running status is covered here too.
    const std::string text =
        "; the same song spelled out\n"
        "\"MThd\" 4'6 2'1 2'2 2'96\n"
        "\"MTrk\" 4'21\n"
        "v0 ff 51 03 t150\n"
        "v0 ff 03 v5 \"Piano\"\n"
        "v0 ff 2f 00\n"
        "\"MTrk\" 4'36\n"
        "v0 c0 04  v0 90 '60 '90  v48 '64 '90  v48 80 3c 00\n"
        "v0 b0 07 '100   v0 f0 v3 41 10 f7\n"
        "v96 ff 2f v0\n";

    MidiFile binary, spelled;
    ASSERT_TRUE (readBytes (binary, b.bytes()).ok);
    const auto r = readText (spelled, text);
    ASSERT_TRUE (r.ok) << r.errors;

    ASSERT_EQ (spelled.getTrackCount(), binary.getTrackCount());
    EXPECT_EQ (spelled.getTicksPerQuarterNote(), 96);
    for (int t = 0; t < binary.getTrackCount(); ++t)
    {
        ASSERT_EQ (spelled.getEventCount (t), binary.getEventCount (t)) << "track " << t;
        for (int i = 0; i < binary.getEventCount (t); ++i)
        {
            EXPECT_EQ (spelled.getEvent (t, i).bytes, binary.getEvent (t, i).bytes) << t << ":" << i;
            EXPECT_EQ (spelled.getEvent (t, i).tick, binary.getEvent (t, i).tick) << t << ":" << i;
        }
    }
}

TEST (MidiFile, ByteNotationErrorStillParsesWhatWasMade)
{
    // The conversion fails on its last line; the bytes before it are a whole file.
    const std::string text = "\"MThd\" 4'6 2'0 2'1 2'480\n\"MTrk\" 4'4 v0 ff 2f 00\nzz\n";
    MidiFile file;
    const auto r = readText (file, text);
    // A conversion error doesn't fail the read by itself; the bytes made before it are still
    // parsed. In the notMidi case the very first token is bad, nothing has been made, and the read
    // fails.
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.errors, "Error on line 3 at token: zz\nInvalid character in hexadecimal number.\n");
    EXPECT_EQ (file.getEventCount (0), 1);
}

TEST (MidiFile, ReadByPathRecordsTheFileName)
{
    MidiFileBuilder b;
    b.track().noteOn (0, 0, 60, 100).endOfTrack();
    // The process id keeps test processes that run at the same time from using one another's file.
    const std::string path = ::testing::TempDir() + "tavro-midifile-" + std::to_string (getpid()) + ".mid";
    b.writeTo (path);

    MidiFile file;
    EXPECT_TRUE (file.read (path));
    // The name is recorded without its folders.
    EXPECT_EQ (file.getFileName(), path.substr (path.find_last_of ('/') + 1));
    std::remove (path.c_str());

    CerrCapture capture;
    MidiFile missing;
    EXPECT_FALSE (missing.read ("/nonexistent/folder/song.mid"));
    EXPECT_FALSE (missing.getReadStatus());
    // A file that can't be opened gives a false result but no diagnostic, so a caller who wants a
    // message has to print it.
    EXPECT_EQ (capture.text(), "");
}

TEST (MidiFile, DiagnosticsNameTheFile)
{
    // The inner scope closes the stream, and so flushes it, before the file is read.
    const std::string path = ::testing::TempDir() + "tavro-broken-" + std::to_string (getpid()) + ".mid";
    {
        std::ofstream f (path, std::ios::binary);
        f << "MTx";
    }
    CerrCapture capture;
    MidiFile file;
    EXPECT_FALSE (file.read (path));
    std::remove (path.c_str());
    const auto name = path.substr (path.find_last_of ('/') + 1);
    EXPECT_EQ (capture.text(), "File " + name + " is not a MIDI file\nExpecting 'h' at third byte but got 'x'\n");
}

//==============================================================================
TEST (MidiFile, SecondsWithoutTempoAreAt120Bpm)
{
    MidiFileBuilder b (1, 480);
    b.track().noteOn (0, 0, 60, 100).noteOff (480, 0, 60).noteOn (480, 0, 62, 100).endOfTrack (240);
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    // Without a tempo event a quarter note lasts 0.5 s. At 480 ticks per quarter note, ticks 0,
    // 480, 960 and 1200 fall at 0, 0.5, 1 and 1.25 s.
    file.computeEventSeconds();
    ASSERT_EQ (file.getEventCount (0), 4);
    EXPECT_DOUBLE_EQ (file.getEvent (0, 0).seconds, 0.0);
    EXPECT_DOUBLE_EQ (file.getEvent (0, 1).seconds, 0.5);
    EXPECT_DOUBLE_EQ (file.getEvent (0, 2).seconds, 1.0);
    EXPECT_DOUBLE_EQ (file.getEvent (0, 3).seconds, 1.25);
}

// A tempo in one track applies to the others as well. Ticks 0 to 960 run at the default 120 BPM
// and take 1 s; from there a quarter note lasts 1 s, so tick 1440 is at 2 s in both tracks.
TEST (MidiFile, TempoGovernsTheTicksAfterIt)
{
    MidiFileBuilder b (1, 480);
    b.track().tempo (960, 1000000).endOfTrack (480);
    b.track().noteOn (960, 0, 60, 100).noteOff (480, 0, 60).endOfTrack();
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    file.computeEventSeconds();
    ASSERT_EQ (file.getTrackCount(), 2);
    EXPECT_DOUBLE_EQ (file.getEvent (0, 0).seconds, 1.0);    // the tempo event itself
    EXPECT_DOUBLE_EQ (file.getEvent (1, 0).seconds, 1.0);    // same tick: unchanged
    EXPECT_DOUBLE_EQ (file.getEvent (1, 1).seconds, 2.0);    // 480 ticks at 60 BPM
    EXPECT_DOUBLE_EQ (file.getEvent (0, 1).seconds, 2.0);
}

TEST (MidiFile, ZeroTempoIsIgnoredForTiming)
{
    MidiFileBuilder b (1, 480);
    b.track().tempo (0, 0).noteOn (480, 0, 60, 100).endOfTrack();
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    // -1 means the event gives no tempo. A tempo of zero microseconds gets the same answer as an
    // event that isn't a tempo, and timing goes on at 120 BPM: 480 ticks take 0.5 s.
    EXPECT_DOUBLE_EQ (file.getEvent (0, 0).getTempoBpm(), -1.0);
    file.computeEventSeconds();
    EXPECT_DOUBLE_EQ (file.getEvent (0, 1).seconds, 0.5);
}

TEST (MidiFile, ZeroDivisionTimesEverythingAtZero)
{
    MidiFileBuilder b (1, 0);
    b.track().noteOn (480, 0, 60, 100).endOfTrack (480);
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    // With no ticks per quarter note there is nothing to divide by, so the times stay at zero
    // rather than becoming infinite or not a number.
    file.computeEventSeconds();
    EXPECT_EQ (file.getEvent (0, 0).seconds, 0.0);
    EXPECT_EQ (file.getEvent (0, 1).seconds, 0.0);
}

TEST (MidiFile, SameTickAcrossTracksKeepsTrackOrder)
{
    MidiFileBuilder b;
    // The controller values 1, 2 and 3 mark the track an event came from, so its origin can still
    // be told after the merge. The end-of-track events share tick 100 with them.
    b.track().controller (100, 0, 7, 1).endOfTrack();
    b.track().controller (100, 1, 7, 2).endOfTrack();
    b.track().controller (100, 2, 7, 3).endOfTrack();
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    file.sortTracks();
    file.computeEventSeconds();
    ASSERT_EQ (file.getTrackState(), MidiFile::TrackState::split);
    ASSERT_EQ (file.getTrackCount(), 3);
    for (int t = 0; t < 3; ++t)
    {
        ASSERT_EQ (file.getEventCount (t), 2);
        EXPECT_EQ (file.getEvent (t, 0).bytes[2], t + 1);
        EXPECT_EQ (file.getEvent (t, 0).track, t);
    }

    file.mergeTracks();
    ASSERT_EQ (file.getTrackCount(), 1);
    EXPECT_EQ (file.getTrackState(), MidiFile::TrackState::joined);
    // Read order decides within a tick: track 0's events, then track 1's ...
    ASSERT_EQ (file.getEventCount (0), 6);
    EXPECT_EQ (file.getEvent (0, 0).bytes, Bytes ({ 0xB0, 7, 1 }));
    // End-of-track events stay in the merged track, even in the middle of it. Their sequence
    // numbers place them before the next track's events, and sequence is compared before the rule
    // that puts an end of track last.
    EXPECT_TRUE (file.getEvent (0, 1).isEndOfTrack());
    EXPECT_EQ (file.getEvent (0, 2).bytes, Bytes ({ 0xB1, 7, 2 }));
    EXPECT_TRUE (file.getEvent (0, 3).isEndOfTrack());
    EXPECT_EQ (file.getEvent (0, 4).bytes, Bytes ({ 0xB2, 7, 3 }));
    EXPECT_TRUE (file.getEvent (0, 5).isEndOfTrack());
}

TEST (MidiFile, OneTrackFileStaysJoinedAfterTiming)
{
    MidiFileBuilder b (0, 480);
    b.track().noteOn (0, 0, 60, 100).endOfTrack();
    MidiFile file;
    ASSERT_TRUE (readBytes (file, b.bytes()).ok);
    file.computeEventSeconds();
    // A file read with a single track counts as joined from the start, and timing must not change
    // that.
    EXPECT_EQ (file.getTrackState(), MidiFile::TrackState::joined);
    EXPECT_EQ (file.getTrackCount(), 1);
}

//==============================================================================
struct PredicateCase
{
    Bytes bytes;
    bool note, noteOn, noteOff, tempo;
};

void PrintTo (const PredicateCase& c, std::ostream* os)
{
    *os << "bytes";
    for (auto b : c.bytes)
        *os << ' ' << std::hex << (int) b << std::dec;
}

class MidiFileEventPredicates : public ::testing::TestWithParam<PredicateCase> {};

// The length must be exact: a note has three bytes and a tempo event six, so one byte more or
// fewer matches nothing. An event without bytes must be handled too.
TEST_P (MidiFileEventPredicates, ClassifyByLengthAndStatus)
{
    MidiFileEvent e;
    e.bytes = GetParam().bytes;
    EXPECT_EQ (e.isNote(), GetParam().note);
    EXPECT_EQ (e.isNoteOn(), GetParam().noteOn);
    EXPECT_EQ (e.isNoteOff(), GetParam().noteOff);
    EXPECT_EQ (e.isTempo(), GetParam().tempo);
}

// 0x9F with velocity 0 is a note-on by status but counts as a note-off. 0xA0 has three bytes and a
// key but isn't a note.
INSTANTIATE_TEST_SUITE_P (Events, MidiFileEventPredicates, ::testing::Values (
    PredicateCase { { 0x90, 60, 100 }, true, true, false, false },
    PredicateCase { { 0x9F, 60, 0 }, true, false, true, false },
    PredicateCase { { 0x80, 60, 64 }, true, false, true, false },
    PredicateCase { { 0x90, 60 }, false, false, false, false },
    PredicateCase { { 0x90, 60, 100, 1 }, false, false, false, false },
    PredicateCase { { 0xA0, 60, 100 }, false, false, false, false },
    PredicateCase { { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }, false, false, false, true },
    PredicateCase { { 0xFF, 0x51, 0x03, 0x07, 0xA1 }, false, false, false, false },
    PredicateCase { {}, false, false, false, false }));

TEST (MidiFileEvent, TempoValues)
{
    MidiFileEvent e;
    e.bytes = { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 };
    // 07 A1 20 is 500000 microseconds per quarter note, and 60000000 / 500000 = 120 BPM.
    EXPECT_DOUBLE_EQ (e.getTempoBpm(), 120.0);
    EXPECT_DOUBLE_EQ (e.getTempoSecondsPerTick (480), 0.5 / 480);
    EXPECT_EQ (e.getTempoSecondsPerTick (0), 0.0);

    MidiFileEvent other;
    other.bytes = { 0x90, 60, 100 };
    EXPECT_DOUBLE_EQ (other.getTempoBpm(), -1.0);
}

// Makes a stored event, without a delta. Events left at sequence 0 tie on sequence, so the
// comparison goes on to the rules about their content.
MidiFileEvent ev (int tick, Bytes bytes, int sequence = 0)
{
    MidiFileEvent e;
    e.tick = tick;
    e.bytes = std::move (bytes);
    e.sequence = sequence;
    return e;
}

struct OrderCase
{
    const char* rule;
    MidiFileEvent first, second;
};

void PrintTo (const OrderCase& c, std::ostream* os) { *os << c.rule; }

class MidiFileEventOrder : public ::testing::TestWithParam<OrderCase> {};

// Compares both ways round, because a sort needs the order to be antisymmetric: swapping the
// events must swap the sign.
TEST_P (MidiFileEventOrder, FirstRuleThatDecidesWins)
{
    EXPECT_LT (compareMidiFileEvents (GetParam().first, GetParam().second), 0) << GetParam().rule;
    EXPECT_GT (compareMidiFileEvents (GetParam().second, GetParam().first), 0) << GetParam().rule;
}

const Bytes eot { 0xFF, 0x2F, 0x00 };
const Bytes text { 0xFF, 0x01, 0x01, 'a' };

// The rules are listed from strongest to weakest, and several pairs would come out the other way
// under a later rule. In "tick" the earlier event has the higher sequence; in "sequence" an end of
// track comes before a text; in "note-on before note-off" the note-on has the higher key, 70
// against 60; in "lower controller" number 7 wins although its value, 100, is larger.
INSTANTIATE_TEST_SUITE_P (Rules, MidiFileEventOrder, ::testing::Values (
    OrderCase { "tick", ev (1, eot, 9), ev (2, { 0x90, 1, 1 }, 1) },
    OrderCase { "sequence", ev (5, eot, 3), ev (5, text, 4) },
    OrderCase { "end of track last", ev (5, { 0x90, 60, 1 }), ev (5, eot) },
    OrderCase { "meta before others", ev (5, text), ev (5, { 0xB0, 7, 1 }) },
    OrderCase { "non-note before note", ev (5, { 0xC0, 1 }), ev (5, { 0x90, 60, 1 }) },
    OrderCase { "note-on before note-off", ev (5, { 0x90, 70, 1 }), ev (5, { 0x80, 60, 1 }) },
    OrderCase { "lower key", ev (5, { 0x90, 60, 1 }), ev (5, { 0x91, 61, 1 }) },
    OrderCase { "lower controller", ev (5, { 0xB0, 7, 100 }), ev (5, { 0xB0, 10, 1 }) },
    OrderCase { "lower controller value", ev (5, { 0xB0, 7, 1 }), ev (5, { 0xB0, 7, 2 }) }));

// Two meta events, two notes on the same key whatever their channel and velocity, and two other
// channel messages that aren't controllers compare as equal when tick and sequence tie.
TEST (MidiFileEventOrder, UndecidedPairsAreEqual)
{
    EXPECT_EQ (compareMidiFileEvents (ev (5, text), ev (5, { 0xFF, 0x03, 0x00 })), 0);
    EXPECT_EQ (compareMidiFileEvents (ev (5, { 0x90, 60, 1 }), ev (5, { 0x91, 60, 9 })), 0);
    EXPECT_EQ (compareMidiFileEvents (ev (5, { 0xC0, 1 }), ev (5, { 0xE0, 0, 64 })), 0);
}

TEST (MidiFile, SortTracksOrdersEventsWithoutSequence)
{
    MidiFile file;
    auto& track = file[0];
    // The events are appended out of order and all have sequence 0, so tick and content alone must
    // give the expected order.
    for (auto e : { ev (10, { 0x90, 62, 1 }), ev (10, eot), ev (0, { 0x80, 60, 0 }), ev (10, { 0xB0, 7, 1 }), ev (10, text) })
        track.append (std::make_unique<MidiFileEvent> (e));
    file.sortTracks();
    EXPECT_EQ (file.getEvent (0, 0).tick, 0);
    EXPECT_EQ (file.getEvent (0, 1).bytes, text);
    EXPECT_EQ (file.getEvent (0, 2).bytes, Bytes ({ 0xB0, 7, 1 }));
    EXPECT_EQ (file.getEvent (0, 3).bytes, Bytes ({ 0x90, 62, 1 }));
    EXPECT_EQ (file.getEvent (0, 4).bytes, eot);
}

//==============================================================================
// Mended: declared counts never size memory beyond the bytes that exist.
TEST (MidiFile, DeclaredCountsDoNotReserveMemory)
{
    // 65535 tracks declared in a file of a few bytes.
    auto bytes = concat ({ header (1, 0xFFFF, 480), { 'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF } , endOfTrack });
    MidiFile file;
    const auto r = readBytes (file, bytes);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (file.getTrackCount(), 0xFFFF);
    size_t reserved = 0;
    for (int t = 0; t < file.getTrackCount(); ++t)
        reserved += file[t].events.capacity();
    // Capacity is counted in events. An average below 100 for each track leaves room for small
    // reservations but not for one based on the declared length.
    EXPECT_LT (reserved, 100u * 0xFFFF);
}

TEST (MidiFile, ManyEmptyTracksReserveOnlyWhatTheBytesHold)
{
    // A valid file of 65535 tracks, each only an end of track.
    Bytes bytes = header (1, 0xFFFF, 480);
    for (int t = 0; t < 0xFFFF; ++t)
    {
        auto c = trackChunk (endOfTrack);
        if (t % 2 == 0)
            c[4] = c[5] = c[6] = c[7] = 0x7F;   // lengths that lie
        bytes.insert (bytes.end(), c.begin(), c.end());
    }

    MidiFile file;
    const auto r = readBytes (file, bytes);
    ASSERT_TRUE (r.ok) << r.errors;
    size_t reserved = 0;
    for (int t = 0; t < file.getTrackCount(); ++t)
    {
        EXPECT_EQ (file.getEventCount (t), 1);
        reserved += file[t].events.capacity();
    }
    // Each event takes at least two bytes; allow the tracks' share of slack.
    EXPECT_LT (reserved, bytes.size() * 4);
}

// A second read must replace everything from the first: tracks, events, division and the sequence
// count, which starts at 1 again.
TEST (MidiFile, ReadsTheSameObjectTwice)
{
    MidiFileBuilder one;
    one.track().noteOn (0, 0, 60, 100).endOfTrack();
    one.track().endOfTrack();
    MidiFileBuilder two (0, 96);
    two.track().endOfTrack();

    MidiFile file;
    ASSERT_TRUE (readBytes (file, one.bytes()).ok);
    ASSERT_TRUE (readBytes (file, two.bytes()).ok);
    EXPECT_EQ (file.getTrackCount(), 1);
    EXPECT_EQ (file.getEventCount (0), 1);
    EXPECT_EQ (file.getTicksPerQuarterNote(), 96);
    EXPECT_EQ (file.getEvent (0, 0).sequence, 1);
}

// Split tracks are timed where they lie; the result must be the one the
// merged track gives, to the last bit, and each track in the merged order.
TEST (MidiFile, TimingSplitTracksGivesTheSecondsOfTheMergedTrack)
{
    // Ticks 97 and 147 hold tempos from more than one track, so the result depends on their order.
    // In read order the last one wins: 123457 from the third track after tick 97, and 900000 from
    // the second after tick 147. The zero tempo at tick 97 must change nothing.
    MidiFileBuilder b (1, 96);
    b.track().tempo (0, 400000).text (0, 0x03, "conductor").tempo (97, 333333)
             .tempo (0, 0).tempo (50, 700001).endOfTrack (13);
    b.track().noteOn (0, 0, 60, 90).tempo (97, 250000).noteOn (0, 0, 62, 90)
             .noteOff (1, 0, 60).controller (49, 0, 7, 3).tempo (0, 900000).endOfTrack (200);
    b.track().noteOn (97, 1, 40, 90).tempo (0, 123457).noteOff (50, 1, 40).noteOn (0, 1, 41, 1).endOfTrack (3);

    MidiFile split, merged;
    ASSERT_TRUE (readBytes (split, b.bytes()).ok);
    ASSERT_TRUE (readBytes (merged, b.bytes()).ok);

    split.sortTracks();
    split.computeEventSeconds();
    merged.mergeTracks();
    merged.computeEventSeconds();

    ASSERT_EQ (split.getTrackState(), MidiFile::TrackState::split);
    ASSERT_EQ (split.getTrackCount(), 3);
    ASSERT_EQ (merged.getTrackCount(), 1);

    // Sequence numbers are the key because they identify an event in both objects, while its index
    // differs.
    std::map<int, double> secondsBySequence;
    for (int i = 0; i < merged.getEventCount (0); ++i)
        secondsBySequence[merged.getEvent (0, i).sequence] = merged.getEvent (0, i).seconds;

    size_t compared = 0;
    for (int t = 0; t < split.getTrackCount(); ++t)
    {
        int lastIndexInMerged = -1;
        for (int i = 0; i < split.getEventCount (t); ++i)
        {
            const auto& event = split.getEvent (t, i);
            EXPECT_EQ (event.track, t);
            // Compared with EXPECT_EQ on purpose: a tolerance would hide a different order of
            // floating-point sums. If the sequence isn't in the merged track, at() throws, so the
            // unbounded search below is reached only when it will find the event.
            EXPECT_EQ (event.seconds, secondsBySequence.at (event.sequence)) << "track " << t << " event " << i;

            int indexInMerged = 0;
            while (merged.getEvent (0, indexInMerged).sequence != event.sequence)
                ++indexInMerged;
            // Indices that keep rising show that the track has its events in the same relative
            // order as the merged one.
            EXPECT_GT (indexInMerged, lastIndexInMerged) << "track " << t << " event " << i;
            lastIndexInMerged = indexInMerged;
            ++compared;
        }
    }
    // Equal counts show that no merged event is absent from the split tracks.
    EXPECT_EQ (compared, (size_t) merged.getEventCount (0));
    // Guards against both objects agreeing merely because their times were never computed.
    EXPECT_GT (split.getEvent (1, split.getEventCount (1) - 1).seconds, 1.0);
}

} // namespace
