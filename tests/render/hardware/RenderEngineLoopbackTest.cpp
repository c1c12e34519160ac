// The render engine against the loopback device: the refusals of open, the
// setup it restores, the delay it measures and the passes it records.

#include "render/Calibration.h"
#include "render/RenderEngine.h"
#include "render/RenderJob.h"
#include "song/PackageManifest.h"

#include "tests/render/hardware/HardwarePassSupport.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/LoopbackAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavro::test;

namespace
{

// Joins a fake MIDI output to a fake audio device through one shared LoopbackModule: bytes the
// engine sends to "test:loopback" go to the module's receive, and the module's device type
// supplies the audio the engine records. The open tests compare the device setup before and after,
// the calibration tests compare the measured delay with the one the module was given, and the pass
// tests run a RenderJob and read back its stems. A test arranges the module first, then opens the
// engine or starts the job. Several checks allow for timing, as the device runs in real time.
struct LoopbackRig
{
    // Declared first, so JUCE is initialised before the device manager is built and shut down only
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    FakeMidiDevices midi;
    std::shared_ptr<LoopbackModule> module = std::make_shared<LoopbackModule>();
    juce::AudioDeviceManager dm;

    explicit LoopbackRig (double rate = 48000.0, int block = 1024, bool withDevice = true)
    {
        module->blockSize = block;
        midi.addOutput ("test:loopback");
        // The callback holds its own shared pointer to the module and no reference to the rig, so
        // the module lives as long as the callback does.
        midi.onSend = [m = module] (const uint8_t* b, int n) { m->receive (b, n); };
        dm.addAudioDeviceType (std::make_unique<LoopbackAudioDeviceType> (module));
        dm.setCurrentAudioDeviceType ("Loopback test", true);
        if (withDevice)
        {
            juce::AudioDeviceManager::AudioDeviceSetup s;
            s.outputDeviceName = "Loopback";
            s.sampleRate = rate;
            s.bufferSize = block;
            // With no input name and the default inputs off, the rig starts output-only. That is
            // the state open has to change and close has to bring back.
            s.useDefaultInputChannels = false;
            s.useDefaultOutputChannels = true;
            EXPECT_EQ (dm.setAudioDeviceSetup (s, true), juce::String());
        }
    }

    // The device is closed while the module and the MIDI fake still exist, before the members are
    // destroyed.
    ~LoopbackRig()  { dm.closeAudioDevice(); }

    static bool waitFor (const std::function<bool()>& done, double seconds)  { return waitUntil (done, seconds); }

    CalibrationResult measure (RenderEngine& engine)    { return measureOnce (engine); }

    // Joins the parts of the setup that opening an input would change into one string, so a single
    // comparison covers them and a failure prints both states. Sample rate, block size and output
    // channels are not compared.
    juce::String setupText()
    {
        auto s = dm.getAudioDeviceSetup();
        return s.outputDeviceName + "|" + s.inputDeviceName + "|" + s.inputChannels.toString (2) + "|"
             + juce::String ((int) s.useDefaultInputChannels);
    }
};

} // namespace

