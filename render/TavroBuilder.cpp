// Writing a package: the optional FLAC conversion and the archive, streamed
// from the files, which replaces the target only once it is complete.

#include "render/TavroBuilder.h"

#include "render/CheckedFileStream.h"
#include "render/StoredZipWriter.h"
#include "render/WorkFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <system_error>
#include <thread>

// Copies the audio in chunks from a reader to a FLAC writer. It returns false with error set on a
// failure, but with error untouched when progress asked to stop. progress runs on the calling
// thread, which in build is usually a worker.
bool TavroBuilder::convertToFlac (const juce::File& source, const juce::File& destination,
                                  const std::function<bool (float)>& progress, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
    if (reader == nullptr)
    {
        error = "Cannot read " + source.getFileName();
        return false;
    }

    // FileOutputStream appends to an existing file.
    destination.deleteFile();
    // Shared, because the stream is destroyed together with the writer while its outcome is still
    // needed afterwards.
    auto outcome = std::make_shared<CheckedFileStream::Outcome>();
    auto stream = std::make_unique<CheckedFileStream> (destination, 32768, outcome);
    if (! stream->openedOk())
    {
        error = "Cannot write to the temporary folder.";
        return false;
    }

    const bool isFloat = reader->usesFloatingPointData;
    // FLAC stores integers, so floating point audio becomes 24 bits, as does anything above 16; 8
    // and 16 bit sources give 16.
    const int bits = isFloat || reader->bitsPerSample > 16 ? 24 : 16;
    // FLAC holds at most 8 channels; further ones are left out.
    const int channels = (int) std::min<unsigned int> (reader->numChannels, 8);

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (stream.get(), reader->sampleRate, (unsigned int) channels, bits, {}, 5));
    // Without a writer the stream still belongs to the unique_ptr, which closes it on return. That
    // is why release comes only after this check.
    if (writer == nullptr)
    {
        error = "Cannot create a FLAC file for " + source.getFileName();
        return false;
    }
    stream.release();   // the writer owns it now

    constexpr int chunk = 65536;
    const juce::int64 length = reader->lengthInSamples;
    juce::AudioBuffer<float> floats (isFloat ? channels : 0, isFloat ? chunk : 0);
    juce::HeapBlock<int> ints;
    std::vector<int*> intChannels;
    if (! isFloat)
    {
        // One spare channel's worth: read() may ask for a terminating pointer.
        ints.calloc ((size_t) chunk * (size_t) channels);
        // The channels lie one after another in a single block, each 65536 samples long.
        for (int c = 0; c < channels; ++c)
            intChannels.push_back (ints.get() + (size_t) c * chunk);
        intChannels.push_back (nullptr);
    }

    for (juce::int64 done = 0; done < length; )
    {
        // 150000 samples make two chunks of 65536 and a last one of 18928.
        const int n = (int) std::min<juce::int64> (chunk, length - done);
        bool written = false;

        if (isFloat)
        {
            reader->read (&floats, 0, n, done, true, true);
            written = writer->writeFromAudioSampleBuffer (floats, 0, n);
        }
        else
        {
            // Integer sources stay integers from reader to writer, without a detour through float.
            reader->read (intChannels.data(), channels, done, n, false);
            written = writer->write (const_cast<const int**> (intChannels.data()), n);
        }

        if (! written)
        {
            error = "Writing FLAC failed for " + source.getFileName();
            return false;
        }

        done += n;
        if (progress != nullptr && ! progress ((float) ((double) done / (double) std::max<juce::int64> (length, 1))))
            return false;
    }

    // The check below is only meaningful after this, since closing can still write buffered data
    // and fail.
    writer.reset();   // finishes the file and closes the stream
    if (! CheckedFileStream::completed (destination, *outcome))
    {
        error = "Writing FLAC failed for " + source.getFileName();
        return false;
    }
    return true;
}

namespace
{
    using Progress = std::function<bool (float, const juce::String&)>;

