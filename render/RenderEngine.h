#pragma once

#include "engine/MidiOutSink.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** Plays timed MIDI messages to an external sound module while it records an
    audio input, sample-locked. While open it is a second callback of the main
    component's device manager, with the device switched to the chosen input;
    close silences the module and restores the setup it found. The owner
    keeps one engine and closes it, never deletes it while in use.
    Message thread unless noted.
*/
class RenderEngine : public juce::AudioIODeviceCallback
{
public:
    /** A MIDI message for the recorder, at a sample position from the start
        of the recording. */
    struct TimedMessage
    {
        int64_t samplePosition = 0;
        uint8_t bytes[8] {};
        int32_t length = 0;     // 1..8
    };

    /** Sends a sorted message list at its sample positions while it copies
        the input channels into memory.

        State 0 idle, 1 start requested, 2 running, 3 finished. The message
        or render thread calls prepare, start and cancel; the audio thread
        calls processBlock. Those three first set state 0 while holding the
        lock the audio thread runs each block under, so no block is in flight
        when they swap or free what a block reads; in state 0 the audio
        thread touches only the peaks and channelCount. The audio thread
        takes no lock of its own.
    */
    class Recorder
    {
    public:
        /** audioCallbackLock: the lock held around each whole audio block. */
        explicit Recorder (const juce::CriticalSection& audioCallbackLock);

        /** Allocates one buffer of capacity zeros per channel (1..2). False
            with the recorder idle and empty when memory runs out. */
        bool prepare (double sampleRate, int channels, int64_t capacity);

        /** Takes the sorted events and starts at the next block; records at
            most length samples (and at most the capacity). */
        void start (std::vector<TimedMessage>&& events, int64_t length);

        /** Back to idle; nothing more is sent. */
        void cancel();

        /** Audio thread. */
        void processBlock (const float* const* inputs, int numInputs, int numSamples, ExternalMidiOutput* sink) noexcept;

        /** The largest |sample| per channel since the last call; both reset
            to 0. Any thread. */
        void takePeaks (float& left, float& right) noexcept;

        int getState() const noexcept           { return state.load (std::memory_order_acquire); }
        int64_t getRecorded() const noexcept    { return recorded.load (std::memory_order_acquire); }
        int getChannelCount() const noexcept    { return channelCount.load (std::memory_order_relaxed); }
        double getSampleRate() const noexcept   { return sampleRate; }

        /** The capture buffers; read them only in state 3 or after cancel. */
        const std::vector<std::vector<float>>& getBuffers() const noexcept { return buffers; }

    private:
        void becomeIdle() noexcept;

        const juce::CriticalSection& callbackLock;
        std::atomic<int> state { 0 };
        double sampleRate = 48000.0;
        std::atomic<int> channelCount { 1 };
        std::vector<std::vector<float>> buffers;
        std::vector<TimedMessage> events;
        size_t nextEvent = 0;
        int64_t length = 0;
        int64_t capacity = 0;
        std::atomic<int64_t> position { 0 };
        std::atomic<int64_t> recorded { 0 };
        std::atomic<float> peaks[2] { { 0.0f }, { 0.0f } };
    };

    explicit RenderEngine (juce::AudioDeviceManager& deviceManager);
    ~RenderEngine() override;

    /** Opens the MIDI output (an identifier of the MIDI device seam) and
        switches the device to inputDevice (empty: the output's device) with
        the input channels of inputCode (1000 + n mono, 2000 + n the pair from
        n). True when already open; false with a text, the setup as found. */
    bool open (const juce::String& midiOut, const juce::String& inputDevice, int inputCode, juce::String& error);

    /** Removes the callback, cancels the recorder, silences the module,
        closes it and restores the device setup. */
    void close();

    bool isOpen() const noexcept                { return opened; }

    /** The channel names of an input device of the manager's current type:
        the open device's when it is the one asked for, else a probed one
        (cached for the process). actualDevice receives the device's name. */
    static juce::StringArray inputChannelNames (juce::AudioDeviceManager& manager, const juce::String& inputDevice,
                                                juce::String* actualDevice = nullptr);

    /** The input device names of the manager's current device type. */
    static juce::StringArray inputDeviceNames (juce::AudioDeviceManager& manager);

    /** Audio thread: silence out, then the recorder's block. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}
    void audioDeviceError (const juce::String&) override {}

    double getDeviceSampleRate() const noexcept { return deviceSampleRate.load(); }
    int getInputChannelCount() const noexcept   { return inputChannelCount; }
    Recorder& getRecorder() noexcept            { return recorder; }
    MidiOutSink& getSink() noexcept             { return sink; }

private:
    void restoreSetup();

    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::AudioDeviceSetup savedSetup;
    juce::BigInteger inputsAtOpen;      // the inputs active when the engine opened
    bool setupChanged = false;
    bool opened = false;
    MidiOutSink sink;
    Recorder recorder;
    std::atomic<double> deviceSampleRate { 48000.0 };
    int inputChannelCount = 1;

    JUCE_DECLARE_NON_COPYABLE (RenderEngine)
};