TEST (RenderEngineOpen, RefusalsLeaveTheSetupAsFound)
{
    struct Case
    {
        const char* name;
        juce::String midiOut, inputDevice;
        // The channel choice passed to open. On "Loopback", 2000 opens two inputs, 2001 is refused
        // as a pair past the end, and 0 means nothing was chosen.
        int code;
        // Null where the arguments alone cause the refusal; calling an empty std::function would
        // throw, hence the test before the call.
        std::function<void (LoopbackRig&)> arrange;
        const char* error;
    };
    const Case cases[] = {
        { "no input device", "test:loopback", "No Input", 2000, nullptr,
          "There are no inputs on \"No Input\". Choose another audio input device." },
        { "pair past the end", "test:loopback", "Loopback", 2001, nullptr, "Choose the input channels (Settings > Tools)." },
        { "no channels chosen", "test:loopback", "Loopback", 0, nullptr, "Choose the input channels (Settings > Tools)." },
        { "MIDI port refusing", "test:loopback", "Loopback", 2000, [] (LoopbackRig& r) { r.midi.failOpens ("test:loopback"); },
          "Could not open the MIDI output." },
        { "device refusing", "test:loopback", "Loopback", 2000, [] (LoopbackRig& r) { r.module->refuseText = "busy"; },
          "Could not open the audio input: busy" },
        { "fewer inputs", "test:loopback", "Loopback", 2000, [] (LoopbackRig& r) { r.module->fewerInputs = true; },
          "The audio input could not be opened. On macOS, allow Tavro to use the microphone (System Settings > Privacy & Security > Microphone)." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackRig rig;
        const auto before = rig.setupText();
        if (c.arrange)
            c.arrange (rig);
        RenderEngine engine (rig.dm);
        juce::String error;
        EXPECT_FALSE (engine.open (c.midiOut, c.inputDevice, c.code, error));
        EXPECT_EQ (error, juce::String (c.error));
        EXPECT_FALSE (engine.isOpen());
        EXPECT_EQ (rig.setupText(), before);
        // Checked for the refusals on the audio side as well: a failed open must not keep the MIDI
        // port.
        EXPECT_EQ (rig.midi.openCount ("test:loopback"), 0);
    }

    {
        SCOPED_TRACE ("no device");
        LoopbackRig rig (48000, 1024, false);
        // Passing false only skips the rig's own setup call. Closing here makes sure the manager
        // has no device, whatever selecting the device type did.
        rig.dm.closeAudioDevice();
        RenderEngine engine (rig.dm);
        juce::String error;
        EXPECT_FALSE (engine.open ("test:loopback", "Loopback", 2000, error));
        EXPECT_EQ (error, "There is no audio device. Choose one in Settings > Audio.");
    }
}

TEST (RenderEngineOpen, CloseRestoresAndALaterChangeOpensNoInputs)
{
    LoopbackRig rig;
    {
        // The user's setup asks for default inputs (on an output-only device: none).
        auto s = rig.dm.getAudioDeviceSetup();
        s.useDefaultInputChannels = true;
        ASSERT_EQ (rig.dm.setAudioDeviceSetup (s, true), juce::String());
    }
    RenderEngine engine (rig.dm);
    juce::String error;
    ASSERT_TRUE (engine.open ("test:loopback", "Loopback", 2000, error)) << error;
    EXPECT_TRUE (engine.isOpen());
    // Opening the engine changes the shared manager's own setup: the input is added there, so the
    // rest of the program sees it until close.
    EXPECT_EQ (rig.dm.getAudioDeviceSetup().inputDeviceName, "Loopback");
    EXPECT_EQ (rig.dm.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (engine.open ("test:loopback", "Loopback", 2000, error));   // already open

    engine.close();
    EXPECT_FALSE (engine.isOpen());
    EXPECT_EQ (rig.dm.getAudioDeviceSetup().inputDeviceName, juce::String());
    EXPECT_EQ (rig.dm.getAudioDeviceSetup().outputDeviceName, "Loopback");
    EXPECT_EQ (rig.dm.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);

    // The sink's close silenced every channel.
    auto sent = rig.midi.sent ("test:loopback");
    // Looks for 48 messages: on each of 16 channels sustain off (64), all notes off (123) and all
    // sound off (120), each with value 0. Channel 9, for example, needs B9 7B 00. Order and other
    // messages do not matter.
    for (int ch = 0; ch < 16; ++ch)
        for (int cc : { 64, 123, 120 })
            EXPECT_NE (std::find (sent.begin(), sent.end(), std::vector<uint8_t> { uint8_t (0xB0 | ch), uint8_t (cc), 0 }), sent.end())
                << ch << " " << cc;

    // A later device change with default inputs opens none.
    auto s = rig.dm.getAudioDeviceSetup();
    // With default inputs on, JUCE opens as many as the manager was told it needs. The rig asks
    // for none, so a count above 0 would mean that the engine left its own demand behind.
    s.inputDeviceName = "Loopback";
    s.useDefaultInputChannels = true;
    EXPECT_EQ (rig.dm.setAudioDeviceSetup (s, true), juce::String());
    EXPECT_EQ (rig.dm.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);
}

namespace
{
struct DelayCase { const char* name; double rate; int block; double d; const char* input; int code; };

// The ASSERT inside returns from this helper only, which is enough because each calling test does
// nothing after it.
void measureDelay (const DelayCase& c)
{
    LoopbackRig rig (c.rate, c.block);
    rig.module->delayMs = c.d;
    RenderEngine engine (rig.dm);
    juce::String error;
    ASSERT_TRUE (engine.open ("test:loopback", c.input, c.code, error)) << error;
    // A fixed 20 ms, one block, and the delay given to the module. 1024 frames at 48000 Hz last
    // 21.33 ms, so "D 0" expects 41.33 ms and "D 150" 191.33 ms; 256 frames give 25.33 ms, and
    // 1024 at 44100 Hz 43.22 ms.
    const double expected = 20.0 + c.block * 1000.0 / c.rate + c.d;
    // The device is paced by the wall clock, so a loaded machine can wake it
    // late for a while; a wrong delay is wrong in every measurement.
    auto r = rig.measure (engine);
    // At most three measurements in all, and the last one is judged. A measurement that failed
    // outright is not repeated, so its message reaches the check below.
    for (int again = 0; again < 2 && r.ok && std::abs (r.delayMs - expected) > 2.0; ++again)
    {
        std::cout << "[ delay ] " << c.name << ": " << r.delayMs << " ms on a loaded machine? once more\n";
        r = rig.measure (engine);
    }
    EXPECT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.hits, 10);
    EXPECT_NEAR (r.delayMs, expected, 2.0);
    std::cout << "[ delay ] " << c.name << ": " << r.delayMs << " ms, expected " << expected << ", spread " << r.spreadMs << "\n";
    engine.close();
}
} // namespace

TEST (RenderEngineCalibration, Delay0)           { measureDelay ({ "D 0", 48000, 1024, 0.0, "Loopback", 2000 }); }
TEST (RenderEngineCalibration, Delay150)         { measureDelay ({ "D 150", 48000, 1024, 150.0, "Loopback", 2000 }); }
TEST (RenderEngineCalibration, At44100)          { measureDelay ({ "44.1 kHz", 44100, 1024, 0.0, "Loopback", 2000 }); }
TEST (RenderEngineCalibration, Blocks256)        { measureDelay ({ "256 frames", 48000, 256, 0.0, "Loopback", 2000 }); }
// Expects the same 41.33 ms as Delay0; only the input device and the channel code differ.
TEST (RenderEngineCalibration, MonoInput)        { measureDelay ({ "mono", 48000, 1024, 0.0, "Loopback Mono", 1000 }); }

TEST (RenderEngineCalibration, SilentAndTwoHits)
{
    struct Case { bool silent; int hits; const char* message; };
    const Case cases[] = {
        { true, -1, "No signal on the chosen input. Check the cables, the input channels and the level." },
        { false, 2, "Too few clear hits to measure the delay. Raise the level a little." },
    };
    for (auto& c : cases)
    {
        LoopbackRig rig;
        rig.module->silent = c.silent;
        rig.module->answerHits = c.hits;
        RenderEngine engine (rig.dm);
        juce::String error;
        // Open succeeds in both cases: a missing or weak signal shows only in the measurement,
        // which reports it through its message.
        ASSERT_TRUE (engine.open ("test:loopback", "Loopback", 2000, error)) << error;
        auto r = rig.measure (engine);
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.message, juce::String (c.message));
    }
}

