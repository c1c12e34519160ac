// The main window's MIDI devices: the playback output's sink and box, the
// device list's changes, the controller's commands, and the song-info
// scanner's queue and results. Message thread.

#include "app/window/MainComponent.h"

#include "app/setlists/SetlistStore.h"

using Box = ControllerInput::Box;

//==============================================================================
void MainComponent::saveControllerSettings()
{
    controller.saveSettings (store());
}

void MainComponent::runControllerCommand (const juce::String& name)
{
    // Names are matched exactly, case included: "Play" or an unknown name runs through the whole
    // chain and does nothing.
    if (name == "play")        togglePlay();
    else if (name == "stop")   stopPlayback();
    else if (name == "next")   playNext();
    else if (name == "panic")  mixer.panic();
}

//==============================================================================
juce::ComboBox& MainComponent::deviceBox (Box kind)
{
    // ledOutput leaves the switch by its break and shares the return at the end, so each path
    // yields a reference.
    switch (kind)
    {
        case Box::playbackOutput:  return midiOutputBox;
        case Box::controllerInput: return controller.inputBox();
        case Box::ledOutput:       break;
    }
    return controller.ledBox();
}

void MainComponent::fillMidiOutputChoices()
{
    ControllerWiring::fillBox (Box::playbackOutput, midiOutputBox, midiOutputIds, midiOutputChoice,
                               MidiDevices::provider().outputs());
    // Comes after the fill because openMidiOutput() decides from midiOutputIds and
    // midiOutputChoice.
    openMidiOutput();
}

void MainComponent::refillMidiDeviceChoices()
{
    // Has to come before the refill. With a dead sink still in place under the chosen identifier,
    // openMidiOutput() could take its early return and keep it.
    closeGoneDevices();
    fillMidiOutputChoices();
    controller.fillInputChoices();
    controller.fillLedChoices();
}

void MainComponent::closeGoneDevices()
{
    // A device that left lost its subscription, even if it is back under the
    // same identifier: closing it here lets the refill open it afresh.
    if (midiOutputSink != nullptr && ! midiOutputSink->isConnected())
    {
        // The Mixer lets go of the sink before it is deleted. Emptying midiOutputOpenId also makes
        // a reopen under the same identifier count as a change: openMidiOutput() then compares ""
        // with the new id and tells the controller.
        mixer.setExternalOutput (nullptr);
        midiOutputSink.reset();
        midiOutputOpenId.clear();
    }
    controller.closeGoneDevices();
}

// Brings the sink in line with midiOutputChoice: a chosen and listed device is opened, otherwise
// the Mixer is left with no external output. The controller hears of it only when the open
// identifier differs before and after, so choosing the device that is already open reports
// nothing.
void MainComponent::openMidiOutput()
{
    const auto previousOpenId = midiOutputOpenId;

    if (midiOutputChoice.isNotEmpty() && midiOutputIds.contains (midiOutputChoice))
    {
        if (midiOutputSink != nullptr && midiOutputSink->isOpen() && midiOutputSink->getIdentifier() == midiOutputChoice)
            return;

        // The new sink is opened while the old one is still attached; the Mixer is switched over
        // only once the open has succeeded.
        auto fresh = std::make_unique<MidiOutSink>();
        if (fresh->open (midiOutputChoice))
        {
            // Attached before the old one goes: the Mixer never holds a deleted sink.
            auto old = std::move (midiOutputSink);
            mixer.setExternalOutput (fresh.get());
            midiOutputSink = std::move (fresh);
            old.reset();
            midiOutputOpenId = midiOutputChoice;
        }
        else
        {
            // A failed open forgets the choice and drops the old sink too. The box is reset
            // without a notification, so its change callback is not triggered from here.
            midiOutputChoice.clear();
            midiOutputBox.setSelectedId (1, juce::dontSendNotification);
            mixer.setExternalOutput (nullptr);
            midiOutputSink.reset();
            midiOutputOpenId.clear();
            showWarning ("MIDI out", "Could not open this MIDI output. The Soundfont player is used instead.");
        }
    }
    else
    {
        // Nothing chosen, or the chosen device is not in the list. Unlike after a failed open,
        // midiOutputChoice keeps its value here.
        mixer.setExternalOutput (nullptr);
        midiOutputSink.reset();
        midiOutputOpenId.clear();
    }

    if (midiOutputOpenId != previousOpenId)
        controller.playbackOutputChanged();
}

//==============================================================================
void MainComponent::scanSongInfo()
{
    if (songInfoScanner == nullptr)
        return;

    const auto& sets = setlistStore->getSetlists();
    const int selected = setlistStore->getSelected();
    std::vector<juce::File> files;
    // The selected setlist is visited first: with 4 setlists and number 2 selected the order is 2,
    // 0, 1, 3. Without a valid selection, such as -1, the loop below covers them all.
    if (setlistStore->isValidSetlist (selected))
        collectStaleSongFiles (sets[(size_t) selected], files);
    for (int i = 0; i < (int) sets.size(); ++i)
        if (i != selected)
            collectStaleSongFiles (sets[(size_t) i], files);

    if (! files.empty())
        songInfoScanner->enqueue (files);
}

void MainComponent::collectStaleSongFiles (const Setlist& setlist, std::vector<juce::File>& list) const
{
    std::vector<SongInfoScanner::EntryState> entries;
    entries.reserve (setlist.songs.size());
    for (auto& song : setlist.songs)
        entries.push_back ({ song.file, song.length, song.midi, song.fileTime });
    SongInfoScanner::collectStaleSongFiles (entries, list);
}

void MainComponent::applySongInfo (const juce::File& file, const SongInfoScanner::Info& info)
{
    // No early exit after a match: the same file may stand in several setlists, or twice in one,
    // and each entry gets the result.
    for (auto& setlist : setlistStore->getSetlists())
    {
        for (auto& entry : setlist.songs)
        {
            if (entry.file != file)
                continue;
            entry.length = info.length;
            entry.lyrics = info.lyrics;
            entry.chords = info.chords;
            entry.midi = info.midi;
            entry.audio = info.audio;
            // Handed back to the scanner with length and midi the next time
            // collectStaleSongFiles() runs.
            entry.fileTime = info.fileTime;
        }
    }
    songList.repaint();
    setlistList.repaint();
    // Only marks the change; nothing is written to disk here.
    settingsDirty = true;
}

//==============================================================================
void MainComponent::updateChannelTable()
{
    if (channelModel == nullptr)
        return;

    // The model gets the song before updateContent(), which asks the model for its row count.
    channelModel->setSong (currentSong);
    channelModel->endSongMutes();
    channelTable.updateContent();
    channelTable.repaint();
}
