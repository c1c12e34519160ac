#pragma once

#include <juce_core/juce_core.h>

/** The names a render gives its songs, families and side files. Any thread. */
namespace RenderNames
{
    /** "drums", "bass", ... for families 0..6; empty otherwise. */
    juce::String familyWord (int family);

    /** Number and word: "1 drums" for family 0. */
    juce::String familyLabel (int family);

    /** "1-drums.wav" for family 0. */
    juce::String stemFileName (int family);

    /** The text of "delay.json" for a delay: two decimals, CR LF line ends. */
    juce::String delayJsonText (double delayMs);

    /** Writes delayJsonText into the file as 8-bit text without a byte-order mark. */
    bool writeDelayJson (const juce::File& file, double delayMs);
}

/** The file name without its extension, plus " (demo 30s)" with demo: with
    ".tavro" it names the package, with "_wav" the kept work folder. */
juce::String renderOutputName (const juce::File& midiFile, bool demo);
