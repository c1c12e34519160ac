// The Mixer's FluidSynth synthesizer: creation, settings, SoundFonts, rate and reset.

#include "engine/Mixer.h"

#include <fluidsynth.h>

#include <cmath>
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

void Mixer::createSynth()
{
    if (fluidSettings != nullptr || synth != nullptr)
        return;

    routeFluidLogging();

    fluidSettings = new_fluid_settings();
    if (fluidSettings == nullptr)
        throw std::runtime_error ("FluidSynth: new_fluid_settings() failed");

    if (fluid_settings_setnum (fluidSettings, "synth.sample-rate", sampleRate) != FLUID_OK)
    {
        destroySynth();
        throw std::runtime_error ("FluidSynth: could not set sample rate");
    }

    // Every call already runs under the Mixer's lock.
    fluid_settings_setint (fluidSettings, "synth.threadsafe-api", 0);

    synth = new_fluid_synth (fluidSettings);
    if (synth == nullptr)
    {
        destroySynth();
        throw std::runtime_error ("FluidSynth: new_fluid_synth() failed");
    }

    fluid_synth_set_polyphony (synth, 256);
    applySynthSettings();
}

void Mixer::destroySynth()
{
    if (synth != nullptr)
    {
        delete_fluid_synth (synth);
        synth = nullptr;
    }

    if (fluidSettings != nullptr)
    {
        delete_fluid_settings (fluidSettings);
        fluidSettings = nullptr;
    }

    soundFontId = -1;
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

    if (externalOutput == nullptr)
    {
        // Render the released voices and the reverb tail away.
        float left[512], right[512];
        for (int64_t remaining = (int64_t) std::ceil (2.0 * sampleRate); remaining > 0; remaining -= 512)
            fluid_synth_write_float (synth, (int) std::min<int64_t> (remaining, 512), left, 0, 1, right, 0, 1);
    }
}

bool Mixer::loadSoundFont (const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> lock (mutex);
    error.clear();

    if (path.empty())
    {
        error = "No SoundFont selected.";
        return false;
    }

    if (synth == nullptr)
    {
        try
        {
            createSynth();
        }
        catch (const std::exception& e)
        {
            error = e.what();
            return false;
        }
    }

    const int id = fluid_synth_sfload (synth, path.c_str(), 1);
    if (id < 0)
    {
        error = "FluidSynth could not load SoundFont:\n" + path;
        return false;
    }

    // The new one is in before the old one goes.
    if (soundFontId >= 0)
        fluid_synth_sfunload (synth, soundFontId, 1);

    soundFontId = id;
    soundFontPath = path;
    resetSynth();
    return true;
}

bool Mixer::setSampleRate (double rate, std::string& error)
{
    std::lock_guard<std::mutex> lock (mutex);
    error.clear();

    if (! (rate > 0.0))
        return true;

    sampleRate = rate;

    updateSongRateScale();
    rebuildClickBeats();

    // Also made anew when an earlier rate was refused and there is none.
    destroySynth();

    try
    {
        createSynth();
    }
    catch (const std::exception& e)
    {
        error = e.what();
        std::clog << "[Mixer] " << error << " (" << rate << " Hz)\n";
        return false;
    }

    if (! soundFontPath.empty())
    {
        soundFontId = fluid_synth_sfload (synth, soundFontPath.c_str(), 1);
        if (soundFontId < 0)
            std::clog << "[FluidSynth] SoundFont opnieuw laden mislukt: " << soundFontPath << "\n";
    }

    return true;
}

void Mixer::setSynthSettings (const SynthSettings& newSettings)
{
    std::lock_guard<std::mutex> lock (mutex);
    settings = newSettings;
    applySynthSettings();
}

SynthSettings Mixer::getSynthSettings() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return settings;
}

std::string Mixer::getSoundFontPath() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return soundFontPath;
}
