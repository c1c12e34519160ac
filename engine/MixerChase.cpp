// Seeking and chasing: putting the synthesizer, or the external module, into
// the state that playing from the start would have left it in.

#include "engine/ChaseState.h"
#include "engine/Mixer.h"

#include <algorithm>

void Mixer::seek (int64_t targetSample)
{
    std::lock_guard<std::mutex> lock (mutex);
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
    size_t index = 0;
    for (; index < events.size() && eventSample (events[index]) < targetSample; ++index)
        state.add (events[index].bytes.data(), events[index].bytes.size());

    nextEvent = index;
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