    /** One file that goes into the package; with FLAC a convertible stem
        is converted first, into the work folder, on a thread of its own. */
    struct Item
    {
        const TavroBuilder::Plan::Entry* entry;
        juce::String name;
        juce::File source;
        juce::int64 size = 0;
        std::atomic<float> fraction { 0.0f };
        std::atomic<bool> finished { false };
        bool converted = false;
        juce::String error;
    };

    struct Contents
    {
        std::vector<std::unique_ptr<Item>> items;   // in plan order
        std::vector<Item*> conversions;             // the items converted to FLAC
        juce::int64 conversionBytes = 0;            // the size of their sources
    };

    bool fail (TavroBuilder::Result& result, const juce::String& message)
    {
        result.message = message;
        return false;
    }

    /** What goes in, in plan order; false when a stem is to be converted
        and there is no work folder. */
    bool listContents (const TavroBuilder::Plan& plan, bool convertToFlac, const juce::File& work, Contents& contents)
    {
        std::set<juce::String> written;
        for (const auto& entry : plan.entries)
        {
            const auto name = TavroBuilder::archiveName (entry, convertToFlac);
            if (! written.insert (name.toLowerCase()).second)
                continue;   // planFolder warned: only the first of such names goes in

            auto item = std::make_unique<Item>();
            item->entry = &entry;
            item->name = name;
            item->source = entry.source;
            if (convertToFlac && entry.convertible)
            {
                if (work == juce::File())
                    return false;
                item->source = work.getChildFile (entry.source.getFileNameWithoutExtension() + ".flac");
                item->size = entry.source.getSize();
                contents.conversionBytes += item->size;
                contents.conversions.push_back (item.get());
            }
            contents.items.push_back (std::move (item));
        }
        return true;
    }

    /** Starts up to one thread per processor thread, each running convert;
        with no thread to spare convert runs here, before this returns. */
    std::vector<std::thread> startConverters (const std::function<void()>& convert, size_t conversions)
    {
        std::vector<std::thread> workers;
        const auto threads = std::min<size_t> (conversions, std::max (1u, std::thread::hardware_concurrency()));
        try
        {
            for (size_t i = 0; i < threads; ++i)
                workers.emplace_back (convert);
        }
        catch (const std::system_error&)
        {
            if (workers.empty())
                convert();   // converted here, one after another
        }
        return workers;
    }

