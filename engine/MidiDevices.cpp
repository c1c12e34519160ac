/*
 * Lists and opens MIDI ports through JUCE and reports when they change. Opening looks an
 * identifier up in a fresh list, opens the address found there and enters the port in a shared,
 * locked registry. A watch learns of changes from the ALSA sequencer's announcements, or from a
 * timer where that cannot be set up. The announcement thread marks departed ports in the registry
 * and then hands over to the message thread, which compares the lists and runs the callback.
 */
#include "engine/MidiDevices.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <poll.h>

namespace MidiDevices
{
namespace
{
    // Null selects the system provider. The pointer is not owned, so nothing here deletes the
    // replacement.
    Provider* installed = nullptr;

    // Ports the system provider has open, so the announce thread can mark the
    // ones whose device went.
    struct OpenPorts
    {
        // Guards both lists, which ports change as they are built and destroyed while the announce
        // thread walks them.
        std::mutex lock;
        std::vector<OutputPort*> outputs;
        std::vector<InputPort*> inputs;

        template <typename Port>
        static void erase (std::vector<Port*>& list, Port* p)
        {
            // The caller must hold the lock; erasing a pointer that is not listed does nothing.
            list.erase (std::remove (list.begin(), list.end(), p), list.end());
        }

        /** Marks the ports on that address; true when one was open. */
        bool markGone (const juce::String& port)
        {
            std::lock_guard<std::mutex> l (lock);
            bool hit = false;
            // One address can serve an input and an output at once, so both lists are searched to
            // the end instead of stopping at the first hit.
            for (auto* o : outputs)
                if (o->port == port) { o->markDisconnected(); hit = true; }
            for (auto* i : inputs)
                if (i->port == port) { i->markDisconnected(); hit = true; }
            return hit;
        }
    };

    OpenPorts& openPorts()
    {
        static OpenPorts ports;
        return ports;
    }

    //==============================================================================
    class JuceOutputPort : public OutputPort
    {
    public:
        explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d))
        {
            std::lock_guard<std::mutex> l (openPorts().lock);
            openPorts().outputs.push_back (this);
        }

        ~JuceOutputPort() override
        {
            // The port leaves the list before its members are destroyed. If markGone is walking
            // the list, the lock holds the destructor here until it has finished.
            std::lock_guard<std::mutex> l (openPorts().lock);
            OpenPorts::erase (openPorts().outputs, static_cast<OutputPort*> (this));
        }

        void send (const uint8_t* bytes, int length) override
        {
            // A length outside 1 to 8 is dropped without any sign to the caller.
            if (length > 0 && length <= 8)
                device->sendMessageNow (juce::MidiMessage (bytes, length));
        }

