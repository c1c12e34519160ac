// The main window's setlists: the store's edits behind the two lists, their
// persistence, files added or dropped, and the backup of all setlists.

#include "app/window/MainComponent.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/setlists/SetlistBackup.h"
#include "app/settings/SettingsKeys.h"
#include "app/setlists/SetlistStore.h"
#include "app/look/StyledDialog.h"

//==============================================================================
// Files dropped on the window go to the end of the selected setlist.

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return SongListModel::isInterestedInFileDrag (files);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The model adds the files, so a drop before it exists is ignored.
    if (songModel != nullptr)
        songModel->addDroppedFiles (files);
}

//==============================================================================
// Setlists and their persistence.

void MainComponent::loadSettings()
{
    auto* props = store();
    if (props == nullptr)
        return;

    directPlayToggle.setToggleState (readBoolSetting (*props, "doubleClickPlays"), juce::dontSendNotification);
    normalizeToggle.setToggleState (readBoolSetting (*props, "normalize"), juce::dontSendNotification);
    autoNextToggle.setToggleState (readBoolSetting (*props, "continuousPlay"), juce::dontSendNotification);
    updateCheckToggle.setToggleState (readBoolSetting (*props, "checkForUpdates"), juce::dontSendNotification);
    // The toggles were set without notification, so the mixer is told by hand.
    mixer.setNormalize (normalizeToggle.getToggleState());

    // A migration removed the old keys: the new ones are written at once.
    if (setlistStore->load (*props))
        saveSettings();

    // A first start writes the toggles' defaults, so the file exists from then on.
    if (! props->getFile().existsAsFile())
        settingsDirty = true;
}

// Writes the toggles and all setlists in one go and passes the setlists on to the web server.
// Edits call it directly. Changes that only set settingsDirty get here through the timer after 40
// ticks, about 2 seconds at 20 Hz.
void MainComponent::saveSettings()
{
    // This write covers whatever the delayed save was waiting for, so its flag and tick count
    // start over.
    settingsDirty = false;
    settingsDirtyTicks = 0;

    auto* props = store();
    if (props == nullptr)
        return;

    props->setValue ("doubleClickPlays", directPlayToggle.getToggleState());
    props->setValue ("normalize", normalizeToggle.getToggleState());
    props->setValue ("continuousPlay", autoNextToggle.getToggleState());
    props->setValue ("checkForUpdates", updateCheckToggle.getToggleState());
    // The setlists go into the same properties as the toggles, so this has to come before the file
    // is saved.
    setlistStore->save (*props);
    AtomicSettingsFile::save (*props);
    webServer.setSetlists (setlistStore->makeWebSetlists());
}

void MainComponent::refreshSongList()
{
    songList.updateContent();
    songList.repaint();
    songsHeader.setText (setlistStore->songsHeaderText(), juce::dontSendNotification);
    setlistList.repaint();
}

void MainComponent::refreshSetlistList()
{
    setlistList.updateContent();
    // The store's selection leads and the list follows. With no valid selection the list is left
    // as it is.
    if (setlistStore->isValidSetlist (setlistStore->getSelected()))
        setlistList.selectRow (setlistStore->getSelected());
    setlistList.repaint();
}

void MainComponent::setlistsChanged()
{
    refreshSetlistList();
    refreshSongList();
    saveSettings();
}

// Runs an edit on a copy of the show state, so that the store can adjust the playing, queued and
// resume positions together with the rows. Only when the edit returns true is the copy taken over,
// the lists refreshed and everything saved. An edit must therefore return false only if it left
// the store unchanged.
bool MainComponent::editSetlists (const std::function<bool (TransportLogic::Show&)>& edit)
{
    auto show = showState();
    if (! edit (show))
        return false;
    takeEditedShow (show);
    setlistsChanged();
    return true;
}

void MainComponent::takeEditedShow (const TransportLogic::Show& s)
{
    // Compared before the assignment below, while currentShow still tells whether a song was
    // queued. If the edit dropped the queue, the entry goes too, otherwise showState would still
    // report its length.
    if (currentShow.queuedValid && ! s.queuedValid)
        queuedEntry = {};
    // Takes the whole state, unlike takeShowState, which copies only the resume fields. The label
    // is worked out from currentShow and so comes after it.
    currentShow = s;
    updateNextLabel();
}

void MainComponent::askForName (const juce::String& title, const juce::String& current,
                                std::function<void (const juce::String&)> onName)
{
    // The answer arrives after this method has returned, so the callback is copied into the
    // dialog's lambda. Spaces around the name are cut: " Gig " arrives as "Gig".
    auto dialog = std::make_unique<StyledDialog> (juce::String(), &current, "OK", true,
                                                  [onName] (const juce::String& text) { onName (text.trim()); });
    showStyledDialog (this, title, std::move (dialog));
}

