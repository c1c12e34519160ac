/*
 * Opens song packages on a loader thread and checks what comes back on the message thread. A load
 * started through the slot returns an id, its completion callback delivers that id once the
 * message loop is pumped, and takeFinished with the id then hands over the loader that holds the
 * result. A superseded or cancelled load yields nothing there, and outcomeOf sorts a result into
 * apply, failed or cancelled. Other tests drive a loader directly, two of them with an open that
 * blocks until released.
 */
#include "engine/PackageLoader.h"
#include "tests/song/package/PackageTestSupport.h"
#include "tests/support/MidiFileBuilder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <vector>

using namespace tavro::test;

namespace
{
    // The one stem is 4800 frames at 48000 Hz, 0.1 s, so the open has little to do. It is also the
    // stem count of 1 that the first test expects.
    juce::File smallPackage (const ScratchFolder& scratch, const juce::String& name)
    {
        return scratch.package ({ { "song.mid", songMid(), 0 },
                                  { "1-drums.wav", makeAudio (AudioKind::wav16, 4800, 2, 48000.0), 0 } },
                                name);
    }

    // Many decoded-size stems, so an open takes long enough to be cancelled midway.
    juce::File largePackage (const ScratchFolder& scratch)
    {
        std::vector<Entry> entries { { "song.mid", songMid(), 0 } };
        // The prefix i % 7 + 1 repeats from 1 to 7, so the part number keeps the names apart: i =
        // 0 gives 1-part0.flac and i = 7 gives 1-part7.flac.
        for (int i = 0; i < 24; ++i)
            entries.push_back ({ juce::String (i % 7 + 1) + "-part" + juce::String (i) + ".flac",
                                 makeAudio (AudioKind::flac16, 48000 * 20, 2, 44100.0), 9 });
        return scratch.package (entries, "large.tavro");
    }

    // Runs the message loop until the condition holds or a generous limit passes.
    template <typename Condition>
    bool pumpUntil (Condition done, int limitMs = 60000)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (! done())
        {
            // Unsigned subtraction stays right when the 32-bit counter wraps: from 4294967290 to 4
            // it gives 10.
            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) limitMs)
                return false;
            // Completions run on this thread's message loop, so sleeping here instead would hold
            // up the very callback being waited for.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }
}

