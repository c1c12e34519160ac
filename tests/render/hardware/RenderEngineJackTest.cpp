// The render engine on a JACK server's dummy driver (run under
// scripts/with-jackd.sh), with an in-process client as the sound module: one
// delay measurement, then one pass rendered with the delay it measured.

#include "tests/render/hardware/HardwarePassSupport.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/JackModuleClient.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace tavro::test;

TEST (RenderEngineJack, MeasuresTheDelayAndRendersAPassWithIt)
{
    // The module first: the device manager lists JACK's clients only when it
    // first scans the type.
    JackModuleClient module;
    if (! module.open ("Tavro module"))
        GTEST_SKIP() << "no JACK server: run under scripts/with-jackd.sh";
    const double moduleDelayMs = 25.0;
    module.delayMs = moduleDelayMs;

    juce::ScopedJuceInitialiser_GUI juce;
    FakeMidiDevices midi;
    midi.addOutput ("test:loopback");
    midi.onSend = [&module] (const uint8_t* b, int n) { module.receive (b, n); };

    juce::AudioDeviceManager dm;
    juce::StringArray inputs;
    ASSERT_EQ (openJackOutputs (dm, inputs), juce::String());
    ASSERT_TRUE (inputs.contains ("Tavro module")) << inputs.joinIntoString (", ");

    juce::TemporaryFile tmp;
    const auto folder = tmp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto song = hitsSong (folder);

    double delayMs = 0.0;
    {
        RenderEngine engine (dm);
        juce::String error;
        ASSERT_TRUE (engine.open ("test:loopback", "Tavro module", 2000, error)) << error;
        auto* device = dm.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        const double sr = engine.getDeviceSampleRate();
        const int period = device->getCurrentBufferSizeSamples();
        EXPECT_EQ (period, module.getPeriod());
        const double expected = 20.0 + period * 1000.0 / sr + moduleDelayMs;

        // A stall of the server (a loaded machine) moves its frames against
        // the clock the MIDI stamps follow: a measurement or pass across one
        // is taken again.
        const auto withoutStall = [&] (const std::function<void()>& run)
        {
            for (int attempt = 0; attempt < 5; ++attempt)
            {
                module.restartStallWatch();
                juce::Thread::sleep (50);
                run();
                const double stall = module.largestStallMs();
                if (stall < period * 500.0 / sr)
                    return true;
                std::cout << "[ jack ] the server stalled for " << stall << " ms: once more\n";
            }
            return false;
        };

        CalibrationResult r;
        ASSERT_TRUE (withoutStall ([&] { r = measureOnce (engine); })) << "stalls in every measurement";
        ASSERT_TRUE (r.ok) << r.message;
        EXPECT_EQ (r.hits, 10);
        EXPECT_NEAR (r.delayMs, expected, 3.0);
        delayMs = r.delayMs;
        std::cout << "[ jack ] period " << period << " at " << sr << " Hz: measured " << r.delayMs << " ms, expected "
                  << expected << ", spread " << r.spreadMs << "; device latency in " << device->getInputLatencyInSamples()
                  << ", out " << device->getOutputLatencyInSamples() << " samples\n";

        // The pass with that delay: its onsets sit at note time plus the delay.
        RenderStatus status;
        ASSERT_TRUE (withoutStall ([&]
        {
            RenderJob job (&engine, hardwareOptions (folder, song, "Tavro module", delayMs));
            status = waitFor (job);
        })) << "stalls in every pass";
        ASSERT_TRUE (status.finished);
        EXPECT_EQ (status.error, juce::String());
        auto stem = readStem (folder.getChildFile ("Hits_wav").getChildFile ("1-drums.wav"));
        ASSERT_GT (stem.frames, 0);
        auto onsets = burstOnsets (stem);
        ASSERT_EQ (onsets.size(), hitTimes.size());
        for (size_t i = 0; i < onsets.size(); ++i)
        {
            EXPECT_NEAR (onsets[i] * 1000.0, hitTimes[i] * 1000.0 + delayMs, 3.0) << i;
            std::cout << "[ jack ] pass onset " << i << " error " << onsets[i] * 1000.0 - hitTimes[i] * 1000.0 - delayMs << " ms\n";
        }

        // Played from its package, each hit is back at its note.
        auto played = packageOnsets (folder.getChildFile ("Hits.tavro"), sr, folder.getChildFile ("cache"));
        ASSERT_EQ (played.size(), hitTimes.size());
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_NEAR (played[i] * 1000.0, hitTimes[i] * 1000.0, 3.0) << i;

        engine.close();
    }

    dm.closeAudioDevice();
    module.close();
    folder.deleteRecursively();
}
