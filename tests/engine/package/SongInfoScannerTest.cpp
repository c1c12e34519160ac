/*
 * Measures song files on a scanner thread for length, lyrics, chords, MIDI notes and audio, and
 * checks when a stored measurement counts as stale. An enqueued file goes to a read function, and
 * its result passes through a post function to the info callback; most scans here post directly,
 * so the callback runs on the scanner thread and Results needs its lock. An entry keeps the file
 * time of its measurement, and a difference from the file's present time makes it stale. Injected
 * read functions let tests change a file mid-read, throw or block.
 */
#include "engine/SongInfoScanner.h"
#include "tests/song/package/PackageTestSupport.h"
#include "tests/support/MidiFileBuilder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tavro::test;

namespace
{
    /** Results posted by a scanner, kept as they arrive (the post runs them on the scanner thread). */
    struct Results
    {
        std::mutex lock;
        std::condition_variable arrived;
        std::vector<std::pair<juce::File, SongInfoScanner::Info>> infos;

        // The callback holds a pointer to this object, so Results has to outlive the scanner;
        // declaring it first gives that order.
        SongInfoScanner::OnInfo onInfo()
        {
            return [this] (const juce::File& f, const SongInfoScanner::Info& i)
            {
                std::lock_guard<std::mutex> l (lock);
                infos.push_back ({ f, i });
                arrived.notify_all();
            };
        }

        static SongInfoScanner::Post direct()   { return [] (std::function<void()> f) { f(); }; }

        bool waitFor (size_t count, int ms = 10000)
        {
            std::unique_lock<std::mutex> l (lock);
            // The predicate covers results that came before the wait and wakeups without one;
            // false means the limit passed with too few.
            return arrived.wait_for (l, std::chrono::milliseconds (ms), [&] { return infos.size() >= count; });
        }
    };