TEST (PackageLoader, OpensOnItsThreadAndReportsOnTheMessageThread)
{
    ScratchFolder scratch;
    PackageLoadSlot slot;
    std::vector<int> finished;
    bool onMessageThread = false;

    const int id = slot.start (smallPackage (scratch, "a.tavro"), 48000.0, [&] (int loadId)
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        finished.push_back (loadId);
    }, scratch.cacheRoot());

    // Holds however fast the thread is: a load counts as loading until it is taken, and no message
    // has been dispatched yet.
    EXPECT_TRUE (slot.isLoading());
    EXPECT_EQ (slot.current()->getThreadName(), "Tavro package loader");
    ASSERT_TRUE (pumpUntil ([&] { return ! finished.empty(); }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (finished, std::vector<int> { id });

    auto loader = slot.takeFinished (id);
    ASSERT_NE (loader, nullptr);
    EXPECT_FALSE (slot.isLoading());
    EXPECT_EQ (PackageLoadSlot::outcomeOf (loader->result), PackageLoadSlot::Outcome::apply) << loader->result.error;
    EXPECT_TRUE (loader->result.midiFile.existsAsFile());
    ASSERT_NE (loader->result.stems, nullptr);
    EXPECT_EQ (loader->result.stems->stems.size(), 1u);

    // Taken once only.
    EXPECT_EQ (slot.takeFinished (id), nullptr);
}

TEST (PackageLoader, NewerLoadSupersedesTheRunningOne)
{
    ScratchFolder scratch;
    PackageLoadSlot slot;
    std::vector<int> finished;
    auto record = [&] (int loadId) { finished.push_back (loadId); };

    const int first = slot.start (largePackage (scratch), 48000.0, record, scratch.cacheRoot());
    const int second = slot.start (smallPackage (scratch, "b.tavro"), 48000.0, record, scratch.cacheRoot());
    EXPECT_NE (first, second);
    EXPECT_EQ (slot.current()->id, second);

    // Waits for the second id and not for just any entry, since the first load shares the callback
    // and may report earlier.
    ASSERT_TRUE (pumpUntil ([&] { return std::find (finished.begin(), finished.end(), second) != finished.end(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);   // let a late stale completion arrive too

    // The first loader's completion (posted after its cancelled open) is stale.
    EXPECT_EQ (slot.takeFinished (first), nullptr);
    // Asking for a stale id leaves the finished second load in the slot, where it counts as
    // loading until taken.
    EXPECT_TRUE (slot.isLoading());

    auto loader = slot.takeFinished (second);
    ASSERT_NE (loader, nullptr);
    EXPECT_EQ (loader->file.getFileName(), "b.tavro");
    EXPECT_EQ (PackageLoadSlot::outcomeOf (loader->result), PackageLoadSlot::Outcome::apply);
}

TEST (PackageLoader, CancelEndsTheOpenAndItsCompletionIsIgnored)
{
    ScratchFolder scratch;
    PackageLoadSlot slot;
    std::vector<int> finished;

    const int id = slot.start (largePackage (scratch), 48000.0, [&] (int loadId) { finished.push_back (loadId); },
                               scratch.cacheRoot());
    slot.cancel();     // waits for the thread: the reader's cancel checks end it
    EXPECT_FALSE (slot.isLoading());

    // Runs whatever completion was posted around the cancel. The callback may or may not fire, so
    // the list is not checked; what counts is that the id can no longer be taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (slot.takeFinished (id), nullptr);
    slot.cancel();     // nothing running: no effect
}

TEST (PackageLoader, CancelledOpenReportsCancelledAndKeepsThePreviousSong)
{
    ScratchFolder scratch;
    std::vector<int> finished;
    PackageLoader loader (largePackage (scratch), 7, 48000.0, [&] (int loadId) { finished.push_back (loadId); },
                          scratch.cacheRoot());
    // Cancelling before the thread starts makes the result independent of timing. The completion
    // must still arrive, or a caller would wait for it without end.
    loader.cancel();
    loader.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return ! finished.empty(); }));
    EXPECT_EQ (finished, std::vector<int> { 7 });
    EXPECT_TRUE (loader.result.cancelled);
    EXPECT_EQ (loader.result.stems, nullptr);
    EXPECT_EQ (PackageLoadSlot::outcomeOf (loader.result), PackageLoadSlot::Outcome::cancelled);
}

TEST (PackageLoader, FailedOpenReportsItsErrorAndKeepsThePreviousSong)
{
    ScratchFolder scratch;
    const auto broken = scratch.file ("broken.tavro");
    ASSERT_TRUE (broken.replaceWithText ("this is not a zip archive"));

    PackageLoadSlot slot;
    std::vector<int> finished;
    const int id = slot.start (broken, 48000.0, [&] (int loadId) { finished.push_back (loadId); }, scratch.cacheRoot());
    ASSERT_TRUE (pumpUntil ([&] { return ! finished.empty(); }));

    auto loader = slot.takeFinished (id);
    ASSERT_NE (loader, nullptr);
    EXPECT_TRUE (loader->result.error.isNotEmpty());
    EXPECT_EQ (PackageLoadSlot::outcomeOf (loader->result), PackageLoadSlot::Outcome::failed);
}

TEST (PackageLoader, OutcomeTable)
{
    TavroPackage::Contents ok;
    ok.midiFile = juce::File ("/tmp/song.mid");
    EXPECT_EQ (PackageLoadSlot::outcomeOf (ok), PackageLoadSlot::Outcome::apply);

    // The copies build on each other: this one has a MIDI file and an error, the last one also the
    // cancelled flag. So an error outranks a MIDI file, and cancelled outranks both.
    auto failed = ok;
    failed.error = "Cannot open";
    EXPECT_EQ (PackageLoadSlot::outcomeOf (failed), PackageLoadSlot::Outcome::failed);

    // Empty contents differ from ok just by the missing MIDI file, so the lack of one fails even
    // with no error text.
    EXPECT_EQ (PackageLoadSlot::outcomeOf (TavroPackage::Contents {}), PackageLoadSlot::Outcome::failed);

    auto cancelled = failed;
    cancelled.cancelled = true;
    EXPECT_EQ (PackageLoadSlot::outcomeOf (cancelled), PackageLoadSlot::Outcome::cancelled);
}

namespace
{
    /** An open that neither ends nor moves on, deaf to cancel, until released. */
    struct StuckOpen
    {
        // The open function's lambda holds its own copy of this pointer, so a worker still looping
        // after this object is gone reads a live flag.
        std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>> (false);

        PackageLoader::OpenFunction function() const
        {
            return [flag = released] (const juce::File&, double, TavroPackage::Progress*, const juce::File&)
            {
                while (! flag->load())
                    juce::Thread::sleep (5);
                return TavroPackage::Contents {};
            };
        }

        ~StuckOpen()        { released->store (true); }
    };
}

TEST (PackageLoader, AnOpenThatStandsStillEndsWithThePackagesErrorAndTheNextSongLoads)
{
    ScratchFolder scratch;
    // Declared before the loader and so destroyed after it: the loader's destructor runs while the
    // open is still blocked.
    StuckOpen stuck;
    std::vector<int> finished;
    PackageLoader loader (scratch.file ("stuck.tavro"), 3, 48000.0, [&] (int loadId) { finished.push_back (loadId); },
                          scratch.cacheRoot(), stuck.function(), 300);
    loader.startThread();

    ASSERT_TRUE (pumpUntil ([&] { return ! finished.empty(); }, 20000));
    EXPECT_EQ (finished, std::vector<int> { 3 });
    EXPECT_EQ (loader.result.error, TavroPackage::notAZipError);
    EXPECT_EQ (PackageLoadSlot::outcomeOf (loader.result), PackageLoadSlot::Outcome::failed);

    // The stuck worker holds nothing the next load needs.
    PackageLoadSlot slot;
    std::vector<int> next;
    // The stuck flag is still unset here, so this load has to finish beside the blocked open.
    const int id = slot.start (smallPackage (scratch, "next.tavro"), 48000.0, [&] (int loadId) { next.push_back (loadId); },
                               scratch.cacheRoot());
    ASSERT_TRUE (pumpUntil ([&] { return ! next.empty(); }));
    auto done = slot.takeFinished (id);
    ASSERT_NE (done, nullptr);
    EXPECT_EQ (PackageLoadSlot::outcomeOf (done->result), PackageLoadSlot::Outcome::apply) << done->result.error;
}

TEST (PackageLoader, DeletingALoaderWhoseOpenIsStuckDoesNotWaitForIt)
{
    // As at quitting: the loader is deleted on the message thread mid-open.
    ScratchFolder scratch;
    StuckOpen stuck;
    auto loader = std::make_unique<PackageLoader> (scratch.file ("stuck.tavro"), 4, 48000.0, [] (int) {},
                                                   scratch.cacheRoot(), stuck.function(), 600000);
    loader->startThread();
    // Gives the thread time to enter the open, so that the deletion meets a running one.
    juce::Thread::sleep (50);

    const auto start = juce::Time::getMillisecondCounter();
    loader.reset();
    // The grace for a cancelled open is 3 s; a wait for the stuck open never ends.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 15000u);
}
