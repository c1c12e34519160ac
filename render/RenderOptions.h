#pragma once

#include "engine/SynthSettings.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The configuration of one render job, a plain value: the starter fills it,
    copies it and moves the copy into the job.
*/
struct RenderOptions
{
    juce::String midiOut;           // MIDI output of the external module
    juce::String inputDevice;       // audio input device to record from
    int input = 0;                  // 1000 + n: mono input n, 2000 + n: the pair from input n
    double delayMs = 0.0;           // measured recording delay (external mode)
    juce::File folder;              // packages and kept WAV folders go here
    bool keepWav = false;           // keep each song's stems in "<name>_wav" in the folder
    bool flac = false;              // the builder converts the stems to FLAC
    bool gmReset = false;           // a General MIDI reset before each hardware pass
    bool demo = false;              // only the first 30 seconds of every song
    std::vector<juce::File> files;  // the MIDI files, in render order
    bool internal = true;           // the internal SoundFont player, else the external module
    std::string soundFontPath;      // UTF-8
    SynthSettings synth;
    bool normalize = false;
};
