// The measured delay on JACK (run under scripts/with-jackd.sh): an
// in-process JACK client with two output ports plays the sound module,
// answering each note-on of the test MIDI port with a tone burst one period
// plus D after it receives it. Prints the measured delay beside
// 20 ms + one period + D and the device's reported latencies.

#include "render/Calibration.h"
#include "render/RenderEngine.h"

#include "tests/support/FakeMidiDevices.h"
#include "tests/support/JackModuleClient.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// The JACK client is opened first because the engine later records from it as its input device.
// Each delay then gets its own engine and up to three usable calibrations. Without a server, or
// when a device or the engine fails to open, it exits with 1.
int main()
{
    tavro::test::JackModuleClient module;
    if (! module.open ("Tavro module"))
    {
        std::printf ("no JACK server: run under scripts/with-jackd.sh\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    tavro::test::FakeMidiDevices midi;
    midi.addOutput ("test:loopback");
    // The module is captured by reference; it is declared before midi and so outlives this
    // callback.
    midi.onSend = [&module] (const uint8_t* b, int n) { module.receive (b, n); };

    juce::AudioDeviceManager dm;
    juce::StringArray inputs;
    const auto err = tavro::test::openJackOutputs (dm, inputs);
    std::printf ("JACK inputs: %s\n", inputs.joinIntoString (", ").toRawUTF8());
    if (err.isNotEmpty())
    {
        std::printf ("device: %s\n", err.toRawUTF8());
        return 1;
    }

    // The period comes from the JACK client and takes the place a chosen block size has on the
    // loopback device.
    const int period = module.getPeriod();
    for (double d : { 0.0, 37.5, 150.0 })
    {
        module.delayMs = d;
        RenderEngine engine (dm);
        juce::String error;
        if (! engine.open ("test:loopback", "Tavro module", 2000, error))
        {
            std::printf ("open failed: %s\n", error.toRawUTF8());
            return 1;
        }
        // Fetched for its reported latencies only; they are printed for comparison and do not
        // enter the expected delay.
        auto* device = dm.getCurrentAudioDevice();
        const double sr = engine.getDeviceSampleRate();
        // With a period of 1024 at 48000 Hz and D = 37.5 ms this is 20 + 21.33 + 37.5 = 78.83 ms.
        const double expected = 20.0 + period * 1000.0 / sr + d;
        std::vector<double> errors;
        double spread = 0.0;
        for (int run = 0; run < 3; ++run)
        {
            auto& r = engine.getRecorder();
            r.prepare (sr, engine.getInputChannelCount(), (int64_t) (sr * 14));
            auto seq = calibrationMeasurement (sr, false);
            r.start (std::move (seq.messages), seq.length);
            // A limit of 16 s, longer than the 14 s the recorder has room for, so a device that
            // stops calling back cannot hold the loop forever.
            const auto until = juce::Time::getMillisecondCounterHiRes() + 16000.0;
            while (r.getState() != 3 && juce::Time::getMillisecondCounterHiRes() < until)
                juce::Thread::sleep (20);
            auto result = analyseCalibration (r.getBuffers(), seq.hitPositions, sr);
            // A run that could not be analysed is reported and left out of the errors and the
            // spread, so the median may rest on fewer than three runs.
            if (! result.ok)
            {
                std::printf ("D %.1f: %s\n", d, result.message.toRawUTF8());
                continue;
            }
            errors.push_back (result.delayMs - expected);
            spread = std::max (spread, result.spreadMs);
        }
        std::sort (errors.begin(), errors.end());
        // With three errors the median is index 1; with two it is the larger. With none 0.000 is
        // printed, so the figure has to be read together with the number of runs.
        std::printf ("JACK period %d, %.0f Hz, D %6.1f ms: expected %.2f ms, error of the median %+.3f ms over %d runs, "
                     "spread up to %.3f ms; device latency in %d, out %d samples\n",
                     period, sr, d, expected, errors.empty() ? 0.0 : errors[errors.size() / 2], (int) errors.size(), spread,
                     device->getInputLatencyInSamples(), device->getOutputLatencyInSamples());
        engine.close();
    }

    // The engines are closed by now; the audio device goes before the JACK client it was recording
    // from.
    dm.closeAudioDevice();
    module.close();
    return 0;
}