void MainComponent::updatePlayingTitle (const SongEntry& entry)
{
    // Only an edit of the loaded setlist song may change the titles shown here and on the web
    // side. The file decides whether it is that song.
    if (! currentShow.playingFromSetlist || entry.file != currentFile)
        return;
    currentTitle = entry.name;
    updateNextLabel();
    webServer.setSongTitle (SetlistStore::displayTitle (entry).toStdString());
}

// The common end of the row edits, called after the store has changed. For each edited row that
// holds the loaded file, onLoadedSong brings the running song in line with its entry. The list is
// then redrawn and the settings are saved.
void MainComponent::rowsEdited (const juce::Array<int>& rows, const std::function<void (const SongEntry&)>& onLoadedSong)
{
    if (auto* setlist = setlistStore->getSelectedSetlist())
        for (int row : SetlistStore::cleanRows (rows, (int) setlist->songs.size()))
            if (currentShow.playingFromSetlist && setlist->songs[(size_t) row].file == currentFile)
                onLoadedSong (setlist->songs[(size_t) row]);
    songList.repaint();
    saveSettings();
}

// Returns null without a selected setlist or for a row outside it; with 5 songs, rows 0 to 4 are
// accepted. The pointer leads into the setlist's vector, so it must not be kept across an edit or
// a load.
const MainComponent::SongEntry* MainComponent::selectedEntry (int row) const
{
    const auto* setlist = setlistStore->getSelectedSetlist();
    if (setlist == nullptr || row < 0 || row >= (int) setlist->songs.size())
        return nullptr;
    return &setlist->songs[(size_t) row];
}

SetlistStore& MainComponent::getSetlistStore()
{
    return *setlistStore;
}

bool MainComponent::isPlayingSetlist (int setlist)
{
    // The index is checked as well, since playingSetlist is -1 for a song loaded from outside the
    // setlists.
    return currentShow.playingFromSetlist && currentShow.playingSetlist == setlist && setlistStore->isValidSetlist (setlist);
}

bool MainComponent::isPlayingSong (int row)
{
    // Without the test for row >= 0, a row of -1 would match a findPlayingRow result of -1.
    return isPlayingSetlist (setlistStore->getSelected()) && row >= 0 && findPlayingRow() == row;
}

void MainComponent::setlistSelected (int row)
{
    // Selecting the list row that is already selected (a refresh) changes nothing.
    if (row == setlistStore->getSelected() || ! setlistStore->selectSetlist (row))
        return;
    refreshSongList();
    saveSettings();
    scanSongInfo();
}

void MainComponent::addSetlist()
{
    // Adding takes no show state, so currentShow stays as it is and editSetlists is not needed.
    setlistStore->addSetlist();
    setlistsChanged();
}

void MainComponent::duplicateSetlist (int index)
{
    // Capturing by reference is fine here, because editSetlists runs the edit before it returns.
    editSetlists ([&] (TransportLogic::Show& show) { return setlistStore->duplicateSetlist (index, show); });
}

void MainComponent::renameSetlist (int index)
{
    if (! setlistStore->isValidSetlist (index))
        return;

    askForName ("Rename setlist", setlistStore->getSetlists()[(size_t) index].name,
                [safe = SafePointer<MainComponent> (this), index] (const juce::String& name)
    {
        // The dialog is answered later, so the main window is checked again and the store decides
        // whether the index and name still lead to a change.
        if (safe != nullptr && safe->setlistStore->renameSetlist (index, name))
        {
            safe->setlistList.repaint();
            safe->saveSettings();
        }
    });
}

void MainComponent::clearSetlist (int index)
{
    // An empty setlist is left alone without a question.
    if (! setlistStore->isValidSetlist (index) || setlistStore->getSetlists()[(size_t) index].songs.empty())
        return;

    // The question is built now, but the clearing runs on the answer. The outer lambda therefore
    // holds its index by value, while the inner one may use references, as editSetlists calls it
    // at once.
    confirmDialog ("Remove all songs", SetlistStore::clearSetlistQuestion (setlistStore->getSetlists()[(size_t) index]),
                   "Remove all", [safe = SafePointer<MainComponent> (this), index]
    {
        if (safe != nullptr)
            safe->editSetlists ([&] (TransportLogic::Show& show) { return safe->setlistStore->clearSetlist (index, show); });
    });
}

