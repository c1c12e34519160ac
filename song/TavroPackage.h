#pragma once

#include "song/PackageEntries.h"
#include "song/PackageManifest.h"
#include "song/StemSet.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

struct Song;

/** Song packages (".tavro" zip files): opening one into its MIDI part, its
    timing flag and its stems, and the package's chords and lyrics.

    Free functions without shared state; open() runs on the package loader
    thread, the others on any thread. Failures come back as text, never thrown.
*/
namespace TavroPackage
{
    /** What open() gives back. */
    struct Contents
    {
        juce::File midiFile;                // the cached MIDI part
        std::shared_ptr<StemSet> stems;     // null without stems, on failure or cancel
        juce::String error;                 // empty on success
        bool cancelled = false;
        bool hasTiming = true;              // the tempo map means something (click, beats)
    };

    /** Shared between open() and its caller while a package opens. */
    struct Progress
    {
        std::atomic<float> value { 0.0f };          // 0..1, never goes down
        std::atomic<int32_t> stemsDone { 0 };
        std::atomic<int32_t> stemsTotal { 0 };
        std::atomic<bool> cancel { false };         // set by the caller
    };

    /** The error of a package that cannot be read as a zip archive. */
    inline const char* const notAZipError = "This .tavro file is not a valid zip file.";

    /** True for a ".tavro" file, in any case. */
    bool isPackageFile (const juce::File& file);

    /** Opens a package at the output rate: the MIDI part in the cache, the stems
        (streamed or decoded) and the timing flag. progress may be null.
        cacheRoot replaces the per-user cache folder when not empty. */
    Contents open (const juce::File& package, double outputRate, Progress* progress,
                   const juce::File& cacheRoot = {});

    /** The package's MIDI part as a cached "song.mid" (a tempo-only file when the
        package has none); an empty file with error set on failure. */
    juce::File extractMidi (const juce::File& package, juce::String& error,
                            const juce::File& cacheRoot = {});

    /** Replaces the song's chords and lyrics with those of "chords.json" and
        "lyrics.json" when the package has them. */
    void readChordsAndLyrics (const juce::File& package, Song& song);

    /** The number of stems; 0 for an empty archive or a broken manifest. */
    int countStems (const juce::File& package);

    /** A format 0 MIDI file of one tempo and one time signature, seconds long. */
    juce::MemoryBlock synthesiseTempoMidi (const PackageManifest& manifest, double seconds);
}
