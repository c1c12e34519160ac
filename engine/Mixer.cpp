/*
 * Plays a song's MIDI events through FluidSynth or an external module, lays stems and a click over
 * the result and advances the play position. render cuts each block at the event times;
 * dispatchEvent shows every channel message to the tracker and then routes it to whichever output
 * is active. The setters change family, mute and gain state under the lock that render holds, and
 * mark families in resendMask for a later playing block to send as controllers 7 and 11. Code that
 * needs a clean synthesizer takes rebuildMutex first and mutex second, builds outside mutex and
 * frees the old one after releasing it.
 */
#include "engine/Mixer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
    constexpr int drumChannel = InstrumentFamily::drumChannel;
    constexpr int64_t resendIntervalNs = 30000000;   // one resend to a module per 30 ms
    constexpr int initialBlockFrames = 8192;

    int64_t steadyNanoseconds()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    bool hasFamily (int family)
    {
        return family >= 0 && family < InstrumentFamily::count;
    }

    // Returns true for a bad index, so callers leave on true. The setters need this check before
    // they index families or shift 1 by the family.
    bool logInvalidFamily (int family)
    {
        if (hasFamily (family))
            return false;

        std::clog << "[Mixer] Ongeldige family: " << family << "\n";
        return true;
    }
}

//==============================================================================
Mixer::Mixer()
    : clock (steadyNanoseconds)
{
    for (auto& m : meters)
        m.store (0.0f);

    clearSendCaches();
    growBlockBuffers (initialBlockFrames);
    createSynth();
}

Mixer::~Mixer()
{
    // Declared before both guards, so they are destroyed after them: the last references to the
    // stems and the song go once no lock is held.
    std::shared_ptr<const StemSet> oldStems;
    std::shared_ptr<const Song> oldSong;
    std::lock_guard<std::mutex> building (rebuildMutex);
    {
        std::lock_guard<PriorityInheritingMutex> lock (mutex);
        destroySynth();
        oldStems = std::move (stems);
        oldSong = std::move (song);
    }
    freeSpare();
}

//==============================================================================
void Mixer::setSong (std::shared_ptr<const Song> newSong)
{
    if (newSong == nullptr)
        return;

    // Held across building, swapping and refilling the spare, so two rebuilds cannot interleave.
    // It is always taken before mutex here; the opposite order could deadlock.
    std::lock_guard<std::mutex> building (rebuildMutex);

    // The beats, and a clean synthesizer in place of a reset's flush, are
    // made before the lock is taken.
    auto beats = computeClickBeats (*newSong, sampleRate);
    SynthParts fresh = usesInternalSynth() ? takeCleanSynth() : SynthParts {};

    std::shared_ptr<const Song> oldSong;   // freed after the lock is released
    SynthParts old;
    {
        Locked lock (*this, LockCaller::setSong);

        // Moved out instead of overwritten: dropping the last reference here would free a whole
        // song while render waits for the lock.
        oldSong = std::move (song);
        song = std::move (newSong);

        // Reads the rate of the song just installed, so it must follow the assignment. eventSample
        // relies on this scale from here on.
        updateSongRateScale();
        clickBeats.swap (beats.samples);
        clickAccents.swap (beats.accents);
        position.store (0);
        setStemPlayPositions (0);
        nextEvent = 0;
        playing.store (false);
        old = startAfresh (fresh);
    }

    // Holds either the synthesizer that was replaced or, when startAfresh fell back to a reset,
    // the fresh one that found no use.
    freeSynth (old);
    prepareSpare();
}

void Mixer::play()
{
    std::lock_guard<std::mutex> building (rebuildMutex);

    // Play from the end starts over on a clean synthesizer, made off the lock.
    bool atEnd = false;
    {
        Locked lock (*this, LockCaller::play);
        if (song == nullptr)
            return;

        atEnd = position.load() >= lengthInSamples();
    }

    SynthParts fresh = atEnd && usesInternalSynth() ? takeCleanSynth() : SynthParts {};
    // Starts out as the fresh parts so that nothing leaks: if the second check finds the position
    // before the end after all, the new synthesizer is not installed and is freed below.
    SynthParts old = fresh;
    {
        Locked lock (*this, LockCaller::play);
        if (song == nullptr)
            return freeSynth (fresh);

        if (position.load() >= lengthInSamples())
        {
            position.store (0);
            nextEvent = 0;
            old = startAfresh (fresh);
        }

        setStemPlayPositions (position.load());
        playing.store (true);
    }

    freeSynth (old);
    if (atEnd)
        prepareSpare();
}

