// The package maker window and the setlist it adds to.

#include "app/window/MainComponent.h"
#include "app/setlists/SetlistStore.h"
#include "app/render/TavroMakerWindow.h"

void MainComponent::showTavroMaker()
{
    if (packageMakerWindow != nullptr)
    {
        packageMakerWindow->toFront (true);
        return;
    }

    const auto start = currentFile.existsAsFile() ? currentFile.getParentDirectory() : juce::File();
    auto content = std::make_unique<TavroMakerContent> (start);
    auto safe = SafePointer<MainComponent> (this);
    content->addToSetlist = [safe] (const juce::File& file)
    {
        if (safe == nullptr || ! safe->setlistStore->addFile (file))
            return;
        safe->saveSettings();
        safe->refreshSongList();
        safe->refreshSetlistList();
        safe->scanSongInfo();
    };
    // A closed window's build stops at its next step; the thread is joined at shut-down.
    content->keepWorker = [safe] (std::unique_ptr<TavroMakerContent::Worker> worker)
    {
        if (safe != nullptr)
            safe->makerWorkers.push_back (std::move (worker));
    };

    auto* window = new TavroMakerWindow (std::move (content));
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    window->setVisible (true);
    packageMakerWindow = window;
}
