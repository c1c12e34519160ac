#include "engine/MidiOutSink.h"

#include <cmath>
#include <iostream>
#include <thread>

namespace
{
    constexpr int stopWaitMs = 1000;
    constexpr double idleWaitMs = 100.0;
}

double MidiOutSink::systemClockMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

MidiOutSink::MidiOutSink() : MidiOutSink (Clock (&MidiOutSink::systemClockMs))
{
}

MidiOutSink::MidiOutSink (Clock c)
    : juce::Thread ("Tavro MIDI out"), clock (c != nullptr ? std::move (c) : Clock (&MidiOutSink::systemClockMs))
{
}

MidiOutSink::~MidiOutSink()
{
    close();
}

bool MidiOutSink::open (const juce::String& deviceIdentifier)
{
    close();

    auto port = MidiDevices::provider().openOutput (deviceIdentifier);
    if (port == nullptr)
        return false;

    {
        std::lock_guard<std::mutex> l (portLock);
        device = std::move (port);
    }
    queue.clear();          // the sender is stopped: this thread is the consumer
    openCount.fetch_add (1);
    open_ = true;
    startThread (juce::Thread::Priority::high);
    return true;
}

void MidiOutSink::close()
{
    open_ = false;

    // The sender goes first and is never killed: a forced end could leave the
    // port's lock held.
    signalThreadShouldExit();
    dataReady.signal();
    while (! waitForThreadToExit (stopWaitMs))
        std::cerr << "[MidiOutSink] the sender has not ended after " << stopWaitMs << " ms; still waiting" << std::endl;

    queue.clear();

    std::lock_guard<std::mutex> l (portLock);
    if (device != nullptr)
        writeSilence (-1);
    device.reset();
}

juce::String MidiOutSink::getIdentifier() const
{
    return isOpen() && device != nullptr ? device->identifier : juce::String();
}

bool MidiOutSink::isConnected() const noexcept
{
    return device != nullptr && device->isConnected();
}

void MidiOutSink::sync (int64_t blockStartSample, int numSamples, double sampleRate)
{
    if (! open_.load() || sampleRate <= 0.0)
        return;

    const auto current = openCount.load();
    if (current != timingOpenCount)
    {
        timing.reset();
        timingOpenCount = current;
    }
    timing.sync (blockStartSample, numSamples, sampleRate, clock());
}

void MidiOutSink::sendAt (const uint8_t* bytes, int length, int64_t samplePosition)
{
    if (! open_.load())
        return;

    const auto current = openCount.load();
    if (current != timingOpenCount)
    {
        timing.reset();
        timingOpenCount = current;
    }
    push (bytes, length, timing.stamp (samplePosition, clock()));
}

void MidiOutSink::sendNow (const uint8_t* bytes, int length)
{
    push (bytes, length, 0.0);
}

void MidiOutSink::push (const uint8_t* bytes, int length, double timeMs) noexcept
{
    if (! open_.load())
        return;

    // The sender wakes by itself before a message that is due after its next
    // wake: only an earlier one needs the event (a timed message of a block
    // seldom does, so the audio thread mostly skips the event's lock).
    if (queue.push (bytes, length, timeMs) && (timeMs <= 0.0 || timeMs < senderWakeMs.load()))
        dataReady.signal();
}

void MidiOutSink::panic (int channel)
{
    if (channel < -1 || channel > 15)
        return;

    // First make everything queued for these channels stale, then silence them.
    queue.panic (channel);

    std::lock_guard<std::mutex> l (portLock);
    if (open_.load() && device != nullptr)
        writeSilence (channel);
}

void MidiOutSink::writeSilence (int channel)
{
    for (int c = 0; c < 16; ++c)
    {
        if (channel >= 0 && channel != c)
            continue;
        for (uint8_t controller : { (uint8_t) 64, (uint8_t) 123, (uint8_t) 120 })
        {
            const uint8_t message[3] = { (uint8_t) (0xB0 | c), controller, 0 };
            device->send (message, 3);
        }
    }
}

void MidiOutSink::run()
{
    const MidiOutQueue::Write write = [this] (const uint8_t* bytes, int length)
    {
        if (device != nullptr)
            device->send (bytes, length);
    };

    while (! threadShouldExit())
    {
        senderWakeMs.store (0.0);   // awake: a push needs no signal
        const double next = queue.step (clock(), portLock, write);
        const double now = clock();
        const double wait = std::min (idleWaitMs, next - now);
        if (wait <= 0.0)
            continue;

        // The event's wait counts whole milliseconds: it wakes a little early
        // and sleeps the rest.
        const double eventWait = wait > 1.5 ? std::floor (wait - 1.0) : 0.0;
        senderWakeMs.store (now + (eventWait > 0.0 ? eventWait : wait));
        if (queue.readyCount() > 0)
            continue;   // pushed before the store: it may not have signalled

        if (eventWait > 0.0)
            dataReady.wait ((int) eventWait);
        else
            std::this_thread::sleep_for (std::chrono::microseconds ((int64_t) (wait * 1000.0)));
    }
    senderWakeMs.store (0.0);
}
