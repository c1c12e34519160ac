/*
 * Keeps the song's own controller values per channel and derives the outgoing ones from them.
 * processMessage stores the incoming value and then overwrites the byte with the result of
 * scaleVolume or scaleExpression. The getEffective methods run the same scaling on the stored
 * values, so after a gain changes they give what should now be sent without waiting for a new
 * controller from the song.
 */
#include "engine/ChannelTracker.h"

#include "engine/InstrumentFamily.h"

#include <algorithm>
#include <cmath>

namespace
{
    int clampToMidi (long value)
    {
        return (int) std::clamp (value, 0L, 127L);
    }

    bool isFamily (int family)
    {
        return family >= 0 && family < InstrumentFamily::count;
    }
}

void ChannelTracker::processMessage (uint8_t* bytes, int length)
{
    // Data bytes without a status and system messages (0xF0 and up) carry no channel and pass
    // untouched.
    if (length <= 0 || bytes[0] < 0x80 || bytes[0] >= 0xF0)
        return;

    const int channel = bytes[0] & 0x0F;
    auto& c = channels[(size_t) channel];
    ++c.messages;

    switch (bytes[0] & 0xF0)
    {
        case 0xC0:
            if (length >= 2)
            {
                c.program = bytes[1] & 0x7F;
                // On the drum channel the family stays drums whatever program is chosen.
                c.family = channel == InstrumentFamily::drumChannel ? (int) InstrumentFamily::drums
                                                                    : familyForGmProgram (c.program);
            }
            break;

        case 0xB0:
            if (length >= 3 && bytes[1] == 7)
            {
                // Stored before scaling: on the drum channel scaleVolume reads this field as its
                // Normalize reference, so the other order would use the previous volume.
                c.volume = bytes[2];
                bytes[2] = (uint8_t) scaleVolume (channel, c.volume);
            }
            else if (length >= 3 && bytes[1] == 11)
            {
                c.expression = bytes[2];
                bytes[2] = (uint8_t) scaleExpression (channel, c.expression);
            }
            break;

        default:
            break;
    }
}

int ChannelTracker::volumeFamily (int channel) const
{
    // The drum channel needs no program change for its fader to act on volume. scaleExpression
    // uses the recorded family instead, so drum expression stays unscaled until a program arrives.
    return channel == InstrumentFamily::drumChannel ? (int) InstrumentFamily::drums
                                                    : channels[(size_t) channel].family;
}

int ChannelTracker::scaleVolume (int channel, int value) const
{
    const int family = volumeFamily (channel);
    int scaled = value;

    // Volume 100 with master factor 0.8 and gain 0.5 goes out as 40. A channel without a family
    // gets only the master factor.
    if (isFamily (family))
        scaled = clampToMidi (std::lroundf ((float) value * masterFactor * familyGain[(size_t) family]));
    else if (masterFactor != 1.0f)
        scaled = clampToMidi (std::lroundf ((float) value * masterFactor));

    if (normalize)
    {
        // The song's own drum volume is the reference, so the drums fader
        // still turns the drums down instead of raising everything else.
        const int reference = clampToMidi (channels[(size_t) InstrumentFamily::drumChannel].volume);
        // Zero would divide by zero, and 127 would change nothing. With a drum volume of 100, a
        // scaled 80 becomes 101.6, sent as 102, and 110 is capped at 127. Drums at gain 0.5 go
        // from 100 to 50 and then to 64.
        if (reference >= 1 && reference <= 126)
            scaled = clampToMidi (std::lround (scaled * 127.0 / reference));
    }

    return scaled;
}

int ChannelTracker::scaleExpression (int channel, int value) const
{
    const int family = channels[(size_t) channel].family;
    if (! isFamily (family))
        return value;

    // The gain acts here as well as on volume, so a fader at 0.5 halves both controllers. The
    // master factor and Normalize act on volume alone.
    return clampToMidi (std::lroundf ((float) value * familyGain[(size_t) family]));
}

int ChannelTracker::getEffectiveVolume (int channel) const
{
    if (channel < 0 || channel >= numChannels)
        return 0;

    return scaleVolume (channel, channels[(size_t) channel].volume);
}

int ChannelTracker::getEffectiveExpression (int channel) const
{
    if (channel < 0 || channel >= numChannels)
        return 0;

    return scaleExpression (channel, channels[(size_t) channel].expression);
}

void ChannelTracker::setFamilyGain (int family, float gain)
{
    if (! isFamily (family))
        return;

    // NaN needs its own test, because clamp compares and would let it through to the rounding.
    familyGain[(size_t) family] = std::isnan (gain) ? 0.0f : std::clamp (gain, 0.0f, 1.0f);
}

float ChannelTracker::getFamilyGain (int family) const
{
    return isFamily (family) ? familyGain[(size_t) family] : 0.0f;
}

ChannelTracker::Channel ChannelTracker::getChannel (int channel) const
{
    if (channel < 0 || channel >= numChannels)
        return {};

    return channels[(size_t) channel];
}
