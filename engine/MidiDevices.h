#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Every MIDI device the program uses goes through this seam: the lists of
    inputs and outputs, opening an input that delivers to a
    juce::MidiInputCallback, opening an output that takes raw bytes, and a
    watcher that tells the message thread when the devices change.

    The process-wide provider is the JUCE-backed one unless a test installs
    its own. Lists, opens and watches: message thread. A port's send and its
    connected flag: any thread, one writer at a time (the caller serialises).
*/
namespace MidiDevices
{
    struct Device
    {
        juce::String name;
        juce::String identifier;   // stable across replugs: the name and its ordinal among like-named ports
        juce::String port;         // the system's address of the port ("client:port"), shared by both directions
    };

    /** An open output. */
    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;

        /** Sends one message of 1 to 8 bytes at once. Never call it from two threads at once. */
        virtual void send (const uint8_t* bytes, int length) = 0;

        /** False once the device has gone (its port left the system). Any thread. */
        bool isConnected() const noexcept     { return connected.load(); }
        void markDisconnected() noexcept       { connected.store (false); }

        juce::String identifier, port;

    private:
        std::atomic<bool> connected { true };
    };

    /** An open input; its messages reach the callback on the device's own thread once started. */
    class InputPort
    {
    public:
        virtual ~InputPort() = default;
        virtual void start() = 0;
        virtual void stop() = 0;

        bool isConnected() const noexcept     { return connected.load(); }
        void markDisconnected() noexcept       { connected.store (false); }

        juce::String identifier, port;

    private:
        std::atomic<bool> connected { true };
    };

    /** Keeps a change watch alive; deleting it ends the watch. */
    class Watch
    {
    public:
        virtual ~Watch() = default;
    };

    class Provider
    {
    public:
        virtual ~Provider() = default;

        virtual std::vector<Device> inputs() = 0;
        virtual std::vector<Device> outputs() = 0;

        /** Null when the device is absent or refuses to open. */
        virtual std::unique_ptr<InputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
        virtual std::unique_ptr<OutputPort> openOutput (const juce::String& identifier) = 0;

        /** onChange runs on the message thread after the device lists changed;
            ports of a device that went are marked disconnected first. */
        virtual std::unique_ptr<Watch> watch (std::function<void()> onChange) = 0;
    };

    /** The installed provider (the JUCE-backed one by default). */
    Provider& provider();

    /** Installs a provider for tests (null: the JUCE-backed one again); it must
        outlive every port and watch made through it. Message thread. */
    void setProvider (Provider* replacement);

    /** The JUCE-backed provider. */
    Provider& systemProvider();

    /** The identifiers of devices as JUCE lists them: the name, and for the
        second and later ports of one name " #2", " #3" and so on. Plain. */
    std::vector<Device> withStableIdentifiers (const juce::Array<juce::MidiDeviceInfo>& devices);

    /** The first device with that identifier, null when none. */
    const Device* find (const std::vector<Device>& devices, const juce::String& identifier);
}
