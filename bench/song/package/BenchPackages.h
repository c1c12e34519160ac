#pragma once

// Packages for the benchmarks: eight five-minute stems of tone and noise as
// stored WAV, stored FLAC or deflated WAV. Made once and kept in
// $TAVRO_BENCH_DIR (default: the system's temporary folder) between runs.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace tavro::bench
{

// Benchmarks pass these values as integer arguments and cast them back.
enum class StemKind { storedWav, storedFlac, deflatedWav };

inline const char* kindName (StemKind kind)
{
    switch (kind)
    {
        case StemKind::storedWav:   return "stored-wav";
        case StemKind::storedFlac:  return "stored-flac";
        case StemKind::deflatedWav: return "deflated-wav";
    }

    return "";
}

inline juce::File benchFolder()
{
    const char* dir = std::getenv ("TAVRO_BENCH_DIR");
    // A variable that is set but empty counts as unset.
    const auto folder = dir != nullptr && dir[0] != 0
                          ? juce::File (juce::String::fromUTF8 (dir))
                          : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavro-bench");
    folder.createDirectory();
    return folder;
}

constexpr int stemCount = 8;
constexpr double stemRate = 48000.0;
constexpr int stemSeconds = 300;

inline juce::String stemName (int i, StemKind kind)
{
    // The leading number runs from 1 to 7 and then wraps, so stems 0 and 7 both start with 1; the
    // part number keeps "stems/1-part0.wav" and "stems/1-part7.wav" apart.
    return "stems/" + juce::String (i % 7 + 1) + "-part" + juce::String (i)
           + (kind == StemKind::storedFlac ? ".flac" : ".wav");
}

/** Writes one stem: a tone per stem with a little noise, so FLAC has work to do. */
inline bool writeStem (const juce::File& file, int index, bool flac, int seconds = stemSeconds)
{
    std::unique_ptr<juce::AudioFormat> format;

    if (flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), stemRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::Random random (index + 1);
    juce::AudioBuffer<float> buffer (2, 48000);
    const double frequency = 110.0 * (index + 1);

    for (int second = 0; second < seconds; ++second)
    {
        for (int k = 0; k < 48000; ++k)
        {
            const double t = (second * 48000.0 + k) / stemRate;
            const auto tone = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t));
            buffer.setSample (0, k, tone + 0.02f * (random.nextFloat() - 0.5f));
            buffer.setSample (1, k, tone * 0.8f + 0.02f * (random.nextFloat() - 0.5f));
        }

        writer->writeFromAudioSampleBuffer (buffer, 0, 48000);
    }

    return true;
}

/** Writes the builder's archive through a partial file moved into place. */
inline bool writePackage (juce::ZipFile::Builder& builder, const juce::File& package)
{
    const auto partial = package.getSiblingFile (package.getFileName() + ".part");

    {
        partial.deleteFile();
        juce::FileOutputStream out (partial);

        if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
            return false;
    }

    return partial.moveFileTo (package);
}

/** The package of eight stems of a kind, made when it is not there yet. */
inline juce::File benchPackage (StemKind kind)
{
    const auto folder = benchFolder();
    const auto package = folder.getChildFile (juce::String ("bench-") + kindName (kind) + ".tavro");

    if (package.existsAsFile() && package.getSize() > 0)
        return package;

    juce::ZipFile::Builder builder;
    juce::Array<juce::File> stems;

    for (int i = 0; i < stemCount; ++i)
    {
        const auto stem = folder.getChildFile ("stem-" + juce::String (i) + (kind == StemKind::storedFlac ? ".flac" : ".wav"));

        if (! writeStem (stem, i, kind == StemKind::storedFlac))
            return {};

        stems.add (stem);
        builder.addFile (stem, kind == StemKind::deflatedWav ? 6 : 0, stemName (i, kind));
    }

    const bool written = writePackage (builder, package);

    for (const auto& stem : stems)
        stem.deleteFile();

    return written ? package : juce::File();
}

/** A package of count stems of a kind, seconds long, made of eight distinct
    stems used in turn; made when it is not there yet. */
inline juce::File benchManyStemPackage (StemKind kind, int count, int seconds)
{
    const auto folder = benchFolder();
    const auto package = folder.getChildFile (juce::String ("bench-") + kindName (kind) + "-" + juce::String (count)
                                              + "x" + juce::String (seconds) + "s.tavro");

    if (package.existsAsFile() && package.getSize() > 0)
        return package;

    const bool flac = kind == StemKind::storedFlac;
    juce::ZipFile::Builder builder;
    juce::Array<juce::File> stems;

    for (int i = 0; i < std::min (count, stemCount); ++i)
    {
        const auto stem = folder.getChildFile ("stem-" + juce::String (i) + "-" + juce::String (seconds) + "s"
                                               + (flac ? ".flac" : ".wav"));
        const auto partial = stem.getSiblingFile (stem.getFileName() + ".part");

        if (! stem.existsAsFile() && ! (writeStem (partial, i, flac, seconds) && partial.moveFileTo (stem)))
            return {};

        stems.add (stem);
    }

    for (int i = 0; i < count; ++i)
        builder.addFile (stems[i % stems.size()], kind == StemKind::deflatedWav ? 6 : 0,
                         "stems/" + juce::String (i % 7 + 1) + "-part" + juce::String (i) + (flac ? ".flac" : ".wav"));

    return writePackage (builder, package) ? package : juce::File();
}

/** A package of count five-minute FLAC stems, stored. */
inline juce::File benchFlacPackage (int count)
{
    return benchManyStemPackage (StemKind::storedFlac, count, stemSeconds);
}

} // namespace tavro::bench
