#pragma once

// Song packages made by the tests themselves: audio files from JUCE's WAV and
// FLAC writers, zip archives from juce::ZipFile::Builder, and a scratch folder
// per test that also serves as the MIDI cache root.

#include "tests/support/MidiFileBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace tavro::test
{

/** A ramp sample: frame f of the left channel is f / 2^24, the right one its
    negative; exact in 32-bit float for f below 2^24. */
inline float rampSample (int64_t frame, int channel)
{
    const float value = (float) frame / 16777216.0f;
    return channel == 0 ? value : -value;
}

using SampleFunction = std::function<float (int64_t frame, int channel)>;

enum class AudioKind { wavFloat, wav16, wav24, flac16, flac24, aiff16 };

/** An audio file in memory. */
inline juce::MemoryBlock makeAudio (AudioKind kind, int64_t frames, int channels, double rate,
                                    const SampleFunction& sample = rampSample)
{
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 16;

    switch (kind)
    {
        case AudioKind::wavFloat: format = std::make_unique<juce::WavAudioFormat>(); bits = 32; break;
        case AudioKind::wav16:    format = std::make_unique<juce::WavAudioFormat>(); bits = 16; break;
        case AudioKind::wav24:    format = std::make_unique<juce::WavAudioFormat>(); bits = 24; break;
        case AudioKind::flac16:   format = std::make_unique<juce::FlacAudioFormat>(); bits = 16; break;
        case AudioKind::flac24:   format = std::make_unique<juce::FlacAudioFormat>(); bits = 24; break;
        case AudioKind::aiff16:   format = std::make_unique<juce::AiffAudioFormat>(); bits = 16; break;
    }

    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream, rate, (unsigned int) channels, bits, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        ADD_FAILURE() << "no audio writer";
        return block;
    }

    constexpr int chunk = 65536;
    juce::AudioBuffer<float> buffer (channels, chunk);

    for (int64_t start = 0; start < frames; start += chunk)
    {
        const int n = (int) std::min<int64_t> (chunk, frames - start);

        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                buffer.setSample (c, k, sample (start + k, c));

        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }

    writer.reset();   // finishes the header
    return block;
}

/** The file extension (with its ".") that names the kind's codec. */
inline const char* extensionOf (AudioKind kind)
{
    if (kind == AudioKind::aiff16)
        return ".aiff";

    return kind == AudioKind::flac16 || kind == AudioKind::flac24 ? ".flac" : ".wav";
}

/** MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz): JUCE has no MP3 writer. */
inline juce::MemoryBlock mp3Frames (int frames)
{
    constexpr int frameBytes = 417;
    juce::MemoryBlock block ((size_t) (frames * frameBytes), true);
    auto* bytes = static_cast<unsigned char*> (block.getData());

    for (int f = 0; f < frames; ++f)
    {
        bytes[f * frameBytes] = 0xFF;
        bytes[f * frameBytes + 1] = 0xFB;
        bytes[f * frameBytes + 2] = 0x90;
    }

    return block;
}

/** A stem of each codec the reader takes, by its extension. */
inline juce::MemoryBlock stemBytes (const juce::String& extension)
{
    if (extension == ".mp3")
        return mp3Frames (40);

    const auto kind = extension == ".flac" ? AudioKind::flac16 : extension == ".aiff" ? AudioKind::aiff16 : AudioKind::wav16;
    return makeAudio (kind, 4800, 2, 48000.0);
}

/** Sets the first entry's local header extra-field length to 0xFFFF, so that
    its data would start past the end of a small archive. */
inline void pushFirstEntryPastTheEnd (const juce::File& zip)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zip.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 30u);
    bytes[28] = (char) 0xFF;
    bytes[29] = (char) 0xFF;
    ASSERT_TRUE (zip.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** Replaces every occurrence of placeholder (an entry name, so in the local
    header and in the central directory) by the same number of other bytes. */
inline void replaceNameBytes (const juce::File& zip, const std::string& placeholder, const std::string& replacement)
{
    ASSERT_EQ (placeholder.size(), replacement.size());
    juce::MemoryBlock block;
    ASSERT_TRUE (zip.loadFileAsData (block));
    std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
    int replaced = 0;

    for (auto at = bytes.find (placeholder); at != std::string::npos; at = bytes.find (placeholder, at + 1), ++replaced)
        bytes.replace (at, placeholder.size(), replacement);

    ASSERT_EQ (replaced, 2);
    ASSERT_TRUE (zip.replaceWithData (bytes.data(), bytes.size()));
}

/** A short song: one note at 120 BPM, endDelta ticks long. */
inline juce::MemoryBlock songMid (uint32_t endDelta = 960)
{
    MidiFileBuilder builder (0, 480);
    builder.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (endDelta, 0, 60).endOfTrack();
    const auto bytes = builder.bytes();
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

inline juce::MemoryBlock textBytes (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

/** One entry of a package to build. */
struct Entry
{
    juce::String name;
    juce::MemoryBlock bytes;
    int compression = 0;    // 0 stored, 1..9 deflated
};

/** Writes the entries as a zip file. */
inline void writeZip (const juce::File& file, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.bytes, true), entry.compression, entry.name,
                          juce::Time::getCurrentTime());

    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

/** A fresh folder per test, removed afterwards; cacheRoot() is inside it. */
class ScratchFolder
{
public:
    // Named by process and count: tests run as parallel processes.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tavro-package-test-" + juce::String ((int) ::getpid()) + "-"
                                     + juce::String (nextNumber()) + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder()                { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const   { return folder.getChildFile (name); }
    juce::File cacheRoot() const                        { return folder.getChildFile ("cache"); }

    /** Writes a package of the entries and returns it. */
    juce::File package (const std::vector<Entry>& entries, const juce::String& name = "song.tavro") const
    {
        const auto result = file (name);
        writeZip (result, entries);
        return result;
    }

    juce::File folder;

private:
    static int nextNumber()
    {
        static std::atomic<int> number { 0 };
        return ++number;
    }
};

} // namespace tavro::test
