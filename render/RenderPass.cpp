// The hardware pass: an external sound module played through the render
// engine and recorded.

#include "render/RenderJob.h"

#include "render/HardwarePassSchedule.h"
#include "render/RenderEngine.h"
#include "render/RenderNames.h"
#include "render/WavWriter.h"

#include <cmath>

// Sends the family's part out through the engine while the recorder takes the input, and polls
// from the job thread until the recording is over. Only then are the buffers read, first for the
// peak and then for the stem.
bool RenderJob::renderPass (const RenderPlan& plan, int family, const juce::File& wav, juce::String& error)
{
    if (engine == nullptr || family < 0 || family >= RenderPlan::familyCount)
    {
        error = "There is no audio device. Choose one in Settings > Audio.";
        return false;
    }

    const double sr = engine->getDeviceSampleRate();
    auto& recorder = engine->getRecorder();
    auto& sink = engine->getSink();

    HardwarePassSchedule schedule;
    try
    {
        schedule = makeHardwarePassSchedule (plan.parts[family], plan.durationSeconds, sr, options.delayMs, options.gmReset);
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to render " + RenderNames::familyLabel (family) + ".";
        return false;
    }

    if (! recorder.prepare (sr, engine->getInputChannelCount(), schedule.total + 8192))
    {
        error = "Not enough memory to render " + RenderNames::familyLabel (family) + ".";
        return false;
    }

    // Only messages is moved out of the schedule; leadIn and capture are still read after the
    // recording.
    const auto total = schedule.total;
    recorder.start (std::move (schedule.messages), total);

    // A device that stops delivering blocks would otherwise hang the job.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + (double) total / sr * 1000.0 + 5000.0;

    while (recorder.getState() != 3)
    {
        // The recorder was given the messages, so it is cancelled before the sink gets its panic.
        // Returning without an error text is how renderPasses tells a stop from a failure.
        if (stopFlag.load())
        {
            recorder.cancel();
            sink.panic (-1);
            return false;
        }

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            recorder.cancel();
            sink.panic (-1);
            error = "The audio input stopped during the recording.";
            return false;
        }

        {
            const juce::ScopedLock sl (lock);
            status.doneSeconds = (double) recorder.getRecorded() / sr + baseSeconds;
        }
        juce::Thread::sleep (100);
    }

    // Reached only by a completed recording; the 1.0 s is also part of each pass in the total of
    // renderSongs.
    baseSeconds += (double) total / sr + 1.0;
    sink.panic (-1);

    const auto& buffers = recorder.getBuffers();
    float peak = 0.0f;
    // Starts at leadIn, like the stem written below, so noise before it cannot hide a silent part.
    // The size test covers a buffer shorter than total.
    for (const auto& c : buffers)
        for (auto i = schedule.leadIn; i < total && i < (int64_t) c.size(); ++i)
            peak = std::max (peak, std::abs (c[(size_t) i]));

    if (! writeWavFile (wav, buffers, schedule.leadIn, schedule.capture, sr, error))
        return false;

    const auto name = RenderNames::familyLabel (family);
    if (peak < 0.002f)
        note ("Warning: " + name + " is silent. Check the cables, the input and the level.");
    else if (peak >= 0.999f)
        note ("Warning: " + name + " clipped (peak at 0 dBFS). Lower the level and render again.");

    juce::Thread::sleep (700);  // the module's release dies away before the next pass
    return true;
}
