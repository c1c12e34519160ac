// The Mixer's FluidSynth synthesizer: creation, settings, SoundFonts, rate and reset.

#include "engine/Mixer.h"

#include <fluidsynth.h>

#include <cmath>
#include <utility>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace
{
    void logFluidMessage (int, const char* message, void*)
    {
        std::clog << "[FluidSynth] " << message << "\n";
    }

    /** Errors go to our log; warnings and chatter stay quiet, since FluidSynth
        warns from inside the audio thread (for instance when voices run out). */
    void routeFluidLogging()
    {
        static std::once_flag once;
        std::call_once (once, []
        {
            fluid_set_log_function (FLUID_PANIC, logFluidMessage, nullptr);
            fluid_set_log_function (FLUID_ERR, logFluidMessage, nullptr);
            fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
            fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
            fluid_set_log_function (FLUID_DBG, nullptr, nullptr);
        });
    }
}

Mixer::SynthParts Mixer::buildSynth (double rate)
{
    routeFluidLogging();

    SynthParts parts;
    parts.settings = new_fluid_settings();
    if (parts.settings == nullptr)
        throw std::runtime_error ("FluidSynth: new_fluid_settings() failed");

    if (fluid_settings_setnum (parts.settings, "synth.sample-rate", rate) != FLUID_OK)
    {
        freeSynth (parts);
        throw std::runtime_error ("FluidSynth: could not set sample rate");
    }

    // Every call on a synthesizer in use runs under the Mixer's lock.
    fluid_settings_setint (parts.settings, "synth.threadsafe-api", 0);

    parts.synth = new_fluid_synth (parts.settings);
    if (parts.synth == nullptr)
    {
        freeSynth (parts);
        throw std::runtime_error ("FluidSynth: new_fluid_synth() failed");
    }

    fluid_synth_set_polyphony (parts.synth, 256);
    return parts;
}

void Mixer::freeSynth (SynthParts& parts) noexcept
{
    if (parts.synth != nullptr)
        delete_fluid_synth (parts.synth);

    if (parts.settings != nullptr)
        delete_fluid_settings (parts.settings);

    parts = {};
}

Mixer::SynthParts Mixer::exchangeSynth (SynthParts incoming)
{
    SynthParts outgoing { fluidSettings, synth, soundFontId };
    fluidSettings = incoming.settings;
    synth = incoming.synth;
    soundFontId = incoming.soundFontId;
    applySynthSettings();

    // The new synthesizer's channels stand at their defaults; so do the tracker's.
    tracker.clearChannels();
    return outgoing;
}

Mixer::SynthParts Mixer::takeCleanSynth()
{
    prepareSpare();
    return std::exchange (spare, SynthParts {});
}

void Mixer::prepareSpare()
{
    if (spare.synth != nullptr && spareRate == sampleRate && spareSoundFont == soundFontPath)
        return;

    freeSynth (spare);
    try
    {
        spare = buildSynth (sampleRate);
    }
    catch (const std::exception&)
    {
        return;   // the caller falls back to a reset of the synthesizer in use
    }

    // The synthesizer in use keeps the SoundFont's samples in FluidSynth's
    // cache, so only its presets are read again.
    if (! soundFontPath.empty())
        spare.soundFontId = fluid_synth_sfload (spare.synth, soundFontPath.c_str(), 1);

    // Its first blocks touch fresh memory: let that happen here, not on the audio thread.
    float left[512], right[512];
    for (int i = 0; i < 4; ++i)
        fluid_synth_write_float (spare.synth, 512, left, 0, 1, right, 0, 1);

    spareRate = sampleRate;
    spareSoundFont = soundFontPath;
}

void Mixer::freeSpare()
{
    freeSynth (spare);
    spareSoundFont.clear();
}

void Mixer::createSynth()
{
    if (fluidSettings != nullptr || synth != nullptr)
        return;

    exchangeSynth (buildSynth (sampleRate));
}

void Mixer::destroySynth()
{
    SynthParts old { fluidSettings, synth, soundFontId };
    fluidSettings = nullptr;
    synth = nullptr;
    soundFontId = -1;
    freeSynth (old);
}

void Mixer::applySynthSettings()
{
    if (synth == nullptr)
        return;

    const float factor = externalOutput == nullptr ? std::pow (10.0f, masterGainDb / 20.0f) : 1.0f;
    const auto p = toSynthParameters (settings, factor);

    fluid_synth_set_gain (synth, p.gain);
    fluid_synth_set_reverb_group_roomsize (synth, -1, p.reverbRoom);
    fluid_synth_set_reverb_group_damp (synth, -1, p.reverbDamp);
    fluid_synth_set_reverb_group_width (synth, -1, p.reverbWidth);
    fluid_synth_set_reverb_group_level (synth, -1, p.reverbLevel);
    fluid_synth_set_chorus_group_nr (synth, -1, 0);
    fluid_synth_set_chorus_group_level (synth, -1, 0.0);
    fluid_synth_chorus_on (synth, -1, 0);
}

