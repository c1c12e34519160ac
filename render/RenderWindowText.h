#pragma once

#include "render/RenderPrefs.h"
#include "render/RenderScan.h"
#include "render/RenderStatus.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The texts of the render window as plain functions. Any thread. */

/** Whole minutes, halves to even: "1 min" at least, "1 h 05 min" from an hour. */
juce::String renderMinutesText (double seconds);

/** "2 songs, 9 passes, about 4 min". */
juce::String renderEstimateText (const RenderEstimate& estimate);

/** The first failed check of a start, in order, or an empty text. */
juce::String renderStartProblem (const std::vector<juce::File>& files, const RenderPrefs& prefs);

/** What a render into prefs.folder would overwrite: packages, and with
    keepWav the kept WAV folders as "<name>_wav (folder)". */
juce::StringArray renderOverwrites (const std::vector<juce::File>& files, const RenderPrefs& prefs);

/** The question's message for a non-empty list of overwrites. */
juce::String renderOverwriteMessage (const juce::File& folder, const juce::StringArray& overwrites);

/** One item of the input channel list: its text and ComboBox id. */
struct RenderChannelItem
{
    juce::String text;
    int id = 0;
};

/** "Choose the input channels..." (1), the stereo pairs (2000 + i), the mono
    channels (1000 + i); without channels the single "This device has no
    inputs" (1). */
std::vector<RenderChannelItem> renderChannelItems (const juce::StringArray& channelNames);

/** The progress view's lines from a status. */
struct RenderProgressText
{
    double progress = 0.0;      // 0..1
    juce::String heading, songLine, passLine, timeLine, log;
};

RenderProgressText renderProgressText (const RenderStatus& status, bool internal);

/** A delay as the delay field shows it. */
juce::String renderDelayText (double ms);

/** The delay field's text as a delay: non-numbers give 0; clamped. */
double renderDelayFromText (const juce::String& text);
