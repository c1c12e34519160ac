/*
 * Checks how the MIDI part of a song package reaches disk: the cache key, the folder it names,
 * reuse and renewal, and the small tempo file made when the package has no usable MIDI. The tests
 * build a real package in a ScratchFolder and pass its cacheRoot() to extractMidi or open, so
 * nothing is shared between them. Results are compared byte for byte, or read back through
 * MidiFileReader to check the tempo and the time of the last event. The final test has two threads
 * open one package against the same empty cache.
 */
#include "song/MidiCache.h"
#include "song/MidiFileReader.h"
#include "song/TavroPackage.h"
#include "tests/song/package/PackageTestSupport.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    // A file that cannot be loaded gives an empty block, so a comparison with real MIDI bytes then
    // fails instead of passing by accident.
    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Sets access and modification time to the nanosecond, because the cache key uses milliseconds
    // and the tests need packages less than a second apart. The return type has to be void for
    // ASSERT_EQ to compile here.
    void setModificationTime (const juce::File& file, int64_t seconds, long nanoseconds)
    {
        const struct timespec times[2] = { { (time_t) seconds, nanoseconds }, { (time_t) seconds, nanoseconds } };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    }

    // Spells out the whole file by hand so that the code under test is not checked against itself:
    // format 0, one track, 0x01E0 = 480 ticks per quarter note. The delta is a variable-length
    // quantity placed before an all-notes-off message (B0 7B 00), and the end of track follows at
    // delta 0. With a two-byte delta the track is 24 bytes long, so a single byte is enough for
    // its length.
    juce::MemoryBlock expectedTempoMidi (std::initializer_list<uint8_t> tempo, uint8_t numerator, uint8_t power,
                                         std::initializer_list<uint8_t> delta)
    {
        Bytes track { 0, 0xFF, 0x51, 0x03 };
        track.insert (track.end(), tempo);
        track.insert (track.end(), { 0, 0xFF, 0x58, 0x04, numerator, power, 0x18, 0x08 });
        track.insert (track.end(), delta);
        track.insert (track.end(), { 0xB0, 0x7B, 0x00, 0x00, 0xFF, 0x2F, 0x00 });

        Bytes file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                     (uint8_t) track.size() };
        file.insert (file.end(), track.begin(), track.end());
        return juce::MemoryBlock (file.data(), file.size());
    }
}

TEST (MidiCache, KeyHashesPathTimeAndSize)
{
    uint64_t h = 0;

    // Unsigned arithmetic wraps modulo 2^64, which is part of the expected key: a text this long
    // overflows many times.
    for (char c : std::string ("/a/b.tavro|1700000000123|42"))
        h = h * 101 + (uint64_t) (unsigned char) c;

    EXPECT_EQ (tp::cacheKey ("/a/b.tavro", 1700000000123, 42), h);
    EXPECT_NE (tp::cacheKey ("/a/b.tavro", 1700000000124, 42), h);

    // Code points, not bytes, for names outside ASCII.
    uint64_t u = 0;

    for (uint64_t c : { (uint64_t) 0xE9, (uint64_t) '|', (uint64_t) '1', (uint64_t) '|', (uint64_t) '2' })
        u = u * 101 + c;

    EXPECT_EQ (tp::cacheKey (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 1, 2), u);
}

