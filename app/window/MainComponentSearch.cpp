// The song search window and what it asks of the main window.

#include "app/window/MainComponent.h"
#include "app/search/SongSearchWindow.h"
#include "app/setlists/SetlistStore.h"

// Builds the song search window and connects it to the main window, or raises the window that is
// already open and puts the cursor back in its search field. The content reaches the setlists, the
// mixer and the player only through callbacks. Each of them holds a SafePointer, so once the main
// window is gone a query returns an empty or neutral value and a command does nothing. Playing
// goes through playSongAt, where mode 1 plays at once and mode 2 queues behind a playing song.
void MainComponent::showSongSearch()
{
    if (songSearchWindow != nullptr)
    {
        songSearchWindow->toFront (true);
        if (auto* window = dynamic_cast<juce::DialogWindow*> (songSearchWindow.getComponent()))
            if (auto* content = dynamic_cast<SongSearchContent*> (window->getContentComponent()))
                content->focusSearchField();
        return;
    }

    if (auto* props = store())
        searchAll = props->getBoolValue ("search.all", true);

    auto safe = SafePointer<MainComponent> (this);
    auto content = std::make_unique<SongSearchContent> (searchAll);
    content->getSetlists = [safe] { return safe != nullptr ? safe->setlistStore->makeWebSetlists() : std::vector<SetlistSnapshot>(); };
    content->getSelectedSetlist = [safe] { return safe != nullptr ? safe->setlistStore->getSelected() : 0; };
    content->getResumeText = [safe] { return safe != nullptr ? safe->getResumeText() : juce::String(); };
    content->isPlaying = [safe] { return safe != nullptr && safe->mixer.isPlaying(); };
    content->playNow = [safe] (int s, int r) { if (safe != nullptr) safe->playSongAt (s, r, 1); };
    content->playNext = [safe] (int s, int r) { if (safe != nullptr) safe->playSongAt (s, r, 2); };
    content->continueShow = [safe] { if (safe != nullptr) safe->restoreResumeSelection(); };
    content->onScopeChanged = [safe] (bool all)
    {
        if (safe == nullptr)
            return;
        safe->searchAll = all;
        safe->storeSetting ("search.all", all);
    };
    content->onClose = [safe]
    {
        // The delete waits for a later message, because it destroys the content whose onClose is
        // still running here. If the window has gone by then, the pointer is null and delete does
        // nothing.
        juce::MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                delete safe->songSearchWindow.getComponent();
        });
    };
    content->getFiles = [safe]
    {
        // The outer index is the setlist and the inner one the song row, both in the store's
        // order.
        std::vector<std::vector<juce::String>> files;
        if (safe != nullptr)
            for (const auto& setlist : safe->setlistStore->getSetlists())
            {
                files.emplace_back();
                for (const auto& song : setlist.songs)
                    files.back().push_back (song.file.getFullPathName());
            }
        return files;
    };

    auto* window = new SongSearchWindow (std::move (content), this);
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    window->setVisible (true);
    songSearchWindow = window;
}
