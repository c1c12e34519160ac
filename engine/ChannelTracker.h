#pragma once

#include <array>
#include <cstdint>

/** Follows the program, family, volume and expression of the 16 MIDI channels
    of the playing song and rewrites controllers 7 and 11 on their way to the
    synthesizer so that the family faders, the song's master factor and
    Normalize act on them. Its channels mirror the synthesizer's: they start
    at the synthesizer's own defaults and go back to them whenever the
    synthesizer does (a new song, a reset, a synthesizer built anew), so a
    fader only ever scales what the playing song itself set.
    Used only under the Mixer's lock.
*/
class ChannelTracker
{
public:
    /** A fresh FluidSynth channel's controllers 7 and 11 (General MIDI's). */
    static constexpr int32_t defaultVolume = 100;
    static constexpr int32_t defaultExpression = 127;

    struct Channel
    {
        int32_t program = -1;                       // last program change, -1 = none
        int32_t family = -1;                        // from the last program change, -1 = none
        int32_t volume = defaultVolume;             // last controller 7 of the song
        int32_t expression = defaultExpression;     // last controller 11 of the song
        int64_t messages = 0;       // channel messages seen
    };

    static constexpr int numChannels = 16;

    /** Every channel back to its default record, as a reset synthesizer's;
        the faders, the master factor and Normalize stay. */
    void clearChannels()                            { channels = {}; }

    /** Takes another tracker's channel records; the faders, the master factor and Normalize stay. */
    void copyChannelsFrom (const ChannelTracker& other)  { channels = other.channels; }

    /** Notes a channel message (status byte first, up to 3 bytes) and rewrites
        the value byte of a controller 7 or 11 in place. */
    void processMessage (uint8_t* bytes, int length);

    /** The channel's song volume as it goes out now; 0 outside 0..15. */
    int getEffectiveVolume (int channel) const;

    /** The channel's song expression as it goes out now; 0 outside 0..15. */
    int getEffectiveExpression (int channel) const;

    /** The family's MIDI factor, clamped to 0..1 (NaN stores 0); other indices are ignored. */
    void setFamilyGain (int family, float gain);
    float getFamilyGain (int family) const;

    /** Scale every channel so that channel 10's own song volume reaches 127. */
    void setNormalize (bool shouldNormalize)        { normalize = shouldNormalize; }

    /** The song's master factor, folded into controller 7 while an external output plays. */
    void setMasterFactor (float factor)             { masterFactor = factor; }

    /** A copy of the channel's record; the default record outside 0..15. */
    Channel getChannel (int channel) const;

private:
    /** The family whose fader scales controller 7: drums on channel 10 from the start. */
    int volumeFamily (int channel) const;
    int scaleVolume (int channel, int value) const;
    int scaleExpression (int channel, int value) const;

    std::array<Channel, numChannels> channels {};
    std::array<float, 8> familyGain { 1, 1, 1, 1, 1, 1, 1, 1 };
    bool normalize = false;
    float masterFactor = 1.0f;
};