TEST (MidiCache, CacheLivesInAPrivateFolderNamedByTheKey)
{
    ScratchFolder scratch;
    const auto package = scratch.package ({ { "song.mid", songMid(), 0 } });
    setModificationTime (package, 1700000000, 250000000);

    juce::String error;
    const auto midi = tp::extractMidi (package, error, scratch.cacheRoot());
    ASSERT_TRUE (error.isEmpty()) << error;

    // The time set above, 1700000000 s and 250000000 ns, becomes 1700000000250 in milliseconds.
    const auto key = tp::cacheKey (package.getFullPathName(), 1700000000250, package.getSize());
    // A 64-bit key has at most 16 hex digits, plus the terminator. %llx writes lower case without
    // leading zeros, so folder names vary in length.
    char hex[17];
    std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) key);
    EXPECT_EQ (midi, scratch.cacheRoot().getChildFile ("Tavro2-cache").getChildFile (hex).getChildFile ("song.mid"));
    EXPECT_EQ (fileBytes (midi), songMid());

    // Both levels are checked, the folder named by the key and Tavro2-cache above it; each must be
    // open to its owner alone.
    for (const auto& folder : { midi.getParentDirectory(), midi.getParentDirectory().getParentDirectory() })
    {
        struct stat info {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folder.getFullPathName();
    }

    // Nothing left behind from the write.
    EXPECT_EQ (midi.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (MidiCache, SecondOpenReusesTheCacheAndAChangedPackageGetsANewOne)
{
    ScratchFolder scratch;
    const auto package = scratch.package ({ { "song.mid", songMid(), 0 } });
    setModificationTime (package, 1700000000, 100000000);

    juce::String error;
    const auto first = tp::extractMidi (package, error, scratch.cacheRoot());
    ASSERT_TRUE (first.existsAsFile()) << error;

    // A reused cache file is returned as it stands.
    first.replaceWithText ("marker");
    // The key depends on the package, not on the cached file, so the marker text is found again
    // under the same path. Had the second call extracted anew, the marker would be gone.
    EXPECT_EQ (tp::extractMidi (package, error, scratch.cacheRoot()), first);
    EXPECT_EQ (first.loadFileAsString(), "marker");

    // Rebuilt within the same second: still a new folder.
    setModificationTime (package, 1700000000, 600000000);
    const auto second = tp::extractMidi (package, error, scratch.cacheRoot());
    EXPECT_NE (second, first);
    EXPECT_EQ (fileBytes (second), songMid());
}

TEST (MidiCache, DefaultRootFollowsXdgCacheHome)
{
    const char* old = std::getenv ("XDG_CACHE_HOME");
    // Copied into a string because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string saved = old != nullptr ? old : "";

    ::setenv ("XDG_CACHE_HOME", "/some/cache", 1);
    EXPECT_EQ (tp::defaultCacheRoot(), juce::File ("/some/cache"));

    ::setenv ("XDG_CACHE_HOME", "relative/cache", 1);
    // A relative XDG_CACHE_HOME is ignored, with the same result as an unset one.
    EXPECT_EQ (tp::defaultCacheRoot(), juce::File (juce::String (std::getenv ("HOME"))).getChildFile (".cache"));

    ::unsetenv ("XDG_CACHE_HOME");
    EXPECT_EQ (tp::defaultCacheRoot(), juce::File (juce::String (std::getenv ("HOME"))).getChildFile (".cache"));

    // The environment belongs to the whole process, so later tests would see the change. If the
    // variable was not set at first, the unsetenv above has already restored that state.
    if (old != nullptr)
        ::setenv ("XDG_CACHE_HOME", saved.c_str(), 1);
}

TEST (TempoOnlyMidi, BytesOfTheSynthesisedFile)
{
    struct Case { double bpm; int numerator; int denominator; double seconds; juce::MemoryBlock expected; };
    // First row: 120 BPM is 500000 microseconds per quarter note, 0x07A120, and 2.5 s is 5 beats
    // or 2400 ticks; 2400 = 18 * 128 + 96 gives the bytes 0x92 0x60. In the third row the
    // denominator 3 is no power of two and is written as power 1, a 2. The last row's length is
    // far too large and is held at 0x0FFFFFFF, the largest four-byte delta.
    const Case cases[] = {
        { 120, 4, 4, 2.5, expectedTempoMidi ({ 0x07, 0xA1, 0x20 }, 4, 2, { 0x92, 0x60 }) },    // 2400 ticks
        { 90, 6, 8, 0.2, expectedTempoMidi ({ 0x0A, 0x2C, 0x2B }, 6, 3, { 0x85, 0x50 }) },     // at least 1 s: 720
        { 20, 7, 3, 60, expectedTempoMidi ({ 0x2D, 0xC6, 0xC0 }, 7, 1, { 0xCB, 0x00 }) },      // 9600 ticks
        { 999, 32, 32, 1e9, expectedTempoMidi ({ 0x00, 0xEA, 0x9C }, 32, 5, { 0xFF, 0xFF, 0xFF, 0x7F }) },
    };

    for (const auto& c : cases)
    {
        tp::PackageManifest manifest;
        manifest.bpm = c.bpm;
        manifest.numerator = c.numerator;
        manifest.denominator = c.denominator;
        EXPECT_EQ (tp::synthesiseTempoMidi (manifest, c.seconds), c.expected) << c.bpm;
    }
}

TEST (TempoOnlyMidi, PackageWithoutMidiGetsATempoOnlyFileAndNoTiming)
{
    ScratchFolder scratch;
    const auto stem = makeAudio (AudioKind::wav16, 120000, 2, 48000.0);   // 2.5 s
    const auto package = scratch.package ({ { "1-drums.wav", stem, 0 } });

    const auto contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot());
    ASSERT_TRUE (contents.error.isEmpty()) << contents.error;
    EXPECT_FALSE (contents.hasTiming);
    EXPECT_EQ (fileBytes (contents.midiFile), expectedTempoMidi ({ 0x07, 0xA1, 0x20 }, 4, 2, { 0x92, 0x60 }));

    const auto song = MidiFileReader().read (contents.midiFile.getFullPathName().toStdString(), 48000.0);
    ASSERT_FALSE (song.tempo.empty());
    EXPECT_DOUBLE_EQ (song.tempo.front().bpm, 120.0);
    ASSERT_FALSE (song.events.empty());
    // The closing all-notes-off is the file's one channel message, so its time shows the length of
    // the song: 120000 frames / 48000 = 2.5 s.
    EXPECT_NEAR (song.events.back().seconds, 2.5, 1e-9);
}

TEST (TempoOnlyMidi, TimingComesFromATempoOrARealMidiPart)
{
    const auto stem = makeAudio (AudioKind::wav16, 4800, 1, 48000.0);

    struct Case { const char* what; std::vector<Entry> entries; bool hasTiming; };
    // A bpm value alone counts as timing. A MIDI part that is named but missing, empty or outside
    // the package does not, yet opening still succeeds and a MIDI file is still produced.
    const Case cases[] = {
        { "stems only", { { "1-drums.wav", stem, 0 } }, false },
        { "tempo file", { { "1-drums.wav", stem, 0 }, { "tempo.json", textBytes (R"({"bpm": 100})"), 0 } }, true },
        { "song.mid", { { "1-drums.wav", stem, 0 }, { "song.mid", songMid(), 0 } }, true },
        { "named but missing", { { "1-drums.wav", stem, 0 },
                                 { "manifest.json", textBytes (R"({"timing": {"midi": "gone.mid"}})"), 0 } }, false },
        { "named but empty", { { "1-drums.wav", stem, 0 }, { "song.mid", {}, 0 } }, false },
        { "named but unsafe", { { "1-drums.wav", stem, 0 },
                                { "manifest.json", textBytes (R"({"timing": {"midi": "../song.mid"}})"), 0 } }, false },
    };

    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto contents = tp::open (scratch.package (c.entries), 48000.0, nullptr, scratch.cacheRoot());
        ASSERT_TRUE (contents.error.isEmpty()) << c.what << ": " << contents.error;
        EXPECT_EQ (contents.hasTiming, c.hasTiming) << c.what;
        EXPECT_TRUE (contents.midiFile.existsAsFile()) << c.what;
    }
}

