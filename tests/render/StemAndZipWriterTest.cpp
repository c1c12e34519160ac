// The stem writer (block by block to WAV and FLAC) and the stored archive
// writer, judged by what lands on disk.

#include "render/StemWriter.h"
#include "render/StoredZipWriter.h"

#include "RenderJobTestSupport.h"

using namespace tavro::test;

namespace
{
    /** A test signal: each channel its own ramp, loud enough to span 24 bits. */
    float sampleAt (int channel, juce::int64 i)
    {
        // 7919 shares no factor with 20000, so any 20000 frames in a row take 20000 different
        // values from -0.5 to just under 0.5. Frame 0 gives -0.5, frame 1 gives 7919 / 20000 - 0.5
        // = -0.10405, and frame 3 wraps: 23757 becomes 3757, giving -0.31215.
        const auto x = (float) ((i * 7919) % 20000) / 20000.0f - 0.5f;
        // The other sign and size make swapped or duplicated channels show in the comparison.
        return channel == 0 ? x : -0.75f * x;
    }

    /** Writes frames in blocks of uneven sizes, as passes and tests may. */
    bool writeFrames (StemWriter& w, juce::int64 frames)
    {
        std::vector<float> l (StemWriter::blockFrames), r (StemWriter::blockFrames);
        for (juce::int64 done = 0; done < frames;)
        {
            // 700 must not exceed blockFrames, the size of l and r. The minimum cuts the last
            // block to what is left; with no frames at all, write is not called.
            const int n = (int) std::min<juce::int64> (frames - done, done % 3 == 0 ? StemWriter::blockFrames : 700);
            for (int i = 0; i < n; ++i)
            {
                // The value depends on the absolute frame, not on the block, so a test can
                // recompute any sample without knowing how the blocks were cut.
                l[(size_t) i] = sampleAt (0, done + i);
                r[(size_t) i] = sampleAt (1, done + i);
            }
            if (! w.write (l.data(), r.data(), n))
                return false;
            done += n;
        }
        return true;
    }

    constexpr float lsb = 1.0f / (float) (1 << 23);   // one step of 24 bits
}

class StemWriting : public RenderScratch {};

