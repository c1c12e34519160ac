/*
 * Checks the arithmetic between a song's MIDI messages, the faders and what is played: program to
 * family, scaling of controllers 7 and 11, raising volumes by the drum volume, and percentages to
 * synthesizer parameters. ChannelTracker rewrites a message in place and remembers the song's own
 * values. The volume tests therefore compare two results, the rewritten byte and the effective
 * value computed from the stored state. Program, volume and gains persist in a tracker, so each
 * table row starts with a new one.
 */
#include "engine/ChannelTracker.h"
#include "engine/InstrumentFamily.h"
#include "engine/SynthSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The table holds both ends of each run of programs, so a boundary moved by one fails. Programs
// outside 0 to 127 give -1. Family 0, the drums, does not occur: it comes from the channel, not
// from the program.
TEST (FamilyForGmProgram, MapsEveryProgramRangeAndRejectsOthers)
{
    struct Case { int program, family; };
    const Case cases[] = {
        { 0, 3 }, { 23, 3 }, { 24, 2 }, { 31, 2 }, { 32, 1 }, { 39, 1 }, { 40, 4 }, { 55, 4 },
        { 56, 5 }, { 79, 5 }, { 80, 3 }, { 95, 3 }, { 96, 6 }, { 103, 6 }, { 104, 3 }, { 119, 3 },
        { 120, 6 }, { 127, 6 }, { -1, -1 }, { 128, -1 }, { 1000, -1 },
    };

    for (auto c : cases)
        EXPECT_EQ (familyForGmProgram (c.program), c.family) << "program " << c.program;
}

namespace
{
    // Sends one message of at most three bytes, the size of the buffer. The tracker gets the true
    // length, and a two-byte message leaves the third byte 0. If out is given, it receives three
    // bytes as the tracker left them, so it must have room for all three.
    void send (ChannelTracker& t, std::initializer_list<uint8_t> message, uint8_t* out = nullptr)
    {
        uint8_t m[3] {};
        int n = 0;
        for (auto b : message)
            m[n++] = b;

        t.processMessage (m, n);
        if (out != nullptr)
            std::copy (m, m + 3, out);
    }

    // Sends controller 7 and returns its value byte after scaling. Channels count from 0, so
    // channel 9 gives status 0xB9. The call also stores the value in the tracker, which later
    // getEffectiveVolume calls depend on.
    int volumeOut (ChannelTracker& t, int channel, int value)
    {
        uint8_t m[3];
        send (t, { (uint8_t) (0xB0 | channel), 7, (uint8_t) value }, m);
        return m[2];
    }

    // The same for controller 11. Its result follows the family gain but not the master factor,
    // which would otherwise count twice, once in each controller.
    int expressionOut (ChannelTracker& t, int channel, int value)
    {
        uint8_t m[3];
        send (t, { (uint8_t) (0xB0 | channel), 11, (uint8_t) value }, m);
        return m[2];
    }
}

// A new tracker has no family on any channel checked here, not even on index 9. Program 33 is bass
// on channel 0, but on index 9 the channel decides and the family is drums.
TEST (ChannelTracker, ProgramChangeSetsFamilyDrumsOnChannelTen)
{
    ChannelTracker t;
    EXPECT_EQ (t.getChannel (0).family, -1);
    EXPECT_EQ (t.getChannel (9).family, -1);

    send (t, { 0xC0, 33 });
    send (t, { 0xC9, 33 });
    // 0x80 | 25 is 153; without its top bit it is 25 again, a guitar.
    send (t, { 0xC2, 0x80 | 25 });   // only the 7-bit program counts

    EXPECT_EQ (t.getChannel (0).program, 33);
    EXPECT_EQ (t.getChannel (0).family, InstrumentFamily::bass);
    EXPECT_EQ (t.getChannel (9).family, InstrumentFamily::drums);
    EXPECT_EQ (t.getChannel (2).program, 25);
    EXPECT_EQ (t.getChannel (2).family, InstrumentFamily::guitars);
    EXPECT_EQ (t.getChannel (0).messages, 1);
}

// The low four bits of these first bytes are 0, 15 and 5. Code that took the channel from them
// without checking the status would count messages on those channels.
TEST (ChannelTracker, SystemMessagesAndOutOfRangeChannelsAreIgnored)
{
    ChannelTracker t;
    send (t, { 0xF0, 0x7E, 0x7F });
    send (t, { 0xFF, 0x2F, 0x00 });
    send (t, { 0x45, 0x10 });   // data without a status byte

    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ (t.getChannel (ch).messages, 0);

    // An index outside 0 to 15 reads as a channel in its initial state, while the effective values
    // are 0 rather than the defaults.
    const auto outside = t.getChannel (16);
    EXPECT_EQ (outside.program, -1);
    EXPECT_EQ (outside.family, -1);
    EXPECT_EQ (outside.volume, ChannelTracker::defaultVolume);
    EXPECT_EQ (outside.expression, ChannelTracker::defaultExpression);
    EXPECT_EQ (t.getEffectiveVolume (-1), 0);
    EXPECT_EQ (t.getEffectiveExpression (16), 0);
}