// Takes the lock itself, so call it without holding the lock. The answer can be out of date as
// soon as it returns, which is why startAfresh checks the same conditions again.
bool Mixer::usesInternalSynth() const
{
    Locked lock (*this, LockCaller::stateReads);
    return synth != nullptr && externalOutput == nullptr;
}

// Call with the lock held. The returned parts belong to the caller, who frees them after
// unlocking: the old synthesizer after an exchange, or the unused fresh one after a reset.
Mixer::SynthParts Mixer::startAfresh (SynthParts fresh)
{
    // A module attached meanwhile, or no clean synthesizer: a reset, whose
    // flush only the internal synthesizer needs.
    if (fresh.synth == nullptr || synth == nullptr || externalOutput != nullptr)
    {
        resetSynth();
        return fresh;
    }

    auto old = exchangeSynth (fresh);
    // The remembered keys and controller values describe the synthesizer that just left.
    clearSendCaches();
    return old;
}

void Mixer::pause()
{
    Locked lock (*this, LockCaller::pause);
    playing.store (false);
}

int64_t Mixer::getLengthInSamples() const
{
    return lengthInSamples();
}

// Call with the lock held. The end is two seconds after the last event, or the end of the stems if
// later: a last event at 480000 at 48 kHz gives 576000, and stems of 600000 samples make it
// 600000. Only the last event is read, so events must be in time order. A song without events has
// length 0 even with stems, and render stops it after one block.
int64_t Mixer::lengthInSamples() const
{
    if (song == nullptr || song->events.empty())
        return 0;

    const int64_t midiEnd = eventSample (song->events.back()) + std::llround (2.0 * sampleRate);
    const int64_t stemEnd = stems != nullptr ? stems->lengthSamples : 0;
    return std::max (midiEnd, stemEnd);
}

void Mixer::updateSongRateScale()
{
    // A song read at another rate is rescaled event by event.
    const double songRate = song != nullptr ? song->sampleRate : 0.0;
    // Exactly 1.0 marks a song that needs no scaling, and eventSample compares against that very
    // value. A 44100 Hz song played at 48000 Hz gets about 1.0884.
    songRateScale = (songRate <= 0.0 || std::abs (songRate - sampleRate) < 0.001) ? 1.0 : sampleRate / songRate;
}

int64_t Mixer::eventSample (const SongEvent& event) const
{
    if (songRateScale == 1.0)
        return event.sample;

    // Each event is scaled from its own original position, so rounding errors do not add up over
    // the song. Sample 44100 of a 44.1 kHz song lands on 48000 at 48 kHz.
    return std::llround ((double) event.sample * songRateScale);
}

void Mixer::setStemPlayPositions (int64_t songPosition)
{
    if (stems == nullptr)
        return;

    for (auto& stem : stems->stems)
    {
        if (stem.streamer != nullptr)
        {
            // Negative while the song has not reached the stem's start: song position 1000 with an
            // offset of 48000 gives -47000.
            stem.streamer->playPosition.store (songPosition - stem.offsetSamples);
            stem.streamer->playPositionMoved();
        }
    }
}

