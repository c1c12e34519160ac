#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A buffered file output stream that keeps the outcome of every write, the
    final flush included, where it can be read after a writer that owns the
    stream has deleted it. A full disk or a file-size limit then never passes
    as success: finish compares the file's size on disk with the bytes written.
    One thread at a time.
*/
class CheckedFileStream : public juce::OutputStream
{
public:
    /** The outcome, shared with the caller and kept after the stream is gone. */
    struct Outcome
    {
        juce::int64 bytes = 0;      // the file's length as written
        bool failed = false;
        bool closed = false;
    };

    /** Where flush takes the bytes: toDisk waits until the disk holds them
        (fsync), as a package that replaces an older one must; toSystem only
        hands them to the operating system, enough for stems, which are read
        back at once or kept beside the package. */
    enum class Flush { toDisk, toSystem };

    /** Opens the file for writing from its start (an existing file should be
        deleted first: the stream appends otherwise). */
    CheckedFileStream (const juce::File& file, size_t bufferSize, std::shared_ptr<Outcome> outcome,
                       Flush flush = Flush::toDisk);
    ~CheckedFileStream() override;

    bool openedOk() const                   { return inner.openedOk(); }
    juce::Result getStatus() const          { return inner.getStatus(); }

    void flush() override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

    /** After the stream was closed: true when every write and the flush
        succeeded and the file on disk holds all bytes written. */
    static bool completed (const juce::File& file, const Outcome& outcome);

private:
    bool writeBuffered();

    juce::File file;
    juce::FileOutputStream inner;   // unbuffered: every write's result is known
    std::shared_ptr<Outcome> outcome;
    juce::HeapBlock<char> buffer;
    size_t capacity = 0, used = 0;
    bool toDisk = true;
};