// Volume is value * family gain * master, limited to 127; expression is value * family gain. For
// "keys with master" that gives 100 * 0.5 * 0.5 = 25 and 100 * 0.5 = 50. For "clamped to 127", 100
// * 2 = 200 becomes 127 while expression stays at 100.
TEST (ChannelTracker, VolumeAndExpressionScaling)
{
    struct Case
    {
        const char* name;
        int channel; int program;   // program -1: none
        float familyGain; float master;
        int value; int volume; int expression;
    };
    const Case cases[] = {
        { "no family passes unchanged",        0, -1, 0.5f, 1.0f,  100, 100, 100 },
        { "no family takes the master factor", 0, -1, 0.5f, 0.5f,  100,  50, 100 },
        { "keys at half",                      0,  0, 0.5f, 1.0f,  100,  50,  50 },
        { "keys with master",                  0,  0, 0.5f, 0.5f,  100,  25,  50 },
        { "clamped to 127",                    0,  0, 1.0f, 2.0f,  100, 127, 100 },
        { "family off",                        0,  0, 0.0f, 1.0f,  100,   0,   0 },
        // Channel 10 is drums for controller 7 before any program change,
        // while controller 11 waits for its family.
        { "drums before a program change",     9, -1, 0.5f, 1.0f,  100,  50, 100 },
        { "drums after a program change",      9,  0, 0.5f, 1.0f,  100,  50,  50 },
    };

    for (auto& c : cases)
    {
        ChannelTracker t;
        // The program goes first, so that the family is known when the controllers are scaled.
        if (c.program >= 0)
            send (t, { (uint8_t) (0xC0 | c.channel), (uint8_t) c.program });

        // Picks the family whose fader is moved. A channel without a program gets the keys fader
        // (3) moved, which shows that this fader does not reach a channel that has no family yet.
        const int family = c.channel == 9 ? 0 : (c.program >= 0 ? familyForGmProgram (c.program) : 3);
        t.setFamilyGain (family, c.familyGain);
        t.setMasterFactor (c.master);

        EXPECT_EQ (volumeOut (t, c.channel, c.value), c.volume) << c.name;
        EXPECT_EQ (expressionOut (t, c.channel, c.value), c.expression) << c.name;
        // The stored volume must stay unscaled. If the scaled value were kept, the next fader move
        // would scale it a second time.
        EXPECT_EQ (t.getChannel (c.channel).volume, c.value) << c.name << ": the song's own value is kept";
        EXPECT_EQ (t.getEffectiveVolume (c.channel), c.volume) << c.name;
        EXPECT_EQ (t.getEffectiveExpression (c.channel), c.expression) << c.name;
    }
}

