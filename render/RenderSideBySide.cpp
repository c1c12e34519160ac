// The internal passes of one song side by side, each on a thread and an
// offline Mixer of its own, writing its stem as it renders. The job thread
// walks the passes in family order, as one pass after another would: the
// status, the warnings and a failure read the same.

#include "render/RenderJob.h"

#include "engine/Mixer.h"
#include "render/RenderNames.h"

#include <system_error>
#include <thread>

// Worker threads claim the passes of a song from a shared counter, while the job thread waits for
// them in family order, sums their frame counts into the status and passes on warnings and the
// first failure. A worker fills end, error and warning of its pass before it sets finished, and
// the job thread reads them only after seeing that flag, so they need no lock. The number of
// threads is clamped: 5 families on 4 processor threads give 4, and a processor count of 0 gives
// 1.
int RenderJob::sideBySidePasses (int families, unsigned int processorThreads)
{
    return std::max (1, std::min ({ families, (int) processorThreads, RenderPlan::familyCount }));
}

bool RenderJob::renderPassesSideBySide (const Song& song, const RenderPlan& plan, const StemFolders& folders,
                                        const juce::String& name, int threads)
{
    struct Pass
    {
        int family = 0;
        juce::File wav, flac;
        std::atomic<juce::int64> frames { 0 };
        std::atomic<bool> finished { false };
        // Stays failed when makePassMixer returns null, so that its error text is reported.
        PassEnd end = PassEnd::failed;
        juce::String error, warning;
    };

    // Held by pointer because the atomics make a Pass neither copyable nor movable.
    std::vector<std::unique_ptr<Pass>> passes;
    for (int f = 0; f < RenderPlan::familyCount; ++f)
        if (plan.noteCounts[f] > 0)
        {
            passes.push_back (std::make_unique<Pass>());
            passes.back()->family = f;
            passes.back()->wav = folders.wavOf (f);
            passes.back()->flac = folders.flacOf (f);
        }

    const auto selection = RenderPlan::selectEvents (song);
    std::atomic<bool> abandon { false };
    std::atomic<size_t> next { 0 };

    const auto work = [&]
    {
        for (size_t i; (i = next.fetch_add (1)) < passes.size();)
        {
            auto& p = *passes[i];
            try
            {
                if (auto m = makePassMixer (p.error))
                    p.end = renderStem (*m, songOfPart (song, selection, p.family), p.family, p.wav, p.flac, abandon,
                                        [&p] (juce::int64 frames) { p.frames.store (frames); }, p.error, p.warning);
            }
            catch (const std::bad_alloc&)
            {
                p.end = PassEnd::failed;
                p.error = "Not enough memory to render " + RenderNames::familyLabel (p.family) + ".";
            }
            catch (...)
            {
                p.end = PassEnd::failed;
                p.error = "The render failed.";
            }
            p.finished.store (true);
        }
    };

    std::vector<std::thread> workers;
    try
    {
        for (int i = 0; i < threads; ++i)
            workers.emplace_back (work);
    }
    catch (const std::system_error&)
    {
        // When only some of the threads started, they work through the whole list by the shared
        // counter.
        if (workers.empty())
            work();   // no thread to spare: the passes run here, one after another
    }

    bool ok = true;
    double finishedSeconds = 0.0;
    for (size_t i = 0; i < passes.size() && ok; ++i)
    {
        auto& p = *passes[i];
        {
            const juce::ScopedLock sl (lock);
            status.pass = (int) i + 1;
            status.passName = RenderNames::familyLabel (p.family);
            status.phase = "Rendering";
        }

        for (;;)
        {
            // Read before the frame counts: once it is true, the sum below holds the pass's last
            // count and still reaches the status before the loop ends.
            const bool finished = p.finished.load();
            juce::int64 frames = 0;
            // Later passes count while they run ahead; earlier ones are already in
            // finishedSeconds.
            for (size_t k = i; k < passes.size(); ++k)
                frames += passes[k]->frames.load();
            {
                const juce::ScopedLock sl (lock);
                status.doneSeconds = baseSeconds + finishedSeconds + (double) frames / 48000.0;
            }
            if (finished)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        if (p.end != PassEnd::written)
        {
            if (! stopFlag.load())
                failPass (name, p.error);
            ok = false;
            break;
        }

        // A written pass counts as the song's length plus 2 s, whatever its frame count: 180 s add
        // 182.
        finishedSeconds += std::max (plan.durationSeconds, 0.0) + 2.0;
        if (p.warning.isNotEmpty())
            note (p.warning);
    }

    // After a failure or a stop, this tells the remaining passes to give up. The join must come
    // before the return, since the workers use this function's locals by reference.
    abandon.store (true);
    for (auto& w : workers)
        w.join();

    baseSeconds += finishedSeconds;
    return ok && ! stopFlag.load();
}
