// Damaged archives: entry data past the end, an archive cut short while it is
// read, and entry names that are not UTF-8. None may hang or read past a buffer.

#include "song/PackageArchive.h"
#include "song/Song.h"
#include "song/StemLoading.h"
#include "song/TavroPackage.h"
#include "song/TextEncoding.h"
#include "tests/song/package/PackageTestSupport.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    const char* const stemExtensions[] = { ".flac", ".wav", ".mp3", ".aiff" };

    // The bound asked of a damaged package; a hang never meets it.
    constexpr auto oneSecond = std::chrono::milliseconds (1000);

    template <typename Work>
    std::chrono::milliseconds timed (Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    }
}

class DamagedPackage : public ::testing::TestWithParam<const char*> {};

TEST_P (DamagedPackage, EntryDataPastTheEndIsNotAValidZipWithinASecond)
{
    const juce::String stem = juce::String ("1-drums") + GetParam();

    // With MIDI the stems are opened; without, their length makes the tempo-only file.
    for (const bool withMidi : { true, false })
    {
        ScratchFolder scratch;
        std::vector<Entry> entries { { stem, stemBytes (GetParam()), 0 } };

        if (withMidi)
            entries.push_back ({ "song.mid", songMid(), 0 });

        const auto package = scratch.package (entries);
        pushFirstEntryPastTheEnd (package);

        tp::Contents contents;
        juce::String error;
        int stems = -1;
        const auto elapsed = timed ([&]
        {
            contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot());
            tp::extractMidi (package, error, scratch.cacheRoot());
            stems = tp::countStems (package);
        });

        EXPECT_EQ (contents.error, tp::notAZipError) << stem << " with MIDI " << withMidi;
        EXPECT_EQ (error, tp::notAZipError);
        EXPECT_EQ (contents.stems, nullptr);
        EXPECT_EQ (stems, 0);
        EXPECT_LT (elapsed, oneSecond) << stem;
    }
}

TEST_P (DamagedPackage, AnArchiveCutShortWhileOpenEndsEveryReaderWithinASecond)
{
    ScratchFolder scratch;
    const juce::String stem = juce::String ("1-drums") + GetParam();
    const auto audio = stemBytes (GetParam());
    // The padding keeps the stem out of the archive's last megabyte, which is read once at the start.
    const auto package = scratch.package ({ { stem, audio, 0 }, { "padding.bin", juce::MemoryBlock (1200000, true), 0 } });

    PackageArchive archive (package);
    ASSERT_TRUE (archive.isValid());

    // Replaced on disk by a shorter copy once its directory has been read:
    // the entry's data now ends 40 bytes into it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (package.loadFileAsData (bytes));
    const auto cut = 30 + (size_t) stem.getNumBytesAsUTF8() + 40;
    ASSERT_TRUE (package.replaceWithData (bytes.getData(), cut));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::MemoryBlock read;
    std::vector<float> left, right;

    const auto elapsed = timed ([&]
    {
        auto stream = tp::openEntryStream (archive, 0);
        ASSERT_NE (stream, nullptr);
        char buffer[4096];
        EXPECT_EQ (stream->read (buffer, sizeof (buffer)), 40);
        EXPECT_TRUE (stream->isExhausted());
        EXPECT_EQ (stream->read (buffer, sizeof (buffer)), 0);

        if (auto reader = tp::openStreamingReader (formats, archive, 0))
        {
            juce::AudioBuffer<float> samples (2, 4800);
            reader->read (&samples, 0, 4800, 0, true, true);
        }

        if (tp::readEntry (archive, 0, tp::maxStemEntryBytes, read) == tp::EntryRead::ok)
            tp::decodeStem (formats, stem, read, 48000.0, nullptr, {}, left, right);
    });

    EXPECT_LT (elapsed, oneSecond) << stem;
    EXPECT_EQ (read.getSize(), 40u);
}

TEST_P (DamagedPackage, ADeflatedStemShorterThanItsDeclaredSizeEndsWithinASecond)
{
    ScratchFolder scratch;
    const juce::String stem = juce::String ("1-drums") + GetParam();
    const auto audio = stemBytes (GetParam());
    const auto package = scratch.package ({ { stem, audio, 6 }, { "song.mid", songMid(), 0 } });

    // The declared uncompressed size (local header and central directory) made
    // twice the real one: the inflated file ends long before its stated length.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (package.loadFileAsData (bytes));
    auto* b = static_cast<uint8_t*> (bytes.getData());
    const auto doubled = [&] (size_t at)
    {
        const uint32_t size = (uint32_t) b[at] | (uint32_t) b[at + 1] << 8 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 3] << 24;
        ASSERT_EQ (size, (uint32_t) audio.getSize());
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (uint8_t) ((size * 2) >> (8 * i));
    };
    doubled (22);
    int central = 0;
    for (size_t at = 0; at + 28 < bytes.getSize(); ++at)
        if (b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == 1 && b[at + 3] == 2 && central++ == 0)
            doubled (at + 24);
    ASSERT_TRUE (package.replaceWithData (bytes.getData(), bytes.getSize()));

    tp::Contents contents;
    const auto elapsed = timed ([&] { contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot()); });
    EXPECT_LT (elapsed, oneSecond) << stem;

    if (contents.stems != nullptr)
        for (const auto& s : contents.stems->stems)
            if (s.streamer != nullptr)
            {
                float left[64], right[64];
                s.streamer->read (0, 64, left, right);
            }
}