//==============================================================================
void Mixer::render (float* const* outputs, int numOutputs, int numSamples, float* clickBuffer)
{
    if (outputs == nullptr || numOutputs <= 0 || numSamples <= 0)
        return;

    Locked lock (*this, LockCaller::render);
    lockHolds.record ((int) LockCaller::renderWait, lock.waitedNs());
    const auto frames = (size_t) numSamples;

    if (clickBuffer != nullptr)
        std::fill (clickBuffer, clickBuffer + frames, 0.0f);

    // Must come before the fills below, which write a full block into the family buffers, and
    // before synthScratch serves as the right channel.
    growBlockBuffers (numSamples);

    // Every family, not only those with a stem now: after a stem swap the
    // audio callback may still read a family the new set lacks.
    for (auto& family : familyStemBuffers)
        for (auto& channel : family)
            std::fill (channel.begin(), channel.begin() + (ptrdiff_t) frames, 0.0f);

    // Done before the early return, so a paused player or a missing song yields silence and not
    // what the buffers held before.
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            std::fill (outputs[i], outputs[i] + frames, 0.0f);

    if (song == nullptr || ! playing.load())
        return;

    float* const left = outputs[0];
    float* right = numOutputs >= 2 ? outputs[1] : nullptr;

    // Left and right must not share a buffer: with one output the right
    // channel goes to scratch and both are averaged afterwards.
    const bool mono = right == nullptr;
    if (mono)
        right = synthScratch.data();

    blockStart = position.load();
    const auto& events = song->events;

    if (synth != nullptr)
    {
        // From here on sendExternal stamps messages with their sample position instead of sending
        // them at once.
        inRender = true;

        // Comes before the resends and events of this block, because sendAt places their sample
        // positions on the clock by this call.
        if (externalOutput != nullptr)
            externalOutput->sync (blockStart, numSamples, sampleRate);

        resendFamilyVolumes();
    }

    int offset = 0;
    // Alternates between dispatching due events and rendering up to the next one, so events take
    // effect on their exact sample. With a block of 512 from position 1000 and an event at 1100,
    // it renders 100 samples, dispatches the event at offset 100 and renders the other 412.
    while (offset < numSamples)
    {
        const int64_t now = blockStart + offset;
        blockOffset = offset;

        // Events that share a sample all go out, in song order, before any audio of that sample is
        // made. Overdue ones are caught up here too.
        while (nextEvent < events.size() && eventSample (events[nextEvent]) <= now)
        {
            const auto& bytes = events[nextEvent].bytes;
            dispatchEvent (bytes.data(), bytes.size(), true);
            ++nextEvent;
        }

        int piece = numSamples - offset;
        // The lower bound of 1 keeps the loop moving. Clamping in 64 bits before the cast keeps an
        // event far ahead from overflowing an int.
        if (nextEvent < events.size())
            piece = (int) std::clamp<int64_t> (eventSample (events[nextEvent]) - now, 1, piece);

        if (synth != nullptr && left != nullptr)
            fluid_synth_write_float (synth, piece, left, offset, 1, right, offset, 1);

        offset += piece;
    }

    // Runs before mixStems, so only the synthesizer's two channels are averaged.
    if (mono && left != nullptr)
        for (size_t i = 0; i < frames; ++i)
            left[i] = 0.5f * (left[i] + right[i]);

    blockOffset = 0;
    // Messages sent between blocks, by a chase for instance, have no sample of this block to be
    // timed against and must go through sendNow.
    inRender = false;

    mixStems (clickBuffer, numSamples, blockStart);

    if (clickBuffer != nullptr)
    {
        if ((stemFamilyMask & (1 << InstrumentFamily::click)) == 0)
            renderClick (clickBuffer, numSamples, blockStart);

        float peak = 0.0f;
        for (size_t i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (clickBuffer[i]));

        raiseMeter (InstrumentFamily::click, peak);
    }

    // Halves the activity every quarter second whatever the block size: at 48 kHz, 12000 samples
    // give 0.5 and 480 samples about 0.973. The meter is raised before the decay, so a new note
    // shows at its full level.
    const float decay = std::pow (0.5f, (float) numSamples / (0.25f * (float) sampleRate));
    for (int f = 0; f < InstrumentFamily::stemCount; ++f)
    {
        raiseMeter (f, midiActivity[(size_t) f]);
        midiActivity[(size_t) f] *= decay;
    }

    const int64_t length = lengthInSamples();
    // fetch_add returns the old position, hence the second addition. Parking exactly at the length
    // is what lets play recognise the end and start over.
    if (position.fetch_add (numSamples) + numSamples >= length)
    {
        position.store (length);
        playing.store (false);
    }
}

// Keeps the highest level until it is taken. A failed exchange reloads current, so level is
// compared again with the newest value; if the meter was just emptied, that value is 0 and a
// positive level is stored.
void Mixer::raiseMeter (int index, float level)
{
    auto& meter = meters[(size_t) index];
    float current = meter.load();

    // The timer may take the meter between our read and write.
    while (level > current && ! meter.compare_exchange_weak (current, level))
    {
    }
}

std::array<float, InstrumentFamily::count> Mixer::takeMeterLevels()
{
    std::array<float, InstrumentFamily::count> levels {};
    // Reading and clearing are one atomic step per meter, so a peak raised in between is kept for
    // the next call. The meters are taken one after another, not as one snapshot.
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = meters[i].exchange (0.0f);

    return levels;
}