    private:
        std::unique_ptr<juce::MidiOutput> device;
    };

    class JuceInputPort : public InputPort
    {
    public:
        explicit JuceInputPort (std::unique_ptr<juce::MidiInput> d) : device (std::move (d))
        {
            std::lock_guard<std::mutex> l (openPorts().lock);
            openPorts().inputs.push_back (this);
        }

        ~JuceInputPort() override
        {
            // Input is stopped before the port leaves the registry and the device is released.
            device->stop();
            std::lock_guard<std::mutex> l (openPorts().lock);
            OpenPorts::erase (openPorts().inputs, static_cast<InputPort*> (this));
        }

        void start() override   { device->start(); }
        void stop() override    { device->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> device;
    };

    //==============================================================================
    juce::String listSignature (Provider& p)
    {
        // The address is part of the text, so a device that returns under the same identifier at
        // another address still counts as a change. The prefixes keep inputs and outputs apart.
        juce::String seen;
        for (auto& d : p.inputs())
            seen << "i:" << d.identifier << "@" << d.port << "\n";
        for (auto& d : p.outputs())
            seen << "o:" << d.identifier << "@" << d.port << "\n";
        return seen;
    }

    /** Compares the lists on the message thread and tells when they or an open port changed. */
    class ChangeCheck
    {
    public:
        // The first list is taken at construction, so a later check reports only what differs from
        // that moment.
        explicit ChangeCheck (std::function<void()> f) : onChange (std::move (f)), lastSeen (listSignature (systemProvider())) {}

        void check()
        {
            const auto seen = listSignature (systemProvider());
            const bool changed = seen != lastSeen || portWent.exchange (false);
            lastSeen = seen;
            if (changed && onChange)
                onChange();
        }

        // Set by the announce thread when an open port left. It covers a device that goes and
        // returns at the same address before the check runs, when both lists read the same.
        std::atomic<bool> portWent { false };

    private:
        std::function<void()> onChange;
        juce::String lastSeen;
    };

    /** Where no sequencer opens, the lists are compared every 1.5 s. */
    class PollWatch : public Watch, private juce::Timer
    {
    public:
        // The timer starts in the body, after the first list has been taken, so a tick has
        // something to compare with.
        explicit PollWatch (std::function<void()> f) : changes (std::move (f))  { startTimer (1500); }
        ~PollWatch() override                                                  { stopTimer(); }

    private:
        void timerCallback() override   { changes.check(); }
        ChangeCheck changes;
    };

    /** Listens to the sequencer's announce port: a port that leaves closes the
        open device on it (its subscription is gone, even when it returns at
        the same address), and every change is checked on the message thread. */
    class AnnounceWatch : public Watch, private juce::Thread, private juce::AsyncUpdater
    {
    public:
        // Takes over the open sequencer handle and closes it in the destructor. The thread starts
        // in the body because run uses both members.
        AnnounceWatch (snd_seq_t* s, std::function<void()> f)
            : juce::Thread ("Tavro MIDI devices"), seq (s), changes (std::move (f))
        {
            startThread();
        }

        ~AnnounceWatch() override
        {
            // The order matters: the thread reads the handle and can queue an update, so it ends
            // first; a queued update is then cancelled, and the handle is closed last.
            signalThreadShouldExit();
            stopThread (2000);   // the poll below wakes every 200 ms
            cancelPendingUpdate();
            snd_seq_close (seq);
        }

    private:
        void run() override
        {
            const int count = snd_seq_poll_descriptors_count (seq, POLLIN);
            std::vector<pollfd> fds ((size_t) std::max (1, count));
            snd_seq_poll_descriptors (seq, fds.data(), (unsigned int) fds.size(), POLLIN);

            while (! threadShouldExit())
            {
                // A timeout or an error leads back to the exit check, so a request to stop is
                // noticed even when no device ever changes.
                if (::poll (fds.data(), (nfds_t) fds.size(), 200) <= 0)
                    continue;

                snd_seq_event_t* event = nullptr;
                bool anything = false;
                // One wake-up can cover several events, so they are read in a loop; the handle is
                // non-blocking, so a read with nothing left fails and ends it.
                while (snd_seq_event_input (seq, &event) >= 0 && event != nullptr)
                {
                    anything = true;
                    if (event->type == SND_SEQ_EVENT_PORT_EXIT)
                    {
                        // Builds the address in the form JUCE uses for ALSA identifiers, since
                        // markGone compares whole strings: client 24, port 0 gives "24-0".
                        const auto port = juce::String (event->data.addr.client) + "-" + juce::String (event->data.addr.port);
                        // The flag is set before the update is triggered below, so the check that
                        // follows finds it.
                        if (openPorts().markGone (port))
                            changes.portWent = true;
                    }
                    // The 0 asks only about events already in the library's input buffer; any
                    // still in the kernel make the next poll return at once.
                    if (snd_seq_event_input_pending (seq, 0) <= 0)
                        break;
                }
                // One update serves the whole batch, and JUCE merges triggers that arrive before
                // the handler has run.
                if (anything)
                    triggerAsyncUpdate();
            }
        }

        void handleAsyncUpdate() override   { changes.check(); }

        snd_seq_t* seq;
        ChangeCheck changes;
    };

    // Returns null when any step fails, which makes the caller fall back to polling.
    std::unique_ptr<Watch> openAnnounceWatch (std::function<void()> onChange)
    {
        snd_seq_t* seq = nullptr;
        int error = snd_seq_open (&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        if (error >= 0)
        {
            snd_seq_set_client_name (seq, "Tavro device watch");
            // The write capability lets the system client deliver to this port.
            const int port = snd_seq_create_simple_port (seq, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                         SND_SEQ_PORT_TYPE_APPLICATION);
            // A failed port creation and a failed connection both end up in error, so one test
            // covers them and the log line names the right cause.
            error = port < 0 ? port : snd_seq_connect_from (seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
            // From here the watch owns the handle; on the failure path it is closed below instead.
            if (error >= 0)
                return std::make_unique<AnnounceWatch> (seq, std::move (onChange));
            snd_seq_close (seq);
        }

        static std::once_flag logged;
        std::call_once (logged, [error]
        {
            std::cerr << "[MidiDevices] no sequencer to watch (" << snd_strerror (error)
                      << "); the device lists are polled" << std::endl;
        });
        return nullptr;
    }

    // alsa-lib prints a line for every failed open of the sequencer, and the
    // lists are read every 1.5 s where none opens: the first line is enough.
    std::atomic<bool> alsaErrorShown { false };

    void showAlsaErrorOnce (const char* file, int line, const char* function, int error, const char* format, ...)
    {
        // The exchange lets exactly one caller through, even when several threads fail together.
        if (alsaErrorShown.exchange (true))
            return;
        // Longer messages are cut to 511 characters and the closing zero.
        char text[512];
        va_list args;
        va_start (args, format);
        std::vsnprintf (text, sizeof (text), format, args);
        va_end (args);
        std::cerr << "ALSA lib " << file << ":" << line << ":(" << function << ") " << text
                  << (error != 0 ? ": " : "") << (error != 0 ? snd_strerror (error) : "")
                  << " (further alsa-lib errors are not shown)" << std::endl;
    }

    //==============================================================================
    class SystemProvider : public Provider
    {
    public:
        // The handler applies to alsa-lib in the whole process, and is set when systemProvider is
        // first called, before this provider reads a list.
        SystemProvider()    { snd_lib_error_set_handler (&showAlsaErrorOnce); }

        std::vector<Device> inputs() override     { return withStableIdentifiers (juce::MidiInput::getAvailableDevices()); }
        std::vector<Device> outputs() override    { return withStableIdentifiers (juce::MidiOutput::getAvailableDevices()); }

        std::unique_ptr<InputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
        {
            // The list is read anew because the address behind an identifier can change on a
            // replug. The found device points into this vector, which must therefore live until
            // the address has been copied into the port.
            const auto list = inputs();
            const auto* device = find (list, identifier);
            if (device == nullptr)
                return nullptr;
            auto opened = juce::MidiInput::openDevice (device->port, callback);
            if (opened == nullptr)
                return nullptr;
            auto port = std::make_unique<JuceInputPort> (std::move (opened));
            port->identifier = identifier;
            // This is the address markGone looks for; without it a departing device would leave
            // the port marked as connected.
            port->port = device->port;
            return port;
        }

        std::unique_ptr<OutputPort> openOutput (const juce::String& identifier) override
        {
            const auto list = outputs();
            const auto* device = find (list, identifier);
            if (device == nullptr)
                return nullptr;
            auto opened = juce::MidiOutput::openDevice (device->port);
            if (opened == nullptr)
                return nullptr;
            auto port = std::make_unique<JuceOutputPort> (std::move (opened));
            port->identifier = identifier;
            port->port = device->port;
            return port;
        }

        std::unique_ptr<Watch> watch (std::function<void()> onChange) override
        {
            // The callback is passed as a copy here, so it is still intact for the fallback, which
            // may move it.
            if (auto announce = openAnnounceWatch (onChange))
                return announce;
            return std::make_unique<PollWatch> (std::move (onChange));
        }
    };
}

//==============================================================================
Provider& systemProvider()
{
    static SystemProvider instance;
    return instance;
}

Provider& provider()
{
    // Looked up on each call, so a replacement takes effect at the next one; ports and watches
    // already made keep their own provider.
    return installed != nullptr ? *installed : systemProvider();
}

void setProvider (Provider* replacement)
{
    installed = replacement;
}

std::vector<Device> withStableIdentifiers (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<Device> result;
    for (auto& d : devices)
    {
        // Counts earlier entries by plain name, not by identifier. Three ports named "Synth"
        // become "Synth", "Synth #2" and "Synth #3", so the numbers depend on the order in which
        // JUCE lists them.
        int sameName = 0;
        for (auto& earlier : result)
            if (earlier.name == d.name)
                ++sameName;
        result.push_back ({ d.name, sameName == 0 ? d.name : d.name + " #" + juce::String (sameName + 1), d.identifier });
    }
    return result;
}

// The result points into the caller's vector and is valid only while that vector lives unchanged.
const Device* find (const std::vector<Device>& devices, const juce::String& identifier)
{
    for (auto& d : devices)
        if (d.identifier == identifier)
            return &d;
    return nullptr;
}
}
