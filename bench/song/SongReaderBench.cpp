// Time to build a Song from a file (MidiFileReader::read) for a lyric-heavy
// and a chord-heavy generated song, beside the plain parse of the same file
// (read, sort and time the events) that the song model builds on. The song
// model should cost no more than twice the parse.
//
// Each benchmark repeats; the aggregates give the median and the worst run.

#include "song/MidiFile.h"
#include "song/MidiFileReader.h"
#include "tests/support/MidiFileBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using tavro::test::MidiFileBuilder;
using tavro::test::MidiTrackBuilder;

// Both songs share this music, 8 x 6000 = 48000 note events, beside 5000 text events in a track of
// their own. What differs between their timings therefore comes from the text track.
constexpr int musicTracks = 8;
constexpr int eventsPerMusicTrack = 6000;
constexpr int textEvents = 5000;

// Appends the tracks after whatever the file already holds, so both songs call it once their own
// text track is ended.
void addMusic (MidiFileBuilder& file)
{
    for (int channel = 0; channel < musicTracks; ++channel)
    {
        auto& track = file.track();
        track.text (0, 0x03, "Part " + std::to_string (channel + 1)).program (0, channel, channel * 9);

        // One pass writes a note-on and its note-off, hence half the event count: 3000 notes make
        // 6000 events.
        for (int i = 0; i < eventsPerMusicTrack / 2; ++i)
        {
            // Keys stay within 36..83. Steps of 7 share no factor with 48, so a track visits all
            // 48 keys before repeating: channel 7 starts at 71, then 78, then wraps to 37.
            const int key = 36 + (i * 7 + channel * 5) % 48;
            track.noteOn (i % 4 == 0 ? 0 : 60, channel, key, 80).noteOff (60, channel, key);
        }

        track.endOfTrack();
    }
}

MidiFileBuilder lyricSong()
{
    MidiFileBuilder file;
    auto& words = file.track();
    words.tempo (0, 500000).timeSignature (0, 4, 2).text (0, 0x01, "@KMIDI KARAOKE FILE");

    static const char* syllables[] = { "\\Twin", "kle ", "twin", "kle ", "lit", "tle ", "star\r", "/How ", "I ", "won", "der\n" };

    for (int i = 0; i < textEvents; ++i)
    {
        // The modulus must equal the number of syllables, so change both together. Type 0x05 is
        // MIDI's lyric event, while the chord song puts its names in plain text events, 0x01.
        words.text (96, 0x05, syllables[i % 11]);

        // Delta 0 places the marker on the tick of the syllable just written. 5000 syllables give
        // "Verse 1" at i = 0 up to "Verse 13" at i = 4800.
        if (i % 400 == 0)
            words.text (0, 0x06, "Verse " + std::to_string (i / 400 + 1));
    }

    words.endOfTrack();
    addMusic (file);
    return file;
}

MidiFileBuilder chordSong()
{
    MidiFileBuilder file;
    auto& chords = file.track();
    chords.tempo (0, 600000).timeSignature (0, 3, 2).text (0, 0x03, "Chords");

    static const char* names[] = { "Am7", "D7", "Gmaj7", "Cmaj7", "F#m7b5", "B7", "Em", "[E7]", "Chord: A", "C/G" };

    for (int i = 0; i < textEvents; ++i)
    {
        chords.text (240, 0x01, names[i % 10]);

        // Gives 25 markers that alternate: "Chorus" at 0, 400, 800 and so on, "Bridge 2:" at 200,
        // 600 and so on.
        if (i % 200 == 0)
            chords.text (0, 0x06, i % 400 == 0 ? "Chorus" : "Bridge 2:");
    }

    chords.endOfTrack();
    addMusic (file);
    return file;
}

/** The generated files, written once into the temporary folder. */
const std::string& songPath (bool lyrics)
{
    static const auto folder = []
    {
        auto path = std::filesystem::temp_directory_path() / "tavro-song-reader-bench";
        std::filesystem::create_directories (path);
        return path;
    }();

    // The first call writes both files, whichever is asked for. The benchmarks call this ahead of
    // their loops, so generating the songs is not timed.
    static const std::string lyricPath = lyricSong().writeTo ((folder / "lyrics.kar").string());
    static const std::string chordPath = chordSong().writeTo ((folder / "chords.mid").string());
    return lyrics ? lyricPath : chordPath;
}

double worst (const std::vector<double>& times)
{
    // Needs at least one time, since the end iterator of an empty vector must not be dereferenced.
    return *std::max_element (times.begin(), times.end());
}

void parseOnly (benchmark::State& state, bool lyrics)
{
    const auto& path = songPath (lyrics);

    for (auto _ : state)
    {
        // A fresh object per iteration, so its construction and destruction count towards the
        // parse time and no events carry over.
        MidiFile file;

        if (! file.read (path))
            state.SkipWithError ("cannot read the generated file");

        // Ticks become absolute first: a delta only has meaning in file order, which sorting may
        // change.
        file.toAbsoluteTicks();
        file.sortTracks();
        file.computeEventSeconds();
        benchmark::DoNotOptimize (file.getTrackCount());
    }
}

void readSong (benchmark::State& state, bool lyrics)
{
    const auto& path = songPath (lyrics);
    // One reader serves all iterations, so its construction is not timed, while the song is built
    // and destroyed inside the loop.
    MidiFileReader reader;

    for (auto _ : state)
    {
        auto song = reader.read (path, 48000.0);
        benchmark::DoNotOptimize (song.events.data());
    }
}

void configure (benchmark::internal::Benchmark* b)
{
    // The statistics run over the 15 repetition times, and each of those is already a mean over
    // its iterations. "worst" is thus the slowest repetition, not the slowest single read.
    b->Unit (benchmark::kMillisecond)->Repetitions (15)->ReportAggregatesOnly (true)
     ->ComputeStatistics ("worst", worst);
}

BENCHMARK_CAPTURE (parseOnly, lyricHeavy, true)->Apply (configure);
BENCHMARK_CAPTURE (readSong, lyricHeavy, true)->Apply (configure);
BENCHMARK_CAPTURE (parseOnly, chordHeavy, false)->Apply (configure);
BENCHMARK_CAPTURE (readSong, chordHeavy, false)->Apply (configure);

} // namespace
