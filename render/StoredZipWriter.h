#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Writes a zip archive whose entries are files stored without compression,
    each read once while it goes into the archive, so that no entry is held in
    memory whatever its size (the framework's builder holds each whole entry).
    The headers are those of juce::ZipFile::Builder at compression level 0.
    Runs on the caller's thread.
*/
namespace StoredZipWriter
{
    struct Entry
    {
        juce::File source;
        juce::String name;      // the entry's name in the archive
        juce::Time time;        // its modification time
    };

    /** The archive's size in bytes, from the sources' sizes. */
    juce::int64 archiveSize (const std::vector<Entry>& entries);

    enum class Outcome { written, cancelled, unreadable, failed };

    /** Writes the archive to out from its current position. keepGoing gets the
        fraction written so far and returns false to cancel. unreadable names the
        source that could not be read; failed is a write that did not succeed
        (the stream's own outcome tells about its buffered bytes). */
    Outcome write (const std::vector<Entry>& entries, juce::OutputStream& out,
                   const std::function<bool (double)>& keepGoing, juce::File& unreadable);
}
