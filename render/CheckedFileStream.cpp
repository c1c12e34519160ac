/*
 * Gathers small writes in a buffer, passes them to an unbuffered JUCE file stream and notes each
 * failure in an Outcome that outlives the stream. Whatever empties the buffer goes through
 * writeBuffered, so bytes reach the file in order. The destructor flushes before it sets closed,
 * and completed cannot return true until then.
 */
#include "render/CheckedFileStream.h"

CheckedFileStream::CheckedFileStream (const juce::File& f, size_t bufferSize, std::shared_ptr<Outcome> o, Flush flushTo)
    : file (f), inner (f, 0), outcome (std::move (o)), buffer (std::max<size_t> (bufferSize, 1)),
      capacity (std::max<size_t> (bufferSize, 1)), toDisk (flushTo == Flush::toDisk)
{
    if (! inner.openedOk())
        outcome->failed = true;
}

CheckedFileStream::~CheckedFileStream()
{
    flush();
    outcome->closed = true;
}

bool CheckedFileStream::writeBuffered()
{
    // Unbuffered, the inner stream hands each write to the system and keeps its result.
    const bool ok = used == 0 || inner.write (buffer.get(), used);
    // The buffer counts as empty even after a failed write, so those bytes are not retried; failed
    // stays set.
    used = 0;
    if (! ok || inner.getStatus().failed())
        outcome->failed = true;
    return ok;
}

void CheckedFileStream::flush()
{
    writeBuffered();
    if (toDisk)
    {
        inner.flush();
        if (inner.getStatus().failed())
            outcome->failed = true;
    }
}

juce::int64 CheckedFileStream::getPosition()
{
    return inner.getPosition() + (juce::int64) used;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == getPosition())
        return true;

    if (writeBuffered() && inner.setPosition (newPosition))
        return true;

    outcome->failed = true;
    return false;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    bool ok = true;
    // With a capacity of 100 and 60 bytes used, 50 more first push out the 60 and are then
    // buffered.
    if (used + numBytes > capacity)
        ok = writeBuffered();

    if (ok && numBytes >= capacity)
        ok = inner.write (data, numBytes);
    else if (ok)
    {
        memcpy (buffer.get() + used, data, numBytes);
        used += numBytes;
    }

    if (! ok)
        outcome->failed = true;

    // A writer may seek back to patch a header; the maximum keeps the furthest end.
    outcome->bytes = std::max (outcome->bytes, getPosition());
    return ok;
}

bool CheckedFileStream::completed (const juce::File& f, const Outcome& o)
{
    return o.closed && ! o.failed && f.getSize() == o.bytes;
}
