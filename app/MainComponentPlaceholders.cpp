// Not yet built: the main window's setlists, MIDI devices, remote commands,
// settings window, update check and the other
// work that later changes fill in. Each function here is the smallest stand-in
// that lets the window start and quit in order; none of them pretends to do
// more than it says.

#include "app/MainComponent.h"

#include "app/Palette.h"
#include "app/SettingsKeys.h"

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
