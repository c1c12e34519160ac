// The measured delay on JACK (run under scripts/with-jackd.sh): an
// in-process JACK client with two output ports plays the sound module,
// answering each note-on of the test MIDI port with a tone burst one period
// plus D after it receives it. Prints the measured delay beside
// 20 ms + one period + D and the device's reported latencies.

#include "render/Calibration.h"
#include "render/RenderEngine.h"

#include "tests/support/FakeMidiDevices.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
struct JackModule
{
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    std::mutex lock;
    std::vector<jack_nframes_t> starts;
    std::atomic<double> delayMs { 0.0 };

    static int process (jack_nframes_t n, void* arg)
    {
        auto& m = *static_cast<JackModule*> (arg);
        const auto first = jack_last_frame_time (m.client);
        float* out[2] = { (float*) jack_port_get_buffer (m.ports[0], n), (float*) jack_port_get_buffer (m.ports[1], n) };
        std::unique_lock<std::mutex> l (m.lock, std::try_to_lock);
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            float v = 0.0f;
            if (l.owns_lock())
                for (auto s : m.starts)
                {
                    const auto d = (int64_t) (first + i) - (int64_t) s;
                    if (d >= 0 && d < 4800)
                        v = ((d / 24) % 2 == 0) ? 0.5f : -0.5f;
                }
            out[0][i] = out[1][i] = v;
        }
        return 0;
    }

    void receive (const uint8_t* b, int n)
    {
        if (n < 3 || (b[0] & 0xF0) != 0x90 || b[2] == 0)
            return;
        const auto sr = jack_get_sample_rate (client);
        const auto at = jack_frame_time (client) + jack_get_buffer_size (client)
                      + (jack_nframes_t) (delayMs.load() * sr / 1000.0 + 0.5);
        std::lock_guard<std::mutex> l (lock);
        starts.push_back (at);
    }
};
} // namespace

int main()
{
    JackModule module;
    module.client = jack_client_open ("Tavro module", JackNoStartServer, nullptr);
    if (module.client == nullptr)
    {
        std::printf ("no JACK server: run under scripts/with-jackd.sh\n");
        return 1;
    }
    module.ports[0] = jack_port_register (module.client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    module.ports[1] = jack_port_register (module.client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (module.client, &JackModule::process, &module);
    jack_activate (module.client);

    juce::ScopedJuceInitialiser_GUI juce;
    tavro::test::FakeMidiDevices midi;
    midi.addOutput ("test:loopback");
    midi.onSend = [&module] (const uint8_t* b, int n) { module.receive (b, n); };

    juce::AudioDeviceManager dm;
    dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", true);
    auto* type = dm.getCurrentDeviceTypeObject();
    if (type == nullptr)
    {
        std::printf ("no JACK device type\n");
        return 1;
    }
    type->scanForDevices();
    std::printf ("JACK inputs: %s\n", type->getDeviceNames (true).joinIntoString (", ").toRawUTF8());
    juce::AudioDeviceManager::AudioDeviceSetup s;
    s.outputDeviceName = type->getDeviceNames (false)[0];
    s.useDefaultInputChannels = false;
    const auto err = dm.setAudioDeviceSetup (s, true);
    if (err.isNotEmpty())
    {
        std::printf ("device: %s\n", err.toRawUTF8());
        return 1;
    }

    const int period = (int) jack_get_buffer_size (module.client);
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
        auto* device = dm.getCurrentAudioDevice();
        const double sr = engine.getDeviceSampleRate();
        const double expected = 20.0 + period * 1000.0 / sr + d;
        std::vector<double> errors;
        double spread = 0.0;
        for (int run = 0; run < 3; ++run)
        {
            auto& r = engine.getRecorder();
            r.prepare (sr, engine.getInputChannelCount(), (int64_t) (sr * 14));
            auto seq = calibrationMeasurement (sr, false);
            r.start (std::move (seq.messages), seq.length);
            const auto until = juce::Time::getMillisecondCounterHiRes() + 16000.0;
            while (r.getState() != 3 && juce::Time::getMillisecondCounterHiRes() < until)
                juce::Thread::sleep (20);
            auto result = analyseCalibration (r.getBuffers(), seq.hitPositions, sr);
            if (! result.ok)
            {
                std::printf ("D %.1f: %s\n", d, result.message.toRawUTF8());
                continue;
            }
            errors.push_back (result.delayMs - expected);
            spread = std::max (spread, result.spreadMs);
        }
        std::sort (errors.begin(), errors.end());
        std::printf ("JACK period %d, %.0f Hz, D %6.1f ms: expected %.2f ms, error of the median %+.3f ms over %d runs, "
                     "spread up to %.3f ms; device latency in %d, out %d samples\n",
                     period, sr, d, expected, errors.empty() ? 0.0 : errors[errors.size() / 2], (int) errors.size(), spread,
                     device->getInputLatencyInSamples(), device->getOutputLatencyInSamples());
        engine.close();
    }

    dm.closeAudioDevice();
    jack_client_close (module.client);
    return 0;
}
