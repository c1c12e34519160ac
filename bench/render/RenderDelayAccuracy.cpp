// Delay accuracy on the loopback test device: three calibrations each at a
// module delay D of 0, 37.5 and 150 ms with blocks of 256 and 1024 frames;
// prints the error of the median against 20 ms + one block + D, and the
// spread. Each calibration records 10.2 s.

#include "render/Calibration.h"
#include "render/RenderEngine.h"

#include "tests/support/FakeMidiDevices.h"
#include "tests/support/LoopbackAudioDevice.h"

#include <algorithm>
#include <cstdio>

// One module object serves both the fake MIDI port and the loopback audio device, so the notes the
// engine sends come back to it as audio. Each block size gets its own device manager and each
// delay its own engine.
int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    tavro::test::FakeMidiDevices midi;
    midi.addOutput ("test:loopback");
    auto module = std::make_shared<tavro::test::LoopbackModule>();
    // Captured by value: the callback shares ownership of the module with the device type.
    midi.onSend = [module] (const uint8_t* b, int n) { module->receive (b, n); };

    for (int block : { 256, 1024 })
    {
        // Set before the device is created and opened, and equal to the buffer size requested
        // below.
        module->blockSize = block;
        juce::AudioDeviceManager dm;
        dm.addAudioDeviceType (std::make_unique<tavro::test::LoopbackAudioDeviceType> (module));
        dm.setCurrentAudioDeviceType ("Loopback test", true);
        juce::AudioDeviceManager::AudioDeviceSetup s;
        s.outputDeviceName = "Loopback";
        s.sampleRate = 48000;
        s.bufferSize = block;
        s.useDefaultInputChannels = false;
        dm.setAudioDeviceSetup (s, true);

        for (double d : { 0.0, 37.5, 150.0 })
        {
            module->delayMs = d;
            RenderEngine engine (dm);
            juce::String error;
            if (! engine.open ("test:loopback", "Loopback", 2000, error))
            {
                std::printf ("open failed: %s\n", error.toRawUTF8());
                return 1;
            }
            const double sr = engine.getDeviceSampleRate();
            // Uses the rate the device really runs at. With 256 frames at 48000 Hz and D = 37.5 ms
            // this is 20 + 5.33 + 37.5 = 62.83 ms.
            const double expected = 20.0 + block * 1000.0 / sr + d;
            std::vector<double> medians, spreads;
            for (int run = 0; run < 3; ++run)
            {
                auto& r = engine.getRecorder();
                // Room for 14 s, 672000 samples at 48000 Hz, so the 10.2 s recording fits with
                // some to spare.
                r.prepare (sr, engine.getInputChannelCount(), (int64_t) (sr * 14));
                auto seq = calibrationMeasurement (sr, false);
                // Only the messages are moved out; seq.hitPositions is still needed by the
                // analysis.
                r.start (std::move (seq.messages), seq.length);
                // The buffers are read only after the recorder reaches state 3, the end of the
                // recording.
                while (r.getState() != 3)
                    juce::Thread::sleep (20);
                auto result = analyseCalibration (r.getBuffers(), seq.hitPositions, sr);
                medians.push_back (result.delayMs - expected);
                spreads.push_back (result.spreadMs);
            }
            engine.close();
            // The vector holds errors, not delays. Sorting puts the median of the three at index
            // 1, so the runs are printed in ascending order rather than in the order they were
            // made: 0.05, -0.02, 0.01 prints 0.01 as the median.
            std::sort (medians.begin(), medians.end());
            std::printf ("loopback block %4d  D %6.1f ms: expected %7.2f ms, error of the median %+.3f ms "
                         "(runs %+.3f %+.3f %+.3f), spread up to %.3f ms\n",
                         block, d, expected, medians[1], medians[0], medians[1], medians[2],
                         *std::max_element (spreads.begin(), spreads.end()));
        }
        dm.closeAudioDevice();
    }
    return 0;
}
