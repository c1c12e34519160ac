/*
 * The sink stamps timed messages with a due time and sends them from its own sender thread once
 * its clock gets there. The tests give it a fake clock and fake devices that record what arrives.
 * Two kinds of time are at work: clock.set() decides what is due, while the real sleeps just give
 * the sender thread a chance to act, rightly or wrongly. The later tests drive the sink from a
 * Mixer and check that notes from before a stop, seek or panic do not reach the module after it.
 */
#include "engine/MidiOutSink.h"
#include "engine/Mixer.h"
#include "tests/engine/SongMaker.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMidiDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tavro::test;

namespace
{
    using Messages = std::vector<std::vector<uint8_t>>;

    /** Waits (up to 3 s) until the output has been sent at least count messages. */
    Messages waitForSent (FakeMidiDevices& devices, const juce::String& id, size_t count)
    {
        // On a timeout it returns what has arrived, so the caller's comparison fails and the test
        // does not hang.
        for (int i = 0; i < 300; ++i)
        {
            auto sent = devices.sent (id);
            if (sent.size() >= count)
                return sent;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return devices.sent (id);
    }

    // The exact messages of a panic, in order: pedal up (64), all notes off (123) and all sound
    // off (120) for each channel. -1 stands for all 16 channels, which makes 48 messages.
    Messages silence (int channel)
    {
        Messages m;
        for (int c = 0; c < 16; ++c)
            if (channel < 0 || channel == c)
                for (uint8_t controller : { 64, 123, 120 })
                    m.push_back ({ (uint8_t) (0xB0 | c), controller, 0 });
        return m;
    }

    /** A sink on the fake output "Module" with a fake clock, opened. */
    struct OpenSink
    {
        explicit OpenSink (double startMs) : clock (startMs), sink (clock.function())
        {
            devices.addOutput ("Module");
            opened = sink.open ("Module");
        }

        // Members are built in this order and destroyed in reverse, so the devices and the clock
        // exist for as long as the sink and its sender thread.
        FakeMidiDevices devices;
        FakeClock clock;
        MidiOutSink sink;
        // Each test asserts this itself, since GoogleTest's ASSERT macros cannot be used in a
        // constructor.
        bool opened = false;
    };

    void sendNote (MidiOutSink& sink, int key, int64_t sample)
    {
        const uint8_t note[3] = { 0x90, (uint8_t) key, 100 };
        sink.sendAt (note, 3, sample);
    }
}

TEST (MidiOutSink, ConstructsClosedAndDropsEverything)
{
    FakeMidiDevices devices;
    devices.addOutput ("Module");
    MidiOutSink sink;
    EXPECT_FALSE (sink.isOpen());
    // A closed sink has to accept messages and panics and drop them, because a caller may hold it
    // before a device is chosen.
    sendNote (sink, 60, 0);
    sink.panic (-1);
    EXPECT_FALSE (sink.open ("Absent"));
    EXPECT_FALSE (sink.isOpen());
    EXPECT_TRUE (devices.sent ("Module").empty());
}

TEST (MidiOutSink, PanicOfOneChannelAndOfAll)
{
    FakeMidiDevices devices;
    devices.addOutput ("Module");
    MidiOutSink sink;
    ASSERT_TRUE (sink.open ("Module"));
    EXPECT_EQ (sink.getIdentifier(), "Module");

    sink.panic (3);
    EXPECT_EQ (devices.sent ("Module"), silence (3));    // at once, from this thread

    devices.clearSent();
    sink.panic (-1);
    EXPECT_EQ (devices.sent ("Module").size(), 48u);
    EXPECT_EQ (devices.sent ("Module"), silence (-1));
}

TEST (MidiOutSink, TimedMessageWaitsForItsStampOnTheInjectedClock)
{
    OpenSink rig (1000.0);
    ASSERT_TRUE (rig.opened);
    // The names refer to the members of rig and are not copies, so setting clock moves the clock
    // that the sink reads.
    auto& [devices, clock, sink, opened] = rig;

    // Ties sample 0 to the clock's 1000 ms. Sample 96000 is 2000 ms later, and the sink adds 20
    // ms, which gives 3020.
    sink.sync (0, 512, 48000.0);
    sendNote (sink, 60, 96000);          // stamped 3020
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_TRUE (devices.sent ("Module").empty());

    // One millisecond early, to show that the sender does not round a stamp down.
    clock.set (3019.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_TRUE (devices.sent ("Module").empty());

    clock.set (3020.0);
    EXPECT_EQ (waitForSent (devices, "Module", 1), (Messages { { 0x90, 60, 100 } }));
}

TEST (MidiOutSink, CloseStopsTheSenderDropsWhatWaitsThenSilences)
{
    OpenSink rig (0.0);
    ASSERT_TRUE (rig.opened);
    auto& [devices, clock, sink, opened] = rig;

    sink.sync (0, 512, 48000.0);
    for (int i = 0; i < 100; ++i)
        sendNote (sink, 40 + i % 40, 4800 * i);    // due over 10 s of the fake clock
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    clock.set (1e9);     // everything is due now, but close comes first
    // The sender has to stop before the silence goes out. A due note written after it would keep
    // sounding on the module with nobody left to end it.
    sink.close();
    EXPECT_FALSE (sink.isOpen());
    EXPECT_EQ (sink.getIdentifier(), juce::String());
    EXPECT_EQ (devices.openCount ("Module"), 0);

    // Whatever the sender had already written, the 48 come last and nothing follows.
    const auto sent = devices.sent ("Module");
    // How many notes got out before the close depends on thread timing, so only the last 48
    // messages are compared.
    ASSERT_GE (sent.size(), 48u);
    EXPECT_EQ (Messages (sent.end() - 48, sent.end()), silence (-1));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (devices.sent ("Module").size(), sent.size());
}

TEST (MidiOutSink, PanicDropsWhatWasQueuedBeforeIt)
{
    OpenSink rig (0.0);
    ASSERT_TRUE (rig.opened);
    auto& [devices, clock, sink, opened] = rig;

    sink.sync (0, 512, 48000.0);
    // The stamps run from 20 to 510 ms, and the clock stands at 0, so all 50 notes are still
    // waiting when the panic comes.
    for (int i = 0; i < 50; ++i)
        sendNote (sink, 60, 480 * i);
    sink.panic (-1);
    sendNote (sink, 70, 0);              // after the panic: stays

    clock.set (10000.0);
    auto sent = waitForSent (devices, "Module", 49);
    // Waits on after the 49 expected messages (48 of the panic and one note), so that a dropped
    // note that still goes out is seen.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    sent = devices.sent ("Module");
    auto expected = silence (-1);
    expected.push_back ({ 0x90, 70, 100 });
    EXPECT_EQ (sent, expected);
}

TEST (MidiOutSink, ReopenStartsUnsynced)
{
    OpenSink rig (1000.0);
    ASSERT_TRUE (rig.opened);
    auto& [devices, clock, sink, opened] = rig;
    sink.sync (0, 512, 48000.0);          // origin 1000
    ASSERT_TRUE (sink.open ("Module"));
    // Removes whatever the reopening itself sent, so that what follows counts just the note.
    devices.clearSent();

    clock.set (5000.0);
    sendNote (sink, 61, 96000);          // unsynced: now + 20 = 5020, not 3020
    // Had the old origin survived, the stamp of 3020 would already be past at 5000 and the note
    // would be out by now.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_TRUE (devices.sent ("Module").empty());
    clock.set (5020.0);
    EXPECT_EQ (waitForSent (devices, "Module", 1).size(), 1u);
}

//==============================================================================
// A port that breaks when two threads write at once, fed while others panic
// and close: every write is serialised.
TEST (MidiOutSinkConcurrency, OneWriterAtATimeWhileOthersPanicAndClose)
{
    FakeMidiDevices devices;
    devices.addOutput ("Module");
    // Makes each write last longer, so that two unserialised writes would be likely to overlap.
    devices.sendDelayMicroseconds = 20;
    MidiOutSink sink;
    ASSERT_TRUE (sink.open ("Module"));

    std::atomic<bool> done { false };
    std::thread producer ([&]
    {
        int64_t block = 0;
        while (! done)
        {
            sink.sync (block, 64, 48000.0);
            for (int i = 0; i < 4; ++i)
            {
                const uint8_t note[3] = { (uint8_t) (0x90 | (i & 15)), (uint8_t) (60 + i), 100 };
                sink.sendAt (note, 3, block + i * 16 - 1000);    // already late: out at once
                sink.sendNow (note, 3);
            }
            block += 64;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    std::thread panicker ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            // Runs through -1 to 15, so a panic of all channels alternates with panics of single
            // ones.
            sink.panic (i % 17 - 1);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });
    std::thread closer ([&]
    {
        // Ten rounds of closing and reopening while the other two threads go on calling, so they
        // also meet a closed sink. It ends with the sink open.
        for (int i = 0; i < 10; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            sink.close();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            sink.open ("Module");
        }
    });

    // The closer ends by itself and is joined first. The other two run until done is set, and
    // every thread must be joined before it is destroyed.
    closer.join();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    done = true;
    producer.join();
    panicker.join();
    sink.close();

    EXPECT_FALSE (devices.overlapped.load());
    // Proves that enough was written for an overlap to have had a chance.
    EXPECT_GT (devices.sent ("Module").size(), 500u);
}

//==============================================================================
namespace
{
    // Notes 60..71 every 10 ms on channel 1, and key 40 held from the start on
    // channel 2: a chase anywhere sends key 40 again, nothing else of the notes.
    std::shared_ptr<const Song> denseSong()
    {
        SongMaker maker;
        maker.program (0, 0, 0).program (0, 1, 33).noteOn (0, 1, 40, 90);
        // 480 samples are 10 ms and 240 are 5 ms, so at any moment in the 10 s there are notes on
        // the way.
        for (int i = 0; i < 1000; ++i)
            maker.note (480 * i, 0, 60 + i % 12, 100, 240);
        maker.noteOff (480 * 1000, 1, 40).endOfTrack (480 * 1000 + 10);
        return maker.build();
    }

    void render (Mixer& mixer, int blocks)
    {
        std::vector<float> l (512), r (512);
        float* outs[] = { l.data(), r.data() };
        for (int i = 0; i < blocks; ++i)
            mixer.render (outs, 2, 512, nullptr);
    }

    /** Every note-on with a velocity that follows the last all-notes-off of its channel. */
    std::vector<int> noteOnsAfterLastPanic (const Messages& sent)
    {
        // Holds the index after the last all-sound-off of each channel. With the message at index
        // 7 notes count from 8 on, and 0 means that the channel was not silenced and all its notes
        // count.
        std::array<size_t, 16> lastPanic {};
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].size() == 3 && (sent[i][0] & 0xF0) == 0xB0 && sent[i][1] == 120)
                lastPanic[(size_t) (sent[i][0] & 15)] = i + 1;
        std::vector<int> keys;
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].size() == 3 && (sent[i][0] & 0xF0) == 0x90 && sent[i][2] > 0 && i >= lastPanic[(size_t) (sent[i][0] & 15)])
                keys.push_back (sent[i][1]);
        return keys;
    }
}

