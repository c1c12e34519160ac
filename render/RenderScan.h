#pragma once

#include "render/RenderPlan.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** What a render would make of one MIDI file: read at 48000 Hz, split into
    its families' parts and, with demo, cut to 30 seconds. Shared by the
    estimate and the job's scan. Any thread.
*/
struct ScannedSong
{
    enum class Outcome { render, noNotes, unreadable, tooLong };

    Outcome outcome = Outcome::unreadable;
    std::shared_ptr<const Song> song;
    RenderPlan plan;
    int families = 0;       // families with notes

    static ScannedSong scan (const juce::File& file, bool demo);
};

/** The result of estimateRender. */
struct RenderEstimate
{
    int songs = 0;              // files that would be rendered
    int passes = 0;             // their passes
    double seconds = 0.0;       // the render's estimated duration
    juce::StringArray notes;    // one line per file that would be skipped
};

/** Reads every file on the caller's thread (the render window's). */
RenderEstimate estimateRender (const std::vector<juce::File>& files, bool demo, bool internal);
