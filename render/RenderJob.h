#pragma once

#include "render/RenderOptions.h"
#include "render/RenderPlan.h"
#include "render/RenderStatus.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class Mixer;
class RenderEngine;

/** Renders a list of MIDI files into one song package per song, on a thread
    of its own ("Tavro render", high priority): every instrument family with
    notes is played on its own into a 24-bit WAV stem, then the package
    builder packs the song's work folder. The job starts in its constructor
    and renders once; its owner polls getStatus until finished is set and
    then deletes it. Deleting a running job stops it.
*/
class RenderJob : private juce::Thread
{
public:
    /** Message thread. engine is null for the internal synthesizer; for an
        external render it is an open engine that outlives the job. */
    RenderJob (RenderEngine* engine, RenderOptions&& options);

    /** Sets the stop request and waits for the thread, however long it takes:
        it is never killed. Message thread. */
    ~RenderJob() override;

    /** A copy of the status. Any thread. */
    RenderStatus getStatus() const;

    /** Appends a line to the log. Any thread. */
    void note (const juce::String& line);

    /** The stop request; the job looks at it before each song and pass, in
        every block and while it packs. Any thread. */
    void requestStop() noexcept         { stopFlag.store (true); }

    /** Songs whose last event lies further out are skipped: a pass holds the
        whole song in memory. */
    static constexpr double maxSongSeconds = 3600.0;

    /** Job thread: one internal pass of a song, all its families enabled,
        into a stem. False with a text, or with none when stopped. */
    bool renderInternalPass (std::shared_ptr<const Song> song, double durationSeconds, int family,
                             const juce::File& wav, juce::String& error);

    /** Job thread: one hardware pass through the engine. */
    bool renderPass (const RenderPlan& plan, int family, const juce::File& wav, juce::String& error);

private:
    void run() override;
    void renderSongs();

    RenderEngine* engine = nullptr;
    std::unique_ptr<Mixer> mixer;
    RenderOptions options;
    std::atomic<bool> stopFlag { false };
    juce::CriticalSection lock;
    RenderStatus status;
    double baseSeconds = 0.0;
};
