// The stems and the click inside Mixer::render, and the cost of building a
// song's beat list (it runs under the Mixer's lock when a song is set).

#include "engine/Mixer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;

    /** Seconds of song at 120 BPM, 480 ticks per quarter, with a tempo point
        on every beat as a file with a drifting live tempo has. */
    std::shared_ptr<const Song> clickSong (double seconds, bool tempoOnEveryBeat)
    {
        auto song = std::make_shared<Song>();
        song->timeSignatures.push_back ({});
        const auto beats = (int64_t) (seconds * 2.0);

        if (tempoOnEveryBeat)
            for (int64_t b = 0; b < beats; ++b)
                song->tempo.push_back ({ b * 480, (double) b * 0.5, 120.0 });
        else
            song->tempo.push_back ({});

        SongEvent last;
        last.tick = beats * 480;
        last.sample = (int64_t) (seconds * sampleRate);
        last.bytes = { 0xFF, 0x2F, 0x00 };
        song->events.push_back (last);
        return song;
    }

    /** Seven decoded stereo stems of that many seconds, one per family. */
    std::shared_ptr<const StemSet> sevenStems (double seconds)
    {
        auto set = std::make_shared<StemSet>();
        const auto frames = (size_t) (seconds * sampleRate);

        for (int f = 0; f < InstrumentFamily::stemCount; ++f)
        {
            StemSource s;
            s.family = f;
            s.gain = 0.8f;
            s.offsetSamples = f * 1000;
            s.left.resize (frames);
            for (size_t i = 0; i < frames; ++i)
                s.left[i] = 0.3f * (float) std::sin ((double) i * 0.01 * (f + 1));
            s.right = s.left;
            set->stems.push_back (std::move (s));
        }

        set->lengthSamples = (int64_t) frames + 7000;
        return set;
    }
}

// Mixer::render at 512-frame blocks with seven decoded stems and the click,
// no SoundFont: the stem mixing and the click alone.
static void MixerRenderSevenStemsAndClick (benchmark::State& state)
{
    Mixer mixer;
    mixer.setStems (sevenStems (20.0));
    mixer.setSong (clickSong (20.0, false));
    mixer.play();

    std::vector<float> left (blockSize), right (blockSize), click (blockSize);
    float* outs[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        if (! mixer.isPlaying())
            mixer.play();

        mixer.render (outs, 2, blockSize, click.data());
        benchmark::DoNotOptimize (mixer.familyStemBuffers[0][0].data());
        benchmark::DoNotOptimize (click.data());
    }
}
BENCHMARK (MixerRenderSevenStemsAndClick)->Unit (benchmark::kMicrosecond);

// The beat list of a 10-minute song, with one tempo point in all and with
// one on every beat.
static void ClickBeatsTenMinuteSong (benchmark::State& state)
{
    const auto song = clickSong (600.0, state.range (0) != 0);

    for (auto _ : state)
        benchmark::DoNotOptimize (Mixer::computeClickBeats (*song, sampleRate));
}
BENCHMARK (ClickBeatsTenMinuteSong)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The worst a file can ask for: the beat list stopped at its ceiling.
static void ClickBeatsAtTheCeiling (benchmark::State& state)
{
    Song song;
    song.ticksPerQuarterNote = 1;
    song.tempo.push_back ({});
    song.timeSignatures.push_back ({});
    SongEvent last;
    last.tick = 4 * (int64_t) 0x0FFFFFFF;
    last.bytes = { 0xFF, 0x2F, 0x00 };
    song.events.push_back (last);

    for (auto _ : state)
        benchmark::DoNotOptimize (Mixer::computeClickBeats (song, sampleRate));
}
BENCHMARK (ClickBeatsAtTheCeiling)->Unit (benchmark::kMillisecond);
