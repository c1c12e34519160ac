#pragma once

// An ExternalMidiOutput that records every call, the oracle of which message
// leaves the Mixer at which sample.

#include "engine/ExternalMidiOutput.h"

#include <cstdint>
#include <vector>

namespace tavro::test
{

struct RecordedCall
{
    enum Kind { sync, sendAt, sendNow, panic };

    Kind kind;
    std::vector<uint8_t> bytes;     // sendAt, sendNow
    int64_t sample = 0;             // sendAt: its sample; sync: the block start
    int numSamples = 0;             // sync
    int channel = 0;                // panic
};

class RecordingMidiOutput : public ExternalMidiOutput
{
public:
    void sync (int64_t start, int n, double) override      { calls.push_back ({ RecordedCall::sync, {}, start, n, 0 }); }
    void sendAt (const uint8_t* b, int length, int64_t s) override
    { calls.push_back ({ RecordedCall::sendAt, { b, b + length }, s, 0, 0 }); }
    void sendNow (const uint8_t* b, int length) override   { calls.push_back ({ RecordedCall::sendNow, { b, b + length }, 0, 0, 0 }); }
    void panic (int channel) override                       { calls.push_back ({ RecordedCall::panic, {}, 0, 0, channel }); }

    /** The messages sent (timed or not) whose status, without the channel, is one of these. */
    std::vector<RecordedCall> messages (std::vector<int> statuses = { 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0 }) const
    {
        std::vector<RecordedCall> out;
        for (auto& c : calls)
            if ((c.kind == RecordedCall::sendAt || c.kind == RecordedCall::sendNow) && ! c.bytes.empty())
                for (int s : statuses)
                    if ((c.bytes[0] & 0xF0) == s)
                        out.push_back (c);
        return out;
    }

    void clear()    { calls.clear(); }

    std::vector<RecordedCall> calls;
};

} // namespace tavro::test
