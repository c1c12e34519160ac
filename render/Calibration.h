#pragma once

#include "render/RenderEngine.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The outcome of a delay measurement. */
struct CalibrationResult
{
    bool ok = false;
    double delayMs = 0.0;       // the median of the measured delays
    double spreadMs = 0.0;      // largest minus smallest
    int hits = 0;               // hits measured
    float peak = 0.0f;          // largest |sample| of the whole recording
    juce::String message;       // why it failed; empty when ok
};

/** Finds each hit's onset in the recording and takes the median delay.
    Any thread. */
CalibrationResult analyseCalibration (const std::vector<std::vector<float>>& channels,
                                      const std::vector<int64_t>& hitPositions, double sampleRate);

/** A message list for the recorder and the samples to record. */
struct CalibrationSequence
{
    std::vector<RenderEngine::TimedMessage> messages;   // sorted
    int64_t length = 0;
    std::vector<int64_t> hitPositions;                  // the measurement's hits
};

/** The looping test sound: piano chords and drums at full velocity; with
    setup first a program, the volumes and, with gmReset, a GM reset. */
CalibrationSequence calibrationTestSound (double sampleRate, bool gmReset, bool withSetup);

/** Ten short drum hits 0.8 s apart, for the delay measurement. */
CalibrationSequence calibrationMeasurement (double sampleRate, bool gmReset);

/** Samples in tenths of a second, truncated: exact for whole rates where a
    product with 10.2 would fall just short. */
int64_t samplesForTenths (int tenths, double sampleRate) noexcept;

/** The meter state of one input channel, stepped at each timer tick with the
    peak since the last tick: the level falls back by 0.88 a tick, the hold
    stays for 90 ticks unless a higher peak comes. */
struct CalibrationMeterChannel
{
    float level = 0.0f;
    float holdValue = 0.0f;
    int holdCount = 0;

    void step (float peak) noexcept;
};

/** 20 log10 (v), or -100 for v at or below 0.00001. */
double calibrationDb (double value) noexcept;

/** The level advice for a peak in dBFS. */
struct CalibrationAdvice
{
    enum class Tone { dim, blue, green, orange, red };

    juce::String text;
    Tone tone = Tone::dim;
};

CalibrationAdvice calibrationAdvice (double dB, bool testPlaying);

/** "Peak -6.0 dBFS", or "No signal". */
juce::String calibrationLevelText (double dB);

/** The result line of a measurement. */
juce::String calibrationResultText (const CalibrationResult& result);
