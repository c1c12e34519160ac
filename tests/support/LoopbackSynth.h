/*
 * Holds MIDI messages in a queue ordered by stream sample and cuts each rendered block at their
 * positions, so a message takes effect at its own sample and not at a block edge. start empties
 * the queue and readies the synth, message inserts, and render plays what is due and drops it. The
 * sending and audio threads share the queue and the synth without a lock here: LoopbackModule
 * holds its own around these three calls.
 */
#pragma once

// Real notes for the loopback module: FluidSynth with a General MIDI
// SoundFont plays every message at its stream sample, without reverb or
// chorus, so a note's onset is its first loud sample and silence is silence.
// Link with FluidSynth (tavro_engine brings it).

#include "tests/support/LoopbackAudioDevice.h"

#include <fluidsynth.h>

#include <string>

namespace tavro::test
{

class LoopbackSynth : public LoopbackSound
{
public:
    explicit LoopbackSynth (std::string soundFontPath) : soundFont (std::move (soundFontPath)) {}

    ~LoopbackSynth() override   { release(); }

    /** False when the SoundFont did not load at the last start. */
    bool isReady() const        { return synth != nullptr; }

    void start (double rate) override
    {
        pending.clear();
        // At an unchanged rate the loaded SoundFont is kept and only the voices and channels are
        // reset; a new rate needs a new synth.
        if (synth != nullptr && rate == synthRate)
        {
            fluid_synth_system_reset (synth);
            return;
        }
        release();
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        synth = new_fluid_synth (settings);
        if (synth != nullptr && fluid_synth_sfload (synth, soundFont.c_str(), 1) == FLUID_FAILED)
            release();
        // Set even after a failed load; synth is null then, so the next start tries again.
        synthRate = rate;
    }

    void message (int64_t at, const uint8_t* b, int n) override
    {
        Pending p { at, {}, n };
        std::copy (b, b + std::min (n, (int) sizeof (p.bytes)), p.bytes);
        // Stable: messages for one sample keep the order they came in.
        auto place = std::upper_bound (pending.begin(), pending.end(), at,
                                       [] (int64_t t, const Pending& q) { return t < q.at; });
        pending.insert (place, p);
    }

    void render (float* out, int64_t from, int n) override
    {
        std::fill (out, out + n, 0.0f);
        if (synth == nullptr)
            return;
        // Takes the synth's right channel, which is discarded: the module's input hears the left
        // one only.
        right.resize ((size_t) n);
        int done = 0;
        size_t next = 0;
        while (done < n)
        {
            // Plays late messages too, which leaves the next one strictly ahead, so every pass
            // renders at least one sample.
            while (next < pending.size() && pending[next].at <= from + done)
                play (pending[next++]);
            // Render up to the next message or the block's end: with from 2048, n 1024 and a
            // message at 2148, 100 samples, then the message, then 924.
            const int64_t until = next < pending.size() ? std::min<int64_t> (from + n, pending[next].at) : from + n;
            const int count = (int) (until - (from + done));
            fluid_synth_write_float (synth, count, out + done, 0, 1, right.data(), 0, 1);
            done += count;
        }
        // Messages for later blocks stay queued.
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) next);
    }

private:
    struct Pending { int64_t at; uint8_t bytes[8]; int length; };

    void play (const Pending& p)
    {
        const int kind = p.bytes[0] & 0xF0, ch = p.bytes[0] & 0x0F;
        const int d1 = p.length > 1 ? p.bytes[1] : 0, d2 = p.length > 2 ? p.bytes[2] : 0;
        switch (kind)
        {
            case 0x80: fluid_synth_noteoff (synth, ch, d1); break;
            case 0x90: d2 > 0 ? fluid_synth_noteon (synth, ch, d1, d2) : fluid_synth_noteoff (synth, ch, d1); break;
            case 0xA0: fluid_synth_key_pressure (synth, ch, d1, d2); break;
            case 0xB0: fluid_synth_cc (synth, ch, d1, d2); break;
            case 0xC0: fluid_synth_program_change (synth, ch, d1); break;
            case 0xD0: fluid_synth_channel_pressure (synth, ch, d1); break;
            // The low 7 bits come first: data 0, 64 gives 8192, the centre.
            case 0xE0: fluid_synth_pitch_bend (synth, ch, d1 | (d2 << 7)); break;
            default:
                if (p.bytes[0] == 0xF0 && p.length > 2 && p.bytes[p.length - 1] == 0xF7)
                    fluid_synth_sysex (synth, (const char*) p.bytes + 1, p.length - 2, nullptr, nullptr, nullptr, 0);
                break;
        }
    }

    void release()
    {
        // The synth goes before the settings it was made from.
        if (synth != nullptr)
            delete_fluid_synth (synth);
        if (settings != nullptr)
            delete_fluid_settings (settings);
        synth = nullptr;
        settings = nullptr;
        synthRate = 0.0;
    }

    std::string soundFont;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    double synthRate = 0.0;
    std::vector<Pending> pending;   // by stream sample
    std::vector<float> right;
};

} // namespace tavro::test