INSTANTIATE_TEST_SUITE_P (EachCodec, DamagedPackage, ::testing::ValuesIn (stemExtensions),
                          [] (const auto& info) { return juce::String (info.param).substring (1).toStdString(); });

TEST (DamagedPackageNames, NamesThatAreNotUtf8BecomeUnsafeNames)
{
    // The placeholders' letters become F3 (a lead byte without its continuation
    // bytes) in the local header and in the central directory. Forty F3 61
    // pairs made JUCE's String read past its buffer when the last path part
    // was looked for.
    const auto repeated = [] (const std::string& pair) { std::string t; for (int i = 0; i < 40; ++i) t += pair; return t; };
    struct Case { std::string placeholder, bytes, shown; };
    const std::vector<Case> cases {
        { repeated ("Xa"), repeated ("\xF3" "a"), repeated (":a") },
        { "Song/XaXaXaXaXaXa", "Song/\xF3" "a\xF3" "a\xF3" "a\xF3" "a\xF3" "a\xF3" "a", "Song/:a:a:a:a:a:a" },
        { "Song/1-X.wav", "Song/1-\xF3.wav", "Song/1-:.wav" },
        { "Song/XX/.DS_Store", "Song/\xF3\xF3/.DS_Store", "Song/::/.DS_Store" },
        { "Song/nul-X-name", std::string ("Song/nul-\0-name", 15), "Song/nul-:-name" },
    };

    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        // The other entries share the bad one's top folder, if it has one.
        const juce::String folder = c.placeholder.rfind ("Song/", 0) == 0 ? "Song/" : "";
        const auto package = scratch.package ({ { folder + "song.mid", songMid(), 0 },
                                                { c.placeholder, stemBytes (".wav"), 0 },
                                                { folder + "chords.json", textBytes ("[{\"time\": 1, \"chord\": \"C\"}]"), 0 } });
        replaceNameBytes (package, c.placeholder, c.bytes);

        PackageArchive archive (package);
        ASSERT_TRUE (archive.isValid());
        ASSERT_EQ (archive.getNumEntries(), 3);

        const auto& name = archive.getEntry (1)->filename;
        EXPECT_TRUE (isValidUtf8 (name.toStdString()));
        EXPECT_EQ (name.toStdString(), c.shown);
        EXPECT_FALSE (tp::isSafeEntryName (name));
        EXPECT_EQ (tp::findEntry (archive, name), -1);

        // Every reader walks the names; the package still opens by its other entries.
        const auto contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot());

        // A stem's name with a bad byte is a stem that cannot be found, as any unsafe name.
        if (c.shown == "Song/1-:.wav")
            EXPECT_EQ (contents.error, "Stem not found in the .tavro file: 1-:.wav");
        else
            EXPECT_EQ (contents.error, "") << c.shown;

        Song song;
        tp::readChordsAndLyrics (package, song);
        EXPECT_EQ (song.chords.size(), 1u);
    }
}

TEST (DamagedPackageNames, ValidNamesAreLeftAlone)
{
    ScratchFolder scratch;
    const juce::String name (juce::CharPointer_UTF8 ("Song/1-Trommeln \xC3\xBC.wav"));
    const auto package = scratch.package ({ { name, stemBytes (".wav"), 0 },
                                            { "Song/song.mid", songMid(), 0 } });
    PackageArchive archive (package);
    ASSERT_TRUE (archive.isValid());
    EXPECT_EQ (archive.getEntry (0)->filename, name);

    const auto contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot());
    EXPECT_EQ (contents.error, "");
    ASSERT_NE (contents.stems, nullptr);
    EXPECT_EQ (contents.stems->stems.size(), 1u);
}

TEST (DamagedPackageStems, AHeaderThatDeclaresMoreFramesThanItsBytesHoldIsUnreadable)
{
    // A WAV of 4800 frames whose data chunk claims about 2^31 bytes: decoding
    // it would allocate for frames that are not there.
    auto bytes = makeAudio (AudioKind::wav16, 4800, 2, 48000.0);
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto data = text.find ("data");
    ASSERT_NE (data, std::string::npos);
    const unsigned char huge[] = { 0xF0, 0xFF, 0xFF, 0x7F };
    bytes.copyFrom (huge, (int) data + 4, 4);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<float> left, right;
    EXPECT_FALSE (tp::decodeStem (formats, "1-drums.wav", bytes, 48000.0, nullptr, {}, left, right));
    EXPECT_TRUE (left.empty());

    // The same stem as it was written decodes.
    EXPECT_TRUE (tp::decodeStem (formats, "1-drums.wav", makeAudio (AudioKind::wav16, 4800, 2, 48000.0), 48000.0,
                                 nullptr, {}, left, right));
    EXPECT_EQ (left.size(), 4800u);
}

