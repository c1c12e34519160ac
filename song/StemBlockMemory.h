#pragma once

#include <cstddef>

/** The sample memory of one streamed stem, mapped from the system in one
    piece and given back to it when destroyed. Blocks of this size taken from
    malloc stay in the allocator's arenas after they are freed (its mmap
    threshold grows after the first large free), so a replaced package would
    keep its memory. The pages read as zero and become resident when first
    written: a block is read only after it was filled. Any thread; not copyable.
*/
class StemBlockMemory
{
public:
    /** Maps bytes (rounded up to whole pages); throws std::bad_alloc when the system refuses. */
    explicit StemBlockMemory (size_t bytes);
    ~StemBlockMemory();

    StemBlockMemory (const StemBlockMemory&) = delete;
    StemBlockMemory& operator= (const StemBlockMemory&) = delete;

    void* data() const noexcept     { return base; }
    size_t size() const noexcept    { return length; }

private:
    void* base = nullptr;
    size_t length = 0;
};
