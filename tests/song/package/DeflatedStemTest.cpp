// Deflated stems: inflated once into the cache folder, read back from there
// at any position, gone with their stem set, and playing through seeks as
// well as the same stems stored.

#include "song/InflatedEntryStream.h"
#include "song/StemLoading.h"
#include "song/StemStreamer.h"
#include "song/TavroPackage.h"
#include "tests/song/package/PackageTestSupport.h"
#include "tests/support/StemPlaybackProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    // The search is recursive, so inflated files in subfolders of the cache root count too.
    juce::Array<juce::File> inflatedFiles (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, true, "inflated-*");
    }

    /** A tone per stem, so every block of every stem has sound. */
    SampleFunction tone (int stem)
    {
        // The stem number is captured by value because the function outlives this call. The two
        // channels differ in level, so swapped channels would show, and each stem has its own
        // pitch: stem 1 moves 0.02 radians a frame where stem 0 moves 0.01.
        return [stem] (int64_t frame, int channel)
        {
            return (float) ((channel == 0 ? 0.3 : 0.2) * std::sin ((double) frame * 0.01 * (stem + 1)) + 0.01);
        };
    }
}

TEST (InflatedEntryStream, ReadsAnyPositionInAnyOrderAndDeletesItsFile)
{
    ScratchFolder scratch;
    // The odd remainder makes the entry end partway through a step, so the last step is a short
    // one.
    juce::MemoryBlock bytes (12 * InflatedEntryStream::stepBytes + 12345);

    // Neighbouring bytes differ (0, then 247), so the comparison below notices a read that lands
    // one byte off.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) ((i * 7919) >> 5);

    auto zip = std::make_shared<juce::ZipFile> (scratch.package ({ { "1-drums.wav", bytes, 6 } }));
    // Had the builder stored the entry instead, the rest of the test would prove nothing about
    // inflating.
    ASSERT_TRUE (tp::isDeflatedEntry (*zip, 0));
    const auto file = scratch.file ("inflated-test");

    {
        // The stream lives in its own scope so that its destructor has run by the time the file is
        // looked for at the end.
        InflatedEntryStream stream (std::unique_ptr<juce::InputStream> (zip->createStreamForEntry (0)),
                                    (juce::int64) bytes.getSize(), file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_EQ (stream.getTotalLength(), (juce::int64) bytes.getSize());

        // Far ahead first, then back to the start, then the end across it.
        for (juce::int64 at : { (juce::int64) 9 * InflatedEntryStream::stepBytes + 99, (juce::int64) 0,
                                (juce::int64) bytes.getSize() - 1000, (juce::int64) 5 })
        {
            char got[4000] = {};
            ASSERT_TRUE (stream.setPosition (at));
            const int n = stream.read (got, (int) sizeof (got));
            // A read near the end is short: from 1000 bytes before it, 1000 of the 4000 asked for
            // must come back.
            const auto expected = std::min<juce::int64> ((juce::int64) sizeof (got), (juce::int64) bytes.getSize() - at);
            ASSERT_EQ (n, (int) expected) << at;
            EXPECT_EQ (std::memcmp (got, (const char*) bytes.getData() + at, (size_t) n), 0) << at;
            EXPECT_EQ (stream.getPosition(), at + n);
        }

        // The last read began at 5 and stopped at 4005, far from the end, although an earlier one
        // had reached it.
        EXPECT_TRUE (stream.isExhausted() == false);
        EXPECT_TRUE (file.existsAsFile());

        // inflateMore() returns false after a failure as well as at the end, so the checks that
        // follow tell the two apart.
        while (stream.inflateMore())
        {
        }

        EXPECT_TRUE (stream.isComplete());
        EXPECT_FALSE (stream.hasFailed());
        EXPECT_EQ (file.getSize(), (juce::int64) bytes.getSize());
    }

    EXPECT_FALSE (file.existsAsFile());
}

TEST (InflatedEntryStream, AnEntryShorterThanItsDeclaredSizeFailsWithoutReadingPastIt)
{
    ScratchFolder scratch;
    juce::MemoryBlock bytes (5000, true);
    auto zip = std::make_shared<juce::ZipFile> (scratch.package ({ { "1-drums.wav", bytes, 6 } }));
    // The stream is told to expect 4194304 bytes, while the entry inflates to 5000.
    InflatedEntryStream stream (std::unique_ptr<juce::InputStream> (zip->createStreamForEntry (0)), 1 << 22,
                                scratch.file ("inflated-short"));
    ASSERT_TRUE (stream.openedOk());

    char got[1000];
    // This position lies inside the declared size but past the real data, so the seek succeeds and
    // it is the read that returns nothing and marks the failure.
    ASSERT_TRUE (stream.setPosition (100000));
    EXPECT_EQ (stream.read (got, (int) sizeof (got)), 0);
    EXPECT_TRUE (stream.hasFailed());
    EXPECT_FALSE (stream.inflateMore());
    // What was inflated before the failure stays readable: bytes 10 to 1009 are within the 5000
    // that exist.
    ASSERT_TRUE (stream.setPosition (10));
    EXPECT_EQ (stream.read (got, (int) sizeof (got)), (int) sizeof (got));
}

TEST (DeflatedStems, InflatedFilesLiveAsLongAsTheirStemsAndStoredStemsMakeNone)
{
    ScratchFolder scratch;
    const auto audio = makeAudio (AudioKind::wav16, 3 * StemStreamer::blockSize, 2, 48000.0, tone (0));
    const auto deflated = scratch.package ({ { "1-drums.wav", audio, 6 }, { "2-bass.wav", audio, 0 } }, "deflated.tavro");
    auto contents = tp::open (deflated, 48000.0, nullptr, scratch.cacheRoot());
    ASSERT_NE (contents.stems, nullptr) << contents.error;
    // Two stems but one file: only the deflated entry is inflated to disk.
    EXPECT_EQ (inflatedFiles (scratch.cacheRoot()).size(), 1);

    // The inflated stem reads as the stored one.
    std::vector<float> a (4096), b (4096), c (4096), d (4096);
    auto& stems = contents.stems->stems;
    ASSERT_TRUE (stems[0].streamer->read (70000, 4096, a.data(), b.data()));
    ASSERT_TRUE (stems[1].streamer->read (70000, 4096, c.data(), d.data()));
    EXPECT_EQ (a, c);
    EXPECT_EQ (b, d);

    // Dropping the contents releases the stem set and with it the inflated file. The reference
    // taken above refers into that set and must not be used from here on.
    contents = {};
    EXPECT_EQ (inflatedFiles (scratch.cacheRoot()).size(), 0);
}

TEST (DeflatedStems, AnInflateFolderThatCannotTakeAFileIsTheCacheError)
{
    ScratchFolder scratch;
    const auto audio = makeAudio (AudioKind::wav16, 50000, 2, 48000.0, tone (0));
    auto archive = std::make_shared<juce::ZipFile> (scratch.package ({ { "1-drums.wav", audio, 6 } }));
    tp::PackageManifest manifest;
    // The manifest is filled in by hand because loadStems() is called directly, with no tp::open()
    // to read one from the package.
    manifest.stems.push_back ({});
    manifest.stems.back().file = "1-drums.wav";

    // A folder below a plain file can never be made, not even by root.
    const auto blocker = scratch.file ("plain-file");
    // The plain file must exist first. getChildFile() below only forms a path and creates nothing,
    // so the failure comes when the loader tries to use it.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    tp::Progress progress;
    tp::Contents contents;
    tp::loadStems (archive, manifest, 48000.0, progress, contents, blocker.getChildFile ("cache"));

    EXPECT_EQ (contents.error, juce::String ("Could not write to the temporary folder."));
    // A stem that cannot be inflated leaves no stem set at all, only the error.
    EXPECT_EQ (contents.stems, nullptr);
}

TEST (DeflatedStems, EightStemsThroughTenSeeksPlayAsWellAsStored)
{
    // Two-minute stems played at real time, seeking forward and back: far
    // enough into a stem that inflating it again from its start would show.
    // A loaded machine can spoil one pair of runs: the best of three counts.
    constexpr int stems = 8;
    // At 48000 Hz this is 5760000 frames, or about 23 MB a stem in 16-bit stereo, and about 184 MB
    // for the eight stems of the stored package.
    constexpr double seconds = 120.0;
    ScratchFolder scratch;
    juce::File packages[2];

    // Index 0 is the stored package and index 1 the deflated one, here and in the counts below.
    // Both hold the same audio, and level 1 is the lightest deflating.
    for (int k = 0; k < 2; ++k)
    {
        std::vector<Entry> entries;

        // The leading number runs from 1 to 7 and then returns to 1 for the eighth stem, and the
        // part number keeps the names distinct.
        for (int i = 0; i < stems; ++i)
            entries.push_back ({ juce::String (i % 7 + 1) + "-part" + juce::String (i) + ".wav",
                                 makeAudio (AudioKind::wav16, (int64_t) (seconds * 48000.0), 2, 48000.0, tone (i)),
                                 k == 0 ? 0 : 1 });

        packages[k] = scratch.package (entries, k == 0 ? "stored.tavro" : "deflated.tavro");
    }

    bool asWell = false;

    for (int attempt = 0; attempt < 3 && ! asWell; ++attempt)
    {
        StemPlaybackCounts counts[2];

        for (int k = 0; k < 2; ++k)
        {
            // The contents are local to one run, so the stems of one package are released before
            // the other is opened and the two never compete.
            auto contents = tp::open (packages[k], 48000.0, nullptr, scratch.cacheRoot());
            ASSERT_NE (contents.stems, nullptr) << contents.error;
            counts[k] = playStems (*contents.stems, 48000.0, 1.0, 7.0, tenSeeks (seconds));
        }

        std::cout << "under-runs " << counts[0].underruns << " stored, " << counts[1].underruns << " deflated; silent "
                  << counts[0].silent << " stored, " << counts[1].silent << " deflated, of " << counts[1].callbacks
                  << " callbacks" << std::endl;
        // A run that hardly played would have few drop-outs to count and would pass for the wrong
        // reason.
        ASSERT_GT (counts[1].callbacks, 300);
        // Both counts must hold in the same attempt, with five to spare: against 2 under-runs
        // stored, 7 deflated pass and 8 do not.
        asWell = counts[1].underruns <= counts[0].underruns + 5 && counts[1].silent <= counts[0].silent + 5;
    }

    EXPECT_TRUE (asWell) << "deflated stems dropped out more than stored ones in three pairs of runs";
}