namespace
{

// The base is built first, so the device manager is ready when the engine binds to it, and the
// engine is destroyed before the manager. Jobs point to this engine, so a test must declare them
// after the rig.
struct PassRig : LoopbackRig
{
    // Supplies only an unused path, at which a folder is made. The destructor below removes that
    // folder with its contents.
    juce::TemporaryFile tmp;
    juce::File folder = tmp.getFile();
    juce::File midiFile;
    RenderEngine engine { dm };

    PassRig()
    {
        folder.createDirectory();
        midiFile = hitsSong (folder);
        juce::String error;
        EXPECT_TRUE (engine.open ("test:loopback", "Loopback", 2000, error)) << error;
    }

    ~PassRig()  { engine.close(); folder.deleteRecursively(); }

    RenderOptions options (double delayMs)  { return hardwareOptions (folder, midiFile, "Loopback", delayMs); }
};

} // namespace

TEST (RenderEnginePass, OnsetsSitAtNoteTimePlusTheDelay)
{
    PassRig rig;
    const double delayMs = 20.0 + 1024 * 1000.0 / 48000.0;
    RenderJob job (&rig.engine, rig.options (delayMs));
    auto status = waitFor (job);
    ASSERT_TRUE (status.finished);
    EXPECT_EQ (status.error, juce::String());
    // The module's output peak must stay at zero: the pass plays nothing through the audio output
    // while it records.
    EXPECT_EQ (rig.module->outputPeak.load(), 0.0f);

    auto wav = rig.folder.getChildFile ("Hits_wav").getChildFile ("1-drums.wav");
    auto stem = readStem (wav);
    ASSERT_GT (stem.frames, 0);
    auto onsets = burstOnsets (stem);
    ASSERT_EQ (onsets.size(), 3u);
    // The median within 2 ms, as the calibration's; a block delivered late on
    // a loaded machine may shift a single onset a little further.
    std::vector<double> errors;
    for (size_t i = 0; i < 3; ++i)
    {
        errors.push_back (onsets[i] * 1000.0 - (hitTimes[i] * 1000.0 + delayMs));
        EXPECT_NEAR (errors.back(), 0.0, 5.0) << i;
        std::cout << "[ pass ] onset " << i << " error " << errors.back() << " ms\n";
    }
    // Sorted, the middle of the three errors is the median: errors of 0.3, 0.5 and 4.0 ms give 0.5
    // and pass, although one block came late.
    std::sort (errors.begin(), errors.end());
    EXPECT_NEAR (errors[1], 0.0, 2.0);

    // The package carries the delay: playback starts the stems that much earlier.
    juce::ZipFile zip (rig.folder.getChildFile ("Hits.tavro"));
    TavroPackage::PackageManifest manifest;
    juce::String error;
    ASSERT_TRUE (TavroPackage::readManifest (zip, manifest, error)) << error;
    // The offset is negative and in seconds: 41.33 ms becomes about -0.04133.
    EXPECT_NEAR (manifest.audioOffsetSeconds, -delayMs / 1000.0, 0.00001);

    // Read back as playback opens it, each hit sits at its note again: the
    // stem moved earlier by the delay, to the sample.
    auto played = packageOnsets (rig.folder.getChildFile ("Hits.tavro"), 48000.0, rig.folder.getChildFile ("cache"));
    ASSERT_EQ (played.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // Both onsets come from the same recording, so late blocks cancel out and 0.05 ms, about
        // 2.4 samples at 48000 Hz, is enough. The next check is against the note times, where such
        // lateness remains, so it allows 5 ms.
        EXPECT_NEAR (played[i] * 1000.0, onsets[i] * 1000.0 - delayMs, 0.05) << i;
        EXPECT_NEAR (played[i] * 1000.0, hitTimes[i] * 1000.0, 5.0) << i;
    }
}

