// The main window's MIDI devices: the controller input with its LEDs, the
// playback output's sink, their boxes, and the song-info scanner's queue and
// results. Message thread, except handleIncomingMidiMessage.

#include "app/window/MainComponent.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsKeys.h"
#include "app/setlists/SetlistStore.h"

using Box = ControllerInput::Box;

namespace
{
    const char* const transportKeys[4] = { "midi.play", "midi.stop", "midi.next", "midi.panic" };

    std::atomic<int32_t>* transportField (MidiControlAssignments& a, int i)
    {
        std::atomic<int32_t>* fields[4] = { &a.play, &a.stop, &a.next, &a.panic };
        return fields[i];
    }

    // Fixed items first (ids from 1), then one item per device; the choice is
    // selected without notification, so a refill never runs a handler.
    void fillBox (Box kind, juce::ComboBox& box, juce::StringArray& ids, const juce::String& choice,
                  const std::vector<MidiDevices::Device>& devices)
    {
        box.clear (juce::dontSendNotification);
        ids.clear();
        const auto fixed = ControllerInput::fixedItems (kind);
        for (int i = 0; i < fixed.size(); ++i)
            box.addItem (fixed[i], i + 1);
        for (auto& device : devices)
        {
            ids.add (device.identifier);
            box.addItem (device.name, fixed.size() + ids.size());
        }
        box.setSelectedId (ControllerInput::selectedItemId (kind, choice, ids), juce::dontSendNotification);
    }
}

//==============================================================================
void MainComponent::loadControllerSettings()
{
    auto* props = store();
    if (props == nullptr)
        return;

    for (int i = 0; i < 8; ++i)
    {
        controlAssignments.faders[(size_t) i].exchange (readIntSetting (*props, "midi.fader." + juce::String (i)));
        controlAssignments.enables[(size_t) i].exchange (readIntSetting (*props, "midi.enable." + juce::String (i)));
    }
    for (int i = 0; i < 4; ++i)
        transportField (controlAssignments, i)->exchange (readIntSetting (*props, transportKeys[i]));
}

void MainComponent::saveControllerSettings()
{
    auto* props = store();
    if (props == nullptr)
        return;

    for (int i = 0; i < 8; ++i)
    {
        props->setValue ("midi.fader." + juce::String (i), (int) controlAssignments.faders[(size_t) i].load());
        props->setValue ("midi.enable." + juce::String (i), (int) controlAssignments.enables[(size_t) i].load());
    }
    for (int i = 0; i < 4; ++i)
        props->setValue (transportKeys[i], (int) transportField (controlAssignments, i)->load());
    AtomicSettingsFile::saveIfNeeded (*props);
}

// The framework's MIDI input thread: atomics, the Mixer's locked setters and a post only.
void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    ControllerInput::apply (message, controlAssignments, mixer, lastControllerNumber, lastControllerValue,
                            [this] (const juce::String& command)
                            {
                                juce::MessageManager::callAsync ([safe = SafePointer<MainComponent> (this), command]
                                {
                                    if (safe != nullptr)
                                        safe->runControllerCommand (command);
                                });
                            });
}

void MainComponent::runControllerCommand (const juce::String& name)
{
    if (name == "play")        togglePlay();
    else if (name == "stop")   stopPlayback();
    else if (name == "next")   playNext();
    else if (name == "panic")  mixer.panic();
}

//==============================================================================
void MainComponent::updateLeds()
{
    if (ledOutput == nullptr)
        return;

    ControllerInput::TransportState state;
    state.playing = mixer.isPlaying();
    state.songLoaded = currentSong != nullptr;
    state.position = mixer.getPositionInSamples();
    state.length = state.songLoaded ? mixer.getLengthInSamples() : 0;
    const auto families = mixer.getFamilyStates();
    for (size_t i = 0; i < 8; ++i)
        state.familyEnabled[i] = families[i].enabled;

    const auto wanted = ControllerInput::wantedLeds (controlAssignments, state, juce::Time::currentTimeMillis());
    for (auto [number, value] : ControllerInput::ledChanges (wanted, ledLastSent))
    {
        const auto bytes = ControllerInput::ledMessage (number, value);
        ledOutput->send (bytes.data(), 3);
    }
}

void MainComponent::turnLedsOff()
{
    if (ledOutput == nullptr)
        return;

    for (int number : ControllerInput::ledsToTurnOff (ledLastSent))
    {
        const auto bytes = ControllerInput::ledMessage (number, 0);
        ledOutput->send (bytes.data(), 3);
    }
}

//==============================================================================
juce::ComboBox& MainComponent::deviceBox (Box kind)
{
    switch (kind)
    {
        case Box::playbackOutput:  return midiOutputBox;
        case Box::controllerInput: return controlInputBox;
        case Box::ledOutput:       break;
    }
    return ledOutputBox;
}

