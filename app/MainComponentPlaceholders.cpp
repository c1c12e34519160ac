// The main window's setlists (the store's edits behind the two lists, their
// persistence and dropped files), and the stand-ins for the MIDI devices,
// remote commands, settings window, update check and the other work that
// later changes fill in. Each stand-in is the smallest that lets the window
// start and quit in order; none of them pretends to do more than it says.

#include "app/MainComponent.h"

#include "app/AtomicSettingsFile.h"
#include "app/Palette.h"
#include "app/SettingsKeys.h"
#include "app/SetlistStore.h"
#include "app/StyledDialog.h"

//==============================================================================
// Files dropped on the window go to the end of the selected setlist.

bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return SongListModel::isInterestedInFileDrag (files);
}

// The drop position is ignored: wherever the files land, they are handed to the song model, which
// may not exist yet.
void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (songModel != nullptr)
        songModel->addDroppedFiles (files);
}

//==============================================================================
// MIDI controller input (not yet built: no controller is opened).

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&)
{
}

void MainComponent::loadControllerSettings()
{
}

void MainComponent::turnLedsOff()
{
}

namespace
{
    // Fixed items first (ids from 1), then one item per device; the chosen
    // device is selected, else fallbackId. Filled without notifications, so a
    // refill never runs a handler after the fact.
    void fillDeviceChoices (juce::ComboBox& box, juce::StringArray& ids, const juce::StringArray& fixedItems,
                            const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& choice, int fallbackId)
    {
        // The box and ids are emptied together because a device's place in ids is worked out from
        // its item id. Clearing only one of them would make an item stand for the wrong device.
        box.clear (juce::dontSendNotification);
        ids.clear();
        for (int i = 0; i < fixedItems.size(); ++i)
            box.addItem (fixedItems[i], i + 1);

        // The fallback stays selected when no device has the chosen identifier, for example after
        // it was unplugged. The choice itself is not touched, so a later refill with the device
        // present selects it again.
        int selected = fallbackId;
        for (auto& device : devices)
        {
            // The identifier is added first, so that ids.size() already counts this device. With
            // two fixed items the first device gets id 2 + 1 = 3, and its identifier is ids[3 - 2
            // - 1], that is ids[0].
            ids.add (device.identifier);
            const int id = fixedItems.size() + ids.size();
            box.addItem (device.name, id);
            if (device.identifier == choice)
                selected = id;
        }
        box.setSelectedId (selected, juce::dontSendNotification);
    }
}

// Not yet built: the chosen devices are not opened; the internal synthesizer plays.
void MainComponent::fillMidiOutputChoices()
{
    fillDeviceChoices (midiOutputBox, midiOutputIds, { "Soundfont player" },
                       juce::MidiOutput::getAvailableDevices(), midiOutputChoice, 1);
}

void MainComponent::fillControlInputChoices()
{
    fillDeviceChoices (controlInputBox, controlInputIds, { "None" },
                       juce::MidiInput::getAvailableDevices(), controlInputChoice, 1);
}

void MainComponent::fillLedOutputChoices()
{
    // "none" is the only word that selects item 2. A device identifier that is found overrides the
    // fallback, and anything else shows item 1, the automatic choice.
    fillDeviceChoices (ledOutputBox, ledOutputIds, { "Auto (same controller)", "None" },
                       juce::MidiOutput::getAvailableDevices(), ledOutChoice, ledOutChoice == "none" ? 2 : 1);
}

//==============================================================================
// Setlists and their persistence.

void MainComponent::loadSettings()
{
    // Without a settings store the toggles keep the state they have, and neither the setlists nor
    // the mixer are touched.
    auto* props = store();
    if (props == nullptr)
        return;

    // The toggles are set without notification, so loading does not run their handlers and write
    // back settings that are still only half read.
    directPlayToggle.setToggleState (readBoolSetting (*props, "doubleClickPlays"), juce::dontSendNotification);
    normalizeToggle.setToggleState (readBoolSetting (*props, "normalize"), juce::dontSendNotification);
    autoNextToggle.setToggleState (readBoolSetting (*props, "continuousPlay"), juce::dontSendNotification);
    updateCheckToggle.setToggleState (readBoolSetting (*props, "checkForUpdates"), juce::dontSendNotification);
    // The silent change above tells nobody, so the mixer has to be given the loaded value here.
    mixer.setNormalize (normalizeToggle.getToggleState());

    // A migration removed the old keys: the new ones are written at once.
    if (setlistStore->load (*props))
        saveSettings();

    // A first start writes the toggles' defaults, so the file exists from then on.
    if (! props->getFile().existsAsFile())
        settingsDirty = true;
}

