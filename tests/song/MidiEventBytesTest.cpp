/*
 * Holds MidiEventBytes to the behaviour of a std::vector of bytes, both while the bytes fit inside
 * the object and once they are on the heap. Patterned contents from counting go into both
 * containers, and expectSame compares them through sizes, iterators, conversions and operators.
 * One test builds, copies, moves and assigns across chosen sizes, another makes thousands of
 * random edits on both sides, and the last sends short and long events through MidiFile, whose own
 * steps move them around.
 */
#include "song/MidiEventBytes.h"
#include "song/MidiFile.h"
#include "tests/support/CerrCapture.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <sstream>
#include <utility>

using tavro::test::Bytes;

namespace
{

// Rising values make a shifted, missing or doubled byte visible, which a constant fill would hide.
// Values wrap after 255, so counting (3, 0xFF) gives FF 00 01.
Bytes counting (size_t size, uint8_t first = 0)
{
    Bytes bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t) (first + i);
    return bytes;
}

void expectSame (const Bytes& expected, const MidiEventBytes& actual)
{
    // A wrong size ends the helper here, before the contents are compared.
    ASSERT_EQ (expected.size(), actual.size());
    EXPECT_EQ (expected.empty(), actual.empty());
    EXPECT_GE (actual.capacity(), actual.size());
    // Equality is tried with the vector on either side, as the two orders may resolve to different
    // operators.
    EXPECT_TRUE (actual == expected);
    EXPECT_TRUE (expected == actual);
    EXPECT_FALSE (actual != expected);
    EXPECT_EQ (expected, Bytes (actual));
    EXPECT_EQ (expected, Bytes (actual.begin(), actual.end()));
}

// Sizes on both sides of what the object holds without the heap.
class MidiEventBytesSizes : public ::testing::TestWithParam<size_t> {};

TEST_P (MidiEventBytesSizes, BuildCopyMoveAndCompareAsAVector)
{
    const auto bytes = counting (GetParam(), 0x40);

    const MidiEventBytes fromVector (bytes);
    expectSame (bytes, fromVector);

    // List iterators cannot be subtracted and their elements are not contiguous, so this
    // constructor has to work by stepping through the range alone.
    const std::list<uint8_t> listed (bytes.begin(), bytes.end());
    expectSame (bytes, MidiEventBytes (listed.begin(), listed.end()));
    expectSame (bytes, MidiEventBytes (bytes.data(), bytes.size()));

    MidiEventBytes copy (fromVector);
    expectSame (bytes, copy);
    EXPECT_TRUE (copy == fromVector);

    MidiEventBytes moved (std::move (copy));
    expectSame (bytes, moved);
    // The moved-from object is read on purpose: it must be empty, not merely valid.
    EXPECT_TRUE (copy.empty());

    // Assignments across every pair of the two forms.
    for (size_t other : { (size_t) 0, (size_t) 2, MidiEventBytes::inlineCapacity, (size_t) 100 })
    {
        // The target starts with other contents of another size, so each assignment has to
        // replace, grow or shrink what is there. The different first values (1 to 4 against 0x40)
        // keep old bytes from passing as new ones.
        MidiEventBytes target (counting (other, 1));
        target = fromVector;
        expectSame (bytes, target);

        MidiEventBytes source (fromVector), movedInto (counting (other, 2));
        movedInto = std::move (source);
        expectSame (bytes, movedInto);

        MidiEventBytes fromAVector (counting (other, 3));
        fromAVector = bytes;
        expectSame (bytes, fromAVector);

        // Both sides are checked after the swap: bytes held inside an object have to be carried
        // over, since exchanging pointers only works for the heap form.
        MidiEventBytes a (fromVector), b (counting (other, 4));
        a.swap (b);
        expectSame (counting (other, 4), a);
        expectSame (bytes, b);
    }

    // An assignment that released its own block before copying would read freed memory here.
    MidiEventBytes self (fromVector);
    self = self;
    expectSame (bytes, self);
}

