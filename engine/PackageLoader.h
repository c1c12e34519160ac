#pragma once

#include "song/TavroPackage.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The thread ("Tavro package loader") that opens one song package for the
    main window. Its result is read on the message thread only after the
    completion has arrived; deleting the loader cancels the open and waits for
    its thread, which the package reader's cancel checks keep short.

    The open itself runs on a worker of its own that the loader watches: an
    open whose progress stands still for noProgressLimitMs is given up with
    the package's error (and left to end by itself), so that no decoder can
    hold the loader, the next song or quitting.
*/
class PackageLoader : public juce::Thread
{
public:
    using OpenFunction = std::function<TavroPackage::Contents (const juce::File&, double, TavroPackage::Progress*,
                                                               const juce::File&)>;
    static constexpr int defaultNoProgressLimitMs = 30000;

    /** onFinished runs on the message thread with the id, also after a cancelled open. */
    PackageLoader (const juce::File& package, int loadId, double rate,
                   std::function<void (int)> finished, const juce::File& cacheFolder = {});

    /** As above, with another open (TavroPackage::open by default) and limit. */
    PackageLoader (const juce::File& package, int loadId, double rate, std::function<void (int)> finished,
                   const juce::File& cacheFolder, OpenFunction open, int noProgressLimitMs);

    /** Cancels and waits for the thread (the message thread blocks meanwhile). */
    ~PackageLoader() override;

    /** Asks the open to stop at its next check. Any thread. */
    void cancel() noexcept            { progress.cancel.exchange (true); }

    void run() override;

    struct Job;

    const juce::File file;
    const int id;

private:
    const std::shared_ptr<Job> job;     // shared with the worker, which may outlive the loader

public:
    TavroPackage::Progress& progress;   // the running open's
    TavroPackage::Contents result;      // written by the thread before the completion is posted
    const double outputRate;
    std::function<void (int)> onFinished;

private:
    const juce::File cacheRoot;
    const int noProgressLimitMs;

    JUCE_DECLARE_NON_COPYABLE (PackageLoader)
};

/** At most one package load at a time: a newer load cancels the running one,
    and a completion counts only while its id is still the current load.
    Message thread.
*/
class PackageLoadSlot
{
public:
    /** Cancels any running load, then starts one; returns its id. */
    int start (const juce::File& package, double rate, std::function<void (int)> onFinished,
               const juce::File& cacheFolder = {});

    /** Cancels and deletes the running load; nothing happens without one. */
    void cancel();

    /** The finished loader when id is the current load (it is then no longer
        current), else null: a superseded or cancelled load is dropped here. */
    std::unique_ptr<PackageLoader> takeFinished (int id);

    /** What a finished load means for the song in the window: only a
        successful open replaces it; a failed or cancelled one keeps it. */
    enum class Outcome { apply, failed, cancelled };
    static Outcome outcomeOf (const TavroPackage::Contents& result);

    bool isLoading() const noexcept               { return loader != nullptr; }
    PackageLoader* current() const noexcept       { return loader.get(); }

private:
    std::unique_ptr<PackageLoader> loader;
    int nextId = 1;
};
