/*
 * Holds one private, zero-filled memory mapping for the object's lifetime.
 */
#include "song/StemBlockMemory.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

StemBlockMemory::StemBlockMemory (size_t bytes)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages: 5000 bytes become 8192 with 4096-byte pages.
    length = (bytes + page - 1) / page * page;
    void* mapped = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapped == MAP_FAILED)
        throw std::bad_alloc();

    base = mapped;
}

StemBlockMemory::~StemBlockMemory()
{
    munmap (base, length);
}
