/*
 * Checks the small file helpers of a render without running a job: output and stem names, the
 * delay file, work folders and the WAV writer. Results are compared byte for byte or sample for
 * sample, because other programs read these files. The file tests work below the scratch root and
 * provoke real failures, such as a path under a regular file and a limit on the file size, to pin
 * the error texts and the clean-up.
 */
#include "render/RenderNames.h"
#include "render/WavWriter.h"
#include "render/WorkFolder.h"

#include "RenderTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

using namespace tavro::test;

TEST (RenderNames, NamesSongsFamiliesAndTheDelayFile)
{
    EXPECT_EQ (renderOutputName (juce::File ("/a/My Song.mid"), false), "My Song");
    EXPECT_EQ (renderOutputName (juce::File ("/a/My Song.kar"), true), "My Song (demo 30s)");
    // Family indexes count from 0 while names count from 1, so index 0 is "1 drums" and index 6 is
    // "7-others.wav".
    EXPECT_EQ (RenderNames::familyLabel (0), "1 drums");
    EXPECT_EQ (RenderNames::stemFileName (6), "7-others.wav");
    EXPECT_EQ (RenderNames::delayJsonText (12.5), "{\r\n  \"audioDelayMs\": 12.50\r\n}\r\n");
    // The delay is rounded to two decimals, not cut off, and keeps its sign: -3.456 becomes -3.46.
    EXPECT_EQ (RenderNames::delayJsonText (-3.456), "{\r\n  \"audioDelayMs\": -3.46\r\n}\r\n");
}

class RenderFiles : public RenderScratch {};

TEST_F (RenderFiles, TheDelayFileIsEightBitTextWithoutAByteOrderMark)
{
    const auto file = root.getChildFile ("delay.json");
    ASSERT_TRUE (RenderNames::writeDelayJson (file, 12.5));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), "{\r\n  \"audioDelayMs\": 12.50\r\n}\r\n");
    // The size settles the encoding: a UTF-8 byte order mark would make it 34 bytes, and 16-bit
    // text at least twice as long.
    EXPECT_EQ ((int) bytes.getSize(), 31);
}

TEST_F (RenderFiles, WorkFoldersAreNewAndPrivate)
{
    const auto a = WorkFolder::createNew ("Tavro2-render-");
    const auto b = WorkFolder::createNew ("Tavro2-render-");
    ASSERT_TRUE (a.isDirectory());
    ASSERT_TRUE (b.isDirectory());
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), temp);
    // The part after the prefix is made of hexadecimal digits, which keeps the name valid on its
    // own and makes two calls give different folders.
    EXPECT_TRUE (a.getFileName().fromFirstOccurrenceOf ("Tavro2-render-", false, false).containsOnly ("0123456789abcdef"));

    struct stat info {};
    ASSERT_EQ (stat (a.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits from st_mode. What remains must be 0700: access for the
    // owner and nobody else.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    EXPECT_FALSE (WorkFolder::createExclusive (a)) << "an existing folder is never taken over";
    a.deleteRecursively();
    b.deleteRecursively();
}

TEST_F (RenderFiles, WavFilesAre24BitPcmOfTheGivenFrames)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (200000));
    for (size_t i = 0; i < channels[0].size(); ++i)
    {
        // The values are multiples of 1/1024 between -500/1024 and 499/1024, which 24-bit samples
        // hold exactly, so the round trip can be compared without allowing for rounding. The
        // second channel is the negative of the first, so swapped channels show up.
        channels[0][i] = (float) ((int) (i % 1000) - 500) / 1024.0f;
        channels[1][i] = -channels[0][i];
    }

    const auto wav = root.getChildFile ("a.wav");
    // Text left in front of the new data would keep the reader from finding the WAV header.
    wav.replaceWithText ("an older, longer file that must not stay in front: " + juce::String::repeatedString ("x", 100000));
    juce::String error;
    ASSERT_TRUE (writeWavFile (wav, channels, 1000, 150000, 48000.0, error)) << error;

    juce::WavAudioFormat format;
    // The reader takes over the released stream; the last argument has the stream deleted even if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 150000);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::AudioBuffer<float> back (2, 150000);
    reader->read (&back, 0, 150000, 0, true, true);
    for (int i : { 0, 1, 777, 149999 })
    {
        EXPECT_FLOAT_EQ (back.getSample (0, i), channels[0][(size_t) i + 1000]);
        EXPECT_FLOAT_EQ (back.getSample (1, i), channels[1][(size_t) i + 1000]);
    }
}

TEST_F (RenderFiles, WavFailuresSayWhatFailed)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (300000, 0.25f));
    juce::String error;

    const auto blocker = root.getChildFile ("file");
    blocker.replaceWithText ("x");
    // The parent is a regular file, so the WAV cannot even be opened. This has its own message
    // with the full path, unlike a failure while writing.
    EXPECT_FALSE (writeWavFile (blocker.getChildFile ("a.wav"), channels, 0, 300000, 48000.0, error));
    EXPECT_EQ (error, "Cannot write " + blocker.getChildFile ("a.wav").getFullPathName());

    // A full disk: the writer's chunks or its final flush fail.
    const auto wav = root.getChildFile ("full.wav");
    // The samples take 300000 * 2 * 3 = 1800000 bytes. The first limit breaks off early in the
    // data; the second has room for the samples but not for the header too, so just the last bytes
    // fail.
    for (rlim_t limit : { (rlim_t) 100000, (rlim_t) 1800000 })
    {
        // Clears the text of the previous failure, so that the message checked below comes from
        // this write.
        error.clear();
        bool written = true;
        {
            ScopedFileSizeLimit full (limit);
            written = writeWavFile (wav, channels, 0, 300000, 48000.0, error);
        }
        EXPECT_FALSE (written) << limit;
        EXPECT_EQ (error, "Writing full.wav failed (disk full?)") << limit;
        // A file cut short must be removed, or it could be taken for a finished stem.
        EXPECT_FALSE (wav.exists());
    }
}
