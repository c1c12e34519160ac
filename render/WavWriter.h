#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes frames [startSample, startSample + numSamples) of every channel
    as one 24-bit PCM WAV file, replacing the file. False with a text for the
    user when the file cannot be opened, created or completely written (a full
    disk included). Any thread.
*/
bool writeWavFile (const juce::File& file, const std::vector<std::vector<float>>& channels,
                   juce::int64 startSample, juce::int64 numSamples, double sampleRate, juce::String& error);