//==============================================================================
void Mixer::resendFamilyVolumes()
{
    const int32_t mask = resendMask.load();
    if (mask == 0)
        return;

    if (externalOutput != nullptr)
    {
        // Fader moves within 30 ms of the last resend merge into one later send, which carries the
        // latest values because they are read from the tracker at that time.
        const int64_t now = clock();
        if (now - lastResendNs < resendIntervalNs)
            return;   // the bits stay set for a later block

        lastResendNs = now;
    }

    // Clears just the bits read above; a bit raised since then stays for the next block.
    resendMask.fetch_and (~mask);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Channel 10 answers to the drums fader before any program change too.
        const int family = channel == drumChannel ? (int) InstrumentFamily::drums
                                                  : tracker.getChannel (channel).family;
        // The range test comes first because a family of -1 cannot be used as a shift. A mask of
        // 8, for example, reaches only channels of family 3, the keys.
        if (! hasFamily (family) || (mask & (1 << family)) == 0)
            continue;

        const int volume = tracker.getEffectiveVolume (channel);
        const int expression = tracker.getEffectiveExpression (channel);

        if (externalOutput == nullptr)
        {
            fluid_synth_cc (synth, channel, 7, volume);
            fluid_synth_cc (synth, channel, 11, expression);
            continue;
        }

        for (auto [controller, value] : { std::pair<int, int> { 7, volume }, { 11, expression } })
        {
            // Shares its memory with sendController, so a value that either path sent last is not
            // repeated here.
            auto& last = lastSentController[(size_t) channel][(size_t) controller];
            if (last == value)
                continue;

            last = (int16_t) value;
            const uint8_t m[] = { (uint8_t) (0xB0 | channel), (uint8_t) controller, (uint8_t) value };
            sendExternal (m, 3);
        }
    }
}

// Accepts channel messages only (status 0x80 to 0xEF). It works on a copy of at most three bytes
// with data bytes capped at 127, which keeps every key and controller number a valid index into
// the 128-entry tables.
void Mixer::dispatchEvent (const uint8_t* data, size_t size, bool countActivity)
{
    if (synth == nullptr || size == 0 || data[0] < 0x80 || data[0] >= 0xF0)
        return;

    uint8_t m[3] = { data[0], 0, 0 };
    const int length = (int) std::min<size_t> (size, 3);
    for (int i = 1; i < length; ++i)
        m[i] = std::min<uint8_t> (data[i], 127);

    // Runs before any routing, for muted channels too: the family lookups below use the state
    // after this message, and m is sent as it stands after this call.
    tracker.processMessage (m, length);

    if (length < 2)
        return;

    const int channel = m[0] & 0x0F;
    const int status = m[0] & 0xF0;
    const bool full = length == 3;

    switch (status)
    {
        case 0x90:
            if (full && m[2] > 0)
            {
                // Dropped before transposeKey, so no sounding key is recorded for a note that
                // never started.
                if (dropsNoteOn (channel))
                    return;

                sendNoteOn (channel, transposeKey (channel, m[1]), m[2]);

                const int family = channel == drumChannel ? (int) InstrumentFamily::drums
                                                          : tracker.getChannel (channel).family;
                if (countActivity && hasFamily (family) && family < InstrumentFamily::stemCount)
                {
                    auto& activity = midiActivity[(size_t) family];
                    // Velocity 100 with the family at volume 64 gives 100/127 * 64/127, about
                    // 0.40. A disabled family has factor 0 and adds nothing.
                    activity = std::max (activity, (float) m[2] / 127.0f * familyFactor (family));
                }
                return;
            }
            // A note-on with velocity 0 is a note-off in MIDI. A truncated note-on falls through
            // as well, and the length test below discards it.
            [[fallthrough]];

        case 0x80:
            if (full)
            {
                const int key = takePlayedKey (channel, m[1]);
                if (externalOutput != nullptr)
                {
                    const uint8_t off[] = { (uint8_t) (0x80 | channel), (uint8_t) key, 0 };
                    sendExternal (off, 3);
                }
                else
                {
                    fluid_synth_noteoff (synth, channel, key);
                }
            }
            return;

        case 0xA0:
            if (full)
            {
                const int key = shiftedKey (channel, m[1]);
                if (externalOutput != nullptr)
                {
                    const uint8_t pressure[] = { m[0], (uint8_t) key, m[2] };
                    sendExternal (pressure, 3);
                }
                else
                {
                    fluid_synth_key_pressure (synth, channel, key, m[2]);
                }
            }
            return;

        case 0xB0:
            if (full)
                sendController (channel, m[1], m[2]);
            return;

        case 0xC0:
        case 0xD0:
            if (externalOutput != nullptr)
                sendExternal (m, 2);
            else if (status == 0xC0)
                fluid_synth_program_change (synth, channel, m[1]);
            else
                fluid_synth_channel_pressure (synth, channel, m[1]);
            return;

        case 0xE0:
            if (full)
            {
                // Joins two 7-bit halves, low one first, into 0..16383; bytes 0 and 64 give the
                // centre, 8192.
                const int value = m[1] | (m[2] << 7);
                if (externalOutput == nullptr)
                {
                    fluid_synth_pitch_bend (synth, channel, value);
                }
                else if (value != lastSentBend[(size_t) channel])
                {
                    lastSentBend[(size_t) channel] = value;
                    const uint8_t bend[] = { m[0], m[1], (uint8_t) (value >> 7) };
                    sendExternal (bend, 3);
                }
            }
            return;

        default:
            return;
    }
}

