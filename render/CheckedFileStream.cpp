/*
 * Forwards writes to a FileOutputStream and notes each failure in an outcome shared with the
 * caller. The caller keeps that pointer, lets the stream be destroyed and then asks completed. A
 * failure sticks: no later success clears it.
 */
#include "render/CheckedFileStream.h"

CheckedFileStream::CheckedFileStream (const juce::File& f, size_t bufferSize, std::shared_ptr<Outcome> o)
    : file (f), inner (f, bufferSize), outcome (std::move (o))
{
    if (! inner.openedOk())
        outcome->failed = true;
}

CheckedFileStream::~CheckedFileStream()
{
    // Flushed here, because the inner stream's own destructor runs after this body, too late to
    // record a failure.
    flush();
    outcome->closed = true;
}

void CheckedFileStream::flush()
{
    // FileOutputStream::flush drops the result of writing its buffer out.
    inner.flush();
    if (inner.getStatus().failed())
        outcome->failed = true;
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (inner.setPosition (newPosition))
        return true;

    outcome->failed = true;
    return false;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    const bool ok = inner.write (data, numBytes);
    if (! ok)
        outcome->failed = true;

    // The maximum keeps the length when a writer seeks back: 1000 bytes, then 44 rewritten at 0,
    // still count as 1000.
    outcome->bytes = std::max (outcome->bytes, inner.getPosition());
    return ok;
}

bool CheckedFileStream::completed (const juce::File& f, const Outcome& o)
{
    return o.closed && ! o.failed && f.getSize() == o.bytes;
}
