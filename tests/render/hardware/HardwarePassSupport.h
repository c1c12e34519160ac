#pragma once

// What the hardware render tests share, whatever plays the module: a
// measurement on an open engine, a song of three drum hits, the options of
// its pass, and the onsets of the bursts in a stem, written or read back
// from its package.

#include "render/Calibration.h"
#include "render/RenderEngine.h"
#include "render/RenderJob.h"
#include "song/TavroPackage.h"

#include "tests/render/RenderJobTestSupport.h"

#include <functional>
#include <vector>

namespace tavro::test
{
    inline bool waitUntil (const std::function<bool()>& done, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }

    /** One measurement on the open engine, as the calibration window runs it. */
    inline CalibrationResult measureOnce (RenderEngine& engine)
    {
        auto& r = engine.getRecorder();
        const double sr = engine.getDeviceSampleRate();
        EXPECT_TRUE (r.prepare (sr, engine.getInputChannelCount(), (int64_t) (sr * 14)));
        auto seq = calibrationMeasurement (sr, false);
        r.start (std::move (seq.messages), seq.length);
        if (! waitUntil ([&] { return r.getState() == 3; }, 15.2))
            return analyseCalibration ({}, {}, sr);
        return analyseCalibration (r.getBuffers(), seq.hitPositions, sr);
    }

    /** The note times of hitsSong. */
    inline const std::vector<double> hitTimes { 1.0, 2.0, 3.0 };

    /** "Hits.mid" in folder: a drum hit at each of hitTimes, 3.5 s long. */
    inline juce::File hitsSong (const juce::File& folder)
    {
        auto file = folder.getChildFile ("Hits.mid");
        Score score;
        for (double t : hitTimes)
            score.note (t, t + 0.05, 9, 38, 127);
        score.file (3.5).writeTo (file.getFullPathName().toStdString());
        return file;
    }

    /** A hardware render of one file on the test MIDI port, keeping its WAVs. */
    inline RenderOptions hardwareOptions (const juce::File& folder, const juce::File& midiFile,
                                          const juce::String& inputDevice, double delayMs)
    {
        RenderOptions o;
        o.midiOut = "test:loopback";
        o.inputDevice = inputDevice;
        o.input = 2000;
        o.delayMs = delayMs;
        o.folder = folder;
        o.keepWav = true;
        o.files = { midiFile };
        o.internal = false;
        return o;
    }

    /** The start of each burst (loud after at least 0.1 s of quiet), in seconds. */
    inline std::vector<double> burstOnsets (const float* samples, int64_t frames, double rate)
    {
        std::vector<double> out;
        bool inBurst = false;
        int64_t quiet = 0;
        const auto gap = (int64_t) (0.1 * rate);
        for (int64_t i = 0; i < frames; ++i)
        {
            const bool loud = std::abs (samples[i]) > 0.05f;
            if (loud && ! inBurst)
                out.push_back ((double) i / rate);
            quiet = loud ? 0 : quiet + 1;
            inBurst = loud || (inBurst && quiet < gap);
        }
        return out;
    }

    inline std::vector<double> burstOnsets (const Stem& stem)
    {
        return burstOnsets (stem.audio.getReadPointer (0), stem.frames, stem.rate);
    }

    /** The onsets of the package's only stem on the song's time line, as
        playback places it, opened at rate. */
    inline std::vector<double> packageOnsets (const juce::File& package, double rate, const juce::File& cacheRoot)
    {
        auto contents = TavroPackage::open (package, rate, nullptr, cacheRoot);
        EXPECT_EQ (contents.error, juce::String());
        if (contents.stems == nullptr || contents.stems->stems.size() != 1)
        {
            ADD_FAILURE() << "expected one stem";
            return {};
        }
        const auto& source = contents.stems->stems[0];
        std::vector<float> left = source.left;
        if (source.streamer != nullptr)
        {
            left.assign ((size_t) (contents.stems->lengthSamples - source.offsetSamples), 0.0f);
            std::vector<float> right (left.size());
            const int chunk = 4096;
            for (int64_t at = 0; at < (int64_t) left.size(); at += chunk)
            {
                const int n = (int) std::min<int64_t> (chunk, (int64_t) left.size() - at);
                if (! waitUntil ([&] { return source.streamer->read (at, n, left.data() + at, right.data() + at); }, 5.0))
                    ADD_FAILURE() << "the stem's frames at " << at << " never came";
            }
        }
        auto onsets = burstOnsets (left.data(), (int64_t) left.size(), rate);
        for (auto& t : onsets)
            t += (double) source.offsetSamples / rate;
        return onsets;
    }
}
