/*
 * Checks the ControllerInput functions one stage at a time: routing a control change, applying it
 * to a mixer, working out and diffing LED states, picking the LED output, and mapping combo box
 * items to stored choices. Routing and LED output choice run from parameter tables, the rest from
 * direct calls. The functions get their state as arguments, so most tests need no device. In the
 * LED diff test the calls depend on their order, because each diff updates the table of last sent
 * values that the next one reads.
 */
#include "app/controller/ControllerInput.h"
#include "engine/Mixer.h"

#include <gtest/gtest.h>

using namespace ControllerInput;

namespace
{
    // One row of the routing table. A toggle of -1 means no family is switched, and an empty
    // command means nothing is posted.
    struct RouteCase
    {
        const char* name;
        int controller, value;
        std::vector<int> volumeFamilies;
        int toggle;
        const char* command;
        // Changes the default assignments before routing; an empty function leaves them as they
        // are.
        std::function<void (MidiControlAssignments&)> assign;
    };

    class Routes : public ::testing::TestWithParam<RouteCase> {};
}

TEST_P (Routes, ControlChangeReachesTheAssignedTargets)
{
    const auto& c = GetParam();
    MidiControlAssignments a;
    if (c.assign)
        c.assign (a);
    const auto r = route (a, c.controller, c.value);
    std::vector<int> families;
    // Collects the families in ascending order, so the expected lists must be ascending too, such
    // as { 0, 5 }.
    for (int i = 0; i < 8; ++i)
        if (r.setVolume[(size_t) i])
            families.push_back (i);
    EXPECT_EQ (families, c.volumeFamilies);
    EXPECT_EQ (r.toggleFamily, c.toggle);
    EXPECT_EQ (r.command, juce::String (c.command));
}

