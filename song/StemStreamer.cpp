/*
 * Plays one stem from its reader in blocks at the output rate. preload fills the resident blocks
 * from the stem's start, then startStreaming runs a thread that keeps the ring filled around
 * playPosition, while read copies frames out on the audio thread. The two sides meet only in the
 * atomics of the blocks: blockId says which block a slot holds, and is -1 while the slot is being
 * rewritten. Everything that touches the reader on the filling side goes through readerLock, which
 * read does not take.
 */
#include "song/StemStreamer.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <type_traits>

static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads blocks without locks");

static_assert (std::is_trivially_default_constructible_v<std::atomic<float>>
                   && std::is_trivially_destructible_v<std::atomic<float>>,
               "the samples start as the zeroed pages of the block memory, which are unmapped without destructors");

namespace
{
    constexpr size_t blockSamples = 2 * (size_t) StemStreamer::residentBlocks * StemStreamer::blockSize
                                    + 2 * (size_t) StemStreamer::ringSlots * StemStreamer::blockSize;

    // The samples of the blocks come first, then the two source windows that fillBlock reads file
    // frames into.
    size_t memoryBytes (int windowLength)
    {
        return blockSamples * sizeof (std::atomic<float>) + 2 * (size_t) windowLength * sizeof (float);
    }
}

// The reader must not be null. lengthFrames, blockCount, windowLength and memory are computed from
// members before them, so their declaration order must match. blockCount rounds up: a stem of
// blockSize + 1 frames has 2 blocks.
StemStreamer::StemStreamer (std::shared_ptr<juce::ZipFile> zipToKeep, std::unique_ptr<juce::AudioFormatReader> stemReader,
                            double outputRate, std::function<IdleStep()> step)
    : juce::Thread ("Tavro stem streamer"),
      zip (std::move (zipToKeep)),
      reader (std::move (stemReader)),
      idleStep (std::move (step)),
      fileSampleRate (reader->sampleRate),
      ratio (fileSampleRate / outputRate),
      lengthFrames ((int64_t) std::llround ((double) reader->lengthInSamples / ratio)),
      blockCount ((lengthFrames + blockSize - 1) / blockSize),
      windowLength ((int) std::ceil (ratio * blockSize) + 16),
      memory (memoryBytes (windowLength))
{
    // Default initialisation writes nothing here, so the pages stay untouched until a block is
    // filled.
    auto* samples = new (memory.data()) std::atomic<float>[blockSamples];

    // The + 0 turns the two arrays, which differ in type when their sizes differ, into pointers
    // that fit one list.
    for (auto* blocks : { resident + 0, ring + 0 })
    {
        const int count = blocks == resident ? residentBlocks : ringSlots;

        for (int i = 0; i < count; ++i)
        {
            blocks[i].left = samples;
            blocks[i].right = samples + blockSize;
            samples += 2 * blockSize;
        }
    }

    // samples now points just past the last block, where memoryBytes left room for the windows.
    sourceLeft = reinterpret_cast<float*> (samples);
    sourceRight = sourceLeft + windowLength;
}

StemStreamer::~StemStreamer()
{
    // Never killed: the thread may hold the reader lock or be writing a block.
    signalThreadShouldExit();
    notify();

    // The members are destroyed after this body, so it may not return while the thread runs. The
    // time limit only decides when to log.
    if (! waitForThreadToExit (5000))
    {
        std::clog << "[StemStreamer] the streamer thread is still decoding after 5000 ms; waiting for it" << std::endl;
        waitForThreadToExit (-1);
    }
}

void StemStreamer::preload (const std::atomic<bool>* cancel, const std::function<void (float)>& progress)
{
    const int count = (int) std::min<int64_t> (blockCount, residentBlocks);

    for (int i = 0; i < count; ++i)
    {
        if (cancel != nullptr && cancel->load())
            return;

        // run skips the resident blocks, so one left out by a cancel stays unready and read
        // reports it as missed.
        fillBlock (i, resident[i]);

        if (progress)
            progress (0.1f + 0.9f * (float) (i + 1) / (float) count);
    }
}

