#pragma once

#include "engine/ExternalMidiOutput.h"
#include "engine/MidiDevices.h"
#include "engine/MidiOutQueue.h"
#include "engine/MidiOutTiming.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/** Plays the Mixer's MIDI on an external device. Messages of a rendered block
    are stamped 20 ms after the wall-clock time of their sample and queued
    without blocking; the sink's own thread ("Tavro MIDI out") writes each at
    its time, and a late one at once. Every write to the port, the thread's,
    a panic's and close's, happens under one lock: the port is not safe for
    two writers.

    Constructs closed; open and close on the message thread. sync, sendAt and
    sendNow: the one producer at a time (the caller of the Mixer, under its
    lock, or a render engine's audio thread). panic: any thread.
*/
class MidiOutSink : public ExternalMidiOutput, public juce::Thread
{
public:
    /** Milliseconds of a steady clock. */
    using Clock = std::function<double()>;

    MidiOutSink();
    explicit MidiOutSink (Clock clock);
    ~MidiOutSink() override;

    /** Closes, then opens the device through the MIDI device seam; false (and
        closed) when it does not open. */
    bool open (const juce::String& deviceIdentifier);

    /** Stops the sender, drops what waits, silences every channel and closes. */
    void close();

    bool isOpen() const noexcept                { return open_.load(); }
    /** The open device's identifier, empty when closed. Message thread. */
    juce::String getIdentifier() const;
    /** False once the open device has gone from the system. */
    bool isConnected() const noexcept;

    void sync (int64_t blockStartSample, int numSamples, double sampleRate) override;
    void sendAt (const uint8_t* bytes, int length, int64_t samplePosition) override;
    void sendNow (const uint8_t* bytes, int length) override;

    /** Drops the channel's queued messages (-1: all 16), then sends controllers
        64, 123 and 120 with value 0 on it at once from the calling thread. */
    void panic (int channel) override;

    void run() override;

    /** The high-resolution millisecond counter. */
    static double systemClockMs();

private:
    void push (const uint8_t* bytes, int length, double timeMs) noexcept;
    void writeSilence (int channel);   // with portLock held

    Clock clock;
    std::unique_ptr<MidiDevices::OutputPort> device;
    std::mutex portLock;                // every write to device, and its replacement
    std::atomic<bool> open_ { false };

    MidiOutTiming timing;               // producer side only
    std::atomic<uint32_t> openCount { 0 };
    uint32_t timingOpenCount = 0;       // producer side: the open the mapping belongs to

    MidiOutQueue queue;
    juce::WaitableEvent dataReady;
    std::atomic<double> senderWakeMs { 0.0 };   // when the sender wakes by itself; 0 while awake

    JUCE_DECLARE_NON_COPYABLE (MidiOutSink)
};