// What ends the older notes, and whether the held key 40 must come again. The action may put a
// second sink into spare, which then lives until the test has detached it.
struct AfterPanicCase
{
    const char* name;
    std::function<void (Mixer&, MidiOutSink*& attached, std::unique_ptr<MidiOutSink>& spare)> act;
    bool chaseExpected;
};

class SinkAfterPanic : public ::testing::TestWithParam<AfterPanicCase> {};

// Blocks render in time; after the last one the sink holds the next 20 ms and
// a block of timed notes. After Stop, a seek, a panic, an output switch or
// close none of them may reach the module.
TEST_P (SinkAfterPanic, NoOlderNoteOnFollowsTheSilence)
{
    FakeMidiDevices devices;
    devices.addOutput ("Module");
    devices.addOutput ("Other");
    FakeClock clock (0.0);
    Mixer mixer;
    auto sink = std::make_unique<MidiOutSink> (clock.function());
    ASSERT_TRUE (sink->open ("Module"));
    MidiOutSink* attached = sink.get();
    mixer.setExternalOutput (sink.get());
    mixer.setSong (denseSong());
    mixer.play();
    // 90 blocks of 512 samples are 960 ms of song. The clock is set to the start of each block,
    // 10.67 ms apart, as a device in real time would do.
    for (int i = 0; i < 90; ++i)
    {
        clock.set (i * 512.0 / 48.0);
        render (mixer, 1);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    // Makes sure the module was really receiving notes before the action.
    ASSERT_GT (devices.sent ("Module").size(), 100u);

    std::unique_ptr<MidiOutSink> spare;
    GetParam().act (mixer, attached, spare);
    // Whatever was not dropped becomes due now and would show up in the list.
    clock.advance (2000.0);                                          // past every stamp
    std::this_thread::sleep_for (std::chrono::milliseconds (250));

    const auto sent = devices.sent ("Module");
    const auto keys = noteOnsAfterLastPanic (sent);
    // Keys 60 to 71 belong to the running notes. Key 40 is allowed, because a chase sends it anew.
    for (int key : keys)
        EXPECT_EQ (key, 40) << "an older note-on followed the silence";
    if (GetParam().chaseExpected)
    {
        EXPECT_EQ (std::count (keys.begin(), keys.end(), 40), 1) << "the chase did not arrive";
    }

    // The mixer holds plain pointers to the sinks, so they are detached before they are destroyed.
    mixer.setExternalOutput (nullptr);
    spare.reset();
    sink.reset();
}

// The seek goes to 5 s, where key 40 is held, so exactly one new note-on must reach the module.
// After the output switch the held note is the business of the other port.
INSTANTIATE_TEST_SUITE_P (MidiOutSink, SinkAfterPanic, ::testing::Values (
    AfterPanicCase { "Stop", [] (Mixer& m, MidiOutSink*&, std::unique_ptr<MidiOutSink>&) { m.pause(); m.seek (0); }, false },
    AfterPanicCase { "Seek", [] (Mixer& m, MidiOutSink*&, std::unique_ptr<MidiOutSink>&) { m.seek (480 * 500); }, true },
    AfterPanicCase { "Panic", [] (Mixer& m, MidiOutSink*&, std::unique_ptr<MidiOutSink>&) { m.panic(); }, false },
    AfterPanicCase { "OutputSwitch", [] (Mixer& m, MidiOutSink*& attached, std::unique_ptr<MidiOutSink>& spare)
    {
        spare = std::make_unique<MidiOutSink>();
        spare->open ("Other");
        m.setExternalOutput (spare.get());
        attached = spare.get();
    }, false },
    AfterPanicCase { "Close", [] (Mixer& m, MidiOutSink*& attached, std::unique_ptr<MidiOutSink>&)
    {
        m.setExternalOutput (nullptr);
        attached->close();
    }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Attached while a song plays at 1:00: the module gets the chased state at
// once, then the song's messages 20 ms after their samples' time.
TEST (MidiOutSink, AttachedAtOneMinuteGetsTheStateAtOnceThenTheSongTwentyMsLate)
{
    FakeMidiDevices devices;
    devices.addOutput ("Module");
    FakeClock clock (5000.0);

    SongMaker maker;
    const int64_t minute = 60 * 48000;
    // Program 33, volume 90 and key 40 are set before 1:00 and have to be chased. Key 72 starts
    // 100 ms after it and must wait for its time.
    maker.program (0, 1, 33).controller (0, 1, 7, 90).noteOn (minute - 48000, 1, 40, 90)
         .note (minute + 4800, 0, 72, 100, 4800).noteOff (minute + 48000, 1, 40).endOfTrack (minute + 96000);
    Mixer mixer;

    // A strings stem (no channel plays strings) that starts at 1:00 with the value 1.
    auto stems = std::make_shared<StemSet>();
    StemSource bass;
    bass.family = InstrumentFamily::strings;
    bass.offsetSamples = minute;
    bass.left.assign (3000, 1.0f);
    bass.right.assign (3000, 1.0f);
    stems->stems.push_back (bass);
    stems->lengthSamples = minute + 96000;
    mixer.setStems (stems);
    mixer.setSong (maker.build());
    mixer.seek (minute);
    mixer.play();

    MidiOutSink sink (clock.function());
    ASSERT_TRUE (sink.open ("Module"));
    mixer.setExternalOutput (&sink);

    // The chase: sent at once although the fake clock stands still.
    auto sent = waitForSent (devices, "Module", 52);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    sent = devices.sent ("Module");
    // Captures sent by reference, so it searches the newest list each time sent is read again.
    auto has = [&] (std::vector<uint8_t> m) { return std::find (sent.begin(), sent.end(), m) != sent.end(); };
    EXPECT_TRUE (has ({ 0xC1, 33 }));
    EXPECT_TRUE (has ({ 0x91, 40, 90 }));
    EXPECT_FALSE (has ({ 0x90, 72, 100 }));
    const size_t chased = sent.size();

    // Blocks render in real time from 5000 ms: the note at 1:00.1 is due at 5000 + 100 + 20,
    // and the stem sounds 960 samples (20 ms) after 1:00.
    int64_t firstStemSample = -1;
    // Twelve blocks cover 6144 samples, past the note at 4800. The last one starts at 5117.3 ms,
    // still before the note is due.
    for (int i = 0; i < 12; ++i)
    {
        clock.set (5000.0 + i * 512.0 / 48.0);
        render (mixer, 1);
        const auto& left = mixer.familyStemBuffers[(size_t) InstrumentFamily::strings][0];
        for (int f = 0; f < 512 && firstStemSample < 0; ++f)
            if (left[(size_t) f] != 0.0f)
                firstStemSample = minute + i * 512 + f;
    }
    EXPECT_EQ (firstStemSample, minute + 960);
    clock.set (5119.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    sent = devices.sent ("Module");
    EXPECT_FALSE (has ({ 0x90, 72, 100 }));
    // Half a millisecond past the stamp of 5120, so that rounding cannot hold the note back.
    clock.set (5120.5);
    for (int i = 0; i < 100 && ! has ({ 0x90, 72, 100 }); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        sent = devices.sent ("Module");
    }
    EXPECT_TRUE (has ({ 0x90, 72, 100 }));
    EXPECT_GT (sent.size(), chased);
    // The sink was declared after the mixer and is destroyed first, so the mixer must let go of it
    // here.
    mixer.setExternalOutput (nullptr);
}