// Gains are held between 0 and 1. NaN needs its own case because comparisons with it are false, so
// a plain range check can let it through.
TEST (ChannelTracker, FamilyGainIsClampedAndNanStoresZero)
{
    ChannelTracker t;
    t.setFamilyGain (1, 3.0f);
    EXPECT_EQ (t.getFamilyGain (1), 1.0f);
    t.setFamilyGain (1, -2.0f);
    EXPECT_EQ (t.getFamilyGain (1), 0.0f);
    t.setFamilyGain (2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (t.getFamilyGain (2), 0.0f);
    // Families run from 0 to 7. Writing outside that range changes nothing, and reading there
    // gives 0.
    t.setFamilyGain (8, 0.5f);
    t.setFamilyGain (-1, 0.5f);
    EXPECT_EQ (t.getFamilyGain (8), 0.0f);
}

// With normalize on, volumes are multiplied by 127 / the song's drum volume, then by the family
// gain, and limited to 127. Keys at half give 80 * 1.27 * 0.5 = 50.8, so 51. A drum volume of 50
// gives 80 * 2.54 = 203, so 127. A drum volume of 0 must not become a divisor.
TEST (ChannelTracker, NormalizeRaisesByTheSongsOwnDrumVolume)
{
    struct Case
    {
        const char* name;
        int drumVolume; float drumsGain; float keysGain;
        int keysValue; int keysOut; int drumsOut;
    };
    const Case cases[] = {
        // 127 / 100: keys 80 -> 102; the drums reach 127.
        { "full faders",            100, 1.0f,      1.0f, 80, 102, 127 },
        // The drums fader at 64 lowers the drums only; it does not raise
        // the keys (the reference is the song's drum volume, 100).
        { "drums fader at 64",      100, 64 / 127.0f, 1.0f, 80, 102, 64 },
        { "keys fader at half",     100, 1.0f,      0.5f, 80,  51, 127 },
        { "reference 127 changes nothing", 127, 1.0f, 1.0f, 80, 80, 127 },
        { "reference 0 changes nothing",     0, 1.0f, 1.0f, 80, 80,   0 },
        { "clamped at 127",          50, 1.0f,      1.0f, 80, 127, 127 },
    };

    for (auto& c : cases)
    {
        ChannelTracker t;
        send (t, { 0xC0, 0 });   // keys on channel 1
        t.setFamilyGain (InstrumentFamily::drums, c.drumsGain);
        t.setFamilyGain (InstrumentFamily::keys, c.keysGain);
        t.setNormalize (true);

        // The drums go first: the keys byte is scaled as it passes, with the drum volume known by
        // then.
        volumeOut (t, 9, c.drumVolume);
        EXPECT_EQ (volumeOut (t, 0, c.keysValue), c.keysOut) << c.name;
        EXPECT_EQ (t.getEffectiveVolume (9), c.drumsOut) << c.name;
    }
}

TEST (ChannelTracker, LowerDrumsFaderNeverRaisesOtherChannelsWithNormalize)
{
    ChannelTracker t;
    send (t, { 0xC0, 0 });
    t.setNormalize (true);
    volumeOut (t, 9, 100);
    volumeOut (t, 0, 60);

    // 1000 lies above any 7-bit volume, so the first fader position passes and sets the values to
    // compare with.
    int previousKeys = 1000, previousDrums = 1000;
    // The faders must be listed from high to low, since each step is compared with the one before.
    for (int fader : { 127, 120, 100, 90, 64, 50, 30, 10, 1, 0 })
    {
        t.setFamilyGain (0, fader / 127.0f);
        const int keys = t.getEffectiveVolume (0);
        const int drums = t.getEffectiveVolume (9);
        EXPECT_LE (keys, previousKeys) << "fader " << fader;
        EXPECT_LE (drums, previousDrums) << "fader " << fader;
        previousKeys = keys;
        previousDrums = drums;
    }
    EXPECT_EQ (t.getEffectiveVolume (9), 0);
}

// Gain is percent / 100 * factor, limited to 0 to 10: 0.5 * 0.5012 = 0.2506, and 1 * 100 becomes
// 10. Room, damp and level become 0 to 1, while width stays on the 0 to 100 scale. Percentages
// outside 0 to 100 are clamped first.
TEST (SynthParameters, ClampsPercentagesAndAppliesTheGainFactor)
{
    struct Case
    {
        SynthSettings settings; float factor;
        float gain; double room, damp, width, level;
    };
    const Case cases[] = {
        { { 50, 50, 50, 50, 10 }, 1.0f, 0.5f, 0.5, 0.5, 50, 0.1 },
        { { 150, -5, 100, 150, 50 }, 1.0f, 1.0f, 0.0, 1.0, 100, 0.5 },
        { { 50, 50, 50, 50, 10 }, std::pow (10.0f, -0.3f), 0.2506f, 0.5, 0.5, 50, 0.1 },
        { { 100, 0, 0, 0, 0 }, 100.0f, 10.0f, 0.0, 0.0, 0, 0.0 },
        { { -20, 101, 0, -1, 200 }, 1.0f, 0.0f, 1.0, 0.0, 0, 1.0 },
    };

    for (auto& c : cases)
    {
        const auto p = toSynthParameters (c.settings, c.factor);
        EXPECT_NEAR (p.gain, c.gain, 1e-4);
        EXPECT_DOUBLE_EQ (p.reverbRoom, c.room);
        EXPECT_DOUBLE_EQ (p.reverbDamp, c.damp);
        EXPECT_DOUBLE_EQ (p.reverbWidth, c.width);
        EXPECT_DOUBLE_EQ (p.reverbLevel, c.level);
    }

    const SynthSettings defaults;
    EXPECT_EQ (defaults.gain, 50);
    EXPECT_EQ (defaults.reverbRoom, 50);
    EXPECT_EQ (defaults.reverbDamp, 50);
    EXPECT_EQ (defaults.reverbWidth, 50);
    EXPECT_EQ (defaults.reverbLevel, 10);
}