    /** Calls progress on the calling thread, with the stems named in plan
        order, until every conversion is finished, one fails or progress
        cancels; the error of the first that failed. */
    juce::String followConversions (const Contents& contents, const Progress& progress, bool& cancelled)
    {
        for (auto* c : contents.conversions)
        {
            const auto text = "Converting " + c->entry->source.getFileName() + " to FLAC";
            for (;;)
            {
                const bool finished = c->finished.load();
                double doneBytes = 0.0;
                for (auto* other : contents.conversions)
                    doneBytes += (double) other->size * (other->finished.load() && other->converted ? 1.0 : (double) other->fraction.load());

                if (progress != nullptr && ! progress ((float) (doneBytes * 0.9 / (double) std::max<juce::int64> (contents.conversionBytes, 1)), text))
                    cancelled = true;
                if (cancelled || finished)
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            if (cancelled)
                return {};
            if (! c->converted && c->error.isNotEmpty())
                return c->error;
        }
        return {};
    }

    /** The convertible stems converted side by side; false when one fails
        or progress cancels. */
    bool convertStems (const Contents& contents, const Progress& progress, TavroBuilder::Result& result)
    {
        std::atomic<bool> cancel { false };
        std::atomic<size_t> next { 0 };
        const auto convert = [&]
        {
            for (size_t i; (i = next.fetch_add (1)) < contents.conversions.size();)
            {
                auto& c = *contents.conversions[i];
                c.converted = ! cancel.load()
                           && TavroBuilder::convertToFlac (c.entry->source, c.source, [&] (float f)
                              {
                                  c.fraction.store (f);
                                  return ! cancel.load();
                              }, c.error);
                c.finished.store (true);
            }
        };

        auto workers = startConverters (convert, contents.conversions.size());
        const auto error = followConversions (contents, progress, result.cancelled);
        cancel.store (true);
        for (auto& w : workers)
            w.join();

        if (result.cancelled || error.isNotEmpty())
            return fail (result, result.cancelled ? juce::String() : error);
        return true;
    }

    /** The archive's entries; false when one of the files cannot be read. */
    bool listEntries (const Contents& contents, std::vector<StoredZipWriter::Entry>& entries, TavroBuilder::Result& result)
    {
        for (const auto& item : contents.items)
        {
            // Read through a stream, never as a link: a symbolic link's target goes in as its data.
            if (! juce::FileInputStream (item->source).openedOk())
                return fail (result, "Cannot read " + item->entry->source.getFileName());
            entries.push_back ({ item->source, item->name, item->entry->source.getLastModificationTime() });
        }
        return true;
    }

    /** Writes the archive into part, checked to the last byte; false with
        part removed when it cannot or progress cancels. */
    bool writeArchive (const Contents& contents, const std::vector<StoredZipWriter::Entry>& entries,
                       const juce::File& part, const juce::File& target, const Progress& progress,
                       juce::int64 sizeLimit, TavroBuilder::Result& result)
    {
        const juce::String writing = "Writing the .tavro file (no compression)";
        if (progress != nullptr && ! progress (0.92f, writing))
        {
            result.cancelled = true;
            return fail (result, {});
        }

        part.deleteFile();
        auto outcome = std::make_shared<CheckedFileStream::Outcome>();
        auto stream = std::make_unique<CheckedFileStream> (part, 16384, outcome);
        if (! stream->openedOk())
        {
            const auto reason = stream->getStatus().getErrorMessage();
            stream.reset();
            part.deleteFile();
            return fail (result, "Cannot write " + target.getFullPathName() + " (" + reason + ")");
        }

        // Known before a byte is written: a package the format cannot hold is not written at all.
        if (StoredZipWriter::archiveSize (entries) >= sizeLimit)
        {
            stream.reset();
            part.deleteFile();
            return fail (result, "The package would be larger than 4 GB, which the zip format used here cannot hold. "
                                 "Use FLAC or MP3, or split the song.");
        }

        juce::File unreadable;
        const auto wrote = StoredZipWriter::write (entries, *stream, [&] (double fraction)
        {
            return progress == nullptr || progress (0.92f + 0.08f * (float) std::min (fraction, 0.999), writing);
        }, unreadable);
        stream.reset();

        if (wrote == StoredZipWriter::Outcome::written && CheckedFileStream::completed (part, *outcome))
            return true;

        part.deleteFile();
        if (wrote == StoredZipWriter::Outcome::cancelled)
        {
            result.cancelled = true;
            return fail (result, {});
        }
        if (wrote == StoredZipWriter::Outcome::unreadable)
            for (const auto& item : contents.items)
                if (item->source == unreadable)
                    return fail (result, "Cannot read " + item->entry->source.getFileName());
        return fail (result, "Writing the zip file failed.");
    }
}

TavroBuilder::Result TavroBuilder::build (const Plan& plan, bool convertToFlac, const juce::File& target,
                                          const std::function<bool (float, const juce::String&)>& progress,
                                          juce::int64 sizeLimit)
{
    Result result;
    if (plan.stemCount == 0 && ! plan.hasMidi)
    {
        result.message = "Nothing to put in the file.";
        return result;
    }

    const auto work = WorkFolder::createNew ("Tavro2-maker-");
    const auto part = target.getSiblingFile (target.getFileName() + ".part");
    Contents contents;
    std::vector<StoredZipWriter::Entry> entries;
    const bool written = (listContents (plan, convertToFlac, work, contents)
                              || fail (result, "Cannot write to the temporary folder."))
                      && (contents.conversions.empty() || convertStems (contents, progress, result))
                      && listEntries (contents, entries, result)
                      && writeArchive (contents, entries, part, target, progress, sizeLimit, result);
    if (work != juce::File())
        work.deleteRecursively();
    if (! written)
        return result;

    // rename(2) replaces the old package in one step; it stays until then.
    if (std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        part.deleteFile();
        result.message = "Could not save " + target.getFullPathName();
        return result;
    }

    if (progress != nullptr)
        progress (1.0f, "Done");
    result.ok = true;
    result.sizeBytes = target.getSize();
    return result;
}