void MainComponent::fillMidiOutputChoices()
{
    fillBox (Box::playbackOutput, midiOutputBox, midiOutputIds, midiOutputChoice, MidiDevices::provider().outputs());
    openMidiOutput();
}

void MainComponent::fillControlInputChoices()
{
    fillBox (Box::controllerInput, controlInputBox, controlInputIds, controlInputChoice, MidiDevices::provider().inputs());
    openControlInput();
}

void MainComponent::fillLedOutputChoices()
{
    fillBox (Box::ledOutput, ledOutputBox, ledOutputIds, ledOutChoice, MidiDevices::provider().outputs());
    openLedOutput();
}

void MainComponent::refillMidiDeviceChoices()
{
    closeGoneDevices();
    fillMidiOutputChoices();
    fillControlInputChoices();
    fillLedOutputChoices();
}

void MainComponent::closeGoneDevices()
{
    // A device that left lost its subscription, even if it is back under the
    // same identifier: closing it here lets the refill open it afresh.
    if (midiOutputSink != nullptr && ! midiOutputSink->isConnected())
    {
        mixer.setExternalOutput (nullptr);
        midiOutputSink.reset();
        midiOutputOpenId.clear();
    }
    if (controlInput != nullptr && ! controlInput->isConnected())
    {
        controlInput->stop();
        controlInput.reset();
        controlInputOpenId.clear();
    }
    if (ledOutput != nullptr && ! ledOutput->isConnected())
    {
        ledOutput.reset();
        ledOutputOpenId.clear();
    }
}

void MainComponent::openControlInput()
{
    if (controlInputChoice.isNotEmpty() && controlInputIds.contains (controlInputChoice))
    {
        if (controlInput != nullptr && controlInputOpenId == controlInputChoice)
            return;

        if (controlInput != nullptr)
            controlInput->stop();
        controlInput.reset();

        controlInput = MidiDevices::provider().openInput (controlInputChoice, this);
        if (controlInput != nullptr)
        {
            controlInput->start();
            controlInputOpenId = controlInputChoice;
            openLedOutput();
        }
        else
        {
            controlInputOpenId.clear();
            controlInputChoice.clear();
            controlInputBox.setSelectedId (1, juce::dontSendNotification);
            showWarning ("MIDI control in", "Could not open this MIDI input.");
        }
        return;
    }

    if (controlInput != nullptr)
        controlInput->stop();
    controlInput.reset();
    controlInputOpenId.clear();
    openLedOutput();
}

void MainComponent::openMidiOutput()
{
    const auto previousOpenId = midiOutputOpenId;

    if (midiOutputChoice.isNotEmpty() && midiOutputIds.contains (midiOutputChoice))
    {
        if (midiOutputSink != nullptr && midiOutputSink->isOpen() && midiOutputSink->getIdentifier() == midiOutputChoice)
            return;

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
        mixer.setExternalOutput (nullptr);
        midiOutputSink.reset();
        midiOutputOpenId.clear();
    }

    // The LEDs never share the module's port: an automatic choice is made again.
    if (midiOutputOpenId != previousOpenId && ledOutChoice == "auto"
        && ledOutputOpenId.isNotEmpty() && ledOutputOpenId == midiOutputOpenId)
        openLedOutput();
}

void MainComponent::openLedOutput()
{
    auto& devices = MidiDevices::provider();
    const auto chosen = ControllerInput::chooseLedOutput (ledOutChoice, controlInputOpenId, devices.inputs(),
                                                          devices.outputs(), midiOutputOpenId);
    if (chosen.isEmpty())
    {
        turnLedsOff();
        ledOutput.reset();
        ledOutputOpenId.clear();
        return;
    }

    if (ledOutput != nullptr && ledOutputOpenId == chosen)
        return;

    turnLedsOff();
    ledOutput.reset();
    ledOutput = devices.openOutput (chosen);
    ledOutputOpenId = ledOutput != nullptr ? chosen : juce::String();
    ledLastSent.fill (-1);
}

//==============================================================================
void MainComponent::scanSongInfo()
{
    if (songInfoScanner == nullptr)
        return;

    const auto& sets = setlistStore->getSetlists();
    const int selected = setlistStore->getSelected();
    std::vector<juce::File> files;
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
            entry.fileTime = info.fileTime;
        }
    }
    songList.repaint();
    setlistList.repaint();
    settingsDirty = true;
}

//==============================================================================
void MainComponent::updateChannelTable()
{
    if (channelModel == nullptr)
        return;

    channelModel->setSong (currentSong);
    channelModel->endSongMutes();
    channelTable.updateContent();
    channelTable.repaint();
}
