#pragma once

// MIDI devices for tests: inputs and outputs a test adds, unplugs and plugs in
// again; outputs that record what they were sent and notice two writers at
// once; inputs a test feeds from any thread. Installed as the process-wide
// provider while the object lives.

#include "engine/MidiDevices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tavro::test
{

class FakeMidiDevices : public MidiDevices::Provider
{
public:
    FakeMidiDevices()    { MidiDevices::setProvider (this); }
    ~FakeMidiDevices() override
    {
        MidiDevices::setProvider (nullptr);
    }

    //==============================================================================
    void addInput (const juce::String& name, const juce::String& port = {})    { add (ins, name, port); }
    void addOutput (const juce::String& name, const juce::String& port = {})   { add (outs, name, port); }

    /** The device leaves: its open ports are marked gone, the watchers told. */
    void unplug (const juce::String& identifier)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            remove (ins, identifier);
            remove (outs, identifier);
            for (auto* p : openOutputs)
                if (p->identifier == identifier) p->markDisconnected();
            for (auto* p : openInputs)
                if (p->identifier == identifier) p->markDisconnected();
        }
        notifyChange();
    }

    /** The device went and came back at the same identifier before anyone
        looked: the lists are as before, but its open ports lost their link. */
    void replug (const juce::String& identifier)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            for (auto* p : openOutputs)
                if (p->identifier == identifier) p->markDisconnected();
            for (auto* p : openInputs)
                if (p->identifier == identifier) p->markDisconnected();
        }
        notifyChange();
    }

    /** Runs every watcher's callback, as a device-list change does (call it on the message thread). */
    void notifyChange()
    {
        auto copy = watchers;
        for (auto& w : copy)
            if (w.second) w.second();
    }

    /** The next opens of this identifier fail. */
    void failOpens (const juce::String& identifier)   { std::lock_guard<std::mutex> l (lock); failing.insert (identifier); }

    /** Feeds a message to the open, started input of that identifier (any thread). */
    bool deliver (const juce::String& identifier, const juce::MidiMessage& message)
    {
        juce::MidiInputCallback* target = nullptr;
        {
            std::lock_guard<std::mutex> l (lock);
            for (auto* p : openInputs)
                if (p->identifier == identifier && p->started.load())
                    target = p->callback;
        }
        if (target == nullptr)
            return false;
        target->handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    /** Every message an output of that identifier was sent, across its opens. */
    std::vector<std::vector<uint8_t>> sent (const juce::String& identifier)
    {
        std::lock_guard<std::mutex> l (lock);
        return sentTo[identifier];
    }

    void clearSent()    { std::lock_guard<std::mutex> l (lock); sentTo.clear(); }

    int openCount (const juce::String& identifier)
    {
        std::lock_guard<std::mutex> l (lock);
        return (int) std::count_if (openOutputs.begin(), openOutputs.end(), [&] (auto* p) { return p->identifier == identifier; })
             + (int) std::count_if (openInputs.begin(), openInputs.end(), [&] (auto* p) { return p->identifier == identifier; });
    }

    int opensSoFar = 0;

    /** Set when two sends overlapped on one port; a send then also waits this long, to widen the window. */
    std::atomic<bool> overlapped { false };
    std::atomic<int> sendDelayMicroseconds { 0 };

    /** Called for every message sent to an output, on the sending thread; set it before opening. */
    std::function<void (const uint8_t* bytes, int length)> onSend;

    //==============================================================================
    std::vector<MidiDevices::Device> inputs() override     { std::lock_guard<std::mutex> l (lock); return ins; }
    std::vector<MidiDevices::Device> outputs() override    { std::lock_guard<std::mutex> l (lock); return outs; }

    std::unique_ptr<MidiDevices::InputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        std::lock_guard<std::mutex> l (lock);
        const auto* device = MidiDevices::find (ins, identifier);
        if (device == nullptr || failing.count (identifier) != 0)
            return nullptr;
        ++opensSoFar;
        auto port = std::make_unique<Input> (*this, callback);
        port->identifier = identifier;
        port->port = device->port;
        openInputs.push_back (port.get());
        return port;
    }

    std::unique_ptr<MidiDevices::OutputPort> openOutput (const juce::String& identifier) override
    {
        std::lock_guard<std::mutex> l (lock);
        const auto* device = MidiDevices::find (outs, identifier);
        if (device == nullptr || failing.count (identifier) != 0)
            return nullptr;
        ++opensSoFar;
        auto port = std::make_unique<Output> (*this);
        port->identifier = identifier;
        port->port = device->port;
        openOutputs.push_back (port.get());
        return port;
    }

    std::unique_ptr<MidiDevices::Watch> watch (std::function<void()> onChange) override
    {
        return std::make_unique<FakeWatch> (*this, std::move (onChange));
    }

private:
    struct Output : MidiDevices::OutputPort
    {
        explicit Output (FakeMidiDevices& o) : owner (o) {}
        ~Output() override
        {
            std::lock_guard<std::mutex> l (owner.lock);
            owner.openOutputs.erase (std::remove (owner.openOutputs.begin(), owner.openOutputs.end(), this), owner.openOutputs.end());
        }

        void send (const uint8_t* bytes, int length) override
        {
            if (inSend.fetch_add (1) != 0)
                owner.overlapped = true;
            if (const int d = owner.sendDelayMicroseconds.load())
                std::this_thread::sleep_for (std::chrono::microseconds (d));
            if (owner.onSend)
                owner.onSend (bytes, length);
            {
                std::lock_guard<std::mutex> l (owner.lock);
                owner.sentTo[identifier].emplace_back (bytes, bytes + length);
            }
            inSend.fetch_sub (1);
        }

        FakeMidiDevices& owner;
        std::atomic<int> inSend { 0 };
    };

    struct Input : MidiDevices::InputPort
    {
        Input (FakeMidiDevices& o, juce::MidiInputCallback* c) : owner (o), callback (c) {}
        ~Input() override
        {
            std::lock_guard<std::mutex> l (owner.lock);
            owner.openInputs.erase (std::remove (owner.openInputs.begin(), owner.openInputs.end(), this), owner.openInputs.end());
        }
        void start() override   { started = true; }
        void stop() override    { started = false; }

        FakeMidiDevices& owner;
        juce::MidiInputCallback* callback;
        std::atomic<bool> started { false };
    };

    struct FakeWatch : MidiDevices::Watch
    {
        FakeWatch (FakeMidiDevices& o, std::function<void()> f) : owner (o), id (++o.nextWatch) { owner.watchers[id] = std::move (f); }
        ~FakeWatch() override   { owner.watchers.erase (id); }
        FakeMidiDevices& owner;
        int id;
    };

    void add (std::vector<MidiDevices::Device>& list, const juce::String& name, const juce::String& port)
    {
        std::lock_guard<std::mutex> l (lock);
        int sameName = 0;
        for (auto& d : list)
            if (d.name == name) ++sameName;
        list.push_back ({ name, sameName == 0 ? name : name + " #" + juce::String (sameName + 1), port });
    }

    static void remove (std::vector<MidiDevices::Device>& list, const juce::String& identifier)
    {
        list.erase (std::remove_if (list.begin(), list.end(), [&] (auto& d) { return d.identifier == identifier; }), list.end());
    }

    std::mutex lock;
    std::vector<MidiDevices::Device> ins, outs;
    std::vector<Output*> openOutputs;
    std::vector<Input*> openInputs;
    std::set<juce::String> failing;
    std::map<juce::String, std::vector<std::vector<uint8_t>>> sentTo;
    std::map<int, std::function<void()>> watchers;
    int nextWatch = 0;
};

} // namespace tavro::test