void MainComponent::removeSetlistAt (int index)
{
    if (! setlistStore->canRemoveSetlist (index))
        return;

    // One lambda serves both ways: called directly for an empty setlist, or by the dialog once the
    // user agrees. The song scan follows only an erase that took place.
    auto erase = [safe = SafePointer<MainComponent> (this), index]
    {
        if (safe != nullptr
             && safe->editSetlists ([&] (TransportLogic::Show& show) { return safe->setlistStore->eraseSetlist (index, show); }))
            safe->scanSongInfo();
    };

    // This reference leads into the vector that erase() changes, so it must not be used after that
    // call.
    const auto& setlist = setlistStore->getSetlists()[(size_t) index];
    if (setlist.songs.empty())
        erase();
    else
        confirmDialog ("Remove setlist", SetlistStore::removeSetlistQuestion (setlist), "Remove", erase);
}

void MainComponent::moveSetlist (int from, int insertBefore)
{
    editSetlists ([&] (TransportLogic::Show& show) { return setlistStore->moveSetlist (from, insertBefore, show); });
}

void MainComponent::activateSong (int row)
{
    const auto* chosen = selectedEntry (row);
    if (chosen == nullptr)
        return;

    const auto entry = *chosen;   // the load may change the setlists
    // Choosing a song by hand drops the "Play next" queue, both the flag and the entry, before the
    // load works out what comes next.
    currentShow.queuedValid = false;
    queuedEntry = {};
    loadMidiFile (entry.file, true, &entry, row, setlistStore->getSelected(), false);
    // A MIDI file is loaded by now and starts at once. For a package still loading, togglePlay
    // only notes the wish and handlePackageLoaded starts it.
    if (directPlayToggle.getToggleState())
        togglePlay();
}

void MainComponent::songFilesAdded()
{
    setlistStore->updateMissingFlags();
    refreshSongList();
    saveSettings();
    scanSongInfo();
}

void MainComponent::moveSongs (const juce::Array<int>& rows, int insertBefore)
{
    auto show = showState();
    const auto moved = setlistStore->moveSongs (rows, insertBefore, show);
    // An empty range means that nothing moved, so the edited copy of the show state is thrown
    // away.
    if (moved.isEmpty())
        return;

    takeEditedShow (show);
    refreshSongList();
    // The range excludes its end while the list wants the last row itself: songs now in rows 2 to
    // 4 come back as 2 to 5, hence the - 1. The list's content is refreshed first, so the
    // selection meets the new order.
    songList.selectRangeOfRows (moved.getStart(), moved.getEnd() - 1);
    saveSettings();
}

void MainComponent::moveSongsToSetlist (const juce::Array<int>& rows, int targetSetlist, bool copy)
{
    auto show = showState();
    // On false the copy is dropped and nothing is saved. The setlist list needs no call of its
    // own, because refreshSongList repaints it as well.
    if (setlistStore->moveSongsToSetlist (rows, targetSetlist, copy, show))
    {
        takeEditedShow (show);
        refreshSongList();
        saveSettings();
    }
}

void MainComponent::removeSongs (const juce::Array<int>& rows)
{
    auto show = showState();
    const auto removal = setlistStore->removeSongs (rows, show);
    if (removal.removed == 0)
        return;

    takeEditedShow (show);
    refreshSongList();
    // A negative rowToSelect means that no row is left to select. Either way the selection is set
    // after the refresh, so it applies to the shortened list.
    if (removal.rowToSelect >= 0)
        songList.selectRow (removal.rowToSelect);
    else
        songList.deselectAllRows();
    saveSettings();
}

void MainComponent::renameSong (int row)
{
    const auto* entry = selectedEntry (row);
    if (entry == nullptr)
        return;

    // Rows can shift while the dialog is open, so the file goes to the store along with the row.
    // The entry pointer itself is not captured, as it could lead nowhere by then.
    askForName ("Rename song", SetlistStore::displayTitle (*entry),
                [safe = SafePointer<MainComponent> (this), row, file = entry->file] (const juce::String& name)
    {
        if (safe == nullptr || ! safe->setlistStore->renameSong (row, file, name))
            return;
        // Relies on renameSong having returned true, which stands for a selected setlist that has
        // this row.
        safe->updatePlayingTitle (safe->setlistStore->getSelectedSetlist()->songs[(size_t) row]);
        safe->songList.repaint();
        safe->saveSettings();
    });
}

void MainComponent::restoreFileNames (const juce::Array<int>& rows)
{
    if (setlistStore->restoreFileNames (rows))
        rowsEdited (rows, [this] (const SongEntry& entry) { updatePlayingTitle (entry); });
}