TEST_F (StemWriting, WavAndFlacHoldTheSamplesAndACutStemFadesOverItsLastTenthOfASecond)
{
    struct Case { const char* what; juce::int64 frames; bool fade; };
    const Case cases[] = {
        { "whole", 100000, false },
        { "cut", 100000, true },
        { "shorter than the fade", 3000, true },
        { "empty", 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto wav = root.getChildFile ("a.wav"), flac = root.getChildFile ("a.flac");
        wav.replaceWithText ("an older, longer file that must not show through");
        float peak = 0;
        {
            StemWriter w (wav, flac, 48000.0);
            juce::String error;
            ASSERT_TRUE (w.open (error)) << error;
            ASSERT_TRUE (writeFrames (w, c.frames));
            ASSERT_TRUE (w.finish (c.fade, error)) << error;
            peak = w.peak();
        }

        const auto a = readStem (wav), b = readStem (flac);
        EXPECT_EQ (a.bits, 24);
        EXPECT_EQ (b.bits, 24);
        EXPECT_EQ (a.rate, 48000.0);
        ASSERT_EQ (a.frames, c.frames);
        ASSERT_EQ (b.frames, c.frames);

        float expectedPeak = 0;
        int wrong = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (juce::int64 i = 0; i < c.frames; ++i)
            {
                // Sample n - 1 - k of a cut stem is multiplied by k / 4800.
                const auto k = c.frames - 1 - i;
                auto x = sampleAt (ch, i);
                // With 100000 frames the fade starts at frame 95200, where k is 4799. With 3000
                // frames it is not shortened to fit: the first sample is already multiplied by
                // 2999 / 4800, about 0.62.
                if (c.fade && k < StemWriter::fadeFrames)
                    x *= (float) k / (float) StemWriter::fadeFrames;
                expectedPeak = std::max (expectedPeak, std::abs (x));
                const auto got = a.audio.getSample (ch, (int) i);
                // The WAV may be off by one 24-bit step, with a little room for float rounding,
                // but the lossless FLAC must match the WAV exactly. Counting the misses gives one
                // failure per case instead of up to 200000.
                wrong += std::abs (got - x) > 1.01f * lsb || b.audio.getSample (ch, (int) i) != got;
            }
        EXPECT_EQ (wrong, 0);
        // The whole and the cut stem both peak at 0.5 in frame 0, ahead of any fade. The
        // 3000-frame stem shows that the peak is taken after the fade: its first sample drops from
        // 0.5 to about 0.31.
        EXPECT_EQ (peak, expectedPeak);
        if (c.fade && c.frames > 0)
        {
            EXPECT_EQ (a.audio.getSample (0, (int) c.frames - 1), 0.0f);
        }
    }
}

TEST_F (StemWriting, AStemNotFinishedOrNotWrittenLeavesNoFile)
{
    const auto wav = root.getChildFile ("b.wav"), flac = root.getChildFile ("b.flac");
    {
        // The scope ends without finish, so the destructor has to remove both files although every
        // write succeeded.
        StemWriter w (wav, flac, 48000.0);
        juce::String error;
        ASSERT_TRUE (w.open (error));
        ASSERT_TRUE (writeFrames (w, 500000));
    }
    EXPECT_FALSE (wav.exists()) << "a stop";
    EXPECT_FALSE (flac.exists());

    // A full disk: the file that failed is named, and neither file stays.
    struct Case { const char* what; juce::File wav, flac; rlim_t limit; juce::String error; };
    // An empty juce::File leaves that format out. Stereo at 24 bits takes 6 bytes a frame, so the
    // WAV meets the limit after about 16,700 of the 2,000,000 frames.
    const Case cases[] = {
        { "the WAV", wav, flac, 100000, "Writing b.wav failed (disk full?)" },
        { "the FLAC alone", {}, flac, 100000, "Writing b.flac failed (disk full?)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StemWriter w (c.wav, c.flac, 48000.0);
        juce::String error;
        {
            // The limit holds for the whole process, so it ends with this scope, before the checks
            // below.
            ScopedFileSizeLimit full (c.limit);
            ASSERT_TRUE (w.open (error));
            // The result is ignored because finish must report the failure whichever block it
            // struck.
            writeFrames (w, 2000000);
            EXPECT_FALSE (w.finish (false, error));
        }
        EXPECT_EQ (error, c.error);
        // The writer is still alive here, so the files must be gone once finish has returned, not
        // just after destruction.
        EXPECT_FALSE (wav.exists());
        EXPECT_FALSE (flac.exists());
    }

    // A folder that cannot hold it.
    const auto blocker = root.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    StemWriter w (blocker.getChildFile ("c.wav"), {}, 48000.0);
    juce::String error;
    EXPECT_FALSE (w.open (error));
    EXPECT_EQ (error, "Cannot write " + blocker.getChildFile ("c.wav").getFullPathName());
}

class StoredZip : public RenderScratch {};

TEST_F (StoredZip, TheArchiveIsTheFrameworksStoredArchiveByteForByte)
{
    // Sources across the copy's chunk size, an empty one and a name beyond ASCII.
    juce::Random random (7);
    std::vector<StoredZipWriter::Entry> entries;
    for (const auto& [name, bytes] : std::vector<std::pair<juce::String, int>> {
             { "song.mid", 300 }, { "1-drums.flac", 3 * 1048576 + 17 }, { "empty.json", 0 },
             { juce::String::fromUTF8 ("2-b\xc3\xa4ss.wav"), 1048576 } })
    {
        juce::MemoryBlock data ((size_t) bytes);
        random.fillBitsRandomly (data.getData(), data.getSize());
        const auto source = root.getChildFile ("source-" + juce::String (entries.size()));
        source.replaceWithData (data.getData(), data.getSize());
        source.create();   // replaceWithData makes no file of no bytes
        // juce::Time counts months from 0, so 10 is November. Both archives need the same fixed
        // time, as it is part of their bytes.
        entries.push_back ({ source, name, juce::Time (2026, 10, 15, 14, 49, 50) });
    }

    juce::MemoryOutputStream framework;
    {
        juce::ZipFile::Builder builder;
        // Level 0 stores the bytes uncompressed, and the builder takes ownership of each stream.
        for (const auto& e : entries)
            builder.addEntry (new juce::FileInputStream (e.source), 0, e.name, e.time);
        ASSERT_TRUE (builder.writeToStream (framework, nullptr));
    }

    const auto part = root.getChildFile ("a.tavro");
    std::vector<double> fractions;
    juce::File unreadable;
    {
        // The stream must close before the archive is read back, or buffered bytes could be
        // missing from it.
        juce::FileOutputStream out (part);
        ASSERT_EQ (StoredZipWriter::write (entries, out, [&] (double f) { fractions.push_back (f); return true; }, unreadable),
                   StoredZipWriter::Outcome::written);
    }
    juce::MemoryBlock ours;
    part.loadFileAsData (ours);
    EXPECT_EQ (ours.getSize(), framework.getDataSize());
    EXPECT_TRUE (ours.matches (framework.getData(), framework.getDataSize()));
    // A zip holds each name twice, in UTF-8. Counting characters instead of bytes would come out 2
    // short here, as the a-umlaut takes two bytes.
    EXPECT_EQ (StoredZipWriter::archiveSize (entries), (juce::int64) ours.getSize());
    // Progress may repeat a value but not fall, and need not end at exactly 1.0.
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_LE (fractions.back(), 1.0);

    int status = 0;
    shell ("unzip -tq " + quoted (part), &status);
    EXPECT_EQ (status, 0);

    // A cancel, and a source gone.
    {
        juce::FileOutputStream out (root.getChildFile ("b.tavro"));
        EXPECT_EQ (StoredZipWriter::write (entries, out, [] (double) { return false; }, unreadable),
                   StoredZipWriter::Outcome::cancelled);
    }
    // This is the empty entry, so its absence cannot show as too few bytes; the writer has to
    // notice that the file does not open.
    entries[2].source.deleteFile();
    {
        juce::FileOutputStream out (root.getChildFile ("c.tavro"));
        // A null progress callback is allowed, and the two readable entries ahead of the missing
        // one must not be blamed.
        EXPECT_EQ (StoredZipWriter::write (entries, out, nullptr, unreadable), StoredZipWriter::Outcome::unreadable);
        EXPECT_EQ (unreadable, entries[2].source);
    }
}