TEST (RenderEnginePass, AStopMidPassLeavesNoWavAndSilencesTheModule)
{
    PassRig rig;
    auto job = std::make_unique<RenderJob> (&rig.engine, rig.options (0.0));
    // Waits for the recorder to reach state 2 and then half a second more, so that the stop falls
    // inside a running pass and not before it.
    ASSERT_TRUE (LoopbackRig::waitFor ([&] { return rig.engine.getRecorder().getState() == 2; }, 5.0));
    juce::Thread::sleep (500);
    // Cleared just before the stop, so the silencing messages found below cannot be ones sent at
    // the start of the pass.
    rig.midi.clearSent();
    job->requestStop();
    auto status = waitFor (*job);
    // A stop asked for is reported by its own flag and leaves the error empty.
    EXPECT_TRUE (status.stopped);
    EXPECT_EQ (status.error, juce::String());
    EXPECT_EQ (rig.engine.getRecorder().getState(), 0);
    EXPECT_FALSE (rig.folder.getChildFile ("Hits_wav").getChildFile ("1-drums.wav").exists());
    EXPECT_FALSE (rig.folder.getChildFile ("Hits.tavro").exists());

    auto sent = rig.midi.sent ("test:loopback");
    for (int ch = 0; ch < 16; ++ch)
        for (int cc : { 64, 123, 120 })
            EXPECT_NE (std::find (sent.begin(), sent.end(), std::vector<uint8_t> { uint8_t (0xB0 | ch), uint8_t (cc), 0 }), sent.end());
}

