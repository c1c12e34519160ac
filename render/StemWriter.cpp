/*
 * Hands a stem's blocks from the rendering thread through a ring buffer to an encoder thread,
 * which writes the same samples to each open file. The caller opens, writes repeatedly and then
 * finishes; finish drains the queue, joins the thread and only then judges the files. The encoder
 * holds back the newest frames so that a fade can still be applied at the end. The mutex guards
 * changes to the queue counters and end flags, while block contents, peak and the failed file's
 * index rely on those counters and the join. Without a thread, encoding happens inside write and
 * finish.
 */
#include "render/StemWriter.h"

#include "render/CheckedFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
    // About 5 s of audio (2 MB): room for the encoder to fall behind a while.
    constexpr size_t queueBlocks = 256;
    constexpr int streamBuffer = 32768;

    /** One file of the stem: its stream's outcome and its writer. */
    struct StemFile
    {
        juce::File file;
        bool flac = false;
        std::shared_ptr<CheckedFileStream::Outcome> outcome = std::make_shared<CheckedFileStream::Outcome>();
        std::unique_ptr<juce::AudioFormatWriter> writer;

        juce::String failedText() const     { return "Writing " + file.getFileName() + " failed (disk full?)"; }
    };
}

struct StemWriter::Encoder
{
    struct Block
    {
        float left[blockFrames], right[blockFrames];
        int frames = 0;
    };

    double rate = 48000.0;
    std::vector<StemFile> files;   // the WAV first: its failure is the one reported

    // Between the pass (head) and the encoder thread (tail).
    std::vector<Block> queue = std::vector<Block> (queueBlocks);
    // Running counts that are not wrapped: head 300 and tail 290 mean 10 waiting blocks, and the
    // next one goes to slot 300 % 256 = 44. Equal counts mean an empty queue.
    size_t head = 0, tail = 0;
    bool ending = false, abandoned = false, fade = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> failed { false };
    std::thread thread;
    bool threaded = false, finished = false;

    // The encoder's own: the frames held back for a fade, at most fadeFrames
    // once a block is done.
    std::vector<float> heldLeft, heldRight;
    float peak = 0.0f;
    // Index into files, -1 for none; finish reads it after the join.
    int failedFile = -1;

    void add (const Block& b)
    {
        heldLeft.insert (heldLeft.end(), b.left, b.left + b.frames);
        heldRight.insert (heldRight.end(), b.right, b.right + b.frames);
        if (heldLeft.size() <= (size_t) fadeFrames)
            return;

        // Everything older than the last 4800 frames goes out: the first four full blocks make
        // 4096 and stay, the fifth makes 5120 and releases 320.
        const auto n = heldLeft.size() - (size_t) fadeFrames;
        writeOut (heldLeft.data(), heldRight.data(), (int) n);
        heldLeft.erase (heldLeft.begin(), heldLeft.begin() + (ptrdiff_t) n);
        heldRight.erase (heldRight.begin(), heldRight.begin() + (ptrdiff_t) n);
    }

    void end()
    {
        // The last frames of the stem, so sample n - 1 - i gets i / fadeFrames.
        const auto held = (int) heldLeft.size();
        if (fade)
            for (int i = 0; i < std::min (held, fadeFrames); ++i)
            {
                // The last frame gets 0 and the 4800th from the end 4799/4800. A stem of only 1000
                // frames starts at 999/4800, since the slope does not adapt to the length.
                const float gain = (float) i / (float) fadeFrames;
                heldLeft[(size_t) (held - 1 - i)] *= gain;
                heldRight[(size_t) (held - 1 - i)] *= gain;
            }
        writeOut (heldLeft.data(), heldRight.data(), held);
    }

    void writeOut (const float* left, const float* right, int n)
    {
        // After a failure, blocks are still taken from the queue but dropped here, for both files.
        if (n <= 0 || failed.load())
            return;

        // Measured with the fade in place, because end applies it before calling this.
        for (int i = 0; i < n; ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });

        const float* channels[] = { left, right };
        for (size_t f = 0; f < files.size(); ++f)
            if (! files[f].writer->writeFromFloatArrays (channels, 2, n))
            {
                failedFile = (int) f;
                // Set under the mutex so that a write about to wait cannot miss the notification.
                const std::lock_guard<std::mutex> sl (mutex);
                failed.store (true);
                changed.notify_all();
                return;
            }
    }

    void run()
    {
        // On a busy machine the renders come first: they set the job's pace,
        // and the queue lets the encoder catch up.
        setpriority (PRIO_PROCESS, (id_t) gettid(), std::min (19, getpriority (PRIO_PROCESS, (id_t) gettid()) + 5));

        for (;;)
        {
            {
                std::unique_lock<std::mutex> sl (mutex);
                changed.wait (sl, [this] { return tail != head || ending || abandoned; });
                // An ending stem leaves the loop only once the queue is empty; an abandoned one
                // leaves with blocks still waiting.
                if (abandoned || tail == head)
                    break;
            }

            add (queue[tail % queueBlocks]);
            {
                const std::lock_guard<std::mutex> sl (mutex);
                // Advanced only after add has read the block, because this frees the slot for
                // write to refill.
                ++tail;
            }
            changed.notify_all();
        }

        if (! abandoned)
            end();
    }

    void stopThread (bool abandon)
    {
        {
            const std::lock_guard<std::mutex> sl (mutex);
            (abandon ? abandoned : ending) = true;
        }
        changed.notify_all();
        // Not joinable when no thread was started or finish has already joined it.
        if (thread.joinable())
            thread.join();
    }

    void removeFiles()
    {
        for (auto& f : files)
        {
            // Closes the file before it is deleted.
            f.writer.reset();
            f.file.deleteFile();
        }
    }
};

