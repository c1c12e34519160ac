// Starting renders on a real main component with the loopback test device:
// a hardware pass keeps the main outputs silent and the stored device state
// the user's, and restores the setup after the job; each refusal comes
// before playback pauses or the last status resets. Real windows: run under
// Xvfb.

#include "app/render/RenderCalibrationContent.h"
#include "tests/app/window/LoopbackMainComponent.h"
#include "tests/render/hardware/HardwarePassSupport.h"

using namespace tavro::test;

namespace
{
class RenderStartTest : public LoopbackMainComponentTest
{
protected:
    // No SoundFont: songs play silently and the internal render refuses.
    RenderStartTest()   { moreSettings = [] (juce::PropertiesFile& f) { f.setValue ("soundFontPath", ""); }; }

    static bool waitMessages (const std::function<bool()>& done, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            runMessages (20);
        }
        return true;
    }

    /** The play button's text, "Play" or "Pause". */
    juce::String playButtonText()
    {
        std::function<juce::String (juce::Component&)> find = [&] (juce::Component& c) -> juce::String
        {
            for (auto* child : c.getChildren())
            {
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    if (b->getButtonText() == "Play" || b->getButtonText() == "Pause")
                        return b->getButtonText();
                if (auto text = find (*child); text.isNotEmpty())
                    return text;
            }
            return {};
        };
        return find (*main);
    }

    /** Loads a quiet 30-second song and plays it. */
    void play()
    {
        if (! song.existsAsFile())
        {
            song = folder.getChildFile ("Long.mid");
            Score score;
            score.note (0.5, 29.0, 0, 60, 100);
            score.file (30.0).writeTo (song.getFullPathName().toStdString());
            main->openFile (song);
            runMessages (300);
        }
        if (playButtonText() != "Pause")
            main->runControllerCommand ("play");
        ASSERT_TRUE (waitMessages ([&] { return playButtonText() == "Pause"; }, 5.0)) << playButtonText();
    }

    RenderOptions hardware (std::vector<juce::File> files, double delayMs = 0.0)
    {
        auto out = folder.getChildFile ("out");
        out.createDirectory();
        auto o = hardwareOptions (out, {}, "Loopback", delayMs);
        o.files = std::move (files);
        return o;
    }

    static juce::String setupText (juce::AudioDeviceManager& dm)
    {
        auto s = dm.getAudioDeviceSetup();
        auto* d = dm.getCurrentAudioDevice();
        return s.outputDeviceName + "|" + s.inputDeviceName + "|" + juce::String (s.sampleRate) + "|"
             + juce::String (s.bufferSize) + "|" + juce::String ((int) s.useDefaultInputChannels) + "|"
             + juce::String (d != nullptr ? d->getActiveInputChannels().countNumberOfSetBits() : -1);
    }

    /** The input device the stored device state names; empty for none. */
    static juce::String storedInputDevice()
    {
        auto xml = storedSettings()->getXmlValue ("audioDeviceState");
        return xml != nullptr ? xml->getStringAttribute ("audioInputDeviceName") : juce::String ("<none stored>");
    }

    juce::File song;
};
} // namespace

