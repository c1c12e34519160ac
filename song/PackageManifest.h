#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What a song package declares about itself: tempo, length, stem offset, its
    MIDI entry and its stems, from "manifest.json", "tempo.json", "delay.json"
    and the entry names. Plain functions; any thread.
*/
namespace TavroPackage
{
    /** One stem of a package. */
    struct StemSpec
    {
        int family = 0;             // 0..7, 7 = click
        juce::String file;          // normalised entry name
        juce::String label;         // at most 8 characters, may be empty
        float gain = 1.0f;          // linear
    };

    struct PackageManifest
    {
        bool hasTempo = false;              // a side file gave a tempo
        double bpm = 120.0;                 // quarter notes per minute
        int numerator = 4;                  // 1..32
        int denominator = 4;                // 1..32
        double durationSeconds = 0.0;       // length of a package without MIDI
        double audioOffsetSeconds = 0.0;    // start of every stem, recording delay taken off
        juce::String midi;                  // MIDI entry named by the manifest
        std::vector<StemSpec> stems;        // in the order found
    };

    // Bounds on what a package may declare; values outside are clamped.
    constexpr double minBpm = 20.0, maxBpm = 999.0;
    constexpr double maxDurationSeconds = 4.0 * 3600.0;
    constexpr double maxAudioOffsetSeconds = 600.0;
    constexpr double minGainDb = -120.0, maxGainDb = 24.0;
    constexpr double maxAudioDelayMs = 5000.0;  // exclusive; larger delays are ignored
    constexpr size_t maxStems = 64;

    /** Reads the side files and scans the entries into manifest (which should
        hold its defaults). False with error set when "manifest.json" is broken,
        a manifest stem is invalid or the package has too many stems. */
    bool readManifest (juce::ZipFile& archive, PackageManifest& manifest, juce::String& error);

    /** The name of the package's MIDI entry: the manifest's, "song.mid", or the
        first ".mid", ".midi" or ".kar" at the top level; empty when none. */
    juce::String chooseMidiEntry (const juce::ZipFile& archive, const PackageManifest& manifest);
}
