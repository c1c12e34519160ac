#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Writes a stereo stem to disk while it is rendered, block by block: a
    24-bit WAV, a 24-bit FLAC (quality 5) or both from the same samples. The
    encoding runs on a thread of its own, so that it overlaps the rendering,
    and only a few blocks wait in memory whatever the stem's length. The last
    0.1 s are held back until finish, which can fade them out.

    One thread (the pass's) calls every function.
*/
class StemWriter
{
public:
    /** The most frames one write hands over. */
    static constexpr int blockFrames = 1024;

    /** The fade at the end of a stem that was cut: 0.1 s at 48000 Hz. */
    static constexpr int fadeFrames = 4800;

    /** Either file may be a null File: it is not written. */
    StemWriter (const juce::File& wav, const juce::File& flac, double sampleRate);

    /** A stem not finished (a stop, a failure) leaves no file behind. */
    ~StemWriter();

    /** Replaces the files with new, empty stems; false with a text for the user. */
    bool open (juce::String& error);

    /** Queues frames of both channels, at most blockFrames; waits while the
        encoder is behind. False once writing has failed: finish tells why. */
    bool write (const float* left, const float* right, int frames);

    /** Writes what is left, with fadeOut faded linearly to 0 over its last
        fadeFrames frames, and completes the files. False with a text when a
        file could not be completely written (a full disk included); the files
        are gone then. */
    bool finish (bool fadeOut, juce::String& error);

    /** The largest absolute sample of the finished stem, the fade applied. */
    float peak() const noexcept;

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder;

    JUCE_DECLARE_NON_COPYABLE (StemWriter)
};
