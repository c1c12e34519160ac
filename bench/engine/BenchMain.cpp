// With TAVRO_DENSE_SONG_OUT set, writes the dense song as a MIDI file there,
// renders the same song once through a Mixer and prints how long that took,
// for bench/fluidsynth-compare.sh; TAVRO_DENSE_SONG_ALL_CHANNELS=1 makes it the
// 16-channel song, TAVRO_DENSE_SONG_WRITE_ONLY=1 only writes it. Otherwise
// runs the benchmarks.

#include "DenseSong.h"

#include "engine/Mixer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    // Returns the process exit code: 1 when the sound font does not load, otherwise 0. The MIDI
    // file is written first, so it exists even when the render fails.
    int writeSongAndRenderIt (const char* path, double seconds)
    {
        // Only the variable's presence counts, so a value of 0 switches it on too.
        const bool allChannels = std::getenv ("TAVRO_DENSE_SONG_ALL_CHANNELS") != nullptr;
        const auto file = tavro::bench::denseSongFile (seconds, allChannels);
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (file.data()), (std::streamsize) file.size());
        if (std::getenv ("TAVRO_DENSE_SONG_WRITE_ONLY") != nullptr)
            return 0;

        const char* font = std::getenv ("TAVRO_SOUNDFONT");
        const std::string soundFont = font != nullptr ? font : "/usr/share/sounds/sf2/TimGM6mb.sf2";
        auto song = tavro::bench::denseSong (seconds);

        using clock = std::chrono::steady_clock;
        // mixer_seconds runs from here and includes building the Mixer, loading the sound font and
        // setting the song; render_seconds covers the loop alone.
        const auto start = clock::now();

        Mixer mixer;
        std::string error;
        if (! mixer.loadSoundFont (soundFont, error))
        {
            std::fprintf (stderr, "%s\n", error.c_str());
            return 1;
        }
        mixer.setSong (song);
        mixer.play();

        const auto renderStart = clock::now();
        std::vector<float> left (512), right (512);
        float* outs[] = { left.data(), right.data() };
        int64_t frames = 0;
        // The Mixer ends the loop by stopping at the end of the song. frames grows by whole
        // blocks, so it is a multiple of 512 and can run past the song's last sample.
        while (mixer.isPlaying())
        {
            mixer.render (outs, 2, 512, nullptr);
            frames += 512;
        }
        const auto end = clock::now();

        std::printf ("mixer_seconds=%.4f render_seconds=%.4f frames=%lld\n",
                     std::chrono::duration<double> (end - start).count(),
                     std::chrono::duration<double> (end - renderStart).count(),
                     (long long) frames);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (const char* out = std::getenv ("TAVRO_DENSE_SONG_OUT"))
    {
        const char* seconds = std::getenv ("TAVRO_DENSE_SONG_SECONDS");
        // The length defaults to 60 seconds. atof turns text that is no number into 0, which gives
        // a song with setup events but no notes.
        return writeSongAndRenderIt (out, seconds != nullptr ? std::atof (seconds) : 60.0);
    }

    benchmark::Initialize (&argc, argv);
    // A mistyped option ends the run with code 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
