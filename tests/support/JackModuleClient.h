#pragma once

// A sound module on a JACK server, for tests and benchmarks: an in-process
// client with two output ports (so JUCE lists it as an input device) that
// answers each note-on it is handed with a 100 ms tone burst one period plus
// delayMs after it received it. Open it before a device manager first scans
// the JACK type: JUCE lists the clients only then. Link with libjack.

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

namespace tavro::test
{

class JackModuleClient
{
public:
    JackModuleClient() = default;
    ~JackModuleClient()     { close(); }

    /** Connects to the running server under name and starts playing; false
        without a server (nothing is started: JackNoStartServer). */
    bool open (const std::string& name)
    {
        client = jack_client_open (name.c_str(), JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        ports[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ports[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, &JackModuleClient::process, this);
        if (ports[0] == nullptr || ports[1] == nullptr || jack_activate (client) != 0)
        {
            close();
            return false;
        }
        return true;
    }

    void close()
    {
        if (client != nullptr)
            jack_client_close (client);
        client = nullptr;
    }

    /** The bytes the test MIDI port was sent, on the sending thread. */
    void receive (const uint8_t* b, int n)
    {
        if (client == nullptr || n < 3 || (b[0] & 0xF0) != 0x90 || b[2] == 0)
            return;
        const auto sr = jack_get_sample_rate (client);
        const auto at = jack_frame_time (client) + jack_get_buffer_size (client)
                      + (jack_nframes_t) (delayMs.load() * sr / 1000.0 + 0.5);
        std::lock_guard<std::mutex> l (lock);
        const int k = count.load (std::memory_order_relaxed);
        if (k < maxBursts)
        {
            starts[(size_t) k] = at;
            count.store (k + 1, std::memory_order_release);
        }
    }

    int getPeriod() const       { return client != nullptr ? (int) jack_get_buffer_size (client) : 0; }
    double getSampleRate() const { return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0; }

    /** The module's own delay in ms past one period; any thread. */
    std::atomic<double> delayMs { 0.0 };

    /** The largest step, in ms, between one cycle's lag behind the clock
        and the next's since the last restartStallWatch: a stall of the server
        (a loaded machine), made up or not, moves its frames against the wall
        clock the MIDI stamps follow, so a measurement across one means
        nothing. The dummy driver's slow drift is no step. Any thread. */
    double largestStallMs() const   { return largestStep.load(); }
    void restartStallWatch()        { restartWatch.store (true); }

private:
    // JACK's process thread: takes no lock; it reads the starts published
    // before the count.
    static int process (jack_nframes_t n, void* arg)
    {
        auto& m = *static_cast<JackModuleClient*> (arg);
        const auto first = jack_last_frame_time (m.client);
        const auto nowUs = jack_get_time();
        if (m.firstUs == 0)
        {
            m.firstUs = nowUs;
            m.firstFrame = first;
        }
        const double rate = (double) jack_get_sample_rate (m.client);
        const double lag = (double) (nowUs - m.firstUs) / 1000.0 - (double) (jack_nframes_t) (first - m.firstFrame) * 1000.0 / rate;
        if (m.restartWatch.exchange (false))
            m.largestStep.store (0.0);
        else
            m.largestStep.store (std::max (m.largestStep.load(), std::abs (lag - m.lastLag)));
        m.lastLag = lag;
        float* out[2] = { (float*) jack_port_get_buffer (m.ports[0], n), (float*) jack_port_get_buffer (m.ports[1], n) };
        const int k = m.count.load (std::memory_order_acquire);
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            float v = 0.0f;
            for (int j = 0; j < k; ++j)
            {
                const auto d = (int64_t) (jack_nframes_t) (first + i - m.starts[(size_t) j]);
                const auto since = d > INT32_MAX ? d - ((int64_t) 1 << 32) : d;   // frame time wraps
                if (since >= 0 && since < burstFrames)
                    v = ((since / 24) % 2 == 0) ? 0.5f : -0.5f;
            }
            out[0][i] = out[1][i] = v;
        }
        return 0;
    }

    static constexpr int64_t burstFrames = 4800;
    static constexpr int maxBursts = 4096;     // later note-ons stay silent

    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    std::mutex lock;                           // between senders
    std::array<jack_nframes_t, maxBursts> starts {};
    std::atomic<int> count { 0 };
    jack_time_t firstUs = 0;                   // the process thread's own
    jack_nframes_t firstFrame = 0;
    double lastLag = 0.0;                      // the process thread's own
    std::atomic<double> largestStep { 0.0 };   // written by the process thread only
    std::atomic<bool> restartWatch { true };
};

/** Switches the manager to JACK (scanning it: open the module before) and
    opens the first output device without inputs. An empty text on success;
    inputs receives the input device names JACK listed. */
inline juce::String openJackOutputs (juce::AudioDeviceManager& dm, juce::StringArray& inputs)
{
    dm.getAvailableDeviceTypes();
    dm.setCurrentAudioDeviceType ("JACK", true);
    auto* type = dm.getCurrentDeviceTypeObject();
    if (type == nullptr || type->getTypeName() != "JACK")
        return "no JACK device type";
    type->scanForDevices();
    inputs = type->getDeviceNames (true);
    juce::AudioDeviceManager::AudioDeviceSetup s;
    s.outputDeviceName = type->getDeviceNames (false)[0];
    s.useDefaultInputChannels = false;
    return dm.setAudioDeviceSetup (s, true);
}

} // namespace tavro::test