void MainComponent::saveSettings()
{
    // The pending save is cleared before the store is looked up, so a window without a store does
    // not stay dirty and try again.
    settingsDirty = false;
    settingsDirtyTicks = 0;

    auto* props = store();
    if (props == nullptr)
        return;

    props->setValue ("doubleClickPlays", directPlayToggle.getToggleState());
    props->setValue ("normalize", normalizeToggle.getToggleState());
    props->setValue ("continuousPlay", autoNextToggle.getToggleState());
    props->setValue ("checkForUpdates", updateCheckToggle.getToggleState());
    // The setlists go into the properties before the file is written. In the other order the file
    // would lack the latest edit.
    setlistStore->save (*props);
    AtomicSettingsFile::save (*props);
    // The web server gets its copy of the setlists here, so an edit has to end in saveSettings to
    // show up there. Without a store the method returns earlier and the server keeps what it had.
    webServer.setSetlists (setlistStore->makeWebSetlists());
}

void MainComponent::refreshSongList()
{
    // updateContent makes the list ask for its row count again. The repaint covers edits that
    // leave the count unchanged but alter what the rows show.
    songList.updateContent();
    songList.repaint();
    songsHeader.setText (setlistStore->songsHeaderText(), juce::dontSendNotification);
    setlistList.repaint();
}

void MainComponent::refreshSetlistList()
{
    setlistList.updateContent();
    // The store holds the selection and the list box follows it. setlistSelected ignores the row
    // that the store already has selected, so this does not start another refresh and save.
    if (setlistStore->isValidSetlist (setlistStore->getSelected()))
        setlistList.selectRow (setlistStore->getSelected());
    setlistList.repaint();
}

// The common end of edits to the setlists themselves: both lists are brought up to date, then
// everything is saved. Edits to songs within one setlist do their own, smaller refresh.
void MainComponent::setlistsChanged()
{
    refreshSetlistList();
    refreshSongList();
    saveSettings();
}

// Runs an edit on a copy of the show state, so that the store can adjust the playing and queued
// positions along with its lists. The copy is taken over only when the edit returns true; after
// false it is dropped, and nothing is refreshed or saved.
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
    // This compares the old state with the new one, so it must come before the assignment. The
    // queued entry is dropped only when the edit has removed the queued song.
    if (currentShow.queuedValid && ! s.queuedValid)
        queuedEntry = {};
    currentShow = s;
    updateNextLabel();
}

// onName gets the text without leading and trailing spaces. It runs when the dialog is confirmed,
// which can be after the window is gone, so callers capture a SafePointer and test it.
void MainComponent::askForName (const juce::String& title, const juce::String& current,
                                std::function<void (const juce::String&)> onName)
{
    auto dialog = std::make_unique<StyledDialog> (juce::String(), &current, "OK", true,
                                                  [onName] (const juce::String& text) { onName (text.trim()); });
    showStyledDialog (this, title, std::move (dialog));
}

void MainComponent::updatePlayingTitle (const SongEntry& entry)
{
    // The loaded song is recognised by its file, not by its row, so the title still follows after
    // rows have moved. A song that was not started from a setlist keeps its title.
    if (! currentShow.playingFromSetlist || entry.file != currentFile)
        return;
    currentTitle = entry.name;
    updateNextLabel();
    webServer.setSongTitle (SetlistStore::displayTitle (entry).toStdString());
}

void MainComponent::rowsEdited (const juce::Array<int>& rows, const std::function<void (const SongEntry&)>& onLoadedSong)
{
    // The store has already been changed when this runs, so onLoadedSong sees the new values. The
    // rows go through cleanRows with the current song count before they are used as indexes.
    if (auto* setlist = setlistStore->getSelectedSetlist())
        for (int row : SetlistStore::cleanRows (rows, (int) setlist->songs.size()))
            if (currentShow.playingFromSetlist && setlist->songs[(size_t) row].file == currentFile)
                onLoadedSong (setlist->songs[(size_t) row]);
    songList.repaint();
    saveSettings();
}

// The pointer leads into the setlist's own song vector and is good only until that vector changes.
// A caller that goes on to load or edit has to copy what it needs first, as activateSong does.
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
    // The validity test keeps an index that names no setlist from counting as playing just because
    // playingSetlist holds the same number.
    return currentShow.playingFromSetlist && currentShow.playingSetlist == setlist && setlistStore->isValidSetlist (setlist);
}

bool MainComponent::isPlayingSong (int row)
{
    // The test for row >= 0 keeps a negative row from matching a negative result of
    // findPlayingRow.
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
    // No show state is passed here, so the playing and queued positions stay as they are.
    setlistStore->addSetlist();
    setlistsChanged();
}

void MainComponent::duplicateSetlist (int index)
{
    editSetlists ([&] (TransportLogic::Show& show) { return setlistStore->duplicateSetlist (index, show); });
}

void MainComponent::renameSetlist (int index)
{
    if (! setlistStore->isValidSetlist (index))
        return;

    askForName ("Rename setlist", setlistStore->getSetlists()[(size_t) index].name,
                [safe = SafePointer<MainComponent> (this), index] (const juce::String& name)
    {
        // The store is given the index again when the dialog is confirmed, because the setlists
        // may have changed while it was open. Only a successful rename repaints and saves; the row
        // count is the same, so no updateContent is needed.
        if (safe != nullptr && safe->setlistStore->renameSetlist (index, name))
        {
            safe->setlistList.repaint();
            safe->saveSettings();
        }
    });
}

