// Not yet built: the main window's layout, keys, timer, setlists, transport,
// MIDI devices, remote commands, settings window, update check and the other
// work that later changes fill in. Each function here is the smallest stand-in
// that lets the window start and quit in order; none of them pretends to do
// more than it says.

#include "app/MainComponent.h"

#include "app/Palette.h"
#include "app/SettingsKeys.h"

//==============================================================================
// Layout, painting and keys (not yet built: a plain arrangement of the widgets).

juce::MouseCursor MainComponent::getMouseCursor()
{
    return juce::Component::getMouseCursor();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void MainComponent::paintOverChildren (juce::Graphics&)
{
}

bool MainComponent::keyPressed (const juce::KeyPress&)
{
    return false;
}

bool MainComponent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

void MainComponent::resized()
{
    auto area = getLocalBounds().reduced (12);

    auto top = area.removeFromTop (34);
    settingsButton.setBounds (top.removeFromRight (110));
    area.removeFromTop (6);

    titleLabel.setBounds (area.removeFromTop (48));
    nextLabel.setBounds (area.removeFromTop (34));

    auto beatRow = area.removeFromTop (28);
    timeLeftLabel.setBounds (beatRow.removeFromRight (200));
    beatIndicator.setBounds (beatRow);

    auto positionRow = area.removeFromTop (28);
    positionLabel.setBounds (positionRow.removeFromLeft (70));
    lengthLabel.setBounds (positionRow.removeFromRight (70));
    progressSlider.setBounds (positionRow);
    area.removeFromTop (6);

    auto transport = area.removeFromTop (40);
    for (auto* b : { &playButton, &stopButton, &nextButton })
        b->setBounds (transport.removeFromLeft (90).reduced (2));
    transport.removeFromLeft (10);
    auto placeGroup = [] (juce::Rectangle<int> group, juce::Component& backdrop, juce::Component& down,
                          juce::Component& value, juce::Component& up)
    {
        backdrop.setBounds (group);
        down.setBounds (group.removeFromLeft (36));
        up.setBounds (group.removeFromRight (36));
        value.setBounds (group);
    };
    transposeGroupBounds = transport.removeFromLeft (120).reduced (2);
    placeGroup (transposeGroupBounds, transposeBackdrop, transposeDown, transposeValue, transposeUp);
    transport.removeFromLeft (6);
    volumeGroupBounds = transport.removeFromLeft (130).reduced (2);
    placeGroup (volumeGroupBounds, volumeBackdrop, volumeDown, volumeValue, volumeUp);
    for (auto* b : { &channelsButton, &lyricsButton, &panicButton })
        b->setBounds (transport.removeFromRight (90).reduced (2));
    area.removeFromTop (8);

    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto row = area.removeFromTop (30);
        stripBounds[i] = row;
        auto& strip = strips[i];
        strip.button.setBounds (row.removeFromLeft (150).reduced (0, 2));
        strip.value.setBounds (row.removeFromLeft (48));
        strip.source.setBounds (row.removeFromLeft (64).withTrimmedLeft (8));
        strip.meter.setBounds (row.removeFromLeft (140).reduced (4, 10));
        strip.fader.setBounds (row);
    }
    area.removeFromTop (8);

    if (channelTable.isVisible())
        channelTable.setBounds (area.removeFromBottom (std::min (120, area.getHeight() / 3)));

    listArea = area;
    auto headers = area.removeFromTop (26);
    const int leftWidth = (int) ((float) area.getWidth() * splitRatio);

    auto leftHeader = headers.removeFromLeft (leftWidth);
    newSetlistButton.setBounds (leftHeader.removeFromRight (30).reduced (2));
    setlistsHeader.setBounds (leftHeader);
    headers.removeFromLeft (8);
    addSongsButton.setBounds (headers.removeFromRight (30).reduced (2));
    openButton.setBounds (headers.removeFromRight (30).reduced (2));
    searchButton.setBounds (headers.removeFromRight (30).reduced (2));
    songsHeader.setBounds (headers);

    setlistList.setBounds (area.removeFromLeft (leftWidth));
    listSplitter.setBounds (area.removeFromLeft (8));
    songList.setBounds (area);

    if (loadingOverlay != nullptr)
        loadingOverlay->setBounds (getLocalBounds());
}

//==============================================================================
// Files dropped on the window (not yet built: nothing is accepted).

bool MainComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

