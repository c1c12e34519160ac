// Run under ThreadSanitizer too (label sanitize): the status is polled from
// other threads while the job renders, then the job is stopped and deleted.

#include "RenderJobTestSupport.h"

#include <atomic>
#include <thread>

using namespace tavro::test;

class RenderJobConcurrency : public RenderScratch {};

TEST_F (RenderJobConcurrency, APolledJobStopsAndGoes)
{
    Score score;
    score.program (0, 2, 33);
    // A minute of notes leaves the job far from its end when the stop comes after about 5 rendered
    // seconds.
    for (double t = 0; t < 60; t += 0.5)
        score.note (t, t + 0.4, 9, 36).note (t, t + 0.4, 2, 40);
    const auto midi = write (score.file(), "Long.mid");

    auto job = std::make_unique<RenderJob> (nullptr, internalOptions (out, { midi }));
    std::atomic<bool> done { false };
    std::atomic<int> polls { 0 };
    double lastDone = 0;
    // The poller alone uses lastDone, so a plain double is enough; done and polls are shared with
    // the main thread and have to be atomic.
    std::thread poller ([&]
    {
        while (! done.load())
        {
            const auto s = job->getStatus();
            EXPECT_GE (s.doneSeconds, lastDone);
            lastDone = s.doneSeconds;
            ++polls;
            std::this_thread::yield();
        }
    });

    // Waits for 5 rendered seconds so that the stop lands in the middle of the work; the 60 s
    // limit ends the loop if progress stalls.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (job->getStatus().doneSeconds < 5.0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    job->note ("a line from another thread");
    job->requestStop();
    const auto s = waitFor (*job);
    // The poller reads through job, so it must be told to end and be joined before job.reset()
    // destroys the object.
    done = true;
    poller.join();
    job.reset();

    EXPECT_TRUE (s.stopped);
    EXPECT_EQ (s.phase, "Stopped");
    // The single line is the note sent above: a stop during a pass adds no line of its own.
    EXPECT_EQ (s.log.size(), 1);
    EXPECT_GT (polls.load(), 0);
}

TEST_F (RenderJobConcurrency, DeletingARunningJobWaitsForIt)
{
    Score score;
    for (double t = 0; t < 60; t += 0.5)
        score.note (t, t + 0.4, 9, 36);
    const auto midi = write (score.file(), "Long.mid");

    auto job = std::make_unique<RenderJob> (nullptr, internalOptions (out, { midi }));
    // Waits until a pass is under way, so that the deletion meets a job in the middle of its work.
    while (job->getStatus().phase != "Rendering")
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    job.reset();   // the destructor sets the stop request and waits
    EXPECT_FALSE (out.getChildFile ("Long.tavro").exists());
}

TEST_F (RenderJobConcurrency, ASongRendersAndPacksSideBySide)
{
    Score score;
    score.program (0, 2, 33).program (0, 3, 48);
    for (double t = 0; t < 4; t += 0.5)
        score.note (t, t + 0.4, 9, 36).note (t, t + 0.4, 2, 40).note (t, t + 0.4, 3, 60);
    const auto midi = write (score.file(), "Song.mid");

    auto options = internalOptions (out, { midi });
    options.flac = true;
    RenderJob job (nullptr, std::move (options));
    const auto s = waitFor (job);
    EXPECT_EQ (s.phase, "Done");
    EXPECT_EQ (s.passCount, 3);
    // The package lists song.mid first and then the stems by family number, even where passes
    // overlap. Families without notes leave a gap, here 3 and 4.
    EXPECT_EQ (shell ("zipinfo -1 " + quoted (out.getChildFile ("Song.tavro"))), "song.mid\n1-drums.flac\n2-bass.flac\n5-strings.flac\n");
}