void MainComponent::setTransposeForRows (const juce::Array<int>& rows, int semitones)
{
    // The store already holds the new value, so false keeps setTranspose from writing it back.
    // With stems the two may differ: an entry of +3 stays +3 in the setlist while the mixer gets
    // 0.
    if (setlistStore->setTransposeForRows (rows, semitones))
        rowsEdited (rows, [this] (const SongEntry& entry) { setTranspose (entry.transpose, false); });
}

void MainComponent::setVolumeForRows (const juce::Array<int>& rows, int dB)
{
    // As with the transpose, false applies the volume to the running song without storing it a
    // second time.
    if (setlistStore->setVolumeForRows (rows, dB))
        rowsEdited (rows, [this] (const SongEntry& entry) { setSongVolume (entry.volume, false); });
}

void MainComponent::chooseSongFiles()
{
    const auto start = currentFile.existsAsFile() ? currentFile.getParentDirectory() : juce::File();
    // launchAsync returns at once, so the callback holds a copy of the shared pointer. Without it
    // the chooser would be destroyed at the end of this method.
    auto chooser = std::make_shared<juce::FileChooser> ("Add MIDI files", start,
                                                        "*.mid;*.midi;*.kar;*.tavro;*.MID;*.MIDI;*.KAR;*.TAVRO", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe = SafePointer<MainComponent> (this), chooser] (const juce::FileChooser& fc)
    {
        if (safe == nullptr || safe->songModel == nullptr)
            return;

        bool added = false;
        // addFiles stands first on purpose: with added in front, the || would skip every file
        // after the first success.
        for (auto& file : fc.getResults())
            added = safe->songModel->addFiles (file) || added;
        // One refresh and one save cover the whole choice. A cancelled chooser has no results and
        // ends here without either.
        if (added)
            safe->songFilesAdded();
    });
}

//==============================================================================
// The backup of all setlists in one file.

void MainComponent::backupSetlists()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                           .getChildFile (SetlistBackup::defaultFileName);
    // The member keeps the chooser alive until the answer, so its callback does not have to hold
    // it.
    backupChooser = std::make_shared<juce::FileChooser> ("Save the backup of all setlists", start, "*.backup", true);
    backupChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe = SafePointer<MainComponent> (this)] (const juce::FileChooser& fc)
    {
        if (safe != nullptr)
            safe->backupToChosenFile (fc.getResult());
    });
}

void MainComponent::backupToChosenFile (const juce::File& chosen)
{
    // A cancelled chooser returns an empty File.
    if (chosen == juce::File())
        return;

    // fileFor may turn the choice into another path, so the warning names the target and not the
    // chosen file.
    const auto target = SetlistBackup::fileFor (chosen);
    if (! writeBackup (target))
        showWarning ("Backup failed", SetlistBackup::backupFailedMessage (target));
}

bool MainComponent::writeBackup (const juce::File& target)
{
    return SetlistBackup::write (target, *setlistStore);
}

void MainComponent::restoreSetlists()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    backupChooser = std::make_shared<juce::FileChooser> ("Choose a Tavro backup", start, "*.backup", true);
    backupChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe = SafePointer<MainComponent> (this)] (const juce::FileChooser& fc)
    {
        if (safe != nullptr)
            safe->restoreFromChosenFile (fc.getResult());
    });
}

void MainComponent::restoreFromChosenFile (const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return;

    // Shared, so that the dialog's copyable callback can keep the parsed backup until the user
    // answers. Nothing is replaced before that.
    std::shared_ptr<juce::XmlElement> root = SetlistBackup::read (chosen);
    if (root == nullptr)
    {
        showWarning ("Not a Tavro backup", SetlistBackup::notABackupMessage (chosen));
        return;
    }

    confirmDialog ("Replace everything?", SetlistBackup::replaceQuestion (SetlistBackup::count (*root)), "Replace",
                   [safe = SafePointer<MainComponent> (this), root]
    {
        if (safe != nullptr)
            safe->applyBackup (*root);
    });
}

void MainComponent::applyBackup (const juce::XmlElement& root)
{
    // Checked before the playback is stopped, so that without a settings store the music simply
    // goes on.
    auto* props = store();
    if (props == nullptr)
        return;

    stopPlayback();
    // Starts from an empty show instead of showState(), because the old playing, queued and resume
    // indexes belong to the setlists that are being replaced.
    TransportLogic::Show show;
    setlistStore->applyBackup (root, *props, show);
    currentShow = show;
    queuedEntry = {};
    // Needs the new currentShow and the cleared queue; the lists are refreshed and saved after it.
    updateNextLabel();
    refreshSetlistList();
    refreshSongList();
    saveSettings();
    scanSongInfo();
}
