#pragma once

#include "app/controller/ControllerInput.h"
#include "engine/MidiDevices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class Mixer;

/** The main window's MIDI controller: the input device and its box, the LED
    output and its box, the twenty assignment keys, and the messages that
    arrive from the controller. The window keeps the assignments and the last
    controller seen (the settings window reads them) and the playback output,
    whose port the LEDs never share.
    Message thread, except handleIncomingMidiMessage.
*/
class ControllerWiring : private juce::MidiInputCallback
{
public:
    /** playbackOutputId: the identifier of the open playback output, empty for none. */
    ControllerWiring (Mixer&, MidiControlAssignments&, std::atomic<int>& lastNumber, std::atomic<int>& lastValue,
                      const juce::String& playbackOutputId, juce::Component& owner);

    /** A transport command from a button ("play", "stop", "next", "panic"),
        on the message thread while the owner exists. */
    std::function<void (const juce::String& command)> onCommand;
    /** Stores one key of the settings and saves them when that changed them. */
    std::function<void (const juce::String& key, const juce::var& value)> storeSetting;

    /** The stored choices of both boxes and the twenty assignments (settings may be null). */
    void readSettings (const juce::PropertySet* settings);
    /** Writes the twenty assignment keys and saves the settings when they changed. */
    void saveSettings (juce::PropertiesFile* settings);

    /** Fills a box: the fixed items first (ids from 1), then one per device;
        the choice is selected without notification, so a refill runs no handler. */
    static void fillBox (ControllerInput::Box kind, juce::ComboBox& box, juce::StringArray& ids,
                         const juce::String& choice, const std::vector<MidiDevices::Device>& devices);

    /** Refills the box from the system's inputs and opens the choice. */
    void fillInputChoices();
    /** Refills the LED box from the system's outputs and opens the LED output. */
    void fillLedChoices();
    /** After the playback output opened another port: an automatic LED choice
        on that port is made again. */
    void playbackOutputChanged();
    /** Closes the devices that left the system, so a refill opens them again. */
    void closeGoneDevices();

    /** Sends the LED changes for where the transport stands (the 20 Hz timer). */
    void updateLeds (bool songLoaded);
    /** Darkens the LEDs and closes both devices (shut-down). */
    void close();

    juce::ComboBox& inputBox() noexcept  { return controlInputBox; }
    juce::ComboBox& ledBox() noexcept    { return ledOutputBox; }

private:
    // The framework's MIDI input thread: atomics, the Mixer's locked setters and a post only.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    void openControlInput();
    void openLedOutput();
    void turnLedsOff();

    Mixer& mixer;
    MidiControlAssignments& assignments;
    std::atomic<int>& lastControllerNumber;
    std::atomic<int>& lastControllerValue;
    const juce::String& midiOutputOpenId;
    juce::Component& owner;

    juce::ComboBox controlInputBox;
    std::unique_ptr<MidiDevices::InputPort> controlInput;
    juce::StringArray controlInputIds;
    juce::String controlInputChoice, controlInputOpenId;

    juce::ComboBox ledOutputBox;
    std::unique_ptr<MidiDevices::OutputPort> ledOutput;
    juce::StringArray ledOutputIds;
    juce::String ledOutChoice { "auto" };
    juce::String ledOutputOpenId;
    ControllerInput::LedTable ledLastSent {};
};
