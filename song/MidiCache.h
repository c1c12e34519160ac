#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Where a package's MIDI part is kept as a file for the MIDI file reader:
    <root>/Tavro2-cache/<key>/song.mid, with root the per-user cache folder
    and key a hash of the package's path, time and size, so a changed package
    gets a new folder. Plain functions; any thread.
*/
namespace TavroPackage
{
    /** What a package open gives back when the cache folder cannot take a file. */
    inline const char* const cannotWriteError = "Could not write to the temporary folder.";

    /** $XDG_CACHE_HOME when it is an absolute path, else ~/.cache. */
    juce::File defaultCacheRoot();

    /** The package file's modification time in milliseconds (0 when unknown). */
    int64_t modificationTimeMs (const juce::File& file);

    /** h = h * 101 + c over the code points of path|modifiedMs|sizeBytes. */
    uint64_t cacheKey (const juce::String& path, int64_t modifiedMs, int64_t sizeBytes);

    /** The cached "song.mid" of a package under root (defaultCacheRoot() when empty). */
    juce::File cachedMidiFile (const juce::File& package, const juce::File& root);

    /** Creates the folder and any missing parents with mode 0700; true when it
        exists as a folder afterwards. */
    bool createPrivateFolder (const juce::File& folder);

    /** Writes data to a temporary file beside target and renames it over target,
        so no reader ever sees part of a file. */
    bool writeFileAtomically (const juce::File& target, const void* data, size_t size);
}
