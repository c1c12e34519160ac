#pragma once

#include "song/StemBlockMemory.h"
#include "song/StemSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

/** One decoded block of a streamed stem. blockId works as a sequence lock:
    -1 while empty or being filled, else the block it holds. Samples are
    relaxed atomics so the audio thread may copy while a fill overwrites them;
    the id check afterwards throws such a copy away. The samples live in
    their streamer's StemBlockMemory. */
struct StemBlock
{
    std::atomic<int64_t> blockId { -1 };
    std::atomic<float>* left = nullptr;
    std::atomic<float>* right = nullptr;
};

/** Plays a stem straight out of its package: a thread of its own keeps
    32768-frame blocks decoded at the output rate around the play position
    (the first 16 for good, the current one, the next 41 and the one before in
    a ring of 48), and the audio thread copies from them without a lock.

    Built on the loader thread, preloaded on a pool thread, then started; it
    lives as long as its StemSet and stops its thread when destroyed. A
    deflated stem reads through an InflatedEntryStream, and its thread inflates
    the rest of the entry into the cache whenever no block needs filling.
*/
class StemStreamer  : public juce::Thread,
                      public StreamedStem
{
public:
    static constexpr int blockSize = 32768;
    static constexpr int residentBlocks = 16;
    static constexpr int ringSlots = 48;
    static constexpr int blocksAhead = 41;

    /** What a step of idle work asks for next: another step at once, the
        usual rest before the next one, or no more steps. */
    enum class IdleStep { again, rest, finished };

    /** reader reads the stem's entry of zip, which stays open as long as this.
        idleStep, when given, runs under the reader lock on the streamer thread
        whenever no block needs filling, until it is finished (a deflated entry
        inflates the rest of itself so). */
    StemStreamer (std::shared_ptr<juce::ZipFile> zip, std::unique_ptr<juce::AudioFormatReader> reader,
                  double outputRate, std::function<IdleStep()> idleStep = {});

    /** Signals the thread, waits for it (5000 ms, then on until it ends), frees. */
    ~StemStreamer() override;

    /** Fills the resident blocks, reporting 0.1..1 after each; stops early when
        cancel (may be null) is set. Pool thread, before startStreaming(). */
    void preload (const std::atomic<bool>* cancel, const std::function<void (float)>& progress);

    /** Starts the read-ahead thread at high priority. */
    void startStreaming();

    /** Audio thread: frames [start, start + n) relative to the stem's start;
        false when a needed block was not ready. Never locks, allocates or waits. */
    bool read (int64_t start, int n, float* left, float* right) override;

    /** Wakes the read-ahead thread after a jump. Message thread. */
    void playPositionMoved() override           { notify(); }

    int64_t getLengthFrames() const noexcept    { return lengthFrames; }
    double getFileSampleRate() const noexcept   { return fileSampleRate; }

    /** Decodes block b into slot. Preload and the streamer thread. */
    void fillBlock (int64_t b, StemBlock& slot);

    /** The slot that holds block b. */
    StemBlock& slotFor (int64_t b) noexcept;

private:
    void run() override;

    /** Reads file frames [start, start + n) into both windows from position at. */
    void readSource (int64_t start, int n, int at);

    std::shared_ptr<juce::ZipFile> zip;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::CriticalSection readerLock;
    std::function<IdleStep()> idleStep;     // streamer thread only, once started
    double fileSampleRate = 0.0;
    double ratio = 1.0;             // file rate / output rate
    int64_t lengthFrames = 0;       // output frames
    int64_t blockCount = 0;
    int windowLength = 0;
    StemBlockMemory memory;         // every block's samples, then both windows
    StemBlock resident[residentBlocks];
    StemBlock ring[ringSlots];
    float* sourceLeft = nullptr;
    float* sourceRight = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StemStreamer)
};
