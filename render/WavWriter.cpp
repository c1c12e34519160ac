/*
 * Writes a range of float channels block by block through a CheckedFileStream that the WAV writer
 * takes over. Failure can show while writing or only once the writer has finished and closed the
 * stream, so both are checked, and either way the partial file is deleted.
 */
#include "render/WavWriter.h"

#include "render/CheckedFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

bool writeWavFile (const juce::File& file, const std::vector<std::vector<float>>& channels,
                   juce::int64 startSample, juce::int64 numSamples, double sampleRate, juce::String& error)
{
    file.deleteFile();

    // Shared with the stream because it is read after the writer has destroyed the stream.
    auto outcome = std::make_shared<CheckedFileStream::Outcome>();
    auto stream = std::make_unique<CheckedFileStream> (file, 32768, outcome);
    if (! stream->openedOk())
    {
        error = "Cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(), 24, {}, 0));
    if (writer == nullptr)
    {
        error = "Cannot create the WAV file " + file.getFileName();
        return false;   // the stream is still ours and goes here
    }
    stream.release();   // the writer owns it now

    const auto failed = [&]
    {
        // Closes the file before it is deleted.
        writer.reset();
        file.deleteFile();
        error = "Writing " + file.getFileName() + " failed (disk full?)";
        return false;
    };

    constexpr juce::int64 chunk = 65536;
    std::vector<const float*> pointers (channels.size());

    for (juce::int64 done = 0; done < numSamples; done += chunk)
    {
        // The last block may be shorter: 100000 frames are written as 65536 and 34464. Every
        // channel must hold at least startSample + numSamples values, as nothing here checks it.
        const int n = (int) std::min (chunk, numSamples - done);
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + startSample + done;

        if (! writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), n))
            return failed();
    }

    writer.reset();   // completes the header, then closes the stream
    if (! CheckedFileStream::completed (file, *outcome))
    {
        file.deleteFile();
        error = "Writing " + file.getFileName() + " failed (disk full?)";
        return false;
    }

    return true;
}