void Mixer::sendNoteOn (int channel, int key, int velocity)
{
    if (externalOutput != nullptr)
    {
        const uint8_t on[] = { (uint8_t) (0x90 | channel), (uint8_t) key, (uint8_t) velocity };
        sendExternal (on, 3);
    }
    else
    {
        fluid_synth_noteon (synth, channel, key, velocity);
    }
}

bool Mixer::dropsNoteOn (int channel) const
{
    return dropsNoteOnWith (channel, channelMuted[(size_t) channel], stemFamilyMask, tracker);
}

// A mute wins over everything else. Otherwise a note is dropped when a stem already plays its
// family: a mask of 10 (bits 1 and 3) silences the bass and keys channels. Bit 0 is the drums.
bool Mixer::dropsNoteOnWith (int channel, bool muted, int32_t stemMask, const ChannelTracker& channels)
{
    if (muted)
        return true;

    if (stemMask == 0)
        return false;

    if (channel == drumChannel)
        return (stemMask & 1) != 0;

    // A channel without a program change has no family and is never dropped.
    const int family = channels.getChannel (channel).family;
    return family >= 0 && (stemMask & (1 << family)) != 0;
}

void Mixer::sendController (int channel, int controller, int value)
{
    if (externalOutput == nullptr)
    {
        fluid_synth_cc (synth, channel, controller, value);
        return;
    }

    // Remembered for every controller, though only the ones listed below are filtered by it. The
    // cleared value -1 equals no real value, so the first message after a clear always goes out.
    auto& last = lastSentController[(size_t) channel][(size_t) controller];
    const int previous = last;
    last = (int16_t) value;

    switch (controller)
    {
        // These hold a plain level, so a repeat changes nothing and is left out. Others, such as
        // data entry or the channel-mode messages, can act each time they arrive and are always
        // passed on.
        case 1: case 7: case 10: case 11: case 71: case 72: case 73: case 74: case 91: case 93:
            if (previous == value)
                return;
            break;

        default:
            break;
    }

    const uint8_t m[] = { (uint8_t) (0xB0 | channel), (uint8_t) controller, (uint8_t) value };
    sendExternal (m, 3);
}

// Needs an attached output and at most three bytes. Data bytes are masked to 7 bits so that none
// can be taken for a status byte.
void Mixer::sendExternal (const uint8_t* bytes, int length)
{
    uint8_t m[3] = { bytes[0], 0, 0 };
    for (int i = 1; i < length; ++i)
        m[i] = bytes[i] & 0x7F;

    if (inRender)
        externalOutput->sendAt (m, length, blockStart + blockOffset);
    else
        externalOutput->sendNow (m, length);
}

int Mixer::shiftedKey (int channel, int key) const
{
    return shiftedKeyWith (channel, key, transpose);
}

int Mixer::shiftedKeyWith (int channel, int key, int semitones)
{
    // On the drum channel the key selects an instrument, so shifting it would change the sound and
    // not the pitch.
    if (channel == drumChannel)
        return key;

    // Keys past the range pile up at its edge: 120 raised by 24 plays 127.
    return std::clamp (key + semitones, 0, 127);
}