void Mixer::resetSynth()
{
    if (synth == nullptr)
        return;

    // System reset first: the other way round leaves voices sounding.
    fluid_synth_system_reset (synth);
    fluid_synth_all_sounds_off (synth, -1);

    if (externalOutput != nullptr)
        externalOutput->panic (-1);

    clearSendCaches();

    // A system reset returns every controller to its default: what the tracker
    // kept would otherwise come back with the next fader move.
    tracker.clearChannels();

    if (externalOutput == nullptr)
    {
        // Render the released voices and the reverb tail away.
        float left[512], right[512];
        for (int64_t remaining = (int64_t) std::ceil (2.0 * sampleRate); remaining > 0; remaining -= 512)
            fluid_synth_write_float (synth, (int) std::min<int64_t> (remaining, 512), left, 0, 1, right, 0, 1);
    }
}

// Both rebuilds make the new synthesizer and load its SoundFont on the calling
// thread while render goes on with the old one; under the lock they only
// exchange pointers, and the old synthesizer is deleted after it is dropped.
// While the old one lives, FluidSynth shares the SoundFont's samples with the
// new one instead of reading the file again.

bool Mixer::loadSoundFont (const std::string& path, std::string& error)
{
    error.clear();

    if (path.empty())
    {
        error = "No SoundFont selected.";
        return false;
    }

    std::lock_guard<std::mutex> building (rebuildMutex);
    freeSpare();   // its SoundFont goes; it would keep the old samples alive

    SynthParts built;
    try
    {
        built = buildSynth (sampleRate);
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }

    const int id = fluid_synth_sfload (built.synth, path.c_str(), 1);
    SynthParts old;

    if (id < 0)
    {
        error = "FluidSynth could not load SoundFont:\n" + path;

        // Without a synthesizer (a refused rate before) the one made for the load stays.
        if (synth == nullptr)
        {
            Locked lock (*this, LockCaller::synth);
            old = exchangeSynth (built);
        }
        else
        {
            old = built;
        }

        freeSynth (old);
        return false;
    }

    built.soundFontId = id;
    {
        Locked lock (*this, LockCaller::synth);
        old = exchangeSynth (built);
        soundFontPath = path;

        // The new synthesizer has nothing sounding and every program and
        // controller at its default: the rest of a reset is what remains.
        if (externalOutput != nullptr)
            externalOutput->panic (-1);

        clearSendCaches();
    }

    freeSynth (old);
    return true;
}

bool Mixer::setSampleRate (double rate, std::string& error)
{
    error.clear();

    if (! (rate > 0.0))
        return true;

    std::lock_guard<std::mutex> building (rebuildMutex);
    freeSpare();

    SynthParts built;
    try
    {
        built = buildSynth (rate);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }

    if (built.synth != nullptr && ! soundFontPath.empty())
    {
        built.soundFontId = fluid_synth_sfload (built.synth, soundFontPath.c_str(), 1);
        if (built.soundFontId < 0)
            std::clog << "[FluidSynth] SoundFont opnieuw laden mislukt: " << soundFontPath << "\n";
    }

    std::shared_ptr<const Song> beatsSong;
    {
        Locked lock (*this, LockCaller::synth);
        beatsSong = song;
    }
    auto beats = beatsSong != nullptr ? computeClickBeats (*beatsSong, rate) : ClickBeats();

    SynthParts old;
    {
        Locked lock (*this, LockCaller::synth);
        sampleRate = rate;
        updateSongRateScale();

        if (song == beatsSong)
        {
            clickBeats.swap (beats.samples);
            clickAccents.swap (beats.accents);
        }
        else
        {
            rebuildClickBeats();   // a song set meanwhile from another thread
        }

        // After a refused rate the Mixer goes on without one.
        old = exchangeSynth (built);
    }

    freeSynth (old);

    if (! error.empty())
    {
        std::clog << "[Mixer] " << error << " (" << rate << " Hz)\n";
        return false;
    }

    return true;
}

void Mixer::setSynthSettings (const SynthSettings& newSettings)
{
    Locked lock (*this, LockCaller::synth);
    settings = newSettings;
    applySynthSettings();
}

SynthSettings Mixer::getSynthSettings() const
{
    Locked lock (*this, LockCaller::stateReads);
    return settings;
}

std::string Mixer::getSoundFontPath() const
{
    Locked lock (*this, LockCaller::stateReads);
    return soundFontPath;
}