// The sizes just below, at and just above inlineCapacity are where the storage form changes.
INSTANTIATE_TEST_SUITE_P (Sizes, MidiEventBytesSizes, ::testing::Values (
    0u, 1u, 3u, MidiEventBytes::inlineCapacity - 1, MidiEventBytes::inlineCapacity,
    MidiEventBytes::inlineCapacity + 1, 64u, 5000u));

TEST (MidiEventBytes, BraceListsAndOrder)
{
    MidiEventBytes bytes { 0xFF, 0x51, 0x03 };
    EXPECT_TRUE (bytes == Bytes ({ 0xFF, 0x51, 0x03 }));

    bytes = { 0x90, 60, 100 };
    EXPECT_EQ (3u, bytes.size());
    EXPECT_EQ (0x90, bytes[0]);
    EXPECT_EQ (100, bytes.back());
    EXPECT_EQ (60, bytes.at (1));
    // Three bytes have the indices 0 to 2, so 3 is the first one that must throw.
    EXPECT_THROW (bytes.at (3), std::out_of_range);

    // The first differing byte decides; if there is none, the shorter sequence comes first, and
    // equal sequences are not less.
    EXPECT_TRUE (MidiEventBytes ({ 1, 2 }) < MidiEventBytes ({ 1, 3 }));
    EXPECT_TRUE (MidiEventBytes ({ 1, 2 }) < MidiEventBytes ({ 1, 2, 0 }));
    EXPECT_FALSE (MidiEventBytes ({ 1, 2 }) < MidiEventBytes ({ 1, 2 }));
}

// Every editing call checked against std::vector on the same steps, across
// the move from inside the object to the heap; inserts of its own bytes too.
TEST (MidiEventBytes, EditsMatchAVector)
{
    // The fixed seed repeats the same steps on each run, so the step number in a failure message
    // can be reproduced.
    std::mt19937 random (12);
    Bytes expected;
    MidiEventBytes actual;

    for (int step = 0; step < 4000; ++step)
    {
        const auto size = expected.size();
        // Gives an insert position from 0 to size inclusive, so inserting at the end occurs too.
        // The size is the one before this step's edit.
        const auto at = [&] { return size == 0 ? (size_t) 0 : (size_t) random() % (size + 1); };
        const uint8_t value = (uint8_t) random();

        switch (random() % 11)
        {
            case 0: case 1:
                expected.push_back (value);
                actual.push_back (value);
                break;
            case 2:
            {
                const auto where = at();
                expected.insert (expected.begin() + (std::ptrdiff_t) where, value);
                actual.insert (actual.begin() + where, value);
                break;
            }
            case 3:
            {
                const auto more = counting ((size_t) random() % 20, value);
                const auto where = at();
                expected.insert (expected.begin() + (std::ptrdiff_t) where, more.begin(), more.end());
                actual.insert (actual.begin() + where, more.begin(), more.end());
                break;
            }
            case 4:
            {
                // A stretch of its own bytes, inserted into itself.
                const auto from = at(), to = from + (size_t) random() % (size - from + 1), where = at();
                // The vector gets a separate copy because inserting a range of a vector into
                // itself is undefined. The object under test gets iterators into its own bytes and
                // must cope when the insert shifts or reallocates them.
                const Bytes copy (expected.begin() + (std::ptrdiff_t) from, expected.begin() + (std::ptrdiff_t) to);
                expected.insert (expected.begin() + (std::ptrdiff_t) where, copy.begin(), copy.end());
                actual.insert (actual.begin() + where, actual.begin() + from, actual.begin() + to);
                break;
            }
            case 5:
                if (size > 0)
                {
                    // Here from is a valid index and to may equal it or the size, so empty
                    // erasures and erasures up to the end both occur.
                    const auto from = (size_t) random() % size, to = from + (size_t) random() % (size - from + 1);
                    expected.erase (expected.begin() + (std::ptrdiff_t) from, expected.begin() + (std::ptrdiff_t) to);
                    actual.erase (actual.begin() + from, actual.begin() + to);
                }
                break;
            case 6:
            {
                const auto newSize = (size_t) random() % 40;
                // The new size is 0 to 39, so this shrinks as well as grows; the value only fills
                // bytes that are added.
                expected.resize (newSize, value);
                actual.resize (newSize, value);
                break;
            }
            case 7:
                if (size > 0)
                {
                    expected.pop_back();
                    actual.pop_back();
                }
                break;
            case 8:
            {
                const auto more = counting ((size_t) random() % 30, value);
                expected.insert (expected.end(), more.begin(), more.end());
                actual.append (more.data(), more.size());
                break;
            }
            case 9:
                // Clears in about one step out of 88, leaving long runs in which the contents can
                // grow.
                if (random() % 8 == 0)
                {
                    expected.clear();
                    actual.clear();
                }
                break;
            default:
            {
                // Its own bytes, appended to itself.
                const Bytes copy (expected);
                expected.insert (expected.end(), copy.begin(), copy.end());
                // The source pointer refers to the very block that the append may have to replace.
                actual.append (actual.data(), actual.size());
                // Doubling would otherwise grow without bound; cutting back to 50 keeps the steps
                // cheap.
                if (expected.size() > 200)
                {
                    expected.resize (50);
                    actual.resize (50);
                }
                break;
            }
        }

        // Stops at the first difference, since every later step would build on unequal contents.
        ASSERT_TRUE (actual == expected) << "after step " << step;
    }
}

