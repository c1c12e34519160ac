#include "engine/PackageLoader.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <thread>

namespace
{
    // TavroPackage::open checks the cancel flag between stems, decode chunks
    // and preloaded blocks, so a cancelled open ends far sooner than this.
    constexpr int stopLimitMs = 20000;

    // How long a cancelled open may take before the loader stops waiting for it.
    constexpr int cancelGraceMs = 3000;

    constexpr int watchIntervalMs = 20;
}

/** What the worker and the loader share; the worker keeps it alive when the
    loader has given it up. */
struct PackageLoader::Job
{
    PackageLoader::OpenFunction open;
    TavroPackage::Progress progress;
    TavroPackage::Contents result;      // the worker's, read only after finished
    juce::WaitableEvent finished { true };
};

PackageLoader::PackageLoader (const juce::File& package, int loadId, double rate,
                              std::function<void (int)> finished, const juce::File& cacheFolder)
    : PackageLoader (package, loadId, rate, std::move (finished), cacheFolder,
                     [] (const juce::File& f, double r, TavroPackage::Progress* p, const juce::File& c)
                     { return TavroPackage::open (f, r, p, c); },
                     defaultNoProgressLimitMs)
{
}

PackageLoader::PackageLoader (const juce::File& package, int loadId, double rate, std::function<void (int)> finished,
                              const juce::File& cacheFolder, OpenFunction open, int limitMs)
    : juce::Thread ("Tavro package loader"),
      file (package), id (loadId), job (std::make_shared<Job>()), progress (job->progress),
      outputRate (rate), onFinished (std::move (finished)), cacheRoot (cacheFolder), noProgressLimitMs (limitMs)
{
    job->open = std::move (open);
}

PackageLoader::~PackageLoader()
{
    cancel();
    signalThreadShouldExit();

    // The thread still uses the package and the result: it is waited for,
    // never killed.
    while (! waitForThreadToExit (stopLimitMs))
        std::cerr << "[PackageLoader] the package open has not ended after " << stopLimitMs / 1000
                  << " s; still waiting" << std::endl;
}

void PackageLoader::run()
{
    std::thread ([shared = job, package = file, rate = outputRate, cache = cacheRoot]
    {
        shared->result = shared->open (package, rate, &shared->progress, cache);
        shared->finished.signal();
    }).detach();

    auto lastValue = progress.value.load();
    auto lastDone = progress.stemsDone.load();
    auto lastChange = juce::Time::getMillisecondCounter();
    bool ended = false;

    while (! (ended = job->finished.wait (watchIntervalMs)))
    {
        if (threadShouldExit())
        {
            cancel();
            ended = job->finished.wait (cancelGraceMs);

            if (! ended)
                result.cancelled = true;

            break;
        }

        const auto now = juce::Time::getMillisecondCounter();
        const auto value = progress.value.load();
        const auto done = progress.stemsDone.load();

        if (value != lastValue || done != lastDone)
        {
            lastValue = value;
            lastDone = done;
            lastChange = now;
        }
        else if (now - lastChange > (juce::uint32) noProgressLimitMs)
        {
            // A decoder that neither ends nor moves on: its worker is left behind.
            cancel();
            std::cerr << "[PackageLoader] no progress for " << noProgressLimitMs << " ms in "
                      << file.getFullPathName() << "; given up" << std::endl;
            result.error = TavroPackage::notAZipError;
            break;
        }
    }

    if (ended)
        result = std::move (job->result);

    juce::MessageManager::callAsync ([callback = onFinished, loadId = id]
    {
        if (callback)
            callback (loadId);
    });
}

//==============================================================================
int PackageLoadSlot::start (const juce::File& package, double rate, std::function<void (int)> onFinished,
                            const juce::File& cacheFolder)
{
    cancel();
    const int id = nextId++;
    loader = std::make_unique<PackageLoader> (package, id, rate, std::move (onFinished), cacheFolder);
    loader->startThread();
    return id;
}

void PackageLoadSlot::cancel()
{
    if (loader == nullptr)
        return;
    loader->cancel();
    loader.reset();
}

std::unique_ptr<PackageLoader> PackageLoadSlot::takeFinished (int id)
{
    if (loader == nullptr || loader->id != id)
        return nullptr;
    auto finished = std::move (loader);
    finished->waitForThreadToExit (-1);   // it has posted its completion and is ending
    return finished;
}

PackageLoadSlot::Outcome PackageLoadSlot::outcomeOf (const TavroPackage::Contents& result)
{
    if (result.cancelled)
        return Outcome::cancelled;
    if (result.error.isNotEmpty() || result.midiFile == juce::File())
        return Outcome::failed;
    return Outcome::apply;
}
