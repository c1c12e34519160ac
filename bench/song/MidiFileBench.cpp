// Parse throughput of the Standard MIDI File reader on a generated 16-track
// file held in memory, alone and followed by sorting and timing.
//
// Environment variables turn the executable into a helper for
// bench/midicsv-compare.sh and bench/midi-file-compare.sh instead of running
// the benchmarks:
//   TAVRO_BENCH_WRITE=path   writes the generated file there and exits, of
//                            TAVRO_BENCH_WRITE_EVENTS events (10^6 if unset);
//   TAVRO_BENCH_READ=path    reads that file once by path and exits
//                            (status 0 when the read succeeded);
//   TAVRO_BENCH_PARSE=list   times the parse of each file named in list (one
//                            path a line) from memory and prints a line
//                            "events N seconds S path" per file, S the best
//                            time of one parse, the freeing of the result
//                            included; exits 1 when a file does not read.

#include "song/MidiFile.h"
#include "tests/support/MidiFileBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <streambuf>
#include <string>

namespace
{

using tavro::test::Bytes;
using tavro::test::MidiFileBuilder;
using tavro::test::MidiTrackBuilder;

constexpr int trackCount = 16;

/** A musical track: program and mixer controllers, then notes on one
    channel written with running status, broken now and then by a
    controller or a pitch bend, as sequencers write them. */
void fillMusicTrack (MidiTrackBuilder& track, int channel, int eventCount)
{
    const auto status = [channel] (int kind) { return (uint8_t) (kind | channel); };

    track.text (0, 0x03, "Part " + std::to_string (channel + 1));
    track.program (0, channel, (channel * 7) % 128);
    track.controller (0, channel, 7, 100);
    track.controller (0, channel, 10, 64);
    int written = 4;

    bool statusIsNoteOn = false;
    int key = 48 + channel;

    while (written < eventCount - 1)
    {
        if (written % 64 == 63)
        {
            track.event (0, { status (0xE0), (uint8_t) (written & 0x7F), 0x40 });
            statusIsNoteOn = false;
        }
        else if (written % 16 == 15)
        {
            track.controller (0, channel, 11, written & 0x7F);
            statusIsNoteOn = false;
        }
        else if (written % 2 == 0)
        {
            key = 36 + (key * 5 + 3) % 60;
            const uint8_t velocity = (uint8_t) (64 + written % 63);
            if (statusIsNoteOn)
                track.event (120, { (uint8_t) key, velocity });
            else
                track.event (120, { status (0x90), (uint8_t) key, velocity });
            statusIsNoteOn = true;
        }
        else
        {
            // Note-off as a zero-velocity note-on keeps the running status.
            if (statusIsNoteOn)
                track.event (100, { (uint8_t) key, 0 });
            else
                track.event (100, { status (0x90), (uint8_t) key, 0 });
            statusIsNoteOn = true;
        }
        ++written;
    }

    track.endOfTrack();
}

/** The conductor track: meter, tempo changes and section markers. */
void fillConductorTrack (MidiTrackBuilder& track, int eventCount)
{
    track.text (0, 0x03, "Benchmark");
    track.timeSignature (0, 4, 2);
    track.tempo (0, 500000);
    int written = 3;

    while (written < eventCount - 1)
    {
        if (written % 2 == 0)
            track.tempo (7680, (uint32_t) (400000 + (written % 11) * 20000));
        else
            track.text (0, 0x06, "Section " + std::to_string (written / 2));
        ++written;
    }

    track.endOfTrack();
}

/** A format-1 file of about eventCount events over 16 tracks. */
Bytes makeBenchFile (int eventCount)
{
    MidiFileBuilder file (1, 480);
    const int conductorEvents = std::max (8, eventCount / 1000);
    const int perTrack = (eventCount - conductorEvents) / (trackCount - 1);

    fillConductorTrack (file.track(), conductorEvents);
    for (int channel = 0; channel < trackCount - 1; ++channel)
        fillMusicTrack (file.track(), channel, perTrack);

    return file.bytes();
}

/** Reads straight from bytes already in memory, so the benchmark measures
    the reader and not a copy into a string stream. */
class MemoryBuffer : public std::streambuf
{
public:
    explicit MemoryBuffer (const Bytes& bytes)
    {
        auto* begin = const_cast<char*> (reinterpret_cast<const char*> (bytes.data()));
        setg (begin, begin, begin + bytes.size());
    }
};

struct BenchFile
{
    Bytes bytes;
    int64_t events = 0;
};

const BenchFile& benchFile (int eventCount)
{
    static std::map<int, BenchFile> files;
    auto& file = files[eventCount];

    if (file.bytes.empty())
    {
        file.bytes = makeBenchFile (eventCount);

        MemoryBuffer buffer (file.bytes);
        std::istream input (&buffer);
        MidiFile midi;
        if (midi.read (input))
            for (int t = 0; t < midi.getTrackCount(); ++t)
                file.events += midi.getEventCount (t);
    }
    return file;
}

void setCounters (benchmark::State& state, const BenchFile& file)
{
    const auto iterations = (double) state.iterations();
    state.counters["bytes/s"] = benchmark::Counter (iterations * (double) file.bytes.size(),
                                                    benchmark::Counter::kIsRate);
    state.counters["events/s"] = benchmark::Counter (iterations * (double) file.events,
                                                     benchmark::Counter::kIsRate);
    state.counters["events"] = (double) file.events;
    state.SetComplexityN (file.events);
}

/** Reads the file once per iteration into a fresh MidiFile, then runs
    prepare on it. Freeing the events is the owner's cost, not the reader's,
    so it stays outside the measured time. */
template <typename Prepare>
void runReadBenchmark (benchmark::State& state, Prepare prepare)
{
    const auto& file = benchFile ((int) state.range (0));
    if (file.events == 0)
    {
        state.SkipWithError ("the generated file does not read");
        return;
    }

    for (auto _ : state)
    {
        auto midi = std::make_unique<MidiFile>();
        MemoryBuffer buffer (file.bytes);
        std::istream input (&buffer);
        benchmark::DoNotOptimize (midi->read (input));
        prepare (*midi);

        state.PauseTiming();
        midi.reset();
        state.ResumeTiming();
    }

    setCounters (state, file);
}

void BM_MidiFileRead (benchmark::State& state)
{
    runReadBenchmark (state, [] (MidiFile&) {});
}

void BM_MidiFileReadSortTime (benchmark::State& state)
{
    runReadBenchmark (state, [] (MidiFile& midi)
    {
        midi.sortTracks();
        midi.computeEventSeconds();
        benchmark::DoNotOptimize (midi.getEvent (0, 0).seconds);
    });
}

BENCHMARK (BM_MidiFileRead)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
BENCHMARK (BM_MidiFileReadSortTime)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);