void StemStreamer::startStreaming()
{
    startThread (juce::Thread::Priority::high);
}

// Ring blocks whose numbers differ by a multiple of ringSlots share a slot, so the caller must
// compare blockId with b before it uses the samples.
StemBlock& StemStreamer::slotFor (int64_t b) noexcept
{
    return b < residentBlocks ? resident[b] : ring[b % ringSlots];
}

// Reads n file frames into both source windows from position at. The caller holds readerLock and
// keeps at + n within windowLength. Of more than two channels the first two are used.
void StemStreamer::readSource (int64_t start, int n, int at)
{
    float* destinations[] = { sourceLeft + at, sourceRight + at };
    const int channels = (int) std::min<unsigned int> (reader->numChannels, 2);
    reader->read (destinations, channels, start, n);

    if (channels == 1)
        std::memcpy (destinations[1], destinations[0], (size_t) n * sizeof (float));
}

void StemStreamer::fillBlock (int64_t b, StemBlock& slot)
{
    // Marks the slot as invalid before a sample changes. The fence pairs with the one in read: a
    // reader that copied a new sample also sees that the id has changed.
    slot.blockId.store (-1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    const juce::ScopedLock lock (readerLock);
    const int64_t start = b * blockSize;

    if (std::abs (ratio - 1.0) < 1e-6)
    {
        readSource (start, blockSize, 0);

        for (int k = 0; k < blockSize; ++k)
        {
            slot.left[k].store (sourceLeft[k], std::memory_order_relaxed);
            slot.right[k].store (sourceRight[k], std::memory_order_relaxed);
        }
    }
    else
    {
        // 4-point Lagrange over a window whose position 1 is file frame c.
        const auto c = (int64_t) std::floor ((double) start * ratio);
        // Position 0 is the left neighbour of c. For the first block c is 0 and position 0 would
        // be file frame -1, so first becomes 1 and the position stays silent.
        const int64_t base = c - 1;
        std::fill (sourceLeft, sourceLeft + windowLength, 0.0f);
        std::fill (sourceRight, sourceRight + windowLength, 0.0f);

        // The 4 is one for the shift by base, two for the neighbours on the right, and one to turn
        // the last index into a count.
        const int64_t needed = (int64_t) std::ceil ((double) (start + blockSize - 1) * ratio) - c + 4;
        const int first = (int) std::max<int64_t> (1 - c, 0);
        const int last = (int) std::min<int64_t> (windowLength, needed);

        if (first < last)
            readSource (base + first, last - first, first);

        const float* wl = sourceLeft;
        const float* wr = sourceRight;

        for (int k = 0; k < blockSize; ++k)
        {
            // p is the output frame's place in the window. At ratio 0.5 in the first block, k = 3
            // gives p = 2.5, so j = 2 and t = 0.5: halfway between file frames 1 and 2, with
            // weights -0.0625, 0.5625, 0.5625 and -0.0625.
            const double p = (double) (start + k) * ratio - (double) base;
            const int j = juce::jlimit (1, windowLength - 3, (int) std::floor (p));
            const double t = p - j;
            const double c0 = -t * (t - 1.0) * (t - 2.0) / 6.0;
            const double c1 = (t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0;
            const double c2 = -(t + 1.0) * t * (t - 2.0) / 2.0;
            const double c3 = (t + 1.0) * t * (t - 1.0) / 6.0;

            slot.left[k].store ((float) (wl[j - 1] * c0 + wl[j] * c1 + wl[j + 1] * c2 + wl[j + 2] * c3),
                                std::memory_order_relaxed);
            slot.right[k].store ((float) (wr[j - 1] * c0 + wr[j] * c1 + wr[j + 1] * c2 + wr[j + 2] * c3),
                                 std::memory_order_relaxed);
        }
    }

    // The last block may reach past the stem's end; its tail is made silent whatever the
    // interpolation left there.
    const int64_t remaining = lengthFrames - start;

    for (int64_t k = std::max<int64_t> (remaining, 0); k < blockSize; ++k)
    {
        slot.left[k].store (0.0f, std::memory_order_relaxed);
        slot.right[k].store (0.0f, std::memory_order_relaxed);
    }

    // Published last, with release, so that a reader which sees b also sees the samples stored
    // above.
    slot.blockId.store (b, std::memory_order_release);
}

void StemStreamer::run()
{
    const auto blockOfPlay = [this] (int64_t upTo)
    {
        // Clamped, since the play position can lie before the stem's start or after its end.
        return juce::jlimit<int64_t> (0, upTo, playPosition.load()) / blockSize;
    };

    while (! threadShouldExit())
    {
        bool filled = false;
        int64_t current = blockOfPlay (std::max<int64_t> (lengthFrames - 1, 0));

        for (int i = 0; i <= blocksAhead + 1; ++i)
        {
            // The playing block comes first, then those ahead, and the block behind in the last
            // pass.
            const int64_t c = i <= blocksAhead ? current + i : current - 1;

            if (c < residentBlocks || c >= blockCount)
                continue;

            auto& slot = ring[c % ringSlots];

            // Relaxed is enough, as ring slots are filled only by this thread.
            if (slot.blockId.load (std::memory_order_relaxed) == c)
                continue;

            if (threadShouldExit())
                return;

            fillBlock (c, slot);
            filled = true;

            // A jump: the blocks ahead of the new position come first.
            if (std::abs (blockOfPlay (lengthFrames) - current) > 1)
            {
                current = blockOfPlay (std::max<int64_t> (lengthFrames - 1, 0));
                // The loop's increment makes this 0, so filling starts over at the new block.
                i = -1;
            }
        }

        if (filled)
            continue;

        // Nothing to fill: a step of the idle work, else a rest. A step is
        // short, so a jump is seen soon after it.
        auto next = IdleStep::rest;

        if (idleStep)
        {
            // The step may work on the very stream that the reader reads from, so it takes the
            // same lock as fillBlock.
            const juce::ScopedLock lock (readerLock);
            next = idleStep();

            if (next == IdleStep::finished)
                idleStep = nullptr;
        }

        if (next != IdleStep::again)
            wait (15);
    }
}

bool StemStreamer::read (int64_t start, int n, float* left, float* right)
{
    // Starting from silence covers frames outside the stem and missed blocks without further code.
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    // With start = -100 and n = 256 the copy begins at stem frame 0, which lands at index 100 of
    // the output.
    const int64_t from = std::max<int64_t> (start, 0);
    const int64_t to = std::min<int64_t> (start + n, lengthFrames);
    bool missed = false;

    for (int64_t pos = from; pos < to;)
    {
        const int64_t b = pos / blockSize;
        const int offset = (int) (pos % blockSize);
        const int len = (int) std::min<int64_t> (to - pos, blockSize - offset);
        const auto& slot = slotFor (b);
        float* outLeft = left + (pos - start);
        float* outRight = right + (pos - start);

        if (slot.blockId.load (std::memory_order_acquire) == b)
        {
            for (int k = 0; k < len; ++k)
            {
                outLeft[k] = slot.left[offset + k].load (std::memory_order_relaxed);
                outRight[k] = slot.right[offset + k].load (std::memory_order_relaxed);
            }

            // Keeps the copies above from moving past the second look at blockId, which could
            // otherwise miss a refill.
            std::atomic_thread_fence (std::memory_order_acquire);

            // Refilled while copying: what was copied may be half of another block.
            if (slot.blockId.load (std::memory_order_relaxed) != b)
            {
                std::fill (outLeft, outLeft + len, 0.0f);
                std::fill (outRight, outRight + len, 0.0f);
                missed = true;
            }
        }
        else
        {
            missed = true;
        }

        pos += len;
    }

    return ! missed;
}
