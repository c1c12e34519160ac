#pragma once

#include <cstdint>

/** Where the Mixer sends MIDI when an external sound module plays the song
    instead of the internal synthesizer. The Mixer calls every function with
    its own lock held: from the audio thread inside a block, or from the
    message thread during a seek, a panic or when the output is attached.
*/
class ExternalMidiOutput
{
public:
    virtual ~ExternalMidiOutput() = default;

    /** Called once per rendered block before its messages; maps sample
        positions to wall-clock time. */
    virtual void sync (int64_t blockStartSample, int numSamples, double sampleRate) = 0;

    /** Queues a message for the time of that sample. */
    virtual void sendAt (const uint8_t* bytes, int length, int64_t samplePosition) = 0;

    /** Queues a message for sending at once. */
    virtual void sendNow (const uint8_t* bytes, int length) = 0;

    /** Silences the module at once; channel -1 means all 16. */
    virtual void panic (int channel) = 0;
};
