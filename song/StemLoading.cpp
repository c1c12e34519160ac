/*
 * Turns the stems of a manifest into the StemSet that is played. loadStems first walks the stems
 * one after the other on the calling thread and picks a way for each: streamed through an inflated
 * file, streamed straight from the archive, or its bytes read into memory. A thread pool then
 * preloads the streamers and decodes the bytes, with StemLoadContext holding one slot per stem so
 * that the jobs share little but atomics. The results are gathered in manifest order once the jobs
 * have ended, and the streamer threads start last. An error or a cancel returns early and leaves
 * contents.stems untouched.
 */
#include "song/StemLoading.h"

#include "song/InflatedEntryStream.h"
#include "song/MidiCache.h"
#include "song/PackageArchive.h"
#include "song/StemStreamer.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <limits>
#include <new>
#include <thread>

namespace TavroPackage
{

namespace
{
    constexpr int entryReadBufferBytes = 131072;
    // Also the grain of cancelling and progress in decodeStem: at 44100 Hz a chunk is about 6
    // seconds of audio.
    constexpr int decodeChunkFrames = 262144;
    constexpr double decodedRateTolerance = 0.5;   // Hz

    // Room the volume keeps beside every inflated stem of an open.
    constexpr juce::int64 inflateFreeReserveBytes = juce::int64 (256) << 20;
    // Shared by newInflatedFile and removeStaleInflatedFiles. The latter takes the process id from
    // between the first two dashes of the name, so the prefix must hold one dash, at its end.
    const char* const inflatedFilePrefix = "inflated-";

    /** One of the few streams allowed to inflate ahead of need at a time, so
        that 64 deflated stems do not take every processor at once (a stream
        still inflates whatever a block it fills needs). */
    class InflateAheadSlot
    {
    public:
        InflateAheadSlot()
        {
            // Half the processors, within 1 to 8: 8 processors give 4 slots, a single one gives 0
            // raised to 1, so inflating ahead can still go on.
            static const int limit = juce::jlimit (1, 8, juce::SystemStats::getNumCpus() / 2);
            // fetch_add returns the count before this claim, so with a limit of 4 the fifth
            // claimant sees 4 and is refused. Claiming first and checking afterwards keeps two
            // threads from both taking the last slot.
            taken = active.fetch_add (1) < limit;

            if (! taken)
                active.fetch_sub (1);
        }

        ~InflateAheadSlot()
        {
            // A refused claim was already given back in the constructor; giving it back again
            // would let more streams in than the limit.
            if (taken)
                active.fetch_sub (1);
        }

        bool taken = false;

    private:
        static inline std::atomic<int> active { 0 };
    };

    // The idle work of a streamer on an inflated stem. The slot is held for one step only, so
    // streams take turns, and a stream that gets none rests and asks again later. Once inflateMore
    // returns false the streamer drops the step.
    StemStreamer::IdleStep inflateAhead (InflatedEntryStream& stream)
    {
        const InflateAheadSlot slot;

        if (! slot.taken)
            return StemStreamer::IdleStep::rest;

        return stream.inflateMore() ? StemStreamer::IdleStep::again : StemStreamer::IdleStep::finished;
    }

    /** "inflated-<pid>-<n>.part": unique in this process, and tells which process made it. */
    juce::File newInflatedFile (const juce::File& folder)
    {
        static std::atomic<int> next { 0 };
        return folder.getChildFile (inflatedFilePrefix + juce::String ((int) ::getpid()) + "-"
                                    + juce::String (next.fetch_add (1)) + ".part");
    }

    juce::String unreadableStemError (const juce::String& file)
    {
        return "Cannot read the stem " + file + " (use wav, flac or mp3).";
    }

    /** The most frames a stem's bytes can hold by its codec (PCM exactly; a
        FLAC frame of a few bytes carries at most 65535 samples; an MP3 frame
        of 24 bytes or more 1152): a header that declares more is damaged, and
        would otherwise have the decoder allocate for frames that are not there. */
    int64_t maxFramesIn (const juce::String& fileName, const juce::AudioFormatReader& reader, size_t bytes)
    {
        // Lower case here only serves the comparisons below. For PCM the bound is bits over bits
        // per frame: 1000000 bytes of 16-bit stereo hold at most 8000000 / 32 = 250000 frames.
        const auto extension = fileName.fromLastOccurrenceOf (".", false, false).toLowerCase();
        const auto size = (int64_t) bytes;

        if (extension == "wav" || extension == "aif" || extension == "aiff")
            return size * 8 / ((int64_t) juce::jmax (8u, reader.bitsPerSample) * juce::jmax (1u, reader.numChannels));

        if (extension == "flac")
            return size * 8192;

        // 1152 samples in 24 bytes are 48 per byte, so 64 leaves some room above what a real file
        // reaches.
        if (extension == "mp3")
            return size * 64;

        // No bound is known for other extensions; the length checks in decodeStem still hold for
        // them.
        return std::numeric_limits<int64_t>::max();
    }

