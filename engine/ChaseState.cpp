/*
 * Folds a run of MIDI events into state per channel, then turns that state back into a short list
 * of messages. Adding keeps the latest value of a setting beside a flag that it was seen, and a
 * count per key, so events must arrive in song order. Replaying sends only settings that were
 * seen; held keys are left to the caller, who reads their counts and velocities.
 */
#include "engine/ChaseState.h"

void ChaseState::add (const uint8_t* bytes, size_t size)
{
    if (size == 0 || bytes[0] < 0x80 || bytes[0] >= 0xF0)
        return;

    auto& c = channels[(size_t) (bytes[0] & 0x0F)];
    const int data1 = size > 1 ? bytes[1] & 0x7F : 0;
    const int data2 = size > 2 ? bytes[2] & 0x7F : 0;
    const int status = bytes[0] & 0xF0;

    // A note-on with velocity 0 is a note-off in MIDI. A note-on cut to two bytes lands here too,
    // since its missing velocity reads as 0, and the size check then ignores it.
    if (status == 0x80 || (status == 0x90 && data2 == 0))
    {
        // A note-off without a note-on leaves the count at 0 instead of making it negative.
        if (size >= 3 && c.heldCount[(size_t) data1] > 0)
            --c.heldCount[(size_t) data1];
    }
    else if (status == 0x90)
    {
        if (size >= 3)
        {
            ++c.heldCount[(size_t) data1];
            c.lastVelocity[(size_t) data1] = data2;
        }
    }
    else if (status == 0xB0)
    {
        if (size >= 3)
        {
            c.controllerValue[(size_t) data1] = data2;
            c.controllerSeen[(size_t) data1] = true;

            if (data1 == 0)  { c.bankMsb = data2; c.bankMsbSeen = true; }
            if (data1 == 32) { c.bankLsb = data2; c.bankLsbSeen = true; }
        }
    }
    else if (status == 0xC0)
    {
        if (size >= 2) { c.program = data1; c.programSeen = true; }
    }
    else if (status == 0xD0)
    {
        if (size >= 2) { c.pressure = data1; c.pressureSeen = true; }
    }
    else if (status == 0xE0)
    {
        // The low seven bits come first: data bytes 0 and 64 give 0 | (64 << 7) = 8192, the
        // centre.
        if (size >= 3) { c.bend = data1 | (data2 << 7); c.bendSeen = true; }
    }
}

void ChaseState::forEachRestoreMessage (int channel, const std::function<void (const uint8_t*, int)>& send) const
{
    const auto& c = channels[(size_t) channel];
    const auto ch = (uint8_t) channel;

    auto controller = [&] (int number, int value)
    {
        // The bytes live on this stack frame, so send must copy what it wants to keep.
        const uint8_t m[] = { (uint8_t) (0xB0 | ch), (uint8_t) number, (uint8_t) value };
        send (m, 3);
    };

    for (int number = 120; number < 128; ++number)
        if (c.controllerSeen[(size_t) number])
            controller (number, c.controllerValue[(size_t) number]);

    // Bank select precedes the program because a receiver applies it at the next program change.
    if (c.bankMsbSeen)  controller (0, c.bankMsb);
    if (c.bankLsbSeen)  controller (32, c.bankLsb);

    if (c.programSeen)
    {
        const uint8_t m[] = { (uint8_t) (0xC0 | ch), (uint8_t) c.program };
        send (m, 2);
    }

    for (int number = 0; number < 120; ++number)
        if (c.controllerSeen[(size_t) number])
            controller (number, c.controllerValue[(size_t) number]);

    if (c.bendSeen)
    {
        const uint8_t m[] = { (uint8_t) (0xE0 | ch), (uint8_t) (c.bend & 0x7F), (uint8_t) (c.bend >> 7) };
        send (m, 3);
    }

    if (c.pressureSeen)
    {
        const uint8_t m[] = { (uint8_t) (0xD0 | ch), (uint8_t) c.pressure };
        send (m, 2);
    }
}
