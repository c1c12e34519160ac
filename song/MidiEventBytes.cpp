/*
 * Holds the bytes of one MIDI event, either inside the object or, once they outgrow it, in a heap
 * block that starts with its size and capacity. Insertions and growing resizes go through openGap,
 * which calls grow when room is short and moves the tail. Either step can move the bytes, so
 * positions are turned into offsets first and earlier pointers must not be used afterwards.
 */
#include "song/MidiEventBytes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

namespace
{
    // True when the bytes lie inside the block [begin, begin + size).
    bool overlaps (const uint8_t* bytes, const uint8_t* begin, size_t size)
    {
        // The function objects give a total order even for pointers into unrelated arrays, where
        // the plain operators promise none.
        return std::greater_equal<const uint8_t*>() (bytes, begin)
            && std::less<const uint8_t*>() (bytes, begin + size);
    }
}

MidiEventBytes& MidiEventBytes::operator= (const MidiEventBytes& other)
{
    if (this != &other)
        assign (other.data(), other.size());

    return *this;
}

uint8_t& MidiEventBytes::at (size_t index)
{
    if (index >= size())
        throw std::out_of_range ("MidiEventBytes::at");

    return data()[index];
}

const uint8_t& MidiEventBytes::at (size_t index) const
{
    if (index >= size())
        throw std::out_of_range ("MidiEventBytes::at");

    return data()[index];
}

void MidiEventBytes::reserve (size_t wanted)
{
    if (wanted > capacity())
        grow (wanted);
}

void MidiEventBytes::resize (size_t wanted, uint8_t value)
{
    const auto current = size();

    // openGap already sets the new size. Shrinking changes the count alone and keeps the capacity.
    if (wanted > current)
        std::memset (openGap (current, wanted - current), value, wanted - current);
    else
        setSize (wanted);
}

MidiEventBytes::iterator MidiEventBytes::insert (const_iterator position, size_t size, uint8_t value)
{
    auto* gap = openGap ((size_t) (position - begin()), size);
    std::memset (gap, value, size);
    return gap;
}

MidiEventBytes::iterator MidiEventBytes::insertBytes (const_iterator position, const uint8_t* bytes, size_t size)
{
    const auto offset = (size_t) (position - begin());

    // Leaving early also keeps a null pointer, which may come with a size of 0, away from memcpy.
    if (size == 0)
        return data() + offset;

    // Bytes of this object itself may move when room is made.
    if (overlaps (bytes, data(), capacity()))
    {
        const std::vector<uint8_t> copy (bytes, bytes + size);
        // The copy lies outside this object, so the second call passes the overlap test and goes
        // no deeper.
        return insertBytes (begin() + offset, copy.data(), copy.size());
    }

    auto* gap = openGap (offset, size);
    std::memcpy (gap, bytes, size);
    return gap;
}

MidiEventBytes::iterator MidiEventBytes::erase (const_iterator first, const_iterator last)
{
    const auto offset = (size_t) (first - begin());
    const auto removed = (size_t) (last - first);
    const auto current = size();
    auto* p = data();

    // Source and target may overlap, hence memmove. Erasing 2 of 5 bytes at offset 1 moves the
    // last 2 bytes from 3 to 1.
    std::memmove (p + offset, p + offset + removed, current - offset - removed);
    setSize (current - removed);
    return p + offset;
}

void MidiEventBytes::swap (MidiEventBytes& other) noexcept
{
    MidiEventBytes kept (std::move (other));
    other = std::move (*this);
    *this = std::move (kept);
}

// Makes room for size bytes at offset, which must not exceed the current size, and returns the
// start of the gap. The gap holds leftover bytes until the caller fills it. With 5 bytes, offset 2
// and size 3, the last 3 bytes move to offset 5 and the size becomes 8.
uint8_t* MidiEventBytes::openGap (size_t offset, size_t size)
{
    const auto current = this->size();

    // Written as a subtraction because current + size could wrap and slip past the limit.
    if (size > max_size() - current)
        throw std::length_error ("MidiEventBytes: more bytes than an event can hold");

    if (current + size > capacity())
        grow (current + size);

    auto* p = data();
    std::memmove (p + offset + size, p + offset, current - offset);
    setSize (current + size);
    return p + offset;
}

void MidiEventBytes::grow (size_t needed)
{
    // Doubling keeps a run of push_back calls linear; a known size is taken exactly.
    const size_t newCapacity = std::min<size_t> (max_size(), std::max (needed, 2 * capacity()));
    const auto current = size();

    // The new block is allocated before anything is changed, so a bad_alloc leaves the object as
    // it was. For a capacity of 20, a need of 21 gives 40 and a need of 100 gives 100.
    auto* raw = new uint8_t[sizeof (Block) + newCapacity];
    auto* grown = new (raw) Block { (uint32_t) current, (uint32_t) newCapacity };
    std::memcpy (grown->bytes(), data(), current);

    // The old bytes must be copied by now, since release() gives up the storage they were in.
    release();
    // The pointer is stored bytewise because storage is a plain byte array; the tag then marks it
    // as a pointer.
    std::memcpy (storage, &grown, sizeof grown);
    storage[tagIndex] = heapTag;
}

void MidiEventBytes::setSize (size_t newSize) noexcept
{
    // Without a heap block the tag byte is itself the size. Nothing is allocated here, so newSize
    // must fit the capacity.
    if (onHeap())
        block()->size = (uint32_t) newSize;
    else
        storage[tagIndex] = (uint8_t) newSize;
}

void MidiEventBytes::freeBlock() noexcept
{
    // grow() allocates the block as a uint8_t array, so it has to be deleted as one.
    delete[] reinterpret_cast<uint8_t*> (block());
}

//==============================================================================
bool operator== (const MidiEventBytes& a, const MidiEventBytes& b) noexcept
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size()) == 0;
}

bool operator== (const MidiEventBytes& a, const std::vector<uint8_t>& b) noexcept
{
    // std::equal accepts the null pointers an empty vector may hold, which memcmp formally does
    // not.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
}

bool operator== (const std::vector<uint8_t>& a, const MidiEventBytes& b) noexcept   { return b == a; }
bool operator!= (const MidiEventBytes& a, const MidiEventBytes& b) noexcept         { return ! (a == b); }
bool operator!= (const MidiEventBytes& a, const std::vector<uint8_t>& b) noexcept   { return ! (a == b); }
bool operator!= (const std::vector<uint8_t>& a, const MidiEventBytes& b) noexcept   { return ! (b == a); }

bool operator< (const MidiEventBytes& a, const MidiEventBytes& b) noexcept
{
    // Bytes compare as unsigned values and a prefix sorts first: 90 3C comes before 90 3C 40.
    return std::lexicographical_compare (a.begin(), a.end(), b.begin(), b.end());
}
