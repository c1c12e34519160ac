#pragma once

#include "engine/MidiDevices.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

/** The controller numbers of the eight family faders, the eight family on/off
    buttons and the transport buttons. Atomics: the MIDI input thread reads
    them while the settings window changes them. A number outside 0..127
    matches no controller and lights no LED.
*/
class Mixer;

struct MidiControlAssignments
{
    MidiControlAssignments();

    std::array<std::atomic<int32_t>, 8> faders;     // 0..7
    std::array<std::atomic<int32_t>, 8> enables;    // 64..71
    std::atomic<int32_t> play { 41 }, stop { 42 }, next { 44 }, panic { 45 };
};

/** What the main window decides about its MIDI controller and its LEDs, as
    plain functions of their inputs. Any thread; the window calls route on the
    MIDI input thread and the rest on the message thread.
*/
namespace ControllerInput
{
    /** What one control change asks for. */
    struct Routing
    {
        std::array<bool, 8> setVolume {};   // families whose fader has this number
        int toggleFamily = -1;              // the family whose on/off button it is (value 127)
        juce::String command;               // "play", "stop", "next", "panic" or empty
    };

    Routing route (const MidiControlAssignments&, int controller, int value);

    /** One message from the controller, on the MIDI input thread: a control
        change is noted in lastNumber and lastValue, sets fader volumes and
        toggles a family on the Mixer (its locked setters), and hands a
        transport command to post. Anything else is ignored. */
    void apply (const juce::MidiMessage&, const MidiControlAssignments&, Mixer&,
                std::atomic<int>& lastNumber, std::atomic<int>& lastValue,
                const std::function<void (const juce::String& command)>& post);

    /** What the LEDs show. */
    struct TransportState
    {
        bool playing = false;
        bool songLoaded = false;
        int64_t position = 0, length = 0;
        std::array<bool, 8> familyEnabled {};
    };

    using LedTable = std::array<int, 128>;   // -1: no value

    /** The wanted value of each LED; the play LED blinks on nowMs while paused in a song. */
    LedTable wantedLeds (const MidiControlAssignments&, const TransportState&, int64_t nowMs);

    /** The (number, value) messages that bring the LEDs from lastSent to wanted;
        lastSent takes them. An LED no longer wanted goes dark when it was lit. */
    std::vector<std::pair<int, int>> ledChanges (const LedTable& wanted, LedTable& lastSent);

    /** The numbers to darken when the LEDs go off (those lit); lastSent is cleared. */
    std::vector<int> ledsToTurnOff (LedTable& lastSent);

    /** The three bytes of an LED message: a control change on channel 1. */
    std::array<uint8_t, 3> ledMessage (int number, int value);

    /** The LED output for a choice ("auto", "none" or an identifier); empty for none.
        "auto" takes the output on the open input's own port, else the one named
        like it, else one named like a "nanokontrol", else one whose first word
        matches; never the playback output. */
    juce::String chooseLedOutput (const juce::String& choice, const juce::String& inputOpenId,
                                  const std::vector<MidiDevices::Device>& inputs,
                                  const std::vector<MidiDevices::Device>& outputs,
                                  const juce::String& playbackOpenId);

    /** The three device boxes and their fixed items (ids from 1; devices follow). */
    enum class Box { playbackOutput, controllerInput, ledOutput };
    juce::StringArray fixedItems (Box);

    /** The item a box shows for a choice among its device identifiers. */
    int selectedItemId (Box, const juce::String& choice, const juce::StringArray& identifiers);

    /** The choice a selected item stands for. */
    juce::String choiceForItemId (Box, int itemId, const juce::StringArray& identifiers);

    /** The controller input to open at start: the stored identifier when the key
        exists (also when empty), else the first device named like "nanokontrol". */
    juce::String chooseControllerInput (bool keyExists, const juce::String& storedIdentifier,
                                        const std::vector<MidiDevices::Device>& devices);
}
