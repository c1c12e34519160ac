#include "song/InflatedEntryStream.h"

InflatedEntryStream::InflatedEntryStream (std::unique_ptr<juce::InputStream> inflating, juce::int64 entryLength,
                                          const juce::File& target)
    : source (std::move (inflating)), length (std::max<juce::int64> (entryLength, 0)), file (target),
      chunk ((size_t) chunkBytes)
{
    file.deleteFile();
    // Chunks are written straight through: no buffer to keep beside them.
    writer = std::make_unique<juce::FileOutputStream> (file, 4096);

    if (! writer->openedOk())
    {
        writer.reset();
        return;
    }

    fileReader = std::make_unique<juce::FileInputStream> (file);

    if (! fileReader->openedOk())
        fileReader.reset();
}

InflatedEntryStream::~InflatedEntryStream()
{
    fileReader.reset();
    writer.reset();
    file.deleteFile();
}

void InflatedEntryStream::inflateUpTo (juce::int64 upTo)
{
    upTo = std::min (upTo, length);

    if (! openedOk() || failed || inflated >= upTo)
        return;

    while (inflated < upTo)
    {
        const int wanted = (int) std::min<juce::int64> (chunkBytes, length - inflated);
        const int got = source->read (chunk.get(), wanted);

        // An entry that ends early, or a full disk: the rest stays unreadable.
        if (got <= 0 || ! writer->write (chunk.get(), (size_t) got))
        {
            failed = true;
            break;
        }

        inflated += got;
    }

    writer->flush();

    if (writer->getStatus().failed())
        failed = true;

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
    position = juce::jlimit<juce::int64> (0, length, newPosition);
    return true;
}

int InflatedEntryStream::read (void* destination, int maxBytes)
{
    const auto wanted = (int) std::min<juce::int64> (std::max (maxBytes, 0), length - position);

    if (wanted <= 0 || ! openedOk())
        return 0;

    inflateUpTo (position + wanted);
    const auto available = (int) std::min<juce::int64> (wanted, inflated - position);

    if (available <= 0 || ! fileReader->setPosition (position))
        return 0;

    const int got = fileReader->read (destination, available);
    position += std::max (got, 0);
    return std::max (got, 0);
}
