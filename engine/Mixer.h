#pragma once

#include "engine/ChannelTracker.h"
#include "engine/ExternalMidiOutput.h"
#include "engine/InstrumentFamily.h"
#include "engine/LockHoldMeter.h"
#include "engine/PriorityInheritingMutex.h"
#include "engine/SynthSettings.h"
#include "song/Song.h"
#include "song/StemSet.h"

#include <fluidsynth/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ChaseState;

/** The playback engine: plays one Song's MIDI events at their exact sample
    through its own FluidSynth synthesizer or an ExternalMidiOutput, mixes the
    package's stems per family and the click, keeps the meters and advances
    the position until the song's end.

    One mutex guards it: render holds it for a whole block, every setter takes
    it, briefly. setSampleRate and loadSoundFont build the new synthesizer and
    load its SoundFont before they take it, so render never waits for a
    SoundFont file; setSong, seek and play from the end take a clean
    synthesizer (a spare, made off the lock) instead of flushing the one in
    use, and a seek chases into it before it is swapped in. The playing flag, the position, the meters and the two stem masks are
    atomics read without it.
*/
class Mixer
{
public:
    struct FamilyState
    {
        int32_t volume = 127;   // 0..127
        bool enabled = true;
    };

    /** Creates the synthesizer at 48000 Hz; throws std::runtime_error with its text when that fails. */
    Mixer();
    ~Mixer();

    //==============================================================================
    // Song and transport: message thread (the render thread for an offline Mixer).

    /** Loads a song and stops at its start, with the synthesizer reset; null is ignored. */
    void setSong (std::shared_ptr<const Song> newSong);

    /** Swaps the package's stems in (null for none); call before setSong.
        Safe while a song plays: the old set is released after the lock is
        dropped, and no buffer the audio thread reads is resized here. */
    void setStems (std::shared_ptr<const StemSet> newStems);

    /** Plays from the position, or from the start after the song has ended. */
    void play();

    /** Stops advancing; sounding notes resume with the next play. */
    void pause();

    /** Moves to a position (clamped to the song) with the MIDI state chased
        there; keeps playing unless that is the very end. The chase runs into
        a clean synthesizer off the lock (with an external module, under it:
        its reset is only a panic). */
    void seek (int64_t targetSample);

    /** Any thread, without the lock. */
    bool isPlaying() const noexcept                 { return playing.load(); }
    int64_t getPositionInSamples() const noexcept   { return position.load(); }

    /** The last event plus two seconds, or the stems' length when longer; 0
        without a song or events. No lock: call it on the thread that sets songs. */
    int64_t getLengthInSamples() const;

    //==============================================================================
    /** Renders one block: the synthesizer into outputs[0] and outputs[1] (the
        average of both into outputs[0] when there is one output), the stems
        into familyStemBuffers and the click into clickBuffer (may be null).
        Further outputs are only cleared. Audio thread or render thread. */
    void render (float* const* outputs, int numOutputs, int numSamples, float* clickBuffer);

    /** Sizes the block buffers (the family stem buffers among them) for blocks
        of up to this many frames; they never shrink. Call it while no render
        runs, from the audio device's prepare step. The buffers start at 8192
        frames; a larger block that was not announced grows them inside render,
        the one allocation render may make. */
    void setMaximumBlockSize (int frames);

    //==============================================================================
    // Families and the mix: message, MIDI controller input and HTTP threads.

    void setFamilyVolume (int family, int volume);
    void setFamilyEnabled (int family, bool enabled);

    /** {0, false} outside 0..7. */
    FamilyState getFamilyState (int family) const;
    std::array<FamilyState, InstrumentFamily::count> getFamilyStates() const;

    /** A muted channel gets no note-ons; muting silences it at once. */
    void setChannelMuted (int channel, bool muted);

    /** Semitones, clamped to -24..+24; applies to the next note-ons. */
    void setTranspose (int semitones);

    /** The song's volume in dB, clamped to -36..+18. */
    void setMasterGainDb (float dB);

    /** Raises every channel so that the song's drum volume reaches 127. */
    void setNormalize (bool shouldNormalize);

    /** Silences everything at once; position and playing state stay. */
    void panic();

    /** The peak per family since the last take (7 = click); each is reset. No lock. */
    std::array<float, InstrumentFamily::count> takeMeterLevels();

    /** The channel's tracked state; the default record outside 0..15. */
    ChannelTracker::Channel getChannelState (int channel) const;

    /** The controller 7 value the channel gets now; 0 outside 0..15. */
    int getEffectiveChannelVolume (int channel) const;

    //==============================================================================
    // The synthesizer: message thread (render thread for an offline Mixer).