void MainComponent::clearSetlist (int index)
{
    // An empty setlist returns here, so nobody is asked to confirm a removal that would do
    // nothing.
    if (! setlistStore->isValidSetlist (index) || setlistStore->getSetlists()[(size_t) index].songs.empty())
        return;

    confirmDialog ("Remove all songs", SetlistStore::clearSetlistQuestion (setlistStore->getSetlists()[(size_t) index]),
                   "Remove all", [safe = SafePointer<MainComponent> (this), index]
    {
        // editSetlists reads the show state at this point, after the confirmation. A state
        // captured when the question opened could be out of date, as playback may have moved on
        // meanwhile.
        if (safe != nullptr)
            safe->editSetlists ([&] (TransportLogic::Show& show) { return safe->setlistStore->clearSetlist (index, show); });
    });
}

void MainComponent::removeSetlistAt (int index)
{
    if (! setlistStore->canRemoveSetlist (index))
        return;

    // Both paths below share this step: an empty setlist is erased at once, one with songs only
    // after the question.
    auto erase = [safe = SafePointer<MainComponent> (this), index]
    {
        if (safe != nullptr
             && safe->editSetlists ([&] (TransportLogic::Show& show) { return safe->setlistStore->eraseSetlist (index, show); }))
            safe->scanSongInfo();
    };

    // This refers into the store's list, so it must not be read after erase() has run.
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
    // A song chosen by hand replaces the queued one. The flag and the entry are cleared together,
    // as in takeEditedShow, so that neither is left without the other.
    currentShow.queuedValid = false;
    queuedEntry = {};
    loadMidiFile (entry.file, true, &entry, row, setlistStore->getSelected(), false);
    if (directPlayToggle.getToggleState())
        togglePlay();
}

void MainComponent::songFilesAdded()
{
    // The flags are updated first, so that the rows drawn next already show which files are
    // missing.
    setlistStore->updateMissingFlags();
    refreshSongList();
    saveSettings();
    scanSongInfo();
}

void MainComponent::moveSongs (const juce::Array<int>& rows, int insertBefore)
{
    auto show = showState();
    const auto moved = setlistStore->moveSongs (rows, insertBefore, show);
    if (moved.isEmpty())
        return;

    takeEditedShow (show);
    refreshSongList();
    // The end of the moved range is exclusive, while the list box wants the last row itself: a
    // range from 3 to 6 selects rows 3 to 5. The list is refreshed first, so the selection applies
    // to the new order.
    songList.selectRangeOfRows (moved.getStart(), moved.getEnd() - 1);
    saveSettings();
}

void MainComponent::moveSongsToSetlist (const juce::Array<int>& rows, int targetSetlist, bool copy)
{
    auto show = showState();
    if (setlistStore->moveSongsToSetlist (rows, targetSetlist, copy, show))
    {
        // The edited show state is taken over only on success, as in editSetlists. A refused move
        // leaves the display, the queue and the file alone.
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
    // This comes after the refresh, so that the row is looked up in the shortened list. A negative
    // rowToSelect means that no row should stay selected.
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

    // The file is captured along with the row, so the store can tell whether that row still holds
    // the song the dialog was opened for.
    askForName ("Rename song", SetlistStore::displayTitle (*entry),
                [safe = SafePointer<MainComponent> (this), row, file = entry->file] (const juce::String& name)
    {
        if (safe == nullptr || ! safe->setlistStore->renameSong (row, file, name))
            return;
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
    // The value passed on is read back from the entry instead of taken from the argument, so the
    // loaded song gets exactly what the setlist now stores.
    if (setlistStore->setTransposeForRows (rows, semitones))
        rowsEdited (rows, [this] (const SongEntry& entry) { setTranspose (entry.transpose, false); });
}

void MainComponent::setVolumeForRows (const juce::Array<int>& rows, int dB)
{
    // Volume follows the same path as transpose: the store first, then the loaded song from its
    // entry, then repaint and save. If the store reports no change, none of this happens.
    if (setlistStore->setVolumeForRows (rows, dB))
        rowsEdited (rows, [this] (const SongEntry& entry) { setSongVolume (entry.volume, false); });
}

void MainComponent::chooseSongFiles()
{
}

void MainComponent::scanSongInfo()
{
}

//==============================================================================
// Windows, remote commands and the update check (not yet built).

void MainComponent::showAudioSettings()
{
}

void MainComponent::showSongSearch()
{
}

void MainComponent::pushChannelStateToWeb()
{
}

void MainComponent::executeRemoteCommand (const std::string&)
{
}

void MainComponent::checkForUpdates (bool)
{
}

void MainComponent::loadRenderPrefs()
{
}
