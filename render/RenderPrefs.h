#pragma once

#include <juce_core/juce_core.h>

namespace juce { class PropertySet; }

/** The render settings that persist between runs (the render.* keys). A plain
    value: the main component keeps one and hands copies to the render window.
    Any thread that owns the value.
*/
struct RenderPrefs
{
    juce::String midiOut;       // identifier of the external module's MIDI output
    juce::String inputDevice;   // empty: the device of the audio output
    int input = 0;              // 1000 + n mono input n, 2000 + n the pair from n; 0 none
    double delayMs = 0.0;       // measured recording delay
    juce::File folder;          // output folder
    bool keepWav = false;
    bool flac = true;
    bool gmReset = false;
    bool demo = false;
    bool internal = false;      // the internal SoundFont player, else the external module

    /** Reads the ten keys, with their defaults where a key is missing. The
        delay is clamped (clampRenderDelayMs). */
    static RenderPrefs fromProperties (const juce::PropertySet& settings);

    /** Writes all ten keys; the caller saves the file. */
    void toProperties (juce::PropertySet& settings) const;
};

/** The largest delay magnitude a package keeps: below what the package reader
    honours, at the two decimals "delay.json" is written with. */
constexpr double maxRenderDelayMs = 4999.99;

/** A delay as any part of the render takes it: clamped to
    -maxRenderDelayMs..maxRenderDelayMs; a value that is not finite gives 0.
    Any thread. */
double clampRenderDelayMs (double ms) noexcept;