    /** Re-creates the synthesizer at a rate and reloads the SoundFont (also at
        the same rate): programs, controllers and sounding notes are gone, so
        send the song again. A rate of 0 or less is ignored. When the synthesizer refuses the rate, returns
        false with its text; the Mixer then plays on at that rate without MIDI
        (stems, click and the song's end still work). */
    bool setSampleRate (double rate, std::string& error);

    /** Loads a ".sf2" in place of the current one, into a new synthesizer
        with the settings, reset; on failure returns false with the text and
        the current one stays. Calls of this and setSampleRate from two
        threads run one after the other. */
    bool loadSoundFont (const std::string& path, std::string& error);

    void setSynthSettings (const SynthSettings& newSettings);
    SynthSettings getSynthSettings() const;
    std::string getSoundFontPath() const;

    //==============================================================================
    /** The click offset against the music, clamped to -100..+500 ms. */
    void setClickDelayMs (int ms);

    /** The beats the built-in click plays: sample positions ascending, and 1
        for the first beat of a bar. */
    struct ClickBeats
    {
        std::vector<int64_t> samples;
        std::vector<uint8_t> accents;
    };

    /** The beats of a song at a rate, from its time signatures and tempo map;
        none without events or timing. A malformed file cannot make the list
        huge: it stops at one beat per 10 ms of song (plus 16) and at
        maxClickBeats, far beyond any real song. Any thread. */
    static ClickBeats computeClickBeats (const Song& song, double rate);

    static constexpr size_t maxClickBeats = 1000000;

    /** Plays through an external module from now on (null: the internal
        synthesizer again); the new destination receives the state at the
        current position at once. Not owned. Message thread. */
    void setExternalOutput (ExternalMidiOutput* output);

    /** The steady clock in nanoseconds that paces the resend to an external
        output; tests drive it. Message thread, before playing. */
    void setClock (std::function<int64_t()> nanosecondsNow);

    //==============================================================================
    /** Who takes the lock, for the longest hold of each. */
    enum class LockCaller
    {
        render, setSong, play, pause, seek, setStems, familySetters, mixSetters,
        stateReads, synth, externalOutput,
        renderWait,   // not a holder: how long render waited to get the lock
        count
    };

    static const char* lockCallerName (LockCaller caller);

    /** The longest time a caller held the lock since the last reset, in
        microseconds (render's own blocks included; for renderWait, the
        longest wait of render for the lock). Any thread. */
    double getLongestLockHoldUs (LockCaller caller) const;

    /** The most CPU time the caller's thread spent in one hold, in
        microseconds; render does not measure its own (0). Any thread. */
    double getLongestLockHoldCpuUs (LockCaller caller) const;
    void resetLockHolds();

    /** One line per caller: "[Mixer] longest lock hold: " and the caller's
        name, wall-clock and CPU microseconds. Any thread but the audio
        thread (it allocates). */
    std::string describeLockHolds() const;

    //==============================================================================
    // Written by render under the lock; the audio callback reads them right
    // after render returns on the same thread, without the lock. That is safe
    // because only render (and setMaximumBlockSize, while no render runs)
    // ever resizes these buffers: setStems leaves them alone.

    /** One block of stem audio per family 0..6, left and right; every family's
        buffers hold the last rendered block (silence for a family without a
        stem) and at least 8192 frames. */
    std::array<std::array<std::vector<float>, 2>, InstrumentFamily::stemCount> familyStemBuffers;

    /** Bit f: the stem set has a stem of family f (bit 7: a click stem). */
    std::atomic<int32_t> stemFamilyMaskCopy { 0 };

    /** Bit f: a streamed stem of family f missed data; the timer exchanges it with 0. */
    std::atomic<int32_t> underrunMask { 0 };

private:
    //==============================================================================
    static constexpr int numChannels = ChannelTracker::numChannels;

    /** A synthesizer outside the Mixer: built and given its SoundFont off the
        lock, then exchanged with the Mixer's own under it. */
    struct SynthParts
    {
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        int32_t soundFontId = -1;
    };

    static SynthParts buildSynth (double rate);
    static void freeSynth (SynthParts& parts) noexcept;
    SynthParts exchangeSynth (SynthParts incoming);

    // A synthesizer with nothing sounding, in place of a reset's 2-second
    // flush under the lock: the spare when it suits the rate and SoundFont,
    // else one built now. Called off the lock with rebuildMutex held.
    SynthParts takeCleanSynth();
    void prepareSpare();
    void freeSpare();
    bool usesInternalSynth() const;

    /** Under the lock: swaps a clean synthesizer in (or resets the one in
        use when there is none, or a module plays); returns what to free. */
    SynthParts startAfresh (SynthParts fresh);