void MainComponent::filesDropped (const juce::StringArray&, int, int)
{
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
        box.clear (juce::dontSendNotification);
        ids.clear();
        for (int i = 0; i < fixedItems.size(); ++i)
            box.addItem (fixedItems[i], i + 1);

        int selected = fallbackId;
        for (auto& device : devices)
        {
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
    fillDeviceChoices (ledOutputBox, ledOutputIds, { "Auto (same controller)", "None" },
                       juce::MidiOutput::getAvailableDevices(), ledOutChoice, ledOutChoice == "none" ? 2 : 1);
}

//==============================================================================
// The 20 Hz timer (not yet built: only the delayed save of unsaved changes).

void MainComponent::timerCallback()
{
    if (! settingsDirty)
    {
        settingsDirtyTicks = 0;
        return;
    }
    if (++settingsDirtyTicks >= 40)
        saveSettings();
}

//==============================================================================
// Setlists and their persistence (not yet built: only the toggles are read and
// written; the setlist keys are never touched, so stored setlists survive).

void MainComponent::loadSettings()
{
    auto* props = store();
    if (props == nullptr)
        return;

    directPlayToggle.setToggleState (readBoolSetting (*props, "doubleClickPlays"), juce::dontSendNotification);
    normalizeToggle.setToggleState (readBoolSetting (*props, "normalize"), juce::dontSendNotification);
    autoNextToggle.setToggleState (readBoolSetting (*props, "continuousPlay"), juce::dontSendNotification);
    updateCheckToggle.setToggleState (readBoolSetting (*props, "checkForUpdates"), juce::dontSendNotification);
    mixer.setNormalize (normalizeToggle.getToggleState());

    setlists.clear();
    setlists.push_back ({ defaultSetlistName (0), {} });
    selectedSetlist = 0;

    // A first start writes the toggles' defaults, so the file exists from then on.
    if (! props->getFile().existsAsFile())
        settingsDirty = true;
}

void MainComponent::saveSettings()
{
    settingsDirty = false;
    settingsDirtyTicks = 0;

    auto* props = store();
    if (props == nullptr)
        return;

    props->setValue ("doubleClickPlays", directPlayToggle.getToggleState());
    props->setValue ("normalize", normalizeToggle.getToggleState());
    props->setValue ("continuousPlay", autoNextToggle.getToggleState());
    props->setValue ("checkForUpdates", updateCheckToggle.getToggleState());
    props->saveIfNeeded();
    webServer.setSetlists (makeWebSetlists());
}

void MainComponent::refreshSongList()
{
}

void MainComponent::addSetlist()
{
}

void MainComponent::chooseSongFiles()
{
}

void MainComponent::setTranspose (int, bool)
{
}

void MainComponent::setSongVolume (int, bool)
{
}

void MainComponent::scanSongInfo()
{
}

//==============================================================================
// Transport and song loading (not yet built: a MIDI file named on the command
// line is read and handed to the Mixer; packages are not opened).

void MainComponent::loadMidiFile (const juce::File& file, const SongEntry* entry, int row, int setlist, bool)
{
    transportRunning = false;
    if (! file.existsAsFile() || file.hasFileExtension ("tavro"))
        return;

    std::shared_ptr<const Song> song;
    try
    {
        std::lock_guard<std::mutex> lock (songReadMutex);
        song = std::make_shared<const Song> (midiFileReader.read (file.getFullPathName().toStdString(), deviceSampleRate));
    }
    catch (const std::exception& e)
    {
        confirmDialog ("Could not load MIDI", juce::String::fromUTF8 (e.what()), "OK", nullptr);
        return;
    }

    mixer.setSong (song);
    currentSong = song;
    beatIndicator.song = song;
    currentFile = file;
    currentTitle = entry != nullptr ? entry->name : juce::String();
    playingFromSetlist = entry != nullptr;
    playingRow = row;
    playingSetlist = setlist;
    titleLabel.setText (currentTitle.isNotEmpty() ? currentTitle : file.getFileNameWithoutExtension(),
                        juce::dontSendNotification);
}

void MainComponent::cancelPackageLoad()
{
    if (loadingOverlay != nullptr)
    {
        loadingOverlay->stopTimer();
        loadingOverlay->loader = nullptr;
        loadingOverlay->setVisible (false);
    }
    packageLoader.reset();
    playWhenLoaded = false;
}

void MainComponent::updateTransport()
{
}

void MainComponent::togglePlay()
{
}

void MainComponent::stopPlayback()
{
}

void MainComponent::playNext()
{
}

void MainComponent::loadMidi()
{
}

void MainComponent::selectSoundFont()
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