    // JUCE sets whole seconds only.
    void setFileTimeMs (const juce::File& file, int64_t ms)
    {
        // Access and modification time get the same value, split into seconds and nanoseconds:
        // 1700000000123 becomes 1700000000 s and 123000000 ns.
        const timespec times[2] = { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 },
                                    { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    }

    juce::File writeMidi (const juce::File& file, MidiFileBuilder& builder)
    {
        builder.writeTo (file.getFullPathName().toStdString());
        return file;
    }

    /** One scan of one file through the real reader. */
    SongInfoScanner::Info scanOnce (const juce::File& file)
    {
        std::mutex songMutex;
        Results results;
        {
            // The inner block destroys the scanner, which waits for its thread, so infos can be
            // read below without the lock.
            SongInfoScanner scanner (songMutex, results.onInfo(), Results::direct());
            scanner.startThread();
            scanner.enqueue ({ file });
            EXPECT_TRUE (results.waitFor (1));
        }
        return results.infos.empty() ? SongInfoScanner::Info {} : results.infos.front().second;
    }

    class SongInfoScannerTest : public ::testing::Test
    {
    protected:
        // Runs before the test body starts a scanner thread, which matters because setenv must not
        // race with another thread reading the environment.
        void SetUp() override
        {
            // Package MIDI parts go to a cache of this test's own.
            setenv ("XDG_CACHE_HOME", scratch.cacheRoot().getFullPathName().toRawUTF8(), 1);
        }
        ScratchFolder scratch;
    };
}

TEST_F (SongInfoScannerTest, MidiFileWithNotesAndLyrics)
{
    MidiFileBuilder builder (0, 480);
    builder.track().tempo (0, 500000)        // 120 BPM: 480 ticks = 0.5 s
        .noteOn (0, 0, 60, 100).noteOff (480, 0, 60)
        .text (960, 0x05, "la ").text (960, 0x05, "di").endOfTrack();
    const auto file = writeMidi (scratch.file ("lyrics.mid"), builder);

    const auto info = scanOnce (file);
    // The builder's times are deltas: 480 + 960 + 960 = 2400 ticks, five quarter notes of 0.5 s,
    // give 2.5 s. The last lyric sets the length, long after the note ended at 0.5 s.
    EXPECT_NEAR (info.length, 2.5, 1e-6);
    EXPECT_EQ (info.lyrics, 1);
    EXPECT_EQ (info.chords, 0);
    EXPECT_EQ (info.midi, 1);
    EXPECT_EQ (info.audio, 0);
    EXPECT_EQ (info.fileTime, SongInfoScanner::fileTimeMs (file));
}

// The package's own lyrics and chords replace the file's: the length covers them.
TEST_F (SongInfoScannerTest, PackageLyricsAndChordsPastTheLastEvent)
{
    // The note ends after 480 ticks, 0.5 s, so a length of 7.25 s can come from the lyrics alone.
    MidiFileBuilder builder (0, 480);
    builder.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (480, 0, 60).endOfTrack();
    const auto bytes = builder.bytes();
    const juce::MemoryBlock midi (bytes.data(), bytes.size());

    const auto lyricsOnly = scratch.package ({ { "song.mid", midi, 0 },
                                               { "lyrics.json", textBytes (R"([{"time": 7.25, "text": "last"}])"), 0 } },
                                             "lyrics.tavro");
    auto info = scanOnce (lyricsOnly);
    EXPECT_NEAR (info.length, 7.25, 1e-6);
    EXPECT_EQ (info.lyrics, 1);
    EXPECT_EQ (info.midi, 1);
    EXPECT_EQ (info.audio, 0);

    const auto chords = scratch.package ({ { "song.mid", midi, 0 },
                                           { "chords.json", textBytes (R"([{"time": 1, "chord": "D"}])"), 0 } },
                                         "chords.tavro");
    info = scanOnce (chords);
    EXPECT_EQ (info.chords, 1);
    // The chord starts at 1 s, after the last note. How long it lasts is left open, so just a
    // lower bound is checked.
    EXPECT_GE (info.length, 1.0);
}

TEST_F (SongInfoScannerTest, NoteOnsOfVelocityZeroAreNoNotes)
{
    MidiFileBuilder builder (0, 480);
    // In MIDI a note-on of velocity 0 means note-off, so the track has events but nothing that
    // sounds. The mark is then 0, measured without notes, and not -1.
    builder.track().tempo (0, 500000).noteOn (0, 0, 60, 0).endOfTrack();
    EXPECT_EQ (scanOnce (writeMidi (scratch.file ("silent.mid"), builder)).midi, 0);
}

TEST_F (SongInfoScannerTest, StemsOnlyPackageHasAudioAndItsTempoOnlyLength)
{
    const auto package = scratch.package ({ { "1-drums.wav", makeAudio (AudioKind::wavFloat, 96000, 2, 48000.0), 0 } });
    const auto info = scanOnce (package);
    EXPECT_EQ (info.midi, 0);
    EXPECT_EQ (info.audio, 1);
    EXPECT_NEAR (info.length, 2.0, 0.05);
}

TEST_F (SongInfoScannerTest, UnreadableFileGivesZerosAndIsNotQueuedAgainUntilItChanges)
{
    auto file = scratch.file ("broken.mid");
    ASSERT_TRUE (file.replaceWithText ("not a MIDI file"));
    const auto info = scanOnce (file);
    EXPECT_EQ (info.length, 0.0);
    EXPECT_EQ (info.lyrics + info.chords + info.midi + info.audio, 0);

    // Stored as the result was, the entry is not stale.
    SongInfoScanner::EntryState entry { file, info.length, info.midi, info.fileTime };
    std::vector<juce::File> list;
    SongInfoScanner::collectStaleSongFiles ({ entry }, list);
    EXPECT_TRUE (list.empty());

    // A rewrite within the same second still counts: the time has milliseconds.
    setFileTimeMs (file, info.fileTime + 7);
    SongInfoScanner::collectStaleSongFiles ({ entry }, list);
    EXPECT_EQ (list, std::vector<juce::File> { file });
}

namespace
{
    struct StaleCase
    {
        const char* name;
        double length;
        int midi;
        int64_t timeOffset;     // from the file's time
        bool stale;
    };
    class StaleRule : public ::testing::TestWithParam<StaleCase> {};
}

TEST_P (StaleRule, UnmeasuredOrChangedEntriesAreStale)
{
    const auto& c = GetParam();
    // The file time is passed in, so the entry needs no path. Its own time is 1000 plus the
    // offset: -1 gives 999 and -234 gives 766, both stale against 1000. A length or MIDI mark of
    // -1 means not measured, while 0 is a valid result.
    EXPECT_EQ (SongInfoScanner::isStale ({ {}, c.length, c.midi, 1000 + c.timeOffset }, 1000), c.stale);
}

INSTANTIATE_TEST_SUITE_P (SongInfoScanner, StaleRule, ::testing::Values (
    StaleCase { "Measured", 12.5, 1, 0, false },
    StaleCase { "MeasuredEmpty", 0.0, 0, 0, false },
    StaleCase { "NoLength", -1.0, 1, 0, true },
    StaleCase { "NoMidiMark", 12.5, -1, 0, true },
    StaleCase { "OlderTime", 12.5, 1, -1, true },
    StaleCase { "WholeSecondTime", 12.5, 1, -234, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SongInfoScannerTest, CollectTakesExistingStaleFilesOnceInOrder)
{
    MidiFileBuilder builder;
    builder.track().noteOn (0, 0, 60, 100).noteOff (96, 0, 60).endOfTrack();
    const auto a = writeMidi (scratch.file ("a.mid"), builder);
    const auto b = writeMidi (scratch.file ("b.mid"), builder);
    const auto gone = scratch.file ("gone.mid");
    const int64_t bTime = SongInfoScanner::fileTimeMs (b);

    // One file in two setlists: queued once.
    std::vector<juce::File> list;
    // Just a is taken: gone is unmeasured but does not exist, and b has a length, a MIDI mark and
    // its current time.
    SongInfoScanner::collectStaleSongFiles ({ { a, -1.0, -1, 0 }, { gone, -1.0, -1, 0 }, { b, 3.0, 1, bTime } }, list);
    // Here b is unmeasured, so it is appended behind a, which the shared list already holds.
    SongInfoScanner::collectStaleSongFiles ({ { b, -1.0, -1, 0 }, { a, -1.0, -1, 0 } }, list);
    EXPECT_EQ (list, (std::vector<juce::File> { a, b }));
}

TEST_F (SongInfoScannerTest, AFileRewrittenDuringItsReadIsQueuedAgainAndKeepsItsEarlierTime)
{
    MidiFileBuilder builder;
    builder.track().noteOn (0, 0, 60, 100).noteOff (96, 0, 60).endOfTrack();
    const auto file = writeMidi (scratch.file ("edited.mid"), builder);
    setFileTimeMs (file, 1700000000123);

    std::mutex songMutex;
    Results results;
    std::atomic<int> reads { 0 };
    SongInfoScanner scanner (songMutex, results.onInfo(), Results::direct(), [&] (const juce::File& f)
    {
        // Just the first read moves the file time, so the second sees a steady file and the rescan
        // ends.
        if (reads++ == 0)
            setFileTimeMs (f, 1700000000456);   // saved by an editor meanwhile
        return SongInfoScanner::measureFile (f, songMutex);
    });
    scanner.startThread();
    scanner.enqueue ({ file });
    ASSERT_TRUE (results.waitFor (2));

    EXPECT_EQ (reads.load(), 2);
    // The first result carries the time taken before the read. With the later time it would match
    // the file, and content read too early would pass as current.
    EXPECT_EQ (results.infos[0].second.fileTime, 1700000000123);   // stale against the file: measured again
    EXPECT_EQ (results.infos[1].second.fileTime, 1700000000456);
}

TEST_F (SongInfoScannerTest, AReadThatThrowsGivesZeros)
{
    std::mutex songMutex;
    Results results;
    // The explicit return type is needed: a body that just throws would deduce void and not fit
    // the read function's type.
    SongInfoScanner scanner (songMutex, results.onInfo(), Results::direct(), [] (const juce::File&) -> SongInfoScanner::Info
    {
        throw std::runtime_error ("broken");
    });
    scanner.startThread();
    scanner.enqueue ({ scratch.file ("x.mid") });
    ASSERT_TRUE (results.waitFor (1));
    // Zeros and not -1 mean that the file counts as measured, so a throwing read does not leave it
    // marked as unmeasured.
    EXPECT_EQ (results.infos[0].second.length, 0.0);
    EXPECT_EQ (results.infos[0].second.midi, 0);
}

TEST_F (SongInfoScannerTest, TheDestructorWaitsForABlockingReadAndNeverKillsIt)
{
    std::mutex songMutex;
    Results results;
    std::atomic<bool> readStarted { false }, readFinished { false };
    auto scanner = std::make_unique<SongInfoScanner> (songMutex, results.onInfo(), Results::direct(),
        [&] (const juce::File&)
        {
            std::lock_guard<std::mutex> l (songMutex);
            readStarted = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
            readFinished = true;
            return SongInfoScanner::Info { 1.0, 0, 0, 1, 0, 0 };
        });
    scanner->startThread();
    // The second file keeps the queue filled, to show that the destructor does not work it off.
    scanner->enqueue ({ scratch.file ("slow.mid"), scratch.file ("next.mid") });
    while (! readStarted)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto start = std::chrono::steady_clock::now();
    scanner.reset();
    EXPECT_TRUE (readFinished.load());
    // The read sleeps 400 ms and the clock starts shortly after it began, so 100 ms are left for
    // that delay.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (300));

    // The mutex is free again: the read ended normally.
    EXPECT_TRUE (songMutex.try_lock());
    songMutex.unlock();
    EXPECT_EQ (results.infos.size(), 1u);   // the second file was never started
}

TEST_F (SongInfoScannerTest, ResultsArePostedToTheMessageThreadByDefault)
{
    MidiFileBuilder builder;
    builder.track().noteOn (0, 0, 60, 100).noteOff (96, 0, 60).endOfTrack();
    const auto file = writeMidi (scratch.file ("posted.mid"), builder);

    std::mutex songMutex;
    // Plain variables do here, since the callback runs on the thread that pumps the loop below.
    bool onMessageThread = false;
    int count = 0;
    SongInfoScanner scanner (songMutex, [&] (const juce::File&, const SongInfoScanner::Info&)
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++count;
    });
    scanner.startThread (juce::Thread::Priority::low);
    scanner.enqueue ({ file });
    // At most 500 rounds of 10 ms, about 5 s; the loop stops at the first result.
    for (int i = 0; i < 500 && count == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (count, 1);
    EXPECT_TRUE (onMessageThread);
}