// The rows rely on the default assignments: faders on 0 to 7, on/off buttons on 64 to 71, and
// play, stop, next and panic on 41, 42, 44 and 45. So 66 toggles family 66 - 64 = 2, and only at
// value 127. A fader acts together with a button on the same number, but an on/off button hides a
// transport command, and play wins over stop. An assignment of 200 or -1 matches nothing, not even
// controller 0.
INSTANTIATE_TEST_SUITE_P (ControllerInput, Routes, ::testing::Values (
    RouteCase { "FaderSetsKeysVolume", 3, 90, { 3 }, -1, "", {} },
    RouteCase { "OnOffToggles", 66, 127, {}, 2, "", {} },
    RouteCase { "OnOffBelow127DoesNothing", 66, 126, {}, -1, "", {} },
    RouteCase { "SharedFaderAndButton", 66, 127, { 2 }, 2, "", [] (MidiControlAssignments& a) { a.faders[2] = 66; } },
    RouteCase { "TwoFadersOneNumber", 5, 10, { 0, 5 }, -1, "", [] (MidiControlAssignments& a) { a.faders[0] = 5; } },
    RouteCase { "Play", 41, 127, {}, -1, "play", {} },
    RouteCase { "Stop", 42, 127, {}, -1, "stop", {} },
    RouteCase { "Next", 44, 127, {}, -1, "next", {} },
    RouteCase { "Panic", 45, 127, {}, -1, "panic", {} },
    RouteCase { "PlayReleased", 41, 0, {}, -1, "", {} },
    RouteCase { "ButtonBeforeTransport", 41, 127, {}, 0, "", [] (MidiControlAssignments& a) { a.enables[0] = 41; } },
    RouteCase { "FirstMatchingTransport", 41, 127, {}, -1, "play", [] (MidiControlAssignments& a) { a.stop = 41; } },
    RouteCase { "OutOfRangeMatchesNothing", 41, 127, {}, -1, "", [] (MidiControlAssignments& a) { a.play = 200; a.faders[0] = -1; } },
    RouteCase { "NegativeAssignmentIsNoController", 0, 5, {}, -1, "", [] (MidiControlAssignments& a) { a.faders[0] = -1; } },
    RouteCase { "Unassigned", 100, 127, {}, -1, "", {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ControllerInput, ApplyDrivesTheMixerAndPostsCommands)
{
    Mixer mixer;
    MidiControlAssignments a;
    std::atomic<int> number { -1 }, value { 0 };
    std::vector<juce::String> posted;
    auto post = [&] (const juce::String& c) { posted.push_back (c); };

    // Controller 3 is the default fader of family 3, so the value 90 becomes its volume as it
    // stands.
    apply (juce::MidiMessage::controllerEvent (1, 3, 90), a, mixer, number, value, post);
    EXPECT_EQ (mixer.getFamilyState (3).volume, 90);
    EXPECT_EQ (number.load(), 3);
    EXPECT_EQ (value.load(), 90);

    // Each press flips the state, so the two presses build on each other: the first turns family 2
    // off, the second turns it on again.
    apply (juce::MidiMessage::controllerEvent (5, 66, 127), a, mixer, number, value, post);   // any channel
    EXPECT_FALSE (mixer.getFamilyState (2).enabled);
    apply (juce::MidiMessage::controllerEvent (1, 66, 127), a, mixer, number, value, post);
    EXPECT_TRUE (mixer.getFamilyState (2).enabled);

    // Only the controller message counts. The note-on carries 41, the number of play, yet it posts
    // nothing and leaves the last number at 44.
    apply (juce::MidiMessage::controllerEvent (1, 44, 127), a, mixer, number, value, post);
    apply (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 127), a, mixer, number, value, post);
    EXPECT_EQ (posted, std::vector<juce::String> { "next" });
    EXPECT_EQ (number.load(), 44);
}

//==============================================================================
namespace
{
    // Baseline for the LED tests: every family is enabled and the other fields keep their
    // defaults, which the tests rely on as stopped with no song.
    TransportState stoppedWithoutSong()
    {
        TransportState s;
        s.familyEnabled.fill (true);
        return s;
    }
}

TEST (ControllerInput, LedsStoppedWithoutASong)
{
    MidiControlAssignments a;
    auto state = stoppedWithoutSong();
    state.familyEnabled[4] = false;
    // In the wanted table 127 is lit, 0 is dark and -1 means that no LED belongs to the number.
    // Dark and absent differ because a 0 still has to be sent.
    const auto wanted = wantedLeds (a, state, 0);
    EXPECT_EQ (wanted[41], 0);
    EXPECT_EQ (wanted[42], 127);
    EXPECT_EQ (wanted[44], 127);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (wanted[(size_t) (64 + i)], i == 4 ? 0 : 127) << i;
    EXPECT_EQ (wanted[45], -1);      // panic and the faders have no LED
    EXPECT_EQ (wanted[0], -1);
}

TEST (ControllerInput, PlayLedBlinksWhilePausedInASongOnASteppedClock)
{
    MidiControlAssignments a;
    auto state = stoppedWithoutSong();
    state.songLoaded = true;
    state.length = 1000;
    state.position = 500;
    // The clock is cut into steps of 500: even steps are lit and odd ones dark. So 499 is in step
    // 0 and lit, while 1500 is in step 3 and dark.
    const std::pair<int64_t, int> steps[] = { { 0, 127 }, { 499, 127 }, { 500, 0 }, { 999, 0 }, { 1000, 127 }, { 1500, 0 } };
    for (auto [now, lit] : steps)
        EXPECT_EQ (wantedLeds (a, state, now)[41], lit) << now;

    // At the start or the end of the song it is not "paused in a song".
    for (int64_t position : { 0, 1000 })
    {
        state.position = position;
        EXPECT_EQ (wantedLeds (a, state, 0)[41], 0) << position;
    }

    // Playing keeps the LED steadily lit: at 500 the blink would be in its dark step, and the
    // position is still the song's end from the loop above.
    state.playing = true;
    EXPECT_EQ (wantedLeds (a, state, 500)[41], 127);
}

TEST (ControllerInput, LaterLedWinsOnASharedNumber)
{
    MidiControlAssignments a;
    a.enables[0] = 42;          // the stop LED's number
    auto state = stoppedWithoutSong();
    // Family 0 must be disabled here: enabled, it would want 127 just like the stop LED, and the
    // result would not show which one won.
    state.familyEnabled[0] = false;
    EXPECT_EQ (wantedLeds (a, state, 0)[42], 0);
    // A number outside the table is passed over, so 42 shows the stop LED again.
    a.enables[0] = 300;         // skipped
    EXPECT_EQ (wantedLeds (a, state, 0)[42], 127);
}

TEST (ControllerInput, LedDiffSendsOnlyChangesAndDarkensAMovedAssignment)
{
    MidiControlAssignments a;
    LedTable last;
    // Marks every LED as never sent. The first diff therefore sends all 11 wanted values,
    // including the 0 for play, and stores them in the table, which is why repeating it gives
    // nothing.
    last.fill (-1);

    auto first = ledChanges (wantedLeds (a, stoppedWithoutSong(), 0), last);
    EXPECT_EQ (first.size(), 11u);        // 41, 42, 44 and 64..71
    EXPECT_TRUE (ledChanges (wantedLeds (a, stoppedWithoutSong(), 0), last).empty());

    // Nothing wants 42 any more, but the table still has it as lit, so the diff sends a 0 for it
    // along with the 127 for 50. The changes come in ascending number order.
    a.stop = 50;                          // moved off the lit 42
    const auto moved = ledChanges (wantedLeds (a, stoppedWithoutSong(), 0), last);
    EXPECT_EQ (moved, (std::vector<std::pair<int, int>> { { 42, 0 }, { 50, 127 } }));
    EXPECT_TRUE (ledChanges (wantedLeds (a, stoppedWithoutSong(), 0), last).empty());

    // Lists only the numbers last sent as lit, so 41, which was sent as 0, is left out. The
    // entries go back to -1, so a later diff sends them afresh.
    EXPECT_EQ (ledsToTurnOff (last), (std::vector<int> { 44, 50, 64, 65, 66, 67, 68, 69, 70, 71 }));
    EXPECT_EQ (last[44], -1);
    // 0xB0 is the MIDI status byte for a control change on channel 1.
    EXPECT_EQ (ledMessage (44, 127), (std::array<uint8_t, 3> { 0xB0, 44, 127 }));
}

//==============================================================================
namespace
{
    using Devices = std::vector<MidiDevices::Device>;

    // The choice is "none", "auto" or a stored output; playback names the output that the LEDs
    // must not use. An empty expected value means no output is opened.
    struct LedChoiceCase
    {
        const char* name;
        juce::String choice, input, playback;
        Devices inputs, outputs;
        juce::String expected;
    };

    class LedChoice : public ::testing::TestWithParam<LedChoiceCase> {};

    const Devices nano { { "nanoKONTROL2 MIDI 1", "nanoKONTROL2 MIDI 1", "24-0" } };
}

TEST_P (LedChoice, PicksTheControllersOutputNeverThePlaybackOne)
{
    const auto& c = GetParam();
    EXPECT_EQ (chooseLedOutput (c.choice, c.input, c.inputs, c.outputs, c.playback), c.expected);
}

// A stored output is used only if it is present, and "auto" needs an input. Auto then tries rules
// in order. The output sharing the input's port beats one with the same name: input 24-0 takes
// "nanoKONTROL2 CTRL" on 24-0, not its namesake on 32-0. Looser name matches ignore case. With
// "Roland A" used for playback, its own name is skipped and the first word leads to "Roland B".
INSTANTIATE_TEST_SUITE_P (ControllerInput, LedChoice, ::testing::Values (
    LedChoiceCase { "NoneChoice", "none", "nanoKONTROL2 MIDI 1", "", nano, nano, "" },
    LedChoiceCase { "StoredPresent", "Synth", "", "", {}, { { "Synth", "Synth", "" } }, "Synth" },
    LedChoiceCase { "StoredAbsent", "Gone", "", "", {}, { { "Synth", "Synth", "" } }, "" },
    LedChoiceCase { "AutoWithoutInput", "auto", "", "", nano, nano, "" },
    LedChoiceCase { "SameName", "auto", "nanoKONTROL2 MIDI 1", "", nano,
                    { { "Other", "Other", "" }, { "nanoKONTROL2 MIDI 1", "nanoKONTROL2 MIDI 1", "" } }, "nanoKONTROL2 MIDI 1" },
    LedChoiceCase { "InputsOwnPortFirst", "auto", "nanoKONTROL2 MIDI 1", "", nano,
                    { { "nanoKONTROL2 MIDI 1", "nanoKONTROL2 MIDI 1", "32-0" }, { "nanoKONTROL2 CTRL", "nanoKONTROL2 CTRL", "24-0" } },
                    "nanoKONTROL2 CTRL" },
    LedChoiceCase { "NanoRule", "auto", "nanoKONTROL Studio In", "", { { "nanoKONTROL Studio In", "nanoKONTROL Studio In", "" } },
                    { { "Synth", "Synth", "" }, { "NANOKONTROL out", "NANOKONTROL out", "" } }, "NANOKONTROL out" },
    LedChoiceCase { "FirstWordWithoutCase", "auto", "APC Key 25 In", "", { { "APC Key 25 In", "APC Key 25 In", "" } },
                    { { "Synth", "Synth", "" }, { "apc Key 25 Out", "apc Key 25 Out", "" } }, "apc Key 25 Out" },
    LedChoiceCase { "NothingMatches", "auto", "Keyboard", "", { { "Keyboard", "Keyboard", "" } },
                    { { "Synth", "Synth", "" } }, "" },
    // The playback output is skipped by every rule.
    LedChoiceCase { "SkipsPlaybackOnOwnPort", "auto", "nanoKONTROL2 MIDI 1", "Module", nano,
                    { { "Module", "Module", "24-0" } }, "" },
    LedChoiceCase { "SkipsPlaybackSameName", "auto", "Roland A", "Roland A", { { "Roland A", "Roland A", "" } },
                    { { "Roland A", "Roland A", "" }, { "Roland B", "Roland B", "" } }, "Roland B" },
    LedChoiceCase { "SkipsPlaybackFirstWord", "auto", "Roland A", "Roland Sound", { { "Roland A", "Roland A", "" } },
                    { { "Roland Sound", "Roland Sound", "" } }, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Item ids start at 1, with the fixed items before the devices. The playback and input boxes have
// one fixed item, so "b" at index 1 gets id 3; the LED box has two, so "b" gets id 4. Unknown
// devices select item 1.
TEST (ControllerInput, BoxItemsAndChoices)
{
    const juce::StringArray ids { "a", "b" };
    using B = Box;
    EXPECT_EQ (selectedItemId (B::playbackOutput, "b", ids), 3);
    EXPECT_EQ (selectedItemId (B::playbackOutput, "gone", ids), 1);
    EXPECT_EQ (selectedItemId (B::controllerInput, "", ids), 1);
    EXPECT_EQ (selectedItemId (B::controllerInput, "a", ids), 2);
    EXPECT_EQ (selectedItemId (B::ledOutput, "auto", ids), 1);
    EXPECT_EQ (selectedItemId (B::ledOutput, "none", ids), 2);
    EXPECT_EQ (selectedItemId (B::ledOutput, "a", ids), 3);
    EXPECT_EQ (selectedItemId (B::ledOutput, "gone", ids), 1);   // shown as auto, opens nothing

    EXPECT_EQ (choiceForItemId (B::playbackOutput, 1, ids), "");
    EXPECT_EQ (choiceForItemId (B::playbackOutput, 3, ids), "b");
    EXPECT_EQ (choiceForItemId (B::controllerInput, 2, ids), "a");
    EXPECT_EQ (choiceForItemId (B::ledOutput, 1, ids), "auto");
    EXPECT_EQ (choiceForItemId (B::ledOutput, 2, ids), "none");
    EXPECT_EQ (choiceForItemId (B::ledOutput, 4, ids), "b");
    // Id 9 lies past the last device, so it falls back to the first fixed choice.
    EXPECT_EQ (choiceForItemId (B::ledOutput, 9, ids), "auto");

    // The order matters: it is what makes id 1 mean "auto" and id 2 "none" in the mappings above.
    EXPECT_EQ (fixedItems (B::ledOutput), (juce::StringArray { "Auto (same controller)", "None" }));
    EXPECT_EQ (fixedItems (B::playbackOutput), (juce::StringArray { "Soundfont player" }));
}
