#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

/** The bytes of one MIDI file event, used as a std::vector<uint8_t> is.

    Up to inlineCapacity bytes live inside the object's 12 bytes: every
    channel message and the tempo, metre, key and short text events that make
    up nearly all of a file. Only longer messages take a block on the heap, so
    a file's events are read into one array without an allocation per event,
    and moving one copies 12 bytes.

    Converts to and from std::vector<uint8_t> and compares equal to one with
    the same bytes. Used by one thread at a time, as a vector is.
*/
class MidiEventBytes
{
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;
    using pointer = uint8_t*;
    using const_pointer = const uint8_t*;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    static constexpr size_t inlineCapacity = 11;

    MidiEventBytes() noexcept                                   {}
    MidiEventBytes (std::initializer_list<uint8_t> list)        { append (list.begin(), list.size()); }
    MidiEventBytes (const std::vector<uint8_t>& other)          { append (other.data(), other.size()); }
    MidiEventBytes (const uint8_t* data, size_t size)           { append (data, size); }
    explicit MidiEventBytes (size_t count, uint8_t value = 0)   { resize (count, value); }

    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    MidiEventBytes (Iterator first, Iterator last)              { insert (end(), first, last); }

    MidiEventBytes (const MidiEventBytes& other)                { append (other.data(), other.size()); }
    MidiEventBytes (MidiEventBytes&& other) noexcept            { take (other); }
    ~MidiEventBytes()                                           { release(); }

    MidiEventBytes& operator= (const MidiEventBytes& other);
    MidiEventBytes& operator= (MidiEventBytes&& other) noexcept
    {
        if (this != &other)
        {
            release();
            take (other);
        }

        return *this;
    }
    MidiEventBytes& operator= (const std::vector<uint8_t>& other)     { assign (other.data(), other.size()); return *this; }
    MidiEventBytes& operator= (std::initializer_list<uint8_t> list)   { assign (list.begin(), list.size()); return *this; }

    /** A copy as a vector, for code that keeps the bytes beyond the file. */
    operator std::vector<uint8_t>() const                       { return std::vector<uint8_t> (begin(), end()); }

    //==============================================================================
    size_t size() const noexcept                    { return onHeap() ? block()->size : storage[tagIndex]; }
    bool empty() const noexcept                     { return size() == 0; }
    size_t capacity() const noexcept                { return onHeap() ? block()->capacity : inlineCapacity; }
    size_t max_size() const noexcept                { return 0xFFFFFF00u; }

    uint8_t* data() noexcept                        { return onHeap() ? block()->bytes() : storage; }
    const uint8_t* data() const noexcept            { return onHeap() ? block()->bytes() : storage; }

    uint8_t& operator[] (size_t index) noexcept             { return data()[index]; }
    const uint8_t& operator[] (size_t index) const noexcept { return data()[index]; }
    uint8_t& at (size_t index);
    const uint8_t& at (size_t index) const;
    uint8_t& front() noexcept                       { return data()[0]; }
    const uint8_t& front() const noexcept           { return data()[0]; }
    uint8_t& back() noexcept                        { return data()[size() - 1]; }
    const uint8_t& back() const noexcept            { return data()[size() - 1]; }

    iterator begin() noexcept                       { return data(); }
    iterator end() noexcept                         { return data() + size(); }
    const_iterator begin() const noexcept           { return data(); }
    const_iterator end() const noexcept             { return data() + size(); }
    const_iterator cbegin() const noexcept          { return begin(); }
    const_iterator cend() const noexcept            { return end(); }
    reverse_iterator rbegin() noexcept              { return reverse_iterator (end()); }
    reverse_iterator rend() noexcept                { return reverse_iterator (begin()); }
    const_reverse_iterator rbegin() const noexcept  { return const_reverse_iterator (end()); }
    const_reverse_iterator rend() const noexcept    { return const_reverse_iterator (begin()); }

    //==============================================================================
    void clear() noexcept                           { setSize (0); }
    void reserve (size_t capacity);
    void shrink_to_fit()                            {}
    void resize (size_t size, uint8_t value = 0);

    void push_back (uint8_t value)
    {
        const uint8_t tag = storage[tagIndex];

        if (tag < inlineCapacity)
        {
            storage[tag] = value;
            storage[tagIndex] = (uint8_t) (tag + 1);
        }
        else
        {
            append (&value, 1);
        }
    }

