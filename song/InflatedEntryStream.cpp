/*
 * Inflates an entry front to back into a file and serves reads from it. read() has inflateUpTo()
 * fill the file as far as needed, then copies from there; inflateMore() runs the same routine
 * ahead of need. inflated only grows and marks where the file's usable bytes end, while position
 * moves freely.
 */
#include "song/InflatedEntryStream.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** Writes all n bytes at offset; false on any failure (a full disk). */
    bool writeAllAt (int fd, const char* data, size_t n, off_t offset)
    {
        while (n > 0)
        {
            const auto written = ::pwrite (fd, data, n, offset);

            if (written < 0 && errno == EINTR)
                continue;

            // Zero counts as failure too, since retrying without progress could loop forever.
            if (written <= 0)
                return false;

            data += written;
            n -= (size_t) written;
            offset += written;
        }

        return true;
    }
}

InflatedEntryStream::InflatedEntryStream (std::unique_ptr<juce::InputStream> inflating, juce::int64 entryLength,
                                          const juce::File& target)
    : source (std::move (inflating)), length (std::max<juce::int64> (entryLength, 0)), file (target),
      chunk ((size_t) stepBytes)
{
    // A plain descriptor: juce::FileOutputStream syncs to disk on every flush.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

InflatedEntryStream::~InflatedEntryStream()
{
    if (fd >= 0)
    {
        ::close (fd);
        file.deleteFile();
    }
}

void InflatedEntryStream::inflateUpTo (juce::int64 upTo)
{
    // With this cap, a complete entry returns below, before the released source could be used.
    upTo = std::min (upTo, length);

    if (! openedOk() || failed || inflated >= upTo)
        return;

    while (inflated < upTo)
    {
        // Bounded by length, not upTo, so a small request still inflates a full step: upTo 10 in a
        // 600000-byte entry asks for 262144.
        const int wanted = (int) std::min<juce::int64> (stepBytes, length - inflated);
        const int got = source->read (chunk.get(), wanted);

        // An entry that ends early, or a full disk: the rest stays unreadable.
        if (got <= 0 || ! writeAllAt (fd, chunk.get(), (size_t) got, (off_t) inflated))
        {
            // inflated stays put, so a partly written chunk is never served, and no later call
            // tries again.
            failed = true;
            break;
        }

        inflated += got;
    }

    // Everything is in the file: the entry's stream and the chunk go.
    if (inflated >= length)
    {
        source.reset();
        chunk.free();
    }
}

bool InflatedEntryStream::inflateMore()
{
    inflateUpTo (inflated + stepBytes);
    return openedOk() && ! failed && ! isComplete();
}

bool InflatedEntryStream::setPosition (juce::int64 newPosition)
{
    // Nothing is inflated here; a jump ahead costs its time in the next read().
    position = juce::jlimit<juce::int64> (0, length, newPosition);
    return true;
}

int InflatedEntryStream::read (void* destination, int maxBytes)
{
    const auto wanted = (int) std::min<juce::int64> (std::max (maxBytes, 0), length - position);

    if (wanted <= 0 || ! openedOk())
        return 0;

    inflateUpTo (position + wanted);
    auto* out = static_cast<char*> (destination);
    int done = 0;

    // After a failure this still delivers the bytes before inflated, so the result may be short.
    while (done < wanted && position < inflated)
    {
        const auto n = (size_t) std::min<juce::int64> (wanted - done, inflated - position);
        const auto got = ::pread (fd, out + done, n, (off_t) position);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        done += (int) got;
        position += got;
    }

    return done;
}
