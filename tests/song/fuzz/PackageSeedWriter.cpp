// Writes the starting corpus of the package fuzzer into a folder: small
// packages with a MIDI part, stems of each codec (stored and deflated), the
// side files, a top folder, and packages without MIDI.
// Usage: package-seed-writer FOLDER

#include "tests/support/MidiFileBuilder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <vector>

namespace
{
    // One archive member as write() hands it to the zip builder. A compression of 0 stores the
    // bytes as they are, and 6 deflates them at that level.
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock bytes;
        int compression;
    };

    // The length comes from strlen, so the closing zero stays out of the entry: "x" gives one
    // byte.
    juce::MemoryBlock text (const char* t)      { return juce::MemoryBlock (t, strlen (t)); }

    juce::MemoryBlock song()
    {
        tavro::test::MidiFileBuilder builder (0, 480);
        // At 500000 microseconds a quarter note (120 bpm) and 480 ticks a quarter, the note of 240
        // ticks lasts a quarter of a second.
        builder.track().tempo (0, 500000).text (0, 0x05, "Hel").noteOn (0, 0, 60, 100).noteOff (240, 0, 60).endOfTrack();
        const auto bytes = builder.bytes();
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    juce::MemoryBlock audio (juce::AudioFormat&& format, int bits, int channels)
    {
        juce::MemoryBlock block;
        // A writer that is created takes over this stream and deletes it. When none is created the
        // stream still belongs to this function, hence the delete below, and the caller gets an
        // empty block.
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 8000.0, (unsigned) channels, bits, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return block;
        }

        juce::AudioBuffer<float> buffer (channels, 200);

        // A ramp from -0.5 up to 0.48 that starts again every 50 frames, so the 200 frames hold
        // four of them and stay clear of clipping.
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < 200; ++k)
                buffer.setSample (c, k, (float) (k % 50) / 50.0f - 0.5f);

        writer->writeFromAudioSampleBuffer (buffer, 0, 200);
        // The writer has to go before the block is returned: its end completes the header and
        // deletes the stream, which then trims the block to the bytes written.
        writer.reset();
        return block;
    }

    juce::MemoryBlock mp3()
    {
        constexpr int frameBytes = 417;
        // The block starts zeroed, so only the three header bytes at 0, 417 and 834 need setting,
        // and the rest of its 1251 bytes stays silent filler.
        juce::MemoryBlock block ((size_t) (3 * frameBytes), true);
        auto* bytes = static_cast<unsigned char*> (block.getData());

        for (int f = 0; f < 3; ++f)
        {
            bytes[f * frameBytes] = 0xFF;
            bytes[f * frameBytes + 1] = 0xFB;
            bytes[f * frameBytes + 2] = 0x90;
        }

        return block;
    }

    bool write (const juce::File& file, const std::vector<Entry>& entries)
    {
        juce::ZipFile::Builder builder;

        // The builder owns each new stream, and true gives the stream its own copy of the bytes.
        // The fixed time (month 0 is January) keeps the entry dates from changing between runs.
        for (const auto& e : entries)
            builder.addEntry (new juce::MemoryInputStream (e.bytes, true), e.compression, e.name, juce::Time (2024, 0, 1, 12, 0));

        // FileOutputStream appends to a file that exists, so without this a second run would write
        // its archive behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && builder.writeToStream (out, nullptr);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: package-seed-writer FOLDER" << std::endl;
        return 2;
    }

    // A relative argument is resolved against the working directory, and an absolute path is taken
    // as it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    const auto wav = audio (juce::WavAudioFormat(), 16, 2);
    const auto flac = audio (juce::FlacAudioFormat(), 16, 1);
    const auto aiff = audio (juce::AiffAudioFormat(), 16, 2);
    // Shared by two seeds: "side-files" has the song.mid named here, while "no-midi-manifest"
    // leaves it out, so there the reference points at nothing.
    const auto manifest = text ("{\"bpm\": 100, \"durationSeconds\": 2, \"timeSignature\": [3, 4],"
                                " \"timing\": {\"audioOffsetSeconds\": 0.1, \"midi\": \"song.mid\"},"
                                " \"stems\": [{\"family\": 2, \"file\": \"2-bass.flac\", \"gainDb\": -3}]}");

    const std::vector<std::pair<const char*, std::vector<Entry>>> seeds {
        { "stored", { { "song.mid", song(), 0 }, { "1-drums.wav", wav, 0 }, { "2-bass.flac", flac, 0 },
                      { "3-keys.aiff", aiff, 0 }, { "4 strings.mp3", mp3(), 0 } } },
        { "deflated", { { "song.mid", song(), 6 }, { "1-drums.wav", wav, 6 }, { "2-bass.flac", flac, 6 } } },
        { "side-files", { { "manifest.json", manifest, 0 }, { "song.mid", song(), 0 }, { "2-bass.flac", flac, 0 },
                          { "tempo.json", text ("{\"bpm\": 90, \"timeSignature\": [6, 8]}"), 0 },
                          { "delay.json", text ("{\"audioDelayMs\": 25}"), 0 },
                          { "chords.json", text ("[{\"time\": 0.5, \"chord\": \"Am\"}, {\"time\": 1, \"label\": \"C\"}]"), 0 },
                          { "lyrics.json", text ("{\"lyrics\": [{\"time\": 0, \"text\": \"la la\", \"words\": [{\"text\": \"la\"},"
                                                 " {\"text\": \"la\", \"time\": 0.4}]}]}"), 0 } } },
        { "top-folder", { { "Song/song.mid", song(), 0 }, { "Song/drums.wav", wav, 0 }, { "__MACOSX/Song/._drums.wav", wav, 0 },
                          { "Song/.DS_Store", text ("x"), 0 } } },
        { "no-midi", { { "1-drums.wav", wav, 0 }, { "click.flac", flac, 0 } } },
        { "no-midi-manifest", { { "manifest.json", manifest, 0 }, { "2-bass.flac", flac, 0 } } },
    };

    for (const auto& [name, entries] : seeds)
    {
        // The first package that fails ends the run with 1, and those written before it stay in
        // the folder.
        if (! write (folder.getChildFile (juce::String (name) + ".tavro"), entries))
        {
            std::cerr << "package-seed-writer: cannot write " << name << std::endl;
            return 1;
        }
    }

    return 0;
}