// Events whose bytes are held inside and those on the heap keep them through
// reading, sorting, timing and merging, which all move events.
TEST (MidiEventBytes, LongAndShortEventsSurviveTheReaderMovingThem)
{
    const Bytes longText (300, 'a');
    // The values 0 to 99 stay below 0x80, where MIDI status bytes begin.
    const Bytes longSysEx = counting (100, 0);

    tavro::test::MidiFileBuilder builder (1, 480);
    builder.track().tempo (0, 500000).meta (0, 0x01, longText).meta (10, 0x05, { 'l', 'a' }).endOfTrack();
    builder.track().event (5, { 0x90, 60, 100 }).sysex (0, longSysEx).event (5, { 0x80, 60, 0 }).endOfTrack();

    MidiFile file;
    tavro::test::CerrCapture capture;
    const auto bytes = builder.bytes();
    std::istringstream in (std::string (bytes.begin(), bytes.end()));
    ASSERT_TRUE (file.read (in)) << capture.text();

    file.sortTracks();
    file.computeEventSeconds();
    ASSERT_EQ (2, file.getTrackCount());
    // The end of track marker counts as an event, hence four in each track.
    ASSERT_EQ (4, file.getEventCount (0));
    ASSERT_EQ (4, file.getEventCount (1));

    // 82 2C is the length 300 in seven-bit groups: 2 * 128 + 44. A meta event keeps its length
    // bytes, while the System Exclusive event below holds only 0xF0 and the data.
    Bytes textEvent { 0xFF, 0x01, 0x82, 0x2C };
    textEvent.insert (textEvent.end(), longText.begin(), longText.end());
    // Index 1, because the tempo event lies on the same tick and sorting must leave it in front.
    EXPECT_TRUE (file.getEvent (0, 1).bytes == textEvent);
    EXPECT_TRUE (file.getEvent (0, 2).bytes == Bytes ({ 0xFF, 0x05, 0x02, 'l', 'a' }));

    Bytes sysExEvent { 0xF0 };
    sysExEvent.insert (sysExEvent.end(), longSysEx.begin(), longSysEx.end());
    EXPECT_TRUE (file.getEvent (1, 1).bytes == sysExEvent);
    EXPECT_TRUE (file.getEvent (1, 2).bytes == Bytes ({ 0x80, 60, 0 }));

    file.mergeTracks();
    ASSERT_EQ (8, file.getEventCount (0));
    // Searches the whole merged track for the two long events, so their positions there do not
    // matter.
    int longOnes = 0;
    for (int i = 0; i < file.getEventCount (0); ++i)
        longOnes += file.getEvent (0, i).bytes == textEvent || file.getEvent (0, i).bytes == sysExEvent ? 1 : 0;
    EXPECT_EQ (2, longOnes);
}

} // namespace