    /** Raises an atomic to at least value; concurrent callers never lower it. */
    void raiseTo (std::atomic<float>& target, float value)
    {
        float current = target.load();

        // A failed exchange reloads current, so the loop ends either by storing value or by
        // finding that another thread has stored at least as much.
        while (current < value && ! target.compare_exchange_weak (current, value))
        {
        }
    }

    /** The shared state of one stem phase: each job writes only its own slots. */
    struct StemLoadContext
    {
        // Members are initialised in the order of their declaration, so count must stay declared
        // before fractions and the vectors sized by it. The formats are registered here, before
        // the jobs that look them up run in parallel.
        StemLoadContext (std::shared_ptr<juce::ZipFile> zip, const PackageManifest& m, double rate, Progress& p)
            : archive (std::move (zip)), manifest (m), outputRate (rate), progress (p),
              count (m.stems.size()), fractions (std::make_unique<std::atomic<float>[]> (count)),
              streamers (count), bytes (count), errors (count), sources (count)
        {
            formats.registerBasicFormats();

            for (size_t i = 0; i < count; ++i)
                fractions[i].store (0.0f);
        }

        // The mean over the stems, mapped to 0.02..1. With two of four stems done and two at 0.1
        // the sum is 2.2, which gives 0.02 + 0.98 * 0.55 = 0.559. Jobs may call this at the same
        // time and sum slightly different states, hence raiseTo instead of a plain store. It
        // divides by count, so it is called only on behalf of a stem.
        void updateProgress()
        {
            float sum = 0.0f;

            for (size_t i = 0; i < count; ++i)
                sum += fractions[i].load();

            raiseTo (progress.value, 0.02f + 0.98f * sum / (float) count);
        }

        bool cancelled() const      { return progress.cancel.load(); }

        // Runs on a pool thread. A stem with a streamer gets its first blocks filled, one without
        // is decoded from bytes[i].
        void loadStemJob (size_t i)
        {
            auto& spec = manifest.stems[i];
            auto& source = sources[i];

            if (! cancelled())
            {
                source.family = spec.family;
                source.gain = spec.gain;
                source.offsetSamples = offset;

                if (auto& streamer = streamers[i])
                {
                    streamer->preload (&progress.cancel, [this, i] (float f) { fractions[i].store (f); updateProgress(); });
                    source.streamer = streamer;
                }
                else
                {
                    decodeJob (i);
                }

                fractions[i].store (1.0f);
                progress.stemsDone.fetch_add (1);
                updateProgress();
            }

            // Also counted down for a job skipped by a cancel, since loadStems waits for zero. It
            // comes last because the loader thread reads the slots after that.
            unfinished.fetch_sub (1);
        }

        void decodeJob (size_t i)
        {
            const auto& file = manifest.stems[i].file;
            auto& source = sources[i];

            try
            {
                // Opening a stem counted as 0.1 and decoding goes up to 0.8, so half decoded shows
                // 0.45. The rest covers the resampling, and loadStemJob then sets 1.
                const auto reportChunk = [this, i] (float f) { fractions[i].store (0.1f + 0.7f * f); updateProgress(); };

                // decodeStem returns false for a cancel too, which must not be reported as an
                // unreadable stem.
                if (! decodeStem (formats, file, bytes[i], outputRate, &progress.cancel, reportChunk, source.left, source.right)
                     && ! cancelled())
                    errors[i] = unreadableStemError (file);
            }
            catch (const std::bad_alloc&)
            {
                // Running out of memory becomes this stem's error, so the exception does not leave
                // the job and skip its countdown of unfinished.
                source.left = {};
                source.right = {};
                errors[i] = unreadableStemError (file);
            }

            // The reader inside decodeStem used these bytes without a copy and is gone by now, so
            // they can be released while other stems still decode.
            bytes[i].reset();
        }

