/*
 * The tests check that ports are identified by name and ordinal instead of by their port string,
 * and that unknown devices give null.
 */
#include "engine/MidiDevices.h"

#include <gtest/gtest.h>

TEST (MidiDevices, LikeNamedPortsGetTheirOrdinal)
{
    juce::Array<juce::MidiDeviceInfo> listed;
    listed.add ({ "nanoKONTROL2 MIDI 1", "24-0" });
    listed.add ({ "Synth", "28-0" });
    listed.add ({ "nanoKONTROL2 MIDI 1", "32-0" });
    listed.add ({ "nanoKONTROL2 MIDI 1", "36-0" });

    const auto devices = MidiDevices::withStableIdentifiers (listed);
    ASSERT_EQ (devices.size(), 4u);
    EXPECT_EQ (devices[0].identifier, "nanoKONTROL2 MIDI 1");
    EXPECT_EQ (devices[1].identifier, "Synth");
    // Ordinals count like-named ports in list order: the first keeps the bare name, and Synth in
    // between does not count.
    EXPECT_EQ (devices[2].identifier, "nanoKONTROL2 MIDI 1 #2");
    EXPECT_EQ (devices[3].identifier, "nanoKONTROL2 MIDI 1 #3");
    EXPECT_EQ (devices[2].port, "32-0");
    EXPECT_EQ (MidiDevices::find (devices, "Synth")->port, "28-0");
    // The port string is not an identifier, so a lookup by it finds nothing.
    EXPECT_EQ (MidiDevices::find (devices, "28-0"), nullptr);
}

TEST (MidiDevices, SystemProviderListsWithoutDevices)
{
    // This machine has no sequencer: the lists are empty and opens fail cleanly.
    auto& system = MidiDevices::systemProvider();
    for (auto& d : system.inputs())
        EXPECT_FALSE (d.identifier.isEmpty());
    EXPECT_EQ (system.openOutput ("No such device"), nullptr);
    EXPECT_EQ (system.openInput ("No such device", nullptr), nullptr);
}
