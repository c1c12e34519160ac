// One pass of the internal synthesizer: a family's part played by an
// offline Mixer as fast as it goes, into its stem on disk.

#include "render/RenderJob.h"

#include "engine/Mixer.h"
#include "render/RenderNames.h"
#include "render/StemWriter.h"

#include <limits>

namespace
{
    constexpr int blockFrames = StemWriter::blockFrames;
    constexpr double rate = 48000.0;
    constexpr juce::int64 demoLimit = 1440000;   // 30 s
}

// Gives each call a Mixer of its own with the job's settings. A false return and an exception both
// leave their reason in text, so one error path serves both.
std::unique_ptr<Mixer> RenderJob::makePassMixer (juce::String& error) const
{
    std::string text;
    try
    {
        auto m = std::make_unique<Mixer>();
        if (m->setSampleRate (rate, text) && m->loadSoundFont (options.soundFontPath, text))
        {
            m->setSynthSettings (options.synth);
            m->setNormalize (options.normalize);
            return m;
        }
    }
    catch (const std::exception& e)
    {
        text = e.what();
    }

    error = "Cannot load the SoundFont: " + juce::String (text);
    return nullptr;
}

juce::File RenderJob::StemFolders::wavOf (int family) const
{
    // A null folder marks a format that is not wanted and must stay a null file, not become a path
    // built on an empty folder.
    return wav == juce::File() ? juce::File() : wav.getChildFile (RenderNames::stemFileName (family));
}

juce::File RenderJob::StemFolders::flacOf (int family) const
{
    return flac == juce::File() ? juce::File() : flac.getChildFile (RenderNames::stemFileName (family)).withFileExtension ("flac");
}

RenderJob::PassEnd RenderJob::renderStem (Mixer& m, std::shared_ptr<const Song> song, int family, const juce::File& wav,
                                          const juce::File& flac, const std::atomic<bool>& abandon,
                                          const std::function<void (juce::int64)>& progress,
                                          juce::String& error, juce::String& warning) const
{
    // The part alone is in the song: every family plays, at full volume.
    m.setSong (std::move (song));
    for (int f = 0; f < RenderPlan::familyCount; ++f)
    {
        m.setFamilyVolume (f, 127);
        m.setFamilyEnabled (f, true);
    }
    // Comes after the loop so that the loop cannot switch it back on.
    m.setFamilyEnabled (7, false);
    m.setTranspose (0);
    m.setMasterGainDb (0.0f);
    m.play();

    // The stem goes to disk as it is rendered: only a few blocks are in memory.
    StemWriter stem (wav, flac, rate);
    if (! stem.open (error))
    {
        m.pause();
        return PassEnd::failed;
    }

    // The limit is tested between blocks, so the rendered frames can pass it by less than one
    // block.
    const juce::int64 limit = options.demo ? demoLimit : std::numeric_limits<juce::int64>::max();
    float left[blockFrames], right[blockFrames];
    float* outputs[] = { left, right };
    juce::int64 frames = 0;
    int blocks = 0;
    bool cut = false;

    if (m.isPlaying())
    {
        while (frames < limit)
        {
            if (stopFlag.load() || abandon.load())
            {
                // Returns without finish; renderSong later discards what the stem had written.
                m.pause();
                return PassEnd::stopped;
            }

            m.render (outputs, 2, blockFrames, nullptr);
            if (! stem.write (left, right, blockFrames))
                break;   // finish tells what failed
            frames += blockFrames;

            // Progress takes the job's lock in renderInternalPass, so it is reported only once in
            // 64 blocks.
            if (++blocks % 64 == 0 && progress != nullptr)
                progress (frames);

            if (! m.isPlaying())
                break;
        }
        // True only when the limit ended a song that was still playing. A failed write leaves
        // frames below the limit, and a song that ends right on it is no longer playing.
        cut = frames >= limit && m.isPlaying();
    }
    m.pause();

    if (! stem.finish (cut, error))
        return PassEnd::failed;

    const float peak = stem.peak();
    const auto label = RenderNames::familyLabel (family);
    // As levels, 0.002 is about -54 dBFS and 0.999 just under full scale. The stem counts as
    // written either way.
    if (peak < 0.002f)
        warning = "Warning: " + label + " is silent. Check the SoundFont.";
    else if (peak >= 0.999f)
        warning = "Warning: " + label + " clipped. Lower the SoundFont gain in Settings and render again.";
    return PassEnd::written;
}

bool RenderJob::renderInternalPass (std::shared_ptr<const Song> song, double durationSeconds, int family,
                                    const juce::File& wav, const juce::File& flac, juce::String& error)
{
    auto passMixer = makePassMixer (error);
    if (passMixer == nullptr)
        return false;

    const std::atomic<bool> notAbandoned { false };
    juce::String warning;
    const auto end = renderStem (*passMixer, std::move (song), family, wav, flac, notAbandoned, [this] (juce::int64 frames)
    {
        const juce::ScopedLock sl (lock);
        // After one pass of a 60 s song baseSeconds is 62, so 96000 frames into the second pass
        // doneSeconds is 64.
        status.doneSeconds = (double) frames / rate + baseSeconds;
    }, error, warning);

    // A stop leaves error empty; renderPasses sees stopFlag and reports no failure.
    if (end == PassEnd::stopped)
        return false;

    // Adds the planned length, the same duration plus 2 s that keptSongs puts in the total, not
    // the frames really rendered. Changing one without the other would make the progress drift
    // from totalSeconds.
    baseSeconds += std::max (durationSeconds, 0.0) + 2.0;
    if (warning.isNotEmpty())
        note (warning);
    return end == PassEnd::written;
}
