#pragma once

#include "render/RenderOptions.h"
#include "render/RenderPlan.h"
#include "render/RenderStatus.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class Mixer;
class RenderEngine;
struct ScannedSong;

/** Renders a list of MIDI files into one song package per song, on a thread
    of its own ("Tavro render", high priority): every instrument family with
    notes is played on its own into a stem (with the internal synthesizer the
    passes of a song run side by side, each writing its stem to disk as it
    renders, reported as if one followed the other), then the package builder
    packs the song's work folder. The job starts in its constructor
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

    /** Songs whose last event lies further out are skipped: their stems
        would outgrow what a package can hold, after hours of rendering. */
    static constexpr double maxSongSeconds = 3600.0;

    /** Job thread: one internal pass of a song, all its families enabled,
        on an offline Mixer of its own, into a 24-bit WAV stem, a FLAC stem
        or both (either File may be null). False with a text, or with none
        when stopped. */
    bool renderInternalPass (std::shared_ptr<const Song> song, double durationSeconds, int family,
                             const juce::File& wav, const juce::File& flac, juce::String& error);

    /** How many internal passes of a song run side by side: one per family,
        as far as the processor's threads allow; at least one. No stem is held
        in memory, so the song's length does not count. */
    static int sideBySidePasses (int families, unsigned int processorThreads);

    /** Job thread: one hardware pass through the engine. Not yet built: it
        fails with a text. */
    bool renderPass (const RenderPlan& plan, int family, const juce::File& wav, juce::String& error);

private:
    enum class PassEnd { written, stopped, failed };

    /** Where a song's passes write: WAV stems into wav, FLAC stems into flac;
        a null File writes none of that kind. */
    struct StemFolders
    {
        juce::File wav, flac;
        juce::File wavOf (int family) const;
        juce::File flacOf (int family) const;
    };

    void run() override;
    void renderSongs();

    /** Job thread, before the first song: sets the error and ends the job. */
    void finishBeforeStart (const juce::String& error);

    /** Job thread: the Mixer that loads the SoundFont once for every pass;
        false with the job ended when it cannot. */
    bool loadSoundFont();

    /** Job thread: one song's passes into its folder, then its package;
        false when the job stops here (a failure, a stop). */
    bool renderSong (const juce::File& file, const ScannedSong& scanned, int number);
    bool packSong (const juce::File& folder, const juce::File& flacFolder, const RenderPlan& plan,
                   const StemFolders& stems, const juce::String& name);

    /** The passes of one song into the folder, in family order; false after
        a failure (error and log line set) or a stop. */
    bool renderPasses (const Song& song, const RenderPlan& plan, const StemFolders& folders, const juce::String& name);
    bool renderPassesSideBySide (const Song& song, const RenderPlan& plan, const StemFolders& folders,
                                 const juce::String& name, int threads);
    void failPass (const juce::String& name, const juce::String& error);

    /** Any thread: a fresh offline Mixer with the job's SoundFont and settings.
        Every pass starts from a new one: a Mixer keeps each channel's last
        program and volume and would hand them to the next part or song. */
    std::unique_ptr<Mixer> makePassMixer (juce::String& error) const;

    /** Any thread: plays a part on a Mixer into its stem files, block by block. */
    PassEnd renderStem (Mixer& m, std::shared_ptr<const Song> song, int family, const juce::File& wav,
                        const juce::File& flac, const std::atomic<bool>& abandon,
                        const std::function<void (juce::int64)>& progress, juce::String& error, juce::String& warning) const;

    RenderEngine* engine = nullptr;
    std::unique_ptr<Mixer> mixer;   // loads the SoundFont first and keeps it for the passes' own Mixers
    RenderOptions options;
    std::atomic<bool> stopFlag { false };
    juce::CriticalSection lock;
    RenderStatus status;
    double baseSeconds = 0.0;
};
