#include "engine/PackageLoader.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    // TavroPackage::open checks the cancel flag between stems, decode chunks
    // and preloaded blocks, so a cancelled open ends far sooner than this.
    constexpr int stopLimitMs = 20000;
}

PackageLoader::PackageLoader (const juce::File& package, int loadId, double rate,
                              std::function<void (int)> finished, const juce::File& cacheFolder)
    : juce::Thread ("Tavro package loader"),
      file (package), id (loadId), outputRate (rate), onFinished (std::move (finished)), cacheRoot (cacheFolder)
{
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
    result = TavroPackage::open (file, outputRate, &progress, cacheRoot);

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