TEST_F (RenderStartTest, AHardwarePassKeepsTheOutputsSilentAndTheUsersDeviceState)
{
    auto& dm = main->deviceManager;
    const auto setupBefore = setupText (dm);
    EXPECT_EQ (storedInputDevice(), juce::String());

    play();
    const double delayMs = 20.0 + 1024 / 48.0;
    auto options = hardware ({ hitsSong (folder) }, delayMs);
    ASSERT_EQ (main->startRender (options), juce::String());
    EXPECT_EQ (playButtonText(), "Play");
    EXPECT_TRUE (main->renderEngineOpen());
    EXPECT_EQ (dm.getAudioDeviceSetup().inputDeviceName, "Loopback");
    module->outputPeak = 0.0f;
    const auto samplesAtStart = module->outputSamples.load();

    // While the pass runs the input carries the module's bursts; what the
    // outputs carried stays exactly zero, and the stored state never names
    // the switched input.
    juce::StringArray storedInputs;
    ASSERT_TRUE (waitMessages ([&]
    {
        storedInputs.addIfNotAlreadyThere (storedInputDevice());
        return ! main->renderJobExists();
    }, 30.0));
    EXPECT_EQ (module->outputPeak.load(), 0.0f);
    EXPECT_GT (module->outputSamples.load() - samplesAtStart, (int64_t) (48000 * 6));
    EXPECT_EQ (storedInputs.joinIntoString (","), juce::String()) << "the stored state held the switched setup";

    const auto status = main->getRenderStatus();
    EXPECT_TRUE (status.finished);
    EXPECT_EQ (status.error, juce::String());
    auto stem = readStem (options.folder.getChildFile ("Hits_wav").getChildFile ("1-drums.wav"));
    EXPECT_EQ (burstOnsets (stem).size(), hitTimes.size());

    // The job is collected: the engine closed and the setup is the user's again.
    EXPECT_FALSE (main->renderEngineOpen());
    EXPECT_EQ (setupText (dm), setupBefore);
    runMessages (200);
    EXPECT_EQ (storedInputDevice(), juce::String());
    EXPECT_EQ (module->outputPeak.load(), 0.0f);
}

TEST_F (RenderStartTest, RefusalsComeBeforePlaybackPausesOrTheLastStatusResets)
{
    // A finished job leaves its status: a file without notes ends it at once.
    auto empty = folder.getChildFile ("Empty.mid");
    Score().file (1.0).writeTo (empty.getFullPathName().toStdString());
    ASSERT_EQ (main->startRender (hardware ({ empty })), juce::String());
    ASSERT_TRUE (waitMessages ([&] { return ! main->renderJobExists(); }, 10.0));
    const auto kept = main->getRenderStatus();
    ASSERT_TRUE (kept.finished);
    ASSERT_EQ (kept.log.joinIntoString ("\n"), "Skipped Empty.mid: no notes.");
    EXPECT_FALSE (main->renderEngineOpen());

    struct Case
    {
        const char* name;
        std::function<RenderOptions()> options;
        std::function<void()> arrange, tidy;
        const char* refusal;
    };
    RenderOptions internal;
    internal.internal = true;
    internal.files = { empty };
    const Case cases[] = {
        { "internal without a SoundFont", [&] { return internal; }, nullptr, nullptr,
          "Choose a SoundFont first (Settings, Soundfont)." },
        { "engine refusing the input", [&] { auto o = hardware ({ empty }); o.input = 2001; return o; }, nullptr, nullptr,
          "Choose the input channels (Settings > Tools)." },
        { "calibration window open", [&] { return hardware ({ empty }); },
          [&] { main->showRenderCalibration(); runMessages (100); },
          [&]
          {
              if (auto* w = findWindow<RenderCalibrationWindow> ("Levels and delay"))
                  static_cast<juce::Component*> (w)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              runMessages (100);
          },
          "Close the levels and delay window first." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        play();
        if (c.arrange)
            c.arrange();
        EXPECT_EQ (main->startRender (c.options()), juce::String (c.refusal));
        EXPECT_EQ (playButtonText(), "Pause");
        EXPECT_FALSE (main->renderJobExists());
        const auto now = main->getRenderStatus();
        EXPECT_TRUE (now.finished);
        EXPECT_EQ (now.log, kept.log);
        if (c.tidy)
            c.tidy();
    }
    EXPECT_FALSE (main->renderEngineOpen());
    EXPECT_EQ (main->deviceManager.getAudioDeviceSetup().inputDeviceName, juce::String());

    // A job running: the second start is refused and playback, started again
    // during the pass, goes on.
    ASSERT_EQ (main->startRender (hardware ({ hitsSong (folder) })), juce::String());
    EXPECT_EQ (playButtonText(), "Play");
    play();
    EXPECT_EQ (main->startRender (hardware ({ empty })), "A render is already running.");
    EXPECT_EQ (playButtonText(), "Pause");
    EXPECT_TRUE (main->renderJobExists());
    EXPECT_TRUE (main->renderEngineOpen());
}