/** Events of one read of bytes from memory; -1 when they do not read. */
int64_t readFromMemory (const Bytes& bytes)
{
    MemoryBuffer buffer (bytes);
    std::istream input (&buffer);
    MidiFile midi;

    if (! midi.read (input))
        return -1;

    int64_t events = 0;
    for (int t = 0; t < midi.getTrackCount(); ++t)
        events += midi.getEventCount (t);

    return events;
}

/** Best seconds of one read of bytes (allocation to freeing), from five
    batches of at least 20 ms each. */
double bestReadSeconds (const Bytes& bytes)
{
    using Clock = std::chrono::steady_clock;
    double best = 1.0e30;
    int perBatch = 1;

    for (int batch = 0; batch < 5;)
    {
        const auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i)
            benchmark::DoNotOptimize (readFromMemory (bytes));
        const double seconds = std::chrono::duration<double> (Clock::now() - start).count();

        if (seconds < 0.02)
        {
            perBatch *= 2;   // too short to time well: a larger batch, counted anew
            continue;
        }

        best = std::min (best, seconds / perBatch);
        ++batch;
    }

    return best;
}

int timeParses (const char* listPath)
{
    std::ifstream list (listPath);
    std::string path;
    int status = 0;

    while (std::getline (list, path))
    {
        if (path.empty())
            continue;

        std::ifstream in (path, std::ios::binary);
        const Bytes bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const int64_t events = readFromMemory (bytes);

        if (events < 0)
        {
            std::fprintf (stderr, "MidiFileBench: %s does not read\n", path.c_str());
            status = 1;
            continue;
        }

        std::printf ("events %lld seconds %.9g %s\n", (long long) events, bestReadSeconds (bytes), path.c_str());
    }

    return status;
}

/** The helper modes for the side-by-side scripts; they run before the
    benchmark library's main and leave the process when asked for. */
int runHelperModeIfAsked()
{
    if (const char* path = std::getenv ("TAVRO_BENCH_WRITE"))
    {
        const char* count = std::getenv ("TAVRO_BENCH_WRITE_EVENTS");
        const Bytes bytes = makeBenchFile (count != nullptr ? std::atoi (count) : 1000000);
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        std::exit (out ? 0 : 1);
    }

    if (const char* path = std::getenv ("TAVRO_BENCH_READ"))
    {
        MidiFile midi;
        std::exit (midi.read (std::string (path)) ? 0 : 1);
    }

    if (const char* list = std::getenv ("TAVRO_BENCH_PARSE"))
        std::exit (timeParses (list));

    return 0;
}

[[maybe_unused]] const int helperMode = runHelperModeIfAsked();

} // namespace