        std::shared_ptr<juce::ZipFile> archive;
        const PackageManifest& manifest;
        const double outputRate;
        Progress& progress;
        const size_t count;
        juce::AudioFormatManager formats;
        std::unique_ptr<std::atomic<float>[]> fractions;
        std::vector<std::shared_ptr<StemStreamer>> streamers;
        std::vector<juce::MemoryBlock> bytes;
        std::vector<juce::String> errors;
        std::vector<StemSource> sources;
        int64_t offset = 0;
        std::atomic<int> unfinished { 0 };
    };
}

bool isUsableStemReader (const juce::AudioFormatReader* reader)
{
    // The order matters: null is ruled out before the reader is used, and the sample rate is known
    // to be at least minStemSampleRate before it divides the length.
    return reader != nullptr
        && reader->numChannels >= 1 && reader->numChannels <= maxStemChannels
        && reader->bitsPerSample >= minStemBitsPerSample && reader->bitsPerSample <= maxStemBitsPerSample
        && reader->sampleRate >= minStemSampleRate && reader->sampleRate <= maxStemSampleRate
        && reader->lengthInSamples >= 1
        && (double) reader->lengthInSamples / reader->sampleRate <= maxStemSeconds;
}

std::unique_ptr<juce::AudioFormatReader> createStemReader (juce::AudioFormatManager& formats,
                                                           const juce::String& fileName,
                                                           std::unique_ptr<juce::InputStream> stream)
{
    const auto extension = fileName.fromLastOccurrenceOf (".", false, false);
    auto* format = extension.isEmpty() ? nullptr : formats.findFormatForFileExtension (extension);

    if (format == nullptr || stream == nullptr)
        return {};

    // The reader takes the stream over, and the true has the format delete it when no reader can
    // be made, so it has an owner either way.
    return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
}

bool isDeflatedEntry (juce::ZipFile& archive, int index)
{
    // A stored entry streams straight from the archive; JUCE puts a deflated
    // one's inflating stream behind a buffer.
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
    // The stream is opened only to look at its type. A null stream counts as not deflated, and
    // loadStems then goes on to openStreamingReader.
    return dynamic_cast<juce::BufferedInputStream*> (stream.get()) != nullptr;
}

std::unique_ptr<juce::AudioFormatReader> openInflatingReader (juce::AudioFormatManager& formats,
                                                              juce::ZipFile& archive, int index,
                                                              const juce::File& folder,
                                                              InflatedEntryStream*& inflating, bool& cannotWrite)
{
    // Both outputs are set before the first return, so the caller can rely on them whatever the
    // result.
    inflating = nullptr;
    cannotWrite = false;
    const auto* entry = archive.getEntry (index);
    auto stream = openEntryStream (archive, index);

    if (entry == nullptr || stream == nullptr || stream->getTotalLength() != entry->uncompressedSize)
        return {};

    auto inflated = std::make_unique<InflatedEntryStream> (std::move (stream), entry->uncompressedSize,
                                                           newInflatedFile (folder));

    if (! inflated->openedOk())
    {
        // Tells a file that cannot be made from a stem that cannot be read: loadStems stops on the
        // first, but tries the other ways of loading on the second.
        cannotWrite = true;
        return {};
    }

    // Kept because ownership now moves on, from the buffered stream to the reader. The pointer is
    // valid only as long as that reader, and it is handed out only once the reader has proved
    // usable.
    auto* raw = inflated.get();
    auto buffered = std::make_unique<juce::BufferedInputStream> (inflated.release(), entryReadBufferBytes, true);
    auto reader = createStemReader (formats, entry->filename, std::move (buffered));

    if (! isUsableStemReader (reader.get()))
        return {};

    inflating = raw;
    return reader;
}

void removeStaleInflatedFiles (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String (inflatedFilePrefix) + "*"))
    {
        // "inflated-1234-0.part" gives 1234. A name without a number there gives 0 and is left
        // alone.
        const int pid = file.getFileName().fromFirstOccurrenceOf ("-", false, false)
                                          .upToFirstOccurrenceOf ("-", false, false).getIntValue();

        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means that it
        // does not; a failure for lack of permission means that it does, so its file stays. The
        // test for a positive pid matters because kill takes 0 and negative numbers as process
        // groups.
        if (pid > 0 && pid != (int) ::getpid() && ::kill (pid, 0) != 0 && errno == ESRCH)
            file.deleteFile();
    }
}

