/*
 * Connects a MIDI controller to the Mixer and sends its LED states back to it. Settings are read
 * first, then each fill method rebuilds its box and ends by opening the chosen device. Opening the
 * input also chooses the LED output again, because an automatic choice depends on which input is
 * open. Incoming messages arrive on the MIDI thread and touch atomics and the Mixer there, while
 * transport commands are posted to the message thread. ledLastSent remembers what the LED port was
 * told, so updates send differences and closing knows which LEDs to darken.
 */
#include "app/window/ControllerWiring.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsKeys.h"
#include "engine/Mixer.h"

using Box = ControllerInput::Box;

namespace
{
    const char* const transportKeys[4] = { "midi.play", "midi.stop", "midi.next", "midi.panic" };

    // The order of this array must match transportKeys, because loading and saving pair the two by
    // index: 0 is play, 3 is panic. The index must lie in 0..3.
    std::atomic<int32_t>* transportField (MidiControlAssignments& a, int i)
    {
        std::atomic<int32_t>* fields[4] = { &a.play, &a.stop, &a.next, &a.panic };
        return fields[i];
    }
}

// The parameters are kept as references, so each must outlive this object. The playback identifier
// is one of them: a later change by the window is seen here without a call.
ControllerWiring::ControllerWiring (Mixer& m, MidiControlAssignments& a, std::atomic<int>& number,
                                    std::atomic<int>& value, const juce::String& playbackOutputId, juce::Component& o)
    : mixer (m), assignments (a), lastControllerNumber (number), lastControllerValue (value),
      midiOutputOpenId (playbackOutputId), owner (o)
{
    // -1 lies outside the MIDI range 0..127, so it can stand for an LED that was sent nothing yet.
    ledLastSent.fill (-1);
}

//==============================================================================
void ControllerWiring::readSettings (const juce::PropertySet* props)
{
    controlInputBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    // Whether the key exists is passed apart from its value, so a stored empty choice can be told
    // from a first start.
    controlInputChoice = ControllerInput::chooseControllerInput (props != nullptr && props->containsKey ("midiInIdentifier"),
                                                                 props != nullptr ? props->getValue ("midiInIdentifier") : juce::String(),
                                                                 MidiDevices::provider().inputs());
    // The choice is stored before the box is refilled, because refilling opens the device and
    // clears controlInputChoice if that fails. The stored identifier survives such a failure.
    controlInputBox.onChange = [this]
    {
        controlInputChoice = ControllerInput::choiceForItemId (Box::controllerInput,
                                                               controlInputBox.getSelectedId(), controlInputIds);
        storeSetting ("midiInIdentifier", controlInputChoice);
        fillInputChoices();
    };

    if (props != nullptr)
        ledOutChoice = readStringSetting (*props, "ledOutChoice");
    ledOutputBox.onChange = [this]
    {
        ledOutChoice = ControllerInput::choiceForItemId (Box::ledOutput, ledOutputBox.getSelectedId(), ledOutputIds);
        storeSetting ("ledOutChoice", ledOutChoice);
        fillLedChoices();
    };

    // Without settings the handlers above are still in place, and the assignments keep the values
    // they came with.
    if (props == nullptr)
        return;
    for (int i = 0; i < 8; ++i)
    {
        assignments.faders[(size_t) i].exchange (readIntSetting (*props, "midi.fader." + juce::String (i)));
        assignments.enables[(size_t) i].exchange (readIntSetting (*props, "midi.enable." + juce::String (i)));
    }
    for (int i = 0; i < 4; ++i)
        transportField (assignments, i)->exchange (readIntSetting (*props, transportKeys[i]));
}

void ControllerWiring::saveSettings (juce::PropertiesFile* props)
{
    if (props == nullptr)
        return;

    // The keys must be spelled as in readSettings. The device choices are not written here; the
    // box handlers store those as they change.
    for (int i = 0; i < 8; ++i)
    {
        props->setValue ("midi.fader." + juce::String (i), (int) assignments.faders[(size_t) i].load());
        props->setValue ("midi.enable." + juce::String (i), (int) assignments.enables[(size_t) i].load());
    }
    for (int i = 0; i < 4; ++i)
        props->setValue (transportKeys[i], (int) transportField (assignments, i)->load());
    AtomicSettingsFile::saveIfNeeded (*props);
}

// The command is posted because onCommand belongs to the message thread. The SafePointer is made
// on the MIDI thread, so the owner's weak-reference master must exist before the input is started.
void ControllerWiring::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    ControllerInput::apply (message, assignments, mixer, lastControllerNumber, lastControllerValue,
                            [this] (const juce::String& command)
                            {
                                // This object lives as long as its owner, so the owner's pointer guards both.
                                juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&owner),
                                                                  this, command]
                                {
                                    if (safe != nullptr && onCommand)
                                        onCommand (command);
                                });
                            });
}

