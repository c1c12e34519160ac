// Plays a dense 5-minute song through the main window's audio block (render
// and routing) on a JACK device with FluidR3_GM, with seeks, family changes
// and song changes (Next while playing: the rate set again and the song set)
// from another thread; reports the device's xruns and the longest callback,
// overall and around the song changes.
// Run it under scripts/with-jackd.sh (bench/playback-jack.sh does).
// TAVRO_PLAYBACK_SECONDS shortens the song for a quick look; TAVRO_PLAYBACK_FRAMES
// sets the block size (512); TAVRO_PLAYBACK_SEEKS replaces the changes with
// that many seeks to random places.

#include "../DenseSong.h"

#include "engine/AudioBlockRenderer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{
    // Debian's fluid-soundfont-gm, 148 MB: each song change loads it again.
    const char* const soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

    class TimedCallback : public juce::AudioIODeviceCallback
    {
    public:
        explicit TimedCallback (Mixer& m) : mixer (m) { durations.resize (1 << 20); }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            std::string error;
            mixer.setSampleRate (device->getCurrentSampleRate(), error);
            block.prepare (mixer, device->getCurrentBufferSizeSamples());
            rate = device->getCurrentSampleRate();
        }

        void audioDeviceStopped() override {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            const bool quiet = ! changing.load() && ! songChanging.load();
            const auto start = std::chrono::steady_clock::now();
            for (int c = 0; c < numOutputs; ++c)
                std::fill (outputs[c], outputs[c] + numSamples, 0.0f);
            block.render (mixer, true, true, running, codes, outputs, numOutputs, numSamples);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

            const auto share = (float) (seconds / ((double) numSamples / rate));   // share of the period
            const auto i = count.fetch_add (1);
            if (i < durations.size())
                durations[i] = share;
            if (quiet && ! changing.load() && ! songChanging.load() && share > longestQuiet.load())
                longestQuiet.store (share);
            if (songChanging.load() && share > longestAtSongChange.load())
                longestAtSongChange.store (share);
        }

        Mixer& mixer;
        AudioBlockRenderer block;
        OutputRouting::Codes codes;
        std::atomic<bool> running { false };
        double rate = 48000.0;
        std::vector<float> durations;
        std::atomic<size_t> count { 0 };

        // Raised while a seek or a family change holds the Mixer's lock; the
        // longest callback outside those and the song changes shows the
        // render's own cost.
        std::atomic<bool> changing { false };
        std::atomic<float> longestQuiet { 0.0f };

        // Raised from just before a song change until 100 ms after it.
        std::atomic<bool> songChanging { false };
        std::atomic<float> longestAtSongChange { 0.0f };
    };
}