std::unique_ptr<juce::AudioFormatReader> openStreamingReader (juce::AudioFormatManager& formats,
                                                              juce::ZipFile& archive, int index)
{
    const auto* entry = archive.getEntry (index);
    auto stream = openEntryStream (archive, index);

    // An entry whose stream does not have the declared size is not streamed; loadStems then tries
    // to read it into memory.
    if (entry == nullptr || stream == nullptr || stream->getTotalLength() != entry->uncompressedSize)
        return {};

    auto reader = createStemReader (formats, entry->filename,
                                    std::make_unique<juce::BufferedInputStream> (stream.release(),
                                                                                 entryReadBufferBytes, true));

    return isUsableStemReader (reader.get()) ? std::move (reader) : nullptr;
}

bool decodeStem (juce::AudioFormatManager& formats, const juce::String& fileName,
                 const juce::MemoryBlock& bytes, double outputRate,
                 const std::atomic<bool>* cancel, const std::function<void (float)>& progress,
                 std::vector<float>& left, std::vector<float>& right)
{
    auto reader = createStemReader (formats, fileName, std::make_unique<juce::MemoryInputStream> (bytes, false));

    // The length must fit an int, as buffer positions are ints below, and must be possible for the
    // bytes given before the buffer is allocated from it.
    if (! isUsableStemReader (reader.get()) || reader->lengthInSamples > std::numeric_limits<int>::max()
         || reader->lengthInSamples > maxFramesIn (fileName, *reader, bytes.getSize()))
        return false;

    const int length = (int) reader->lengthInSamples;
    const double fileRate = reader->sampleRate;
    const bool resample = std::abs (fileRate - outputRate) > decodedRateTolerance;
    // Input frames per output frame. A file of 441000 frames at 44100 Hz played at 48000 Hz has a
    // ratio of 0.91875 and becomes 480000 frames.
    const double ratio = fileRate / outputRate;
    const auto outLength = resample ? std::llround (length / ratio) : (long long) length;

    // Checked again because raising the rate lengthens the stem: from 8000 to 48000 Hz it grows
    // sixfold.
    if (outLength > std::numeric_limits<int>::max())
        return false;

    juce::AudioBuffer<float> decoded (2, length);

    for (int pos = 0; pos < length; pos += decodeChunkFrames)
    {
        if (cancel != nullptr && cancel->load())
            return false;

        // The last chunk is what remains: 600000 frames are read as 262144, 262144 and 75712.
        const int chunk = std::min (decodeChunkFrames, length - pos);
        reader->read (&decoded, pos, chunk, pos, true, true);

        if (progress)
            progress ((float) (pos + chunk) / (float) length);
    }

    left.assign ((size_t) outLength, 0.0f);
    right.assign ((size_t) outLength, 0.0f);

    if (resample)
    {
        // The overload that knows the input's length feeds silence past it.
        juce::LagrangeInterpolator leftInterpolator, rightInterpolator;
        // One interpolator per channel, because it carries the last input samples from one output
        // to the next.
        leftInterpolator.process (ratio, decoded.getReadPointer (0), left.data(), (int) outLength, length, 0);
        rightInterpolator.process (ratio, decoded.getReadPointer (1), right.data(), (int) outLength, length, 0);
    }
    else
    {
        std::copy (decoded.getReadPointer (0), decoded.getReadPointer (0) + length, left.begin());
        std::copy (decoded.getReadPointer (1), decoded.getReadPointer (1) + length, right.begin());
    }

    return true;
}

