#pragma once

// An audio device type for tests, "Loopback test": one output device and the
// inputs "Loopback" (2), "Loopback Mono" (1) and "No Input". Its input plays
// a sound module: a message the test MIDI port receives at wall time t sounds
// at stream sample (t + delayMs - stream start) x rate / 1000, a tone burst
// per note-on, or real notes from a LoopbackSound. Blocks are paced by the
// wall clock: block k (stream samples kB .. (k + 1)B - 1) is delivered once
// their time has passed. Fault
// switches make it silent, quiet, answer few hits, refuse to open, open fewer
// inputs or stop delivering blocks.

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace tavro::test
{

/** What a module sounds with in place of its tone bursts, where a test wants
    real notes. The module calls it with its lock held. */
class LoopbackSound
{
public:
    virtual ~LoopbackSound() = default;

    /** A stream starts at this rate: silence, every channel reset. */
    virtual void start (double rate) = 0;

    /** A message to play at stream sample at (never before the last block rendered). */
    virtual void message (int64_t at, const uint8_t* bytes, int length) = 0;

    /** Stream samples [from, from + n), called for consecutive blocks. */
    virtual void render (float* out, int64_t from, int n) = 0;
};

/** The module behind the loopback input and the device's switches. */
struct LoopbackModule
{
    std::atomic<double> delayMs { 0.0 };
    std::atomic<bool> silent { false };
    std::atomic<float> fixedGain { -1.0f };     // >= 0: every burst at this level
    std::atomic<int> answerHits { -1 };         // >= 0: only the first k note-ons sound
    std::atomic<bool> stopBlocks { false };
    std::atomic<bool> fewerInputs { false };
    std::atomic<int> blockSize { 1024 };
    juce::String refuseText;                    // set before opening: opens with an input fail with it

    // What the outputs carried.
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<int64_t> outputSamples { 0 };
    std::atomic<int> opens { 0 };

    /** Called with the bytes the test port was sent, on the sending thread. */
    void receive (const uint8_t* bytes, int length)
    {
        if (length < 1)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        const int kind = bytes[0] & 0xF0;
        std::lock_guard<std::mutex> l (lock);
        if (streamStartMs < 0.0)
            return;
        const auto at = (int64_t) std::llround ((now + delayMs.load() - streamStartMs) * rate / 1000.0);

        if (sound != nullptr)
        {
            if (! silent.load())
                sound->message (std::max (at, renderedTo), bytes, length);
        }
        else if (kind == 0x90 && length >= 3 && bytes[2] > 0)
        {
            ++noteOns;
            const int limit = answerHits.load();
            if (limit >= 0 && noteOns > limit)
                return;
            const float g = fixedGain.load();
            bursts.push_back ({ at, at + (int64_t) (0.1 * rate), g >= 0.0f ? g : 0.5f * bytes[2] / 127.0f, bytes[0] & 0x0F, bytes[1] });
        }
        else if (kind == 0x80 || (kind == 0x90 && length >= 3) || (kind == 0xB0 && length >= 3 && (bytes[1] == 120 || bytes[1] == 123)))
        {
            for (auto& b : bursts)
                if (b.channel == (bytes[0] & 0x0F) && (kind == 0xB0 || b.key == bytes[1]) && b.end > at)
                    b.end = std::max (at, b.start);
        }
        received.push_back ({ now, std::vector<uint8_t> (bytes, bytes + length) });
    }

    /** Plays every message with sound instead of tone bursts; null: bursts again. */
    void setSound (std::shared_ptr<LoopbackSound> s)
    {
        std::lock_guard<std::mutex> l (lock);
        sound = std::move (s);
        soundFrom = -1;
        if (sound != nullptr && streamStartMs >= 0.0)
            sound->start (rate);
    }

    struct Received { double ms; std::vector<uint8_t> bytes; };

    std::vector<Received> receivedSoFar()
    {
        std::lock_guard<std::mutex> l (lock);
        return received;
    }

    /** Stream samples [from, from + n) of channel ch (both channels hear the module). */
    void fill (float* out, int64_t from, int n)
    {
        std::fill (out, out + n, 0.0f);
        if (silent.load())
            return;
        std::lock_guard<std::mutex> l (lock);
        if (sound != nullptr)
        {
            // Every input channel hears the same block: it is rendered once.
            if (from != soundFrom || (int) soundBlock.size() != n)
            {
                soundBlock.resize ((size_t) n);
                sound->render (soundBlock.data(), from, n);
                soundFrom = from;
                renderedTo = from + n;
            }
            std::copy (soundBlock.begin(), soundBlock.end(), out);
            return;
        }
        for (auto& b : bursts)
            for (int64_t s = std::max (b.start, from); s < std::min (b.end, from + n); ++s)
                out[s - from] += (((s - b.start) / 24) % 2 == 0 ? b.level : -b.level);
    }

    void startStream (double sampleRate)
    {
        std::lock_guard<std::mutex> l (lock);
        rate = sampleRate;
        streamStartMs = juce::Time::getMillisecondCounterHiRes();
        bursts.clear();
        soundFrom = -1;
        renderedTo = 0;
        if (sound != nullptr)
            sound->start (sampleRate);
    }

    void stopStream()
    {
        std::lock_guard<std::mutex> l (lock);
        streamStartMs = -1.0;
    }

    double getStreamStartMs()   { std::lock_guard<std::mutex> l (lock); return streamStartMs; }

private:
    struct Burst { int64_t start, end; float level; int channel; int key; };

    std::mutex lock;
    double rate = 48000.0;
    double streamStartMs = -1.0;
    int noteOns = 0;
    std::vector<Burst> bursts;
    std::shared_ptr<LoopbackSound> sound;
    std::vector<float> soundBlock;
    int64_t soundFrom = -1, renderedTo = 0;
    std::vector<Received> received;
};

class LoopbackAudioDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    LoopbackAudioDevice (std::shared_ptr<LoopbackModule> m, const juce::String& output, const juce::String& input)
        : juce::AudioIODevice (output.isNotEmpty() ? output : input, "Loopback test"),
          juce::Thread ("Loopback audio"), module (std::move (m)), inputName (input), hasOutput (output.isNotEmpty())
    {
    }

    ~LoopbackAudioDevice() override   { close(); }

    juce::StringArray getOutputChannelNames() override
    {
        return hasOutput ? juce::StringArray ("Out 1", "Out 2") : juce::StringArray();
    }
    juce::StringArray getInputChannelNames() override
    {
        if (inputName == "Loopback")        return { "In 1", "In 2" };
        if (inputName == "Loopback Mono")   return { "In 1" };
        return {};
    }
    juce::Array<double> getAvailableSampleRates() override  { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override     { return { 256, 512, 1024 }; }
    int getDefaultBufferSize() override                     { return module->blockSize.load(); }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sr, int bufferSize) override
    {
        close();
        if (module->refuseText.isNotEmpty() && inputName.isNotEmpty())
            return lastError = module->refuseText;

        rate = sr > 0 ? sr : 48000.0;
        block = module->blockSize.load();
        juce::ignoreUnused (bufferSize);
        activeIns.clear();
        const int inCount = getInputChannelNames().size();
        for (int i = 0; i < inCount; ++i)
            if (ins[i])
                activeIns.setBit (i);
        if (module->fewerInputs.load() && activeIns.countNumberOfSetBits() > 0)
            activeIns.clearBit (activeIns.getHighestBit());
        activeOuts.clear();
        if (hasOutput)
            for (int i = 0; i < 2; ++i)
                if (outs[i])
                    activeOuts.setBit (i);
        opened = true;
        ++module->opens;
        lastError.clear();
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override                          { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (! opened || cb == nullptr)
            return;
        stop();
        callback = cb;
        cb->audioDeviceAboutToStart (this);
        module->startStream (rate);
        playing = true;
        startThread (juce::Thread::Priority::high);
    }
    void stop() override
    {
        if (! playing)
            return;
        stopThread (2000);
        playing = false;
        module->stopStream();
        if (auto* cb = callback)
            cb->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override                       { return playing; }
    juce::String getLastError() override            { return lastError; }
    int getCurrentBufferSizeSamples() override      { return block; }
    double getCurrentSampleRate() override          { return rate; }
    int getCurrentBitDepth() override               { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override  { return activeIns; }
    int getOutputLatencyInSamples() override        { return 0; }
    int getInputLatencyInSamples() override         { return 0; }

private:
    void run() override
    {
        const int nIn = activeIns.countNumberOfSetBits(), nOut = activeOuts.countNumberOfSetBits();
        juce::AudioBuffer<float> in (std::max (nIn, 1), block), out (std::max (nOut, 1), block);
        const double startMs = module->getStreamStartMs();
        for (int64_t k = 0; ! threadShouldExit(); ++k)
        {
            // Block k is delivered once its last sample's time has passed.
            const double due = startMs + (double) (k + 1) * block * 1000.0 / rate;
            for (;;)
            {
                const double wait = due - juce::Time::getMillisecondCounterHiRes();
                if (wait <= 0.0 || threadShouldExit())
                    break;
                juce::Thread::sleep (std::max (0, std::min ((int) wait, 5)));
                if (wait < 1.0)
                    juce::Thread::yield();
            }
            if (threadShouldExit())
                return;
            if (module->stopBlocks.load())
            {
                juce::Thread::sleep (5);
                continue;
            }
            for (int c = 0; c < nIn; ++c)
                module->fill (in.getWritePointer (c), k * block, block);
            out.clear();
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), nIn, out.getArrayOfWritePointers(),
                                                         nOut, block, {});
            float peak = 0.0f;
            for (int c = 0; c < nOut; ++c)
                peak = std::max (peak, out.getMagnitude (c, 0, block));
            if (peak > module->outputPeak.load())
                module->outputPeak.store (peak);
            module->outputSamples += block;
        }
    }

    std::shared_ptr<LoopbackModule> module;
    juce::String inputName;
    bool hasOutput;
    double rate = 48000.0;
    int block = 1024;
    bool opened = false;
    std::atomic<bool> playing { false };
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeIns, activeOuts;
    juce::String lastError;
};

class LoopbackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit LoopbackAudioDeviceType (std::shared_ptr<LoopbackModule> m)
        : juce::AudioIODeviceType ("Loopback test"), module (std::move (m)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        return wantInputs ? juce::StringArray ("Loopback", "Loopback Mono", "No Input") : juce::StringArray ("Loopback");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        if (output.isEmpty() && input.isEmpty())
            return nullptr;
        return new LoopbackAudioDevice (module, output, input);
    }

private:
    std::shared_ptr<LoopbackModule> module;
};

} // namespace tavro::test
