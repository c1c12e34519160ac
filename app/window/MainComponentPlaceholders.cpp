// Stand-ins for the MIDI devices, remote commands, settings window, update
// check and the other work that later changes fill in. Each stand-in is the
// smallest that lets the window start and quit in order; none of them
// pretends to do more than it says.

#include "app/window/MainComponent.h"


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

void MainComponent::scanSongInfo()
{
}

//==============================================================================
// Windows and the update check (not yet built).

void MainComponent::showAudioSettings()
{
}

void MainComponent::showSongSearch()
{
}

void MainComponent::checkForUpdates (bool)
{
}

void MainComponent::loadRenderPrefs()
{
}