void loadStems (std::shared_ptr<juce::ZipFile> archive, const PackageManifest& manifest, double outputRate,
                Progress& progress, Contents& contents, const juce::File& inflateFolder)
{
    StemLoadContext context (std::move (archive), manifest, outputRate, progress);
    const size_t n = context.count;

    progress.stemsTotal.store ((int32_t) n);
    progress.stemsDone.store (0);
    raiseTo (progress.value, 0.02f);
    juce::int64 inflatedBytes = 0;
    bool staleRemoved = false;

    for (size_t i = 0; i < n; ++i)
    {
        // Leaves the loop only; the check after it reports the cancel.
        if (context.cancelled())
            break;

        const auto& file = manifest.stems[i].file;
        const int index = findEntry (*context.archive, file);

        if (index < 0)
        {
            contents.error = "Stem not found in the .tavro file: " + file;
            return;
        }

        bool streaming = false;

        if (isDeflatedEntry (*context.archive, index))
        {
            // Inflated once into the cache, so a seek back costs a file read.
            if (! staleRemoved)
            {
                // Done once per open, and before the free space is measured, so that space won
                // back here counts.
                removeStaleInflatedFiles (inflateFolder);
                staleRemoved = true;
            }

            // A running total, because the files keep growing after they are opened. With two
            // deflated stems of 100 MiB the second needs 200 + 256 = 456 MiB free.
            inflatedBytes += std::max<juce::int64> (context.archive->getEntry (index)->uncompressedSize, 0);

            if (inflateFolder.getBytesFreeOnVolume() < inflatedBytes + inflateFreeReserveBytes)
            {
                contents.error = cannotWriteError;
                return;
            }

            InflatedEntryStream* inflating = nullptr;
            bool cannotWrite = false;

            if (auto reader = openInflatingReader (context.formats, *context.archive, index, inflateFolder,
                                                   inflating, cannotWrite))
            {
                // The step's raw pointer is valid because the streamer owns the reader, which owns
                // the stream, and the streamer's destructor waits for the thread that runs the
                // step.
                context.streamers[i] = std::make_shared<StemStreamer> (context.archive, std::move (reader), outputRate,
                                                                       [inflating] { return inflateAhead (*inflating); });
                streaming = true;
            }
            else if (cannotWrite)
            {
                contents.error = cannotWriteError;
                return;
            }
        }

        if (streaming)
        {
            // Streamed from its inflated file.
        }
        else if (auto reader = openStreamingReader (context.formats, *context.archive, index))
        {
            context.streamers[i] = std::make_shared<StemStreamer> (context.archive, std::move (reader), outputRate);
        }
        else
        {
            // The last resort: the whole entry goes into memory, up to maxStemEntryBytes, and
            // decodeStem decides later whether it is readable.
            const auto read = readEntry (*context.archive, index, maxStemEntryBytes, context.bytes[i]);

            if (read == EntryRead::tooLarge)
            {
                contents.error = unreadableStemError (file);
                return;
            }

            if (read != EntryRead::ok)
            {
                contents.error = "Stem not found in the .tavro file: " + file;
                return;
            }
        }

        context.fractions[i].store (0.1f);
        context.updateProgress();
    }

    if (context.cancelled())
    {
        contents.cancelled = true;
        return;
    }

    // One offset for the whole song, in output frames: 0.5 s at 48000 Hz is 24000. It and
    // unfinished must be set before the first job is added, since the jobs read the one and count
    // down the other.
    context.offset = (int64_t) std::llround (outputRate * manifest.audioOffsetSeconds);
    context.unfinished.store ((int) n);

    {
        const auto threads = juce::jlimit (2, 8, juce::SystemStats::getNumCpus());
        juce::ThreadPool pool (threads);

        for (size_t i = 0; i < n; ++i)
            pool.addJob ([&context, i] { context.loadStemJob (i); });

        // The pool's destructor drops jobs that are still queued, so the wait has to come first.
        // The block then ends the pool before context, which the jobs hold by reference.
        while (context.unfinished.load() > 0)
            juce::Thread::sleep (10);
    }

    if (context.cancelled())
    {
        contents.cancelled = true;
        return;
    }

    // The first error in manifest order is reported, whichever job failed first.
    for (const auto& error : context.errors)
    {
        if (error.isNotEmpty())
        {
            contents.error = error;
            return;
        }
    }

    auto set = std::make_shared<StemSet>();

    for (size_t i = 0; i < n; ++i)
    {
        auto& source = context.sources[i];
        const auto& spec = manifest.stems[i];
        // A family outside 0..7 is clamped, so 9 shares label 7. Among stems of one family the
        // first label that is not empty wins.
        auto& label = set->labels[(size_t) juce::jlimit (0, 7, spec.family)];

        if (label.empty() && spec.label.isNotEmpty())
            label = spec.label.toStdString();

        // Taken before source is moved into the set below. A streamed stem has empty sample
        // vectors, so its length comes from the streamer.
        const int64_t length = context.streamers[i] != nullptr ? context.streamers[i]->getLengthFrames()
                                                               : (int64_t) source.left.size();
        set->lengthSamples = std::max (set->lengthSamples, length + source.offsetSamples);
        set->stems.push_back (std::move (source));
    }

    // Only after the whole load has succeeded, so a failed or cancelled open starts no streamer
    // thread, and preload has finished before run begins.
    for (auto& streamer : context.streamers)
        if (streamer != nullptr)
            streamer->startStreaming();

    raiseTo (progress.value, 1.0f);
    contents.stems = std::move (set);
}

} // namespace TavroPackage