    /** What a chase off the lock needs of the Mixer, copied under it. */
    struct ChaseInputs
    {
        std::shared_ptr<const Song> song;
        ChannelTracker tracker;
        int32_t transpose = 0;
        std::array<bool, ChannelTracker::numChannels> channelMuted {};
        int32_t stemFamilyMask = 0;
        int64_t length = 0;
    };
    using PlayedKeys = std::array<std::array<int8_t, 128>, ChannelTracker::numChannels>;

    ChaseInputs chaseInputs() const;
    bool chaseInputsStillHold (const ChaseInputs& inputs) const;
    size_t scanChase (const Song& chased, int64_t targetSample, ChaseState& state) const;
    size_t chaseInto (fluid_synth_t* target, ChaseInputs& inputs, int64_t targetSample, PlayedKeys& keys) const;
    void seekUnderLock (int64_t targetSample);

    void createSynth();
    void destroySynth();
    void applySynthSettings();
    void resetSynth();

    void updateSongRateScale();
    int64_t eventSample (const SongEvent& event) const;
    int64_t lengthInSamples() const;
    void setStemPlayPositions (int64_t songPosition);
    void chaseTo (int64_t targetSample);

    void resendFamilyVolumes();
    void dispatchEvent (const uint8_t* data, size_t size, bool countActivity);
    void sendNoteOn (int channel, int key, int velocity);
    void sendController (int channel, int controller, int value);
    void sendExternal (const uint8_t* bytes, int length);
    int transposeKey (int channel, int key);
    int takePlayedKey (int channel, int key);
    int shiftedKey (int channel, int key) const;
    bool dropsNoteOn (int channel) const;
    static bool dropsNoteOnWith (int channel, bool muted, int32_t stemMask, const ChannelTracker& channels);
    static int shiftedKeyWith (int channel, int key, int semitones);
    void clearSendCaches();
    void raiseMeter (int index, float level);
    float familyFactor (int family) const;

    void rebuildClickBeats();
    void growBlockBuffers (int frames);
    void mixStems (float* clickBuffer, int numSamples, int64_t blockStart);
    void renderClick (float* clickBuffer, int numSamples, int64_t blockStart);

    //==============================================================================
    std::atomic<int32_t> resendMask { 0 };
    int64_t lastResendNs = 0;
    std::function<int64_t()> clock;
    SynthSettings settings;
    std::array<FamilyState, InstrumentFamily::count> families {};
    std::array<bool, numChannels> channelMuted {};
    int32_t transpose = 0;
    ExternalMidiOutput* externalOutput = nullptr;
    int32_t blockOffset = 0;
    int64_t blockStart = 0;
    bool inRender = false;
    std::array<std::array<int16_t, 128>, numChannels> lastSentController {};
    std::array<int32_t, numChannels> lastSentBend {};
    PlayedKeys playedKey {};
    ChannelTracker tracker;

    std::shared_ptr<const StemSet> stems;
    int32_t stemFamilyMask = 0;
    std::array<std::atomic<float>, InstrumentFamily::count> meters {};
    std::array<float, InstrumentFamily::count> midiActivity {};
    std::vector<float> previousStemGain, scratchLeft, scratchRight;
    std::vector<float> synthScratch;   // the right channel when there is one output
    float masterGainDb = 0.0f;

    std::vector<int64_t> clickBeats;
    std::vector<uint8_t> clickAccents;
    int32_t clickDelayMs = 0;

    fluid_settings_t* fluidSettings = nullptr;
    fluid_synth_t* synth = nullptr;
    int32_t soundFontId = -1;
    double sampleRate = 48000.0;
    std::string soundFontPath;

    std::shared_ptr<const Song> song;
    double songRateScale = 1.0;   // this Mixer's rate over the song's, 1 when they match
    size_t nextEvent = 0;
    std::atomic<int64_t> position { 0 };
    std::atomic<bool> playing { false };

    // With priority inheritance: a thread holding it while render waits
    // runs at the audio thread's priority until it lets go.
    mutable PriorityInheritingMutex mutex;
    mutable LockHoldMeter lockHolds;

    /** The lock, timed for its caller. */
    struct Locked : LockHoldMeter::Hold<PriorityInheritingMutex>
    {
        Locked (const Mixer& m, LockCaller caller) noexcept
            : Hold (m.mutex, m.lockHolds, (int) caller, caller != LockCaller::render) {}
    };

    // Held by setSampleRate and loadSoundFont for the whole rebuild, so that
    // two never interleave; render never takes it. It is taken before the
    // lock above. The synthesizer, soundFontPath and sampleRate change only
    // with both held, so either one suffices to read them.
    std::mutex rebuildMutex;

    // The next clean synthesizer, its rate and SoundFont; under rebuildMutex only.
    SynthParts spare;
    double spareRate = 0.0;
    std::string spareSoundFont;
};