int Mixer::transposeKey (int channel, int key)
{
    const int sounding = shiftedKey (channel, key);
    // Filed under the key in the song, since that is the number the note-off will carry.
    playedKey[(size_t) channel][(size_t) key] = (int8_t) sounding;
    return sounding;
}

// Finds the key that actually sounds. If key 60 started as 62 under a transposition of 2, and the
// transposition is now 5, the note-off still goes to 62; sending 65 would leave 62 hanging.
// Without a record the current transposition applies. The entry is emptied, so it serves one
// note-off.
int Mixer::takePlayedKey (int channel, int key)
{
    auto& played = playedKey[(size_t) channel][(size_t) key];
    const int sounding = played >= 0 ? played : shiftedKey (channel, key);
    played = -1;
    return sounding;
}

// Forgets what the output was last told: the next bend and controllers are sent even if unchanged,
// and note-offs use the current transposition.
void Mixer::clearSendCaches()
{
    for (auto& channel : playedKey)
        channel.fill (-1);

    for (auto& channel : lastSentController)
        channel.fill (-1);

    lastSentBend.fill (-1);
}

float Mixer::familyFactor (int family) const
{
    const auto& state = families[(size_t) family];
    return state.enabled ? (float) state.volume / 127.0f : 0.0f;
}

//==============================================================================
void Mixer::setFamilyVolume (int family, int volume)
{
    if (logInvalidFamily (family))
        return;

    Locked lock (*this, LockCaller::familySetters);
    families[(size_t) family].volume = std::clamp (volume, 0, 127);
    tracker.setFamilyGain (family, familyFactor (family));
    // The new volume goes out with the next playing block, not from this thread.
    resendMask.fetch_or (1 << family);
}

void Mixer::setFamilyEnabled (int family, bool enabled)
{
    if (logInvalidFamily (family))
        return;

    Locked lock (*this, LockCaller::familySetters);
    // The volume is left alone, so enabling the family again brings back its old level.
    families[(size_t) family].enabled = enabled;
    tracker.setFamilyGain (family, familyFactor (family));
    resendMask.fetch_or (1 << family);
}

Mixer::FamilyState Mixer::getFamilyState (int family) const
{
    if (! hasFamily (family))
        return { 0, false };

    Locked lock (*this, LockCaller::stateReads);
    return families[(size_t) family];
}

std::array<Mixer::FamilyState, InstrumentFamily::count> Mixer::getFamilyStates() const
{
    Locked lock (*this, LockCaller::stateReads);
    return families;
}

void Mixer::setChannelMuted (int channel, bool muted)
{
    if (channel < 0 || channel >= numChannels)
        return;

    Locked lock (*this, LockCaller::mixSetters);
    // The flag only stops later note-ons, so notes already sounding are cut below. Controllers and
    // programs keep passing, and the channel is up to date when it is unmuted.
    channelMuted[(size_t) channel] = muted;

    if (muted && synth != nullptr)
    {
        if (externalOutput != nullptr)
            externalOutput->panic (channel);
        else
            fluid_synth_all_sounds_off (synth, channel);
    }
}

void Mixer::setTranspose (int semitones)
{
    Locked lock (*this, LockCaller::mixSetters);
    // Affects notes that start from now on; those already sounding are released through playedKey.
    transpose = std::clamp (semitones, -24, 24);
}

void Mixer::setMasterGainDb (float dB)
{
    Locked lock (*this, LockCaller::mixSetters);
    const float previous = masterGainDb;
    // NaN needs its own test because clamp would let it through.
    masterGainDb = std::isnan (dB) ? 0.0f : std::clamp (dB, -36.0f, 18.0f);
    // A module gets the master gain through its channel volumes: -20 dB becomes a factor of 0.1.
    // The tracker's factor stays 1 for the internal synthesizer, whose gain is applied separately;
    // otherwise it would count twice.
    tracker.setMasterFactor (externalOutput != nullptr ? std::pow (10.0f, masterGainDb / 20.0f) : 1.0f);

    // A new gain reaches every sounding voice (about 200 us with all 256
    // busy); every song load sets the gain, mostly to what it was.
    if (masterGainDb != previous)
        applySynthSettings();

    resendMask.fetch_or (0xFF);
}