TEST (DamagedPackageStems, FramesTooLargeForTheReadersBufferAreUnreadableWithinASecond)
{
    // 3000 channels of 16 bits: 6000 bytes a frame, more than JUCE's WAV and
    // AIFF readers copy at a time, so their read loops would never advance.
    struct Case { AudioKind kind; const char* chunk; int offset; bool bigEndian; };
    for (const auto& c : { Case { AudioKind::wav16, "fmt ", 10, false }, Case { AudioKind::aiff16, "COMM", 8, true } })
    {
        auto bytes = makeAudio (c.kind, 4800, 2, 48000.0);
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        const auto chunk = text.find (c.chunk);
        ASSERT_NE (chunk, std::string::npos);
        const unsigned char channels[] = { (unsigned char) (c.bigEndian ? 0x0B : 0xB8), (unsigned char) (c.bigEndian ? 0xB8 : 0x0B) };
        bytes.copyFrom (channels, (int) chunk + c.offset, 2);

        ScratchFolder scratch;
        const juce::String stem = juce::String ("1-drums") + extensionOf (c.kind);
        const auto package = scratch.package ({ { "song.mid", songMid(), 0 }, { stem, bytes, 0 } });

        tp::Contents contents;
        const auto elapsed = timed ([&] { contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot()); });
        EXPECT_EQ (contents.error, "Cannot read the stem " + stem + " (use wav, flac or mp3).");
        EXPECT_LT (elapsed, oneSecond) << stem;
    }
}

TEST (DamagedPackageStems, FramesOfLessThanAByteAreUnreadable)
{
    // Samples of 0 and 4 bits: JUCE's AIFF reader would divide by a frame of 0 bytes.
    struct Case { AudioKind kind; const char* chunk; int offset; bool bigEndian; int bits; };
    for (const auto& c : { Case { AudioKind::aiff16, "COMM", 14, true, 0 }, Case { AudioKind::aiff16, "COMM", 14, true, 4 },
                           Case { AudioKind::wav16, "fmt ", 22, false, 0 } })
    {
        auto bytes = makeAudio (c.kind, 4800, 1, 48000.0);
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        const auto chunk = text.find (c.chunk);
        ASSERT_NE (chunk, std::string::npos);
        const unsigned char bits[] = { (unsigned char) (c.bigEndian ? 0 : c.bits), (unsigned char) (c.bigEndian ? c.bits : 0) };
        bytes.copyFrom (bits, (int) chunk + c.offset, 2);

        ScratchFolder scratch;
        const juce::String stem = juce::String ("1-drums") + extensionOf (c.kind);
        const auto package = scratch.package ({ { "song.mid", songMid(), 0 }, { stem, bytes, 0 } });
        const auto contents = tp::open (package, 48000.0, nullptr, scratch.cacheRoot());
        EXPECT_EQ (contents.error, "Cannot read the stem " + stem + " (use wav, flac or mp3).") << c.bits;
    }
}

TEST (DamagedPackageSideFiles, TextThatIsNotUtf8ReachesTheJsonReaderAsWholeSequences)
{
    // A Windows-1252 byte inside a string is replaced and the file still reads;
    // a cut-off sequence where whitespace may stand (C9 alone reads as a tab to
    // JUCE, which then steps over the byte after it) makes the text unreadable.
    ScratchFolder scratch;
    const auto package = scratch.package ({ { "song.mid", songMid(), 0 },
                                            { "tempo.json", textBytes ("{\"bpm\": 90, \"by\": \"Caf\xE9\"}"), 0 },
                                            { "manifest.json", textBytes ("{\"durationSeconds\": 3,\xC9"), 0 } });
    PackageArchive archive (package);
    tp::PackageManifest manifest;
    juce::String error;
    EXPECT_FALSE (tp::readManifest (archive, manifest, error));
    EXPECT_EQ (error, "manifest.json is not valid JSON.");

    const auto tempoOnly = scratch.package ({ { "song.mid", songMid(), 0 },
                                              { "tempo.json", textBytes ("{\"bpm\": 90, \"by\": \"Caf\xE9\"}"), 0 } },
                                            "tempo.tavro");
    PackageArchive tempoArchive (tempoOnly);
    tp::PackageManifest read;
    ASSERT_TRUE (tp::readManifest (tempoArchive, read, error)) << error;
    EXPECT_TRUE (read.hasTempo);
    EXPECT_EQ (read.bpm, 90.0);
}

TEST (DamagedPackageSideFiles, ATextThatEndsInAMinusSignIsNotJson)
{
    // JUCE's parser reads the character after the sign without a look.
    for (const char* text : { "{\"bpm\": -", "[{\"time\": - \n", "-" })
    {
        ScratchFolder scratch;
        const auto package = scratch.package ({ { "song.mid", songMid(), 0 }, { "manifest.json", textBytes (text), 0 } });
        PackageArchive archive (package);
        tp::PackageManifest manifest;
        juce::String error;
        EXPECT_FALSE (tp::readManifest (archive, manifest, error)) << text;
        EXPECT_EQ (error, "manifest.json is not valid JSON.");
    }
}
