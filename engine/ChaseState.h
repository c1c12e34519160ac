#pragma once

#include <array>
#include <cstdint>
#include <functional>

/** What playing a song from its start up to some point leaves on each MIDI
    channel: bank, program, controllers, pitch bend, channel pressure and the
    keys still held. The Mixer fills one from the events before a seek target
    and replays it. Lives on the stack of one seek (about 27 KB).
*/
class ChaseState
{
public:
    static constexpr int numChannels = 16;

    /** Takes one event of the song in order; other than channel messages and
        messages too short for their status are skipped. */
    void add (const uint8_t* bytes, size_t size);

    /** Calls send with each message that restores the channel, in order: the
        channel-mode controllers 120..127 first, so that a reset of all
        controllers cannot wipe what follows; bank select; program; the other
        controllers in ascending order; pitch bend; channel pressure. */
    void forEachRestoreMessage (int channel, const std::function<void (const uint8_t*, int)>& send) const;

    /** Note-ons minus note-offs of a key, and the velocity of its last note-on. */
    int heldCount (int channel, int key) const      { return channels[(size_t) channel].heldCount[(size_t) key]; }
    int lastVelocity (int channel, int key) const   { return channels[(size_t) channel].lastVelocity[(size_t) key]; }

private:
    struct Channel
    {
        int32_t bankMsb = 0, bankLsb = 0;
        bool bankMsbSeen = false, bankLsbSeen = false;
        int32_t program = 0;
        bool programSeen = false;
        std::array<int32_t, 128> controllerValue {};
        std::array<bool, 128> controllerSeen {};
        int32_t bend = 8192;
        bool bendSeen = false;
        int32_t pressure = 0;
        bool pressureSeen = false;
        std::array<int32_t, 128> heldCount {};
        std::array<int32_t, 128> lastVelocity {};
    };

    std::array<Channel, numChannels> channels {};
};
