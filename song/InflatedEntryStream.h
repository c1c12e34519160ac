#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A deflated package entry made seekable: what is inflated is written once
    to a file in the cache folder and every read is served from that file, so
    going back costs a file read instead of inflating from the start again.
    Reads past what is inflated so far inflate up to them; inflateMore() lets
    the owner inflate the rest ahead of need. The file is deleted with the
    stream.

    Not thread-safe: its owner (the stem streamer's reader lock) serialises
    every call.
*/
class InflatedEntryStream  : public juce::InputStream
{
public:
    /** Bytes inflated per read of the entry and per step of inflateMore(): a
        few milliseconds, so a stem that is closed or jumps waits no longer. */
    static constexpr int stepBytes = 1 << 18;

    /** inflating is the entry's own stream, read front to back once; length is
        the entry's uncompressed size; file is created (or replaced). */
    InflatedEntryStream (std::unique_ptr<juce::InputStream> inflating, juce::int64 length, const juce::File& file);
    ~InflatedEntryStream() override;

    /** False when the file could not be created. */
    bool openedOk() const noexcept                  { return fd >= 0; }

    /** Inflates about one more step; false once everything is inflated or the entry or file failed. */
    bool inflateMore();

    /** Everything the entry holds is in the file. */
    bool isComplete() const noexcept                { return inflated >= length; }

    /** Inflating or writing failed; what could not be inflated reads as nothing. */
    bool hasFailed() const noexcept                 { return failed; }

    juce::int64 getTotalLength() override           { return length; }
    /** At the end of the entry, or of what could be inflated when it failed:
        a decoder must never wait for bytes that cannot come. */
    bool isExhausted() override                     { return position >= (failed ? inflated : length); }
    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int maxBytes) override;

private:
    /** Inflates until at least upTo bytes are in the file (or the entry ends or fails). */
    void inflateUpTo (juce::int64 upTo);

    std::unique_ptr<juce::InputStream> source;
    const juce::int64 length;
    const juce::File file;
    int fd = -1;                    // the file, written and read at given offsets, never synced
    juce::HeapBlock<char> chunk;
    juce::int64 inflated = 0, position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (InflatedEntryStream)
};