    void pop_back() noexcept                        { setSize (size() - 1); }

    /** Adds size bytes at the end. */
    void append (const uint8_t* bytes, size_t size)
    {
        const uint8_t tag = storage[tagIndex];

        if (tag + size <= inlineCapacity)
        {
            // Bytes of this object lie before its end, never where they go.
            std::memcpy (storage + tag, bytes, size);
            storage[tagIndex] = (uint8_t) (tag + size);
        }
        else
        {
            insertBytes (end(), bytes, size);
        }
    }

    void assign (const uint8_t* bytes, size_t size) { clear(); append (bytes, size); }
    void assign (std::initializer_list<uint8_t> list) { assign (list.begin(), list.size()); }
    void assign (size_t size, uint8_t value)        { clear(); resize (size, value); }

    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    void assign (Iterator first, Iterator last)     { clear(); insert (end(), first, last); }

    iterator insert (const_iterator position, uint8_t value)    { return insertBytes (position, &value, 1); }
    iterator insert (const_iterator position, size_t size, uint8_t value);
    iterator insert (const_iterator position, std::initializer_list<uint8_t> list)
                                                                { return insertBytes (position, list.begin(), list.size()); }

    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    iterator insert (const_iterator position, Iterator first, Iterator last)
    {
        using Category = typename std::iterator_traits<Iterator>::iterator_category;

        if constexpr (std::is_convertible_v<Iterator, const uint8_t*>)
        {
            const uint8_t* source = first;
            return insertBytes (position, source, (size_t) (last - first));
        }
        else if constexpr (std::is_base_of_v<std::random_access_iterator_tag, Category>)
        {
            // Another container's bytes: they cannot lie inside this one.
            auto* gap = openGap ((size_t) (position - begin()), (size_t) (last - first));
            for (auto* out = gap; first != last; ++first)
                *out++ = (uint8_t) *first;
            return gap;
        }
        else
        {
            // Bytes that may be read only once are gathered first.
            const std::vector<uint8_t> gathered (first, last);
            return insertBytes (position, gathered.data(), gathered.size());
        }
    }

    iterator erase (const_iterator position)                    { return erase (position, position + 1); }
    iterator erase (const_iterator first, const_iterator last);

    void swap (MidiEventBytes& other) noexcept;

private:
    // The heap block: its size and capacity, then the bytes.
    struct Block
    {
        uint32_t size;
        uint32_t capacity;

        uint8_t* bytes() noexcept                   { return reinterpret_cast<uint8_t*> (this + 1); }
    };

    // storage[tagIndex] is the size of inline bytes, or heapTag when the
    // first bytes of storage hold a pointer to the Block.
    static constexpr size_t tagIndex = inlineCapacity;
    static constexpr uint8_t heapTag = 0xFF;

    bool onHeap() const noexcept                    { return storage[tagIndex] == heapTag; }
    Block* block() const noexcept                   { Block* b; std::memcpy (&b, storage, sizeof b); return b; }
    void setSize (size_t size) noexcept;
    iterator insertBytes (const_iterator position, const uint8_t* bytes, size_t size);
    uint8_t* openGap (size_t offset, size_t size);   // room for size bytes at offset
    void grow (size_t needed);
    void take (MidiEventBytes& other) noexcept
    {
        std::memcpy (storage, other.storage, sizeof storage);   // the bytes, or the block's pointer
        other.storage[tagIndex] = 0;
    }

    void release() noexcept                         { if (onHeap()) freeBlock(); }
    void freeBlock() noexcept;

    uint8_t storage[inlineCapacity + 1] = {};
};

bool operator== (const MidiEventBytes& a, const MidiEventBytes& b) noexcept;
bool operator== (const MidiEventBytes& a, const std::vector<uint8_t>& b) noexcept;
bool operator== (const std::vector<uint8_t>& a, const MidiEventBytes& b) noexcept;
bool operator!= (const MidiEventBytes& a, const MidiEventBytes& b) noexcept;
bool operator!= (const MidiEventBytes& a, const std::vector<uint8_t>& b) noexcept;
bool operator!= (const std::vector<uint8_t>& a, const MidiEventBytes& b) noexcept;

/** Byte by byte, as vectors compare. */
bool operator< (const MidiEventBytes& a, const MidiEventBytes& b) noexcept;
