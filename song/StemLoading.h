#pragma once

#include "song/TavroPackage.h"

class InflatedEntryStream;

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The stem phase of opening a package: a StemStreamer per stem that can be
    read straight from the archive, the others decoded into memory at the
    output rate, in parallel on a thread pool. Package loader thread.
*/
namespace TavroPackage
{
    // A stem outside these bounds is refused as unreadable.
    constexpr double minStemSampleRate = 8000.0, maxStemSampleRate = 384000.0;
    constexpr double maxStemSeconds = maxDurationSeconds;

    // JUCE's WAV and AIFF readers copy through a 5760-byte buffer a whole
    // number of frames at a time: a larger frame would never advance them,
    // and a frame of less than a byte divides by zero.
    constexpr unsigned int maxStemChannels = 64, minStemBitsPerSample = 8, maxStemBitsPerSample = 64;

    /** True when the reader has 1 to maxStemChannels channels of
        minStemBitsPerSample to maxStemBitsPerSample bits, a sane rate and a
        length of 1 frame up to maxStemSeconds. */
    bool isUsableStemReader (const juce::AudioFormatReader* reader);

    /** A reader by the codec that the file name's extension names (formats are
        never tried in turn); null when it names none or the data is not of it. */
    std::unique_ptr<juce::AudioFormatReader> createStemReader (juce::AudioFormatManager& formats,
                                                               const juce::String& fileName,
                                                               std::unique_ptr<juce::InputStream> stream);

    /** A reader on the entry through a buffered stream, when the entry streams
        its uncompressed size; null otherwise or when the data is unreadable. */
    std::unique_ptr<juce::AudioFormatReader> openStreamingReader (juce::AudioFormatManager& formats,
                                                                  juce::ZipFile& archive, int index);

    /** True when the entry is stored deflated (it then seeks back only by
        inflating again from its start). */
    bool isDeflatedEntry (juce::ZipFile& archive, int index);

    /** The same on a deflated entry, read through an InflatedEntryStream whose
        file lies in folder; inflating gets the stream (owned by the reader).
        Null when unreadable, or with cannotWrite set when the file cannot be made. */
    std::unique_ptr<juce::AudioFormatReader> openInflatingReader (juce::AudioFormatManager& formats,
                                                                  juce::ZipFile& archive, int index,
                                                                  const juce::File& folder,
                                                                  InflatedEntryStream*& inflating, bool& cannotWrite);

    /** Deletes inflated files in folder left by processes that no longer run. */
    void removeStaleInflatedFiles (const juce::File& folder);

    /** Decodes the bytes of audio file fileName into left and right at outputRate
        (a mono file in both). False when unreadable or cancelled; progress gets
        0..1 per chunk. */
    bool decodeStem (juce::AudioFormatManager& formats, const juce::String& fileName,
                     const juce::MemoryBlock& bytes, double outputRate,
                     const std::atomic<bool>* cancel, const std::function<void (float)>& progress,
                     std::vector<float>& left, std::vector<float>& right);

    /** Loads the manifest's stems into contents (stems, error or cancelled).
        Deflated stems are inflated into files of inflateFolder, which must
        have room for them; each file goes with its stem. */
    void loadStems (std::shared_ptr<juce::ZipFile> archive, const PackageManifest& manifest, double outputRate,
                    Progress& progress, Contents& contents, const juce::File& inflateFolder);
}