static void BM_PlayDenseSongThroughJack (benchmark::State& state)
{
    const char* secondsText = std::getenv ("TAVRO_PLAYBACK_SECONDS");
    const double songSeconds = secondsText != nullptr ? std::max (10.0, std::atof (secondsText)) : 300.0;
    const char* framesText = std::getenv ("TAVRO_PLAYBACK_FRAMES");
    const int frames = framesText != nullptr ? std::clamp (std::atoi (framesText), 32, 4096) : 512;
    const char* seeksText = std::getenv ("TAVRO_PLAYBACK_SEEKS");
    const int onlySeeks = seeksText != nullptr ? std::clamp (std::atoi (seeksText), 1, 10000) : 0;

    juce::ScopedJuceInitialiser_GUI juce;
    if (! std::filesystem::exists (soundFont))
    {
        state.SkipWithError ("needs FluidR3_GM (Debian package fluid-soundfont-gm)");
        return;
    }

    Mixer mixer;
    std::string error;
    mixer.loadSoundFont (soundFont, error);
    // Next alternates between two songs (the same notes, read twice).
    const std::shared_ptr<const Song> songs[] = { tavro::bench::denseSong (songSeconds),
                                                  tavro::bench::denseSong (songSeconds) };
    mixer.setSong (songs[0]);
    TimedCallback callback (mixer);
    callback.codes.stems[0] = 202;

    juce::AudioDeviceManager devices;
    devices.setCurrentAudioDeviceType ("JACK", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "system";
    setup.sampleRate = 48000.0;
    setup.bufferSize = frames;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.setRange (0, 8, true);
    const auto openError = devices.initialise (0, 8, nullptr, false, {}, &setup);
    auto* device = devices.getCurrentAudioDevice();
    if (openError.isNotEmpty() || device == nullptr || device->getTypeName() != "JACK")
    {
        state.SkipWithError (("no JACK device: " + openError).toRawUTF8());
        return;
    }

    int songChanges = 0, xrunsAtSongChanges = 0;
    double songChangeMs = 0.0;

    for (auto _ : state)
    {
        const int64_t length = mixer.getLengthInSamples();
        const int xrunsBefore = device->getXRunCount();
        mixer.play();
        callback.running = true;
        devices.addAudioCallback (&callback);

        // 20 seeks, 20 family changes and 10 song changes spread over the
        // song, from this thread as from the message thread.
        const auto start = std::chrono::steady_clock::now();
        uint32_t random = 4711;
        for (int k = 1; k <= onlySeeks && callback.running.load(); ++k)
        {
            std::this_thread::sleep_until (start + std::chrono::duration<double> (songSeconds * 0.95 * k / (onlySeeks + 1)));
            random = random * 1664525u + 1013904223u;
            callback.changing = true;
            mixer.seek ((int64_t) ((double) (random >> 8) / (double) (1u << 24) * (double) length * 0.9));
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
            callback.changing = false;
        }

        const double step = songSeconds / 51.0;
        for (int k = 1, other = 1; onlySeeks == 0 && k <= 50 && callback.running.load(); ++k)
        {
            std::this_thread::sleep_until (start + std::chrono::duration<double> (step * k));
            if (k % 5 == 0)
            {
                // What loading the next song does while one plays, then Play.
                const int xrunsAtChange = device->getXRunCount();
                callback.songChanging = true;
                const auto changeStart = std::chrono::steady_clock::now();
                mixer.pause();
                mixer.setStems (nullptr);
                mixer.setTranspose (0);
                mixer.setMasterGainDb (0.0f);
                mixer.setSampleRate (callback.rate, error);
                mixer.setSong (songs[(k / 5) % 2]);
                mixer.play();
                callback.running = true;
                songChangeMs = std::max (songChangeMs, std::chrono::duration<double, std::milli> (
                                                           std::chrono::steady_clock::now() - changeStart).count());
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                callback.songChanging = false;
                ++songChanges;
                xrunsAtSongChanges += device->getXRunCount() - xrunsAtChange;
                continue;
            }

            callback.changing = true;
            if (other % 2 == 1)
                mixer.seek ((int64_t) ((double) length * (0.05 + 0.9 * (double) ((other * 7) % 20) / 20.0)));
            else
            {
                const int family = (other / 2) % 7;
                mixer.setFamilyVolume (family, 40 + (other * 13) % 88);
                mixer.setFamilyEnabled (family, (other / 2) % 3 != 0);
            }
            ++other;
            std::this_thread::sleep_for (std::chrono::milliseconds (25));   // the blocks that waited for it
            callback.changing = false;
        }

        // A song change starts the song over: the run ends with the song's length.
        while (callback.running.load()
               && std::chrono::steady_clock::now() - start < std::chrono::duration<double> (songSeconds))
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        devices.removeAudioCallback (&callback);

        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        state.counters["xruns"] = device->getXRunCount() - xrunsBefore;
    }

    const size_t n = std::min (callback.count.load(), callback.durations.size());
    std::vector<float> shares (callback.durations.begin(), callback.durations.begin() + (long) n);
    std::sort (shares.begin(), shares.end());
    state.counters["callbacks"] = (double) n;
    state.counters["frames"] = device->getCurrentBufferSizeSamples();
    // What an external module sounds ahead of the stems, which the 20 ms stamp does not count.
    state.counters["output_latency_samples"] = device->getOutputLatencyInSamples();
    state.counters["longest_pct"] = n > 0 ? 100.0 * shares.back() : 0.0;
    state.counters["p99_pct"] = n > 0 ? 100.0 * shares[(size_t) ((double) (n - 1) * 0.99)] : 0.0;
    state.counters["mean_pct"] = n > 0 ? 100.0 * std::accumulate (shares.begin(), shares.end(), 0.0) / (double) n : 0.0;
    state.counters["longest_outside_changes_pct"] = 100.0 * callback.longestQuiet.load();
    state.counters["song_changes"] = songChanges;
    state.counters["xruns_at_song_changes"] = xrunsAtSongChanges;
    state.counters["longest_at_song_changes_pct"] = 100.0 * callback.longestAtSongChange.load();
    state.counters["longest_at_song_changes_ms"] = 1000.0 * callback.longestAtSongChange.load() * device->getCurrentBufferSizeSamples() / callback.rate;
    state.counters["song_change_call_ms"] = songChangeMs;
    state.counters["over_25pct"] = (double) std::count_if (shares.begin(), shares.end(), [] (float s) { return s > 0.25f; });
    devices.closeAudioDevice();
}
BENCHMARK (BM_PlayDenseSongThroughJack)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
