// Seeking and chasing: putting the synthesizer, or the external module, into
// the state that playing from the start would have left it in.

#include "engine/ChaseState.h"
#include "engine/Mixer.h"

#include <fluidsynth.h>

#include <algorithm>

namespace
{
    /** A restore message (controller, program, bend or pressure) on a synthesizer of its own. */
    void playRestoreMessage (fluid_synth_t* synth, const uint8_t* m, int length)
    {
        const int channel = m[0] & 0x0F;
        switch (m[0] & 0xF0)
        {
            case 0xB0: if (length >= 3) fluid_synth_cc (synth, channel, m[1], m[2]); break;
            case 0xC0: if (length >= 2) fluid_synth_program_change (synth, channel, m[1]); break;
            case 0xD0: if (length >= 2) fluid_synth_channel_pressure (synth, channel, m[1]); break;
            case 0xE0: if (length >= 3) fluid_synth_pitch_bend (synth, channel, m[1] | (m[2] << 7)); break;
            default: break;
        }
    }
}

size_t Mixer::scanChase (const Song& chased, int64_t targetSample, ChaseState& state) const
{
    const auto& events = chased.events;
    size_t index = 0;
    for (; index < events.size() && eventSample (events[index]) < targetSample; ++index)
        state.add (events[index].bytes.data(), events[index].bytes.size());

    return index;
}

void Mixer::seek (int64_t targetSample)
{
    // The chase, and the synthesizer it plays into, stay off the lock: a
    // clean synthesizer gets the state at the target and is swapped in whole,
    // so render never waits for the scan or for a reset's flush.
    std::lock_guard<std::mutex> building (rebuildMutex);

    // The rules a held note is restored by may change on another thread while
    // the chase runs; the swap then waits for a chase by the new ones.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ChaseInputs inputs;
        {
            Locked lock (*this, LockCaller::seek);
            if (song == nullptr)
                return;

            // A module is chased as before: its reset is a panic, not a flush.
            if (synth == nullptr || externalOutput != nullptr)
                break;

            inputs = chaseInputs();
        }

        const int64_t target = std::clamp<int64_t> (targetSample, 0, inputs.length);
        SynthParts fresh = takeCleanSynth();
        if (fresh.synth == nullptr)
            break;

        PlayedKeys keys;
        const size_t next = chaseInto (fresh.synth, inputs, target, keys);

        SynthParts old;
        bool swapped = false;
        {
            Locked lock (*this, LockCaller::seek);
            if (chaseInputsStillHold (inputs))
            {
                old = exchangeSynth (fresh);
                clearSendCaches();
                tracker.copyChannelsFrom (inputs.tracker);
                playedKey = keys;
                nextEvent = next;
                position.store (target);
                setStemPlayPositions (target);
                playing.store (playing.load() && target < inputs.length);
                resendMask.fetch_or (0xFF);   // faders moved during the chase
                swapped = true;
            }
            else
            {
                old = fresh;
            }
        }

        freeSynth (old);
        if (swapped)
        {
            prepareSpare();
            return;
        }
    }

    Locked lock (*this, LockCaller::seek);
    seekUnderLock (targetSample);
}

Mixer::ChaseInputs Mixer::chaseInputs() const
{
    ChaseInputs inputs;
    inputs.song = song;
    inputs.tracker = tracker;
    inputs.transpose = transpose;
    inputs.channelMuted = channelMuted;
    inputs.stemFamilyMask = stemFamilyMask;
    inputs.length = lengthInSamples();
    return inputs;
}

bool Mixer::chaseInputsStillHold (const ChaseInputs& inputs) const
{
    return synth != nullptr && externalOutput == nullptr && song == inputs.song && transpose == inputs.transpose
        && channelMuted == inputs.channelMuted && stemFamilyMask == inputs.stemFamilyMask;
}

size_t Mixer::chaseInto (fluid_synth_t* target, ChaseInputs& inputs, int64_t targetSample, PlayedKeys& keys) const
{
    ChaseState state;
    const size_t next = scanChase (*inputs.song, targetSample, state);

    // The synthesizer is new: its channels, and so the tracker's, start at their defaults.
    auto& channels = inputs.tracker;
    channels.clearChannels();

    for (auto& channel : keys)
        channel.fill (-1);

    for (int channel = 0; channel < numChannels; ++channel)
        state.forEachRestoreMessage (channel, [&] (const uint8_t* m, int length)
                                     {
                                         uint8_t bytes[3] = { m[0], length > 1 ? m[1] : (uint8_t) 0, length > 2 ? m[2] : (uint8_t) 0 };
                                         channels.processMessage (bytes, length);
                                         playRestoreMessage (target, bytes, length);
                                     });

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (dropsNoteOnWith (channel, inputs.channelMuted[(size_t) channel], inputs.stemFamilyMask, channels))
            continue;

        for (int key = 0; key < 128; ++key)
        {
            if (state.heldCount (channel, key) < 1)
                continue;

            const int sounding = shiftedKeyWith (channel, key, inputs.transpose);
            keys[(size_t) channel][(size_t) key] = (int8_t) sounding;
            fluid_synth_noteon (target, channel, sounding, std::clamp (state.lastVelocity (channel, key), 1, 127));
        }
    }

    return next;
}

void Mixer::seekUnderLock (int64_t targetSample)
{
    if (song == nullptr)
        return;

    const int64_t length = lengthInSamples();
    const int64_t target = std::clamp<int64_t> (targetSample, 0, length);

    const bool wasPlaying = playing.exchange (false);
    chaseTo (target);
    position.store (target);
    setStemPlayPositions (target);
    playing.store (wasPlaying && target < length);
}

void Mixer::chaseTo (int64_t targetSample)
{
    if (song == nullptr)
    {
        nextEvent = 0;
        return;
    }

    const auto& events = song->events;

    if (synth == nullptr)
    {
        // Nothing to restore, but the next event still follows the position.
        nextEvent = (size_t) (std::partition_point (events.begin(), events.end(),
                                                    [&] (const SongEvent& e) { return eventSample (e) < targetSample; })
                              - events.begin());
        return;
    }

    ChaseState state;
    nextEvent = scanChase (*song, targetSample, state);
    resetSynth();

    for (int channel = 0; channel < numChannels; ++channel)
        state.forEachRestoreMessage (channel, [this] (const uint8_t* m, int length)
                                     {
                                         dispatchEvent (m, (size_t) length, false);
                                     });

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (dropsNoteOn (channel))
            continue;

        for (int key = 0; key < 128; ++key)
        {
            if (state.heldCount (channel, key) < 1)
                continue;

            // Sent at once (outside a block), and not counted by the meters.
            sendNoteOn (channel, transposeKey (channel, key), std::clamp (state.lastVelocity (channel, key), 1, 127));
        }
    }
}