StemWriter::StemWriter (const juce::File& wav, const juce::File& flac, double sampleRate)
    : encoder (std::make_unique<Encoder>())
{
    encoder->rate = sampleRate;
    for (const auto& [file, isFlac] : { std::pair { wav, false }, std::pair { flac, true } })
        if (file != juce::File())
        {
            StemFile f;
            f.file = file;
            f.flac = isFlac;
            encoder->files.push_back (std::move (f));
        }
}

StemWriter::~StemWriter()
{
    // A failed finish leaves this false, so the cleanup runs again after it.
    if (encoder->finished)
        return;

    encoder->stopThread (true);
    encoder->removeFiles();
}

bool StemWriter::open (juce::String& error)
{
    for (auto& f : encoder->files)
    {
        // FileOutputStream appends to an existing file.
        f.file.deleteFile();
        auto stream = std::make_unique<CheckedFileStream> (f.file, streamBuffer, f.outcome, CheckedFileStream::Flush::toSystem);
        if (! stream->openedOk())
        {
            error = "Cannot write " + f.file.getFullPathName();
            return false;
        }

        if (f.flac)
            f.writer.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), encoder->rate, 2, 24, {}, 5));
        else
            f.writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), encoder->rate, 2, 24, {}, 0));

        // The unique_ptr still owns the stream here and closes it on return.
        if (f.writer == nullptr)
        {
            error = (f.flac ? "Cannot create the FLAC file " : "Cannot create the WAV file ") + f.file.getFileName();
            return false;
        }
        stream.release();   // the writer owns it now
    }

    try
    {
        // Started once the last writer exists, since the encoder uses files without a lock.
        encoder->thread = std::thread ([e = encoder.get()] { e->run(); });
        encoder->threaded = true;
    }
    catch (const std::system_error&)
    {
        encoder->threaded = false;   // no thread to spare: write encodes on the caller's thread
    }
    return true;
}

bool StemWriter::write (const float* left, const float* right, int frames)
{
    auto& e = *encoder;
    frames = std::clamp (frames, 0, blockFrames);

    if (! e.threaded)
    {
        Encoder::Block b;
        std::copy (left, left + frames, b.left);
        std::copy (right, right + frames, b.right);
        b.frames = frames;
        e.add (b);
        return ! e.failed.load();
    }

    {
        std::unique_lock<std::mutex> sl (e.mutex);
        e.changed.wait (sl, [&e] { return e.head - e.tail < queueBlocks || e.failed.load(); });
        if (e.failed.load())
            return false;
    }

    // The encoder reads only blocks below head: this one is the pass's alone.
    auto& b = e.queue[e.head % queueBlocks];
    std::copy (left, left + frames, b.left);
    std::copy (right, right + frames, b.right);
    b.frames = frames;
    {
        const std::lock_guard<std::mutex> sl (e.mutex);
        ++e.head;
    }
    e.changed.notify_all();
    return true;
}

bool StemWriter::finish (bool fadeOut, juce::String& error)
{
    auto& e = *encoder;
    // Set before stopThread, whose flag, changed under the mutex, makes it visible to the encoder.
    e.fade = fadeOut;
    if (e.threaded)
        e.stopThread (false);
    else
        e.end();

    // Closing a writer completes its header; the outcome tells whether every byte reached the disk.
    int failedFile = e.failedFile;
    for (size_t f = 0; f < e.files.size(); ++f)
    {
        // Each writer is closed even after a failure; the first failure found is kept, and one
        // from encoding takes precedence.
        e.files[f].writer.reset();
        if (failedFile < 0 && ! CheckedFileStream::completed (e.files[f].file, *e.files[f].outcome))
            failedFile = (int) f;
    }

    if (failedFile >= 0)
    {
        error = e.files[(size_t) failedFile].failedText();
        e.removeFiles();
        return false;
    }

    e.finished = true;
    return true;
}

float StemWriter::peak() const noexcept
{
    // Meaningful after finish: until the join, the encoder changes it without a lock.
    return encoder->peak;
}
