/*
 * Turns control changes into mixer settings and transport commands, and the transport state back
 * into LED values. Incoming messages pass through apply, which lets route decide and then acts on
 * the Mixer or calls post. For the LEDs, wantedLeds builds a full table, ledChanges compares it
 * with what was sent last, and ledMessage encodes each difference. The functions keep no state of
 * their own: the caller owns the lastSent table and must pass the same one each time. The rest
 * translates between stored device choices, combo box items and the devices present.
 */
#include "app/controller/ControllerInput.h"

#include "engine/Mixer.h"

MidiControlAssignments::MidiControlAssignments()
{
    for (int i = 0; i < 8; ++i)
    {
        faders[(size_t) i].store (i);
        enables[(size_t) i].store (64 + i);
    }
}

namespace ControllerInput
{
namespace
{
    // A name without a space comes back whole, and one that starts with a space gives an empty
    // word.
    juce::String firstWord (const juce::String& name)
    {
        return name.upToFirstOccurrenceOf (" ", false, false);
    }

    void want (LedTable& wanted, int number, int value)
    {
        // The range test protects the table index, so an assignment outside it is simply dropped.
        // When two controls share a number, the later call wins.
        if (number >= 0 && number < 128)
            wanted[(size_t) number] = value;
    }
}

Routing route (const MidiControlAssignments& a, int n, int v)
{
    Routing r;
    // Each fader is compared, so one controller number can set several families at once.
    for (size_t i = 0; i < 8; ++i)
        r.setVolume[i] = a.faders[i].load() == n;

    // Buttons act only on the full value. A button that sends 127 when pressed and 0 when released
    // therefore toggles once, not twice.
    if (v != 127)
        return r;

    for (size_t i = 0; i < 8; ++i)
    {
        // The first family with this number wins, and it also takes precedence over a transport
        // button with the same number.
        if (a.enables[i].load() == n)
        {
            r.toggleFamily = (int) i;
            return r;
        }
    }

    if (n == a.play.load())        r.command = "play";
    else if (n == a.stop.load())   r.command = "stop";
    else if (n == a.next.load())   r.command = "next";
    else if (n == a.panic.load())  r.command = "panic";
    return r;
}

void apply (const juce::MidiMessage& message, const MidiControlAssignments& assignments, Mixer& mixer,
            std::atomic<int>& lastNumber, std::atomic<int>& lastValue,
            const std::function<void (const juce::String&)>& post)
{
    if (! message.isController())
        return;

    const int n = message.getControllerNumber();
    const int v = message.getControllerValue();
    lastNumber.exchange (n);
    lastValue.exchange (v);

    const auto routing = route (assignments, n, v);
    for (int i = 0; i < 8; ++i)
        if (routing.setVolume[(size_t) i])
            mixer.setFamilyVolume (i, v);

    // A toggle needs the present state, which is read from the Mixer itself, so changes made
    // elsewhere are respected.
    if (routing.toggleFamily >= 0)
        mixer.setFamilyEnabled (routing.toggleFamily, ! mixer.getFamilyState (routing.toggleFamily).enabled);
    else if (routing.command.isNotEmpty() && post)
        post (routing.command);
}

LedTable wantedLeds (const MidiControlAssignments& a, const TransportState& s, int64_t nowMs)
{
    LedTable wanted;
    wanted.fill (-1);

    // Both ends are excluded: a song at its very start or at its end counts as stopped, and its
    // play LED stays dark.
    const bool pausedInSong = ! s.playing && s.songLoaded && s.position > 0 && s.position < s.length;
    // The phase changes every 500 ms: lit from 0 to 499, dark from 500 to 999, lit again from
    // 1000.
    const bool blinkOn = (nowMs / 500) % 2 == 0;

    want (wanted, a.next.load(), 127);
    want (wanted, a.stop.load(), 127);
    want (wanted, a.play.load(), s.playing || (pausedInSong && blinkOn) ? 127 : 0);
    for (size_t i = 0; i < 8; ++i)
        want (wanted, a.enables[i].load(), s.familyEnabled[i] ? 127 : 0);
    return wanted;
}

std::vector<std::pair<int, int>> ledChanges (const LedTable& wanted, LedTable& lastSent)
{
    std::vector<std::pair<int, int>> changes;
    for (size_t n = 0; n < 128; ++n)
    {
        int value = wanted[n];
        // No control uses this number now. If its LED was lit, it gets one 0 and lastSent becomes
        // 0, so the next round skips it.
        if (value < 0)
        {
            if (lastSent[n] <= 0)
                continue;
            value = 0;
        }
        // A wanted 0 differs from the -1 of an LED never sent, so dark LEDs are also sent once at
        // the start.
        if (value != lastSent[n])
        {
            changes.push_back ({ (int) n, value });
            lastSent[n] = value;
        }
    }
    return changes;
}

std::vector<int> ledsToTurnOff (LedTable& lastSent)
{
    std::vector<int> numbers;
    for (size_t n = 0; n < 128; ++n)
        if (lastSent[n] > 0)
            numbers.push_back ((int) n);
    // With the table back at -1, the next ledChanges sends each wanted value again, whatever was
    // shown before.
    lastSent.fill (-1);
    return numbers;
}

std::array<uint8_t, 3> ledMessage (int number, int value)
{
    // The masks keep both data bytes below 128, as MIDI requires; a value of 200 would go out as
    // 72.
    return { 0xB0, (uint8_t) (number & 0x7F), (uint8_t) (value & 0x7F) };
}

juce::String chooseLedOutput (const juce::String& choice, const juce::String& inputOpenId,
                              const std::vector<MidiDevices::Device>& inputs,
                              const std::vector<MidiDevices::Device>& outputs,
                              const juce::String& playbackOpenId)
{
    if (choice == "none")
        return {};

    // A chosen device that is not connected gives no output; the automatic search does not step in
    // for it.
    if (choice != "auto")
        return MidiDevices::find (outputs, choice) != nullptr ? choice : juce::String();

    const auto* input = inputOpenId.isEmpty() ? nullptr : MidiDevices::find (inputs, inputOpenId);
    if (input == nullptr)
        return {};

    // Never the playback output: LED controllers at 127 would reach a sound
    // module named like the controller and hang its notes.
    auto first = [&] (auto matches) -> juce::String
    {
        for (auto& o : outputs)
            if (o.identifier != playbackOpenId && matches (o))
                return o.identifier;
        return {};
    };

    // One port serves both directions of a device.
    if (input->port.isNotEmpty())
        if (auto same = first ([&] (auto& o) { return o.port == input->port; }); same.isNotEmpty())
            return same;

    if (auto named = first ([&] (auto& o) { return o.name == input->name; }); named.isNotEmpty())
        return named;

    // The search ends here for such an input, even without a match; the first word is not tried.
    if (input->name.containsIgnoreCase ("nanokontrol"))
        return first ([] (auto& o) { return o.name.containsIgnoreCase ("nanokontrol"); });

    const auto word = firstWord (input->name);
    // Without this test, two names with an empty first word would match each other.
    if (word.isNotEmpty())
        return first ([&] (auto& o) { return firstWord (o.name).equalsIgnoreCase (word); });
    return {};
}

// choiceForItemId relies on these counts: two fixed items put the first LED device at id 3, one
// puts the first device of the other boxes at id 2. A change here has to be made there too.
juce::StringArray fixedItems (Box box)
{
    switch (box)
    {
        case Box::playbackOutput:  return { "Soundfont player" };
        case Box::controllerInput: return { "None" };
        case Box::ledOutput:       return { "Auto (same controller)", "None" };
    }
    return {};
}

int selectedItemId (Box box, const juce::String& choice, const juce::StringArray& identifiers)
{
    if (box == Box::ledOutput && choice == "none")
        return 2;
    if (box == Box::ledOutput && choice == "auto")
        return 1;

    const int index = choice.isEmpty() ? -1 : identifiers.indexOf (choice);
    // Index 0 becomes 0 + 2 + 1 = 3 in the LED box and 0 + 1 + 1 = 2 in the others. An empty or
    // unknown identifier shows item 1.
    return index >= 0 ? index + fixedItems (box).size() + 1 : 1;
}

juce::String choiceForItemId (Box box, int itemId, const juce::StringArray& identifiers)
{
    if (box == Box::ledOutput)
    {
        if (itemId == 2)
            return "none";
        // Ids past the last device, and 0 for no selection, fall back to "auto".
        if (itemId > 2 && itemId - 3 < identifiers.size())
            return identifiers[itemId - 3];
        return "auto";
    }
    return itemId < 2 ? juce::String() : identifiers[itemId - 2];
}

juce::String chooseControllerInput (bool keyExists, const juce::String& storedIdentifier,
                                    const std::vector<MidiDevices::Device>& devices)
{
    // An empty identifier is what choosing "None" stores, so it must not lead to the search below.
    if (keyExists)
        return storedIdentifier;

    for (auto& device : devices)
        if (device.name.containsIgnoreCase ("nanokontrol"))
            return device.identifier;
    return {};
}
}