TEST (TempoOnlyMidi, LengthFromDurationOrLongestStemPlusOffset)
{
    struct Case { const char* manifest; double seconds; };
    // A stated duration wins over the stems: 10 + 1 = 11 s. Without one the longest stem counts,
    // 110250 / 44100 = 2.5 s against 48000 / 48000 = 1 s, and the offset is added: 2.5 + 0.5 = 3
    // s.
    const Case cases[] = {
        { R"({"durationSeconds": 10, "timing": {"audioOffsetSeconds": 1}})", 11.0 },
        { R"({"timing": {"audioOffsetSeconds": 0.5}})", 3.0 },      // the 44.1 kHz stem is longest
        { R"({"bpm": 60, "timeSignature": [3, 4]})", 2.5 },
    };

    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto package = scratch.package ({ { "manifest.json", textBytes (c.manifest), 0 },
                                                { "1-drums.wav", makeAudio (AudioKind::wav16, 48000, 2, 48000.0), 0 },
                                                { "2-bass.flac", makeAudio (AudioKind::flac16, 110250, 1, 44100.0), 9 } });
        juce::String error;
        const auto midi = tp::extractMidi (package, error, scratch.cacheRoot());
        ASSERT_TRUE (error.isEmpty()) << error;

        const auto song = MidiFileReader().read (midi.getFullPathName().toStdString(), 48000.0);
        ASSERT_FALSE (song.events.empty());
        // At 120 BPM a tick lasts 0.5 s / 480, about 1.04 ms, so an end that is one tick off
        // already fails there.
        EXPECT_NEAR (song.events.back().seconds, c.seconds, 1e-3) << c.manifest;
    }
}

TEST (MidiCache, TwoThreadsOpeningOnePackageAtOnceBothGetTheWholeFile)
{
    for (int round = 0; round < 10; ++round)
    {
        // A new folder each round means an empty cache, so both threads have to race to create the
        // file again.
        ScratchFolder scratch;
        const auto midi = songMid (480 * 64);
        const auto package = scratch.package ({ { "song.mid", midi, 6 },
                                                { "1-drums.wav", makeAudio (AudioKind::wav16, 4800, 2, 48000.0), 0 } });
        tp::Contents results[2];
        std::thread threads[2];

        // t is captured by value because the loop goes on changing it. Each thread writes its own
        // element of results, which therefore needs no lock and is read after the joins.
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread ([&, t] { results[t] = tp::open (package, 48000.0, nullptr, scratch.cacheRoot()); });

        for (auto& thread : threads)
            thread.join();

        for (const auto& r : results)
        {
            ASSERT_TRUE (r.error.isEmpty()) << r.error;
            EXPECT_EQ (fileBytes (r.midiFile), midi);
            ASSERT_NE (r.stems, nullptr);
        }

        EXPECT_EQ (results[0].midiFile, results[1].midiFile);
        // One child means that neither thread left a temporary file or a second copy beside
        // song.mid.
        EXPECT_EQ (results[0].midiFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}