void Mixer::setNormalize (bool shouldNormalize)
{
    Locked lock (*this, LockCaller::mixSetters);
    tracker.setNormalize (shouldNormalize);
}

void Mixer::panic()
{
    Locked lock (*this, LockCaller::mixSetters);

    if (synth != nullptr)
        fluid_synth_all_sounds_off (synth, -1);

    if (externalOutput != nullptr)
        externalOutput->panic (-1);

    // What was recorded before the silence no longer holds, so later messages must not be filtered
    // by it.
    clearSendCaches();
}

ChannelTracker::Channel Mixer::getChannelState (int channel) const
{
    Locked lock (*this, LockCaller::stateReads);
    return tracker.getChannel (channel);
}

int Mixer::getEffectiveChannelVolume (int channel) const
{
    Locked lock (*this, LockCaller::stateReads);
    return tracker.getEffectiveVolume (channel);
}

void Mixer::setExternalOutput (ExternalMidiOutput* output)
{
    // render uses the output under this same lock, so no block is still using the old one when it
    // is replaced.
    Locked lock (*this, LockCaller::externalOutput);

    // The old module must be silenced while the pointer still leads to it; afterwards no note-off
    // would reach it.
    if (externalOutput != nullptr)
        externalOutput->panic (-1);

    externalOutput = output;

    // These values were sent to the previous output; keeping them would hold back messages the new
    // one has never received.
    for (auto& channel : lastSentController)
        channel.fill (-1);

    lastSentBend.fill (-1);

    tracker.setMasterFactor (output != nullptr ? std::pow (10.0f, masterGainDb / 20.0f) : 1.0f);
    applySynthSettings();
    resendMask.fetch_or (0xFF);

    if (synth != nullptr)
    {
        fluid_synth_all_sounds_off (synth, -1);

        // Brings the newly chosen output up to the current position; without it, it would lack the
        // programs and controllers sent earlier in the song.
        if (song != nullptr)
            chaseTo (position.load());
    }
}

void Mixer::setClock (std::function<int64_t()> nanosecondsNow)
{
    Locked lock (*this, LockCaller::externalOutput);
    // render calls the clock with the lock held, so it is replaced under the lock. Null brings
    // back the steady clock.
    clock = nanosecondsNow != nullptr ? std::move (nanosecondsNow) : std::function<int64_t()> (steadyNanoseconds);
}

//==============================================================================
static_assert ((int) Mixer::LockCaller::count <= LockHoldMeter::maxCallers, "a slot for every caller");

const char* Mixer::lockCallerName (LockCaller caller)
{
    switch (caller)
    {
        case LockCaller::render:          return "render";
        case LockCaller::setSong:         return "setSong";
        case LockCaller::play:            return "play";
        case LockCaller::pause:           return "pause";
        case LockCaller::seek:            return "seek";
        case LockCaller::setStems:        return "setStems";
        case LockCaller::familySetters:   return "family setters";
        case LockCaller::mixSetters:      return "mute, transpose, gain, normalize, panic, click delay";
        case LockCaller::stateReads:      return "state reads";
        case LockCaller::synth:           return "synthesizer (rate, SoundFont, settings)";
        case LockCaller::externalOutput:  return "external output";
        case LockCaller::renderWait:      return "render's wait for the lock";
        case LockCaller::count:           break;
    }
    return "?";
}

double Mixer::getLongestLockHoldUs (LockCaller caller) const
{
    return (double) lockHolds.longestNs ((int) caller) / 1000.0;
}

double Mixer::getLongestLockHoldCpuUs (LockCaller caller) const
{
    return (double) lockHolds.longestCpuNs ((int) caller) / 1000.0;
}

void Mixer::resetLockHolds()
{
    lockHolds.reset();
}

std::string Mixer::describeLockHolds() const
{
    std::string text;
    for (int c = 0; c < (int) LockCaller::count; ++c)
    {
        char line[160];
        // snprintf cuts a line at 159 characters, which would lose its line break, so caller names
        // must stay short. The renderWait row shows a wait, not a hold.
        std::snprintf (line, sizeof (line), "[Mixer] longest lock hold: %s %.1f us (CPU %.1f us)\n",
                       lockCallerName ((LockCaller) c), getLongestLockHoldUs ((LockCaller) c),
                       getLongestLockHoldCpuUs ((LockCaller) c));
        text += line;
    }
    return text;
}