TEST (RenderEnginePass, AStoppedDeviceFailsThePass)
{
    PassRig rig;
    // Set after the rig has opened the engine, so the open succeeds and the blocks cease only for
    // the pass.
    rig.module->stopBlocks = true;
    RenderJob job (&rig.engine, rig.options (0.0));
    auto status = waitFor (job);
    // A failed pass still counts as finished; only the error text tells it from a good one.
    EXPECT_TRUE (status.finished);
    EXPECT_TRUE (status.error.contains ("The audio input stopped during the recording.")) << status.error;
}

#include "tests/support/LoopbackSynth.h"

TEST (RenderEnginePass, RealNotesFromASynthModule)
{
    // The module plays TimGM6mb: the drums sound at their notes plus the
    // delay, and the keys, turned down by a setup message before their first
    // note, stay silent: the setup reached the module after the reset.
    PassRig rig;
    rig.module->setSound (std::make_shared<LoopbackSynth> (soundFont));
    Score score;
    // Channel 9 counts from zero and is the General MIDI drum channel. Key 38 at velocity 127 is
    // the same hit that the separate synth plays below, so the attack measured there applies here.
    for (double t : hitTimes)
        score.note (t, t + 0.05, 9, 38, 127);
    score.program (0.0, 0, 0).volume (0.0, 0, 0).note (1.5, 2.5, 0, 60, 110);
    const auto song = rig.folder.getChildFile ("Real.mid");
    score.file (3.5).writeTo (song.getFullPathName().toStdString());

    // The snare's own attack, from a synth of its own: the onset lies that
    // much past the note.
    double attackMs = 0.0;
    {
        LoopbackSynth alone (soundFont);
        alone.start (48000.0);
        const uint8_t hit[] = { 0x99, 38, 127 };
        alone.message (0, hit, 3);
        // 4800 samples are 100 ms at 48000 Hz, the stretch in which the single onset must be
        // found.
        std::vector<float> out (4800);
        alone.render (out.data(), 0, (int) out.size());
        auto first = burstOnsets (out.data(), (int64_t) out.size(), 48000.0);
        ASSERT_EQ (first.size(), 1u);
        attackMs = first[0] * 1000.0;
    }

    const double delayMs = 20.0 + 1024 * 1000.0 / 48000.0;
    const auto folder = rig.folder.getChildFile ("Real_wav");
    RenderStatus status;

    // A pass whose onsets are off on a loaded machine is made again, up to
    // three times; a wrong delay or a lost note is off in every one.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Removes the stems of the attempt before, so that the files read below can only come from
        // this pass.
        folder.deleteRecursively();
        // Built anew for each attempt, because the job takes the options by move.
        auto options = rig.options (delayMs);
        options.files = { song };
        RenderJob job (&rig.engine, std::move (options));
        status = waitFor (job);
        ASSERT_TRUE (status.finished);
        EXPECT_EQ (status.error, juce::String());

        auto drums = readStem (folder.getChildFile ("1-drums.wav"));
        ASSERT_GT (drums.frames, 0);
        EXPECT_GT (drums.peak (0.0, 4.0), 0.05f);
        auto onsets = burstOnsets (drums);
        ASSERT_EQ (onsets.size(), hitTimes.size());
        bool onTime = true;
        for (size_t i = 0; i < onsets.size(); ++i)
        {
            // What remains after the note time, the pass delay and the snare's attack are taken
            // off. For a note at 1000 ms and an attack of 2 ms, an onset at 1043.33 ms gives 0.
            const double error = onsets[i] * 1000.0 - hitTimes[i] * 1000.0 - delayMs - attackMs;
            onTime = onTime && std::abs (error) <= 3.0;     // FluidSynth starts notes at its 64-frame steps
            std::cout << "[ synth ] onset " << i << " error " << error << " ms past an attack of " << attackMs << " ms\n";
        }
        if (onTime)
            break;
        // Attempts 0 and 1 go round again without a failure; on attempt 2 the comparison 2 < 2
        // fails and reports it.
        EXPECT_LT (attempt, 2) << "an onset was more than 3 ms off in three passes";
    }
    // The silent keys still get their file, and the log warns of them by name. The status checked
    // here is that of the last attempt.
    EXPECT_TRUE (folder.getChildFile ("4-keys.wav").existsAsFile());
    EXPECT_TRUE (status.log.contains ("Warning: 4 keys is silent. Check the cables, the input and the level."))
        << status.log.joinIntoString ("\n");
    EXPECT_FALSE (status.log.joinIntoString ("\n").contains ("1 drums is silent"));
}