//==============================================================================
void ControllerWiring::updateLeds (bool songLoaded)
{
    if (ledOutput == nullptr)
        return;

    ControllerInput::TransportState state;
    state.playing = mixer.isPlaying();
    state.songLoaded = songLoaded;
    state.position = mixer.getPositionInSamples();
    state.length = state.songLoaded ? mixer.getLengthInSamples() : 0;
    const auto families = mixer.getFamilyStates();
    for (size_t i = 0; i < 8; ++i)
        state.familyEnabled[i] = families[i].enabled;

    const auto wanted = ControllerInput::wantedLeds (assignments, state, juce::Time::currentTimeMillis());
    // The last sent values go in beside the wanted ones, so an unchanged LED causes no traffic at
    // each timer tick.
    for (auto [number, value] : ControllerInput::ledChanges (wanted, ledLastSent))
    {
        const auto bytes = ControllerInput::ledMessage (number, value);
        ledOutput->send (bytes.data(), 3);
    }
}

// Needs the port still open, so callers run it before they reset or replace ledOutput.
void ControllerWiring::turnLedsOff()
{
    if (ledOutput == nullptr)
        return;

    for (int number : ControllerInput::ledsToTurnOff (ledLastSent))
    {
        const auto bytes = ControllerInput::ledMessage (number, 0);
        ledOutput->send (bytes.data(), 3);
    }
}

void ControllerWiring::close()
{
    // The input goes first, so no message can arrive while the rest closes. The LEDs are darkened
    // while their port still exists.
    if (controlInput != nullptr)
        controlInput->stop();
    controlInput.reset();

    turnLedsOff();
    ledOutput.reset();
}

//==============================================================================
void ControllerWiring::fillBox (Box kind, juce::ComboBox& box, juce::StringArray& ids, const juce::String& choice,
                                const std::vector<MidiDevices::Device>& devices)
{
    box.clear (juce::dontSendNotification);
    ids.clear();
    const auto fixed = ControllerInput::fixedItems (kind);
    for (int i = 0; i < fixed.size(); ++i)
        box.addItem (fixed[i], i + 1);
    for (auto& device : devices)
    {
        // The identifier is added before the item, because the item id counts it. With two fixed
        // items the first device makes ids.size() 1 and gets id 2 + 1 = 3, so ids[0] belongs to
        // item 3.
        ids.add (device.identifier);
        box.addItem (device.name, fixed.size() + ids.size());
    }
    box.setSelectedId (ControllerInput::selectedItemId (kind, choice, ids), juce::dontSendNotification);
}

void ControllerWiring::fillInputChoices()
{
    // A refill after a change in the device list is harmless to a running controller:
    // openControlInput returns early when the chosen device is already open.
    fillBox (Box::controllerInput, controlInputBox, controlInputIds, controlInputChoice, MidiDevices::provider().inputs());
    openControlInput();
}

void ControllerWiring::fillLedChoices()
{
    fillBox (Box::ledOutput, ledOutputBox, ledOutputIds, ledOutChoice, MidiDevices::provider().outputs());
    openLedOutput();
}

void ControllerWiring::playbackOutputChanged()
{
    // The LEDs never share the module's port: an automatic choice is made again.
    if (ledOutChoice == "auto" && ledOutputOpenId.isNotEmpty() && ledOutputOpenId == midiOutputOpenId)
        openLedOutput();
}

void ControllerWiring::closeGoneDevices()
{
    // A device that left lost its subscription, even if it is back under the
    // same identifier: closing it here lets the refill open it afresh.
    if (controlInput != nullptr && ! controlInput->isConnected())
    {
        controlInput->stop();
        controlInput.reset();
        controlInputOpenId.clear();
    }
    if (ledOutput != nullptr && ! ledOutput->isConnected())
    {
        // No messages to darken the LEDs are sent here, since the device has gone. Clearing the
        // identifier makes openLedOutput treat the port as closed.
        ledOutput.reset();
        ledOutputOpenId.clear();
    }
}

void ControllerWiring::openControlInput()
{
    // A chosen device that is absent falls through to the closing code below. Its choice is kept,
    // so a later refill opens it once it is back.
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
            // The identifier must be set before openLedOutput, which passes it on to find the
            // output that goes with this input.
            controlInputOpenId = controlInputChoice;
            openLedOutput();
        }
        else
        {
            // Only the choice in memory is dropped and the box shows its first fixed item; the
            // setting is not rewritten.
            controlInputOpenId.clear();
            controlInputChoice.clear();
            controlInputBox.setSelectedId (1, juce::dontSendNotification);
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    "MIDI control in", "Could not open this MIDI input.");
        }
        return;
    }

    if (controlInput != nullptr)
        controlInput->stop();
    controlInput.reset();
    controlInputOpenId.clear();
    openLedOutput();
}

void ControllerWiring::openLedOutput()
{
    auto& devices = MidiDevices::provider();
    // An empty result means no LED output: the old port is darkened and closed.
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
    // A failed open leaves the identifier empty, so the next call tries again.
    ledOutputOpenId = ledOutput != nullptr ? chosen : juce::String();
    // What the new port's LEDs show is unknown, so the old table must not suppress the first
    // messages.
    ledLastSent.fill (-1);
}
