// The controller's messages arrive on their own thread while the audio
// thread renders: faders, on/off buttons and transport buttons go through
// the Mixer's locked setters and a post, nothing else.

#include "app/controller/ControllerInput.h"
#include "engine/Mixer.h"
#include "tests/engine/SongMaker.h"
#include "tests/support/FakeMidiDevices.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tavro::test;

namespace
{
    // Forwards each incoming message to ControllerInput::apply and only counts posted commands
    // instead of running them. It keeps references, so the mixer and the assignments must outlive
    // it.
    struct Controller : juce::MidiInputCallback
    {
        Controller (Mixer& m, const MidiControlAssignments& a) : mixer (m), assignments (a) {}

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            ControllerInput::apply (message, assignments, mixer, lastNumber, lastValue,
                                    [this] (const juce::String&) { posted.fetch_add (1); });
        }

        Mixer& mixer;
        const MidiControlAssignments& assignments;
        // Atomic because the feeding threads and the test body share them without a lock; the -1
        // shows that no controller has been seen yet.
        std::atomic<int> lastNumber { -1 }, lastValue { 0 }, posted { 0 };
    };
}

TEST (ControllerConcurrency, FakeInputHammersTheMixerWhileItRenders)
{
    FakeMidiDevices devices;
    devices.addInput ("nanoKONTROL2 MIDI 1");

    SongMaker maker;
    // Builds 400 notes at steps of 480, cycling the second argument through 0 to 15 and the
    // program through 0 to 127, so i = 17 gives 1 and 17.
    for (int i = 0; i < 400; ++i)
        maker.program (480 * i, i % 16, i % 128).note (480 * i, i % 16, 60, 100, 240);
    Mixer mixer;
    mixer.setSong (maker.build());
    mixer.play();

    MidiControlAssignments assignments;
    Controller controller (mixer, assignments);
    auto input = devices.openInput ("nanoKONTROL2 MIDI 1", &controller);
    ASSERT_NE (input, nullptr);
    input->start();

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        std::vector<float> l (256), r (256);
        float* outs[] = { l.data(), r.data() };
        while (! done)
        {
            mixer.render (outs, 2, 256, nullptr);
            // Rewinds and restarts a stopped song, so rendering goes on under load until done is
            // set.
            if (! mixer.isPlaying())
            {
                mixer.seek (0);
                mixer.play();
            }
        }
    });

    auto feed = [&] (int first)
    {
        for (int i = 0; i < 3000; ++i)
        {
            const int kind = (i + first) % 3;
            // With first = 0, i = 1 gives kind 1 and number 65 with value 127. The buttons thread
            // starts one kind later, so for the same i the two threads send different kinds.
            const int number = kind == 0 ? i % 8 : kind == 1 ? 64 + i % 8 : 41 + i % 5;
            devices.deliver ("nanoKONTROL2 MIDI 1", juce::MidiMessage::controllerEvent (1, number, kind == 0 ? i % 128 : 127));
        }
    };
    std::thread faders (feed, 0), buttons (feed, 1);
    std::thread editor ([&]
    {
        // The settings page moves assignments meanwhile.
        for (int i = 0; i < 3000; ++i)
            assignments.faders[(size_t) (i % 8)] = i % 8;
    });
    faders.join();
    buttons.join();
    editor.join();
    // Set only after the feeders have joined, so the audio thread renders throughout their run;
    // without it audio.join() would never return.
    done = true;
    audio.join();

    EXPECT_GE (controller.lastNumber.load(), 0);
    EXPECT_GT (controller.posted.load(), 0);
}
