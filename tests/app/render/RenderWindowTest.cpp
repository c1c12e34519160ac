// The render window: its channel list ids, a refresh that stores nothing,
// and on a real main component with the loopback test device the MIDI list
// from the device seam, Escape, a render started from the window and
// followed in it, and a measured delay reaching the delay field. Real
// windows: run under Xvfb.

#include "tests/app/JuceEnvironment.h"

#include "app/look/StyledDialog.h"
#include "app/render/RenderCalibrationContent.h"
#include "app/render/RenderWindow.h"
#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsStore.h"
#include "app/window/MainComponent.h"
#include "render/RenderWindowText.h"
#include "tests/app/window/LoopbackMainComponent.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/LoopbackAudioDevice.h"
#include "tests/support/MidiFileBuilder.h"

using namespace tavro::test;

namespace
{
// Runs the message loop in 50 ms slices, so timers, posted clicks and window events are handled
// while the test waits. The condition is asked once more at the end, so a change in the last slice
// still counts. Only the slices are counted against ms: a condition that runs messages itself
// makes the real wait longer.
template <typename Condition>
bool waitFor (Condition condition, int ms)
{
    for (int waited = 0; waited < ms && ! condition(); waited += 50)
        runMessages (50);
    return condition();
}

// Depth-first search for a TextButton with exactly this text, at any nesting depth; the first
// match in child order wins, and null means there is none.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* b = findButton (*child, text))
            return b;
    }
    return nullptr;
}

/** Answers a StyledDialog window with the button of that text. */
bool answerDialog (const juce::String& title, const juce::String& button)
{
    // The dialog may open only after a posted click has been handled, so it is waited for rather
    // than expected at once.
    if (! waitFor ([&] { return findWindow<juce::DialogWindow> (title) != nullptr; }, 2000))
        return false;
    auto* b = findButton (*findWindow<juce::DialogWindow> (title), button);
    if (b == nullptr)
        return false;
    // triggerClick only posts the click. The wait below runs the messages that deliver it, and a
    // true result means the dialog has gone, so callers can check what the answer caused.
    b->triggerClick();
    return waitFor ([&] { return findWindow<juce::DialogWindow> (title) == nullptr; }, 2000);
}

//==============================================================================
// Input devices of one, two and three channels, for the channel list.
class ChannelsDevice : public juce::AudioIODevice
{
public:
    // The device takes its input's name when it has one, and "Out" otherwise; getIndexOfDevice in
    // the type below looks devices up by that name.
    ChannelsDevice (const juce::String& input, int channels)
        : juce::AudioIODevice (input.isNotEmpty() ? input : "Out", "Channels test"), inputCount (channels) {}

    juce::StringArray getOutputChannelNames() override  { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        // Channel names count from 1, while the mono ids expected in the tests count from 0: "In
        // 1" goes with 1000.
        for (int i = 0; i < inputCount; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override  { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override     { return { 1024 }; }
    int getDefaultBufferSize() override                     { return 1024; }
    // An empty string is JUCE's sign of success, so opening works without hardware and only sets
    // the flag that isOpen reports.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { opened = true; return {}; }
    void close() override                                   { opened = false; }
    bool isOpen() override                                  { return opened; }
    // The callback is dropped and never called: these devices supply names and channel counts, not
    // audio.
    void start (juce::AudioIODeviceCallback*) override      {}
    void stop() override                                    {}
    bool isPlaying() override                               { return false; }
    juce::String getLastError() override                    { return {}; }
    int getCurrentBufferSizeSamples() override              { return 1024; }
    double getCurrentSampleRate() override                  { return 48000.0; }
    int getCurrentBitDepth() override                       { return 32; }
    // A bit mask: 3 has bits 0 and 1 set, so both outputs count as active, while the inputs below
    // report none.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override  { return 0; }
    int getOutputLatencyInSamples() override                { return 0; }
    int getInputLatencyInSamples() override                 { return 0; }

private:
    int inputCount;
    bool opened = false;
};

class ChannelsDeviceType : public juce::AudioIODeviceType
{
public:
    ChannelsDeviceType() : juce::AudioIODeviceType ("Channels test") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        return wantInputs ? juce::StringArray ("One", "Two", "Three") : juce::StringArray ("Out");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        // Null gives -1, and so does a device made with an input when asked for as an output:
        // "Two" is not in the list that holds only "Out".
        return d == nullptr ? -1 : getDeviceNames (asInput).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String& input) override
    {
        // The position in the list gives the channel count: "Three" is at index 2 and gets 3
        // channels. An unknown or empty name has index -1 and gets 0.
        const int channels = juce::StringArray ("One", "Two", "Three").indexOf (input) + 1;
        return new ChannelsDevice (input, juce::jmax (0, channels));
    }
};

// Keeps each stored RenderPrefs in order, so a test can check how often something was stored as
// well as what was stored last.
struct SavedPrefs
{
    std::vector<RenderPrefs> saves;
};

// Builds a context with no job behind it. The callbacks share ownership of saved, so they stay
// valid when the context is moved into a RenderContent, but the device manager is held by plain
// pointer and must outlive that content.
RenderContext contextFor (juce::AudioDeviceManager& dm, const RenderPrefs& prefs, std::shared_ptr<SavedPrefs> saved)
{
    RenderContext c;
    c.deviceManager = &dm;
    c.prefs = prefs;
    c.savePrefs = [saved] (const RenderPrefs& p) { saved->saves.push_back (p); };
    // Reads back the latest save, or the initial prefs before the first one, so the content sees
    // its own changes as it would with a real store.
    c.loadPrefs = [saved, prefs] { return saved->saves.empty() ? prefs : saved->saves.back(); };
    // A non-empty result is the reason a job did not start; the test that wants a running job
    // replaces this with a callback returning an empty string.
    c.start = [] (const RenderOptions&) { return juce::String ("not here"); };
    c.stop = [] {};
    c.status = [] { return RenderStatus(); };
    c.isRunning = [] { return false; };
    c.openCalibration = [] {};
    return c;
}

// Fixture for tests that build a RenderContent directly, without a main component: three fake
// input devices, two fake MIDI outputs, and preferences kept in memory by contextFor.
class RenderWindowLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayPresent())
            GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
        dm.addAudioDeviceType (std::make_unique<ChannelsDeviceType>());
        // The name must match the one ChannelsDeviceType passes to its base, and the type must
        // have been added first, or there is nothing to select.
        dm.setCurrentAudioDeviceType ("Channels test", true);
        midi.addOutput ("Module A");
        midi.addOutput ("Module B");
    }

    // GoogleTest also calls this after a skip in SetUp, when no device type has been added.
    void TearDown() override  { dm.closeAudioDevice(); }

    FakeMidiDevices midi;
    juce::AudioDeviceManager dm;
};
} // namespace

//==============================================================================
TEST_F (RenderWindowLists, ChannelItemIdsForOneToThreeInputs)
{
    // Expected ids: 1 is the prompt, 1000 plus the zero-based channel is mono, and 2000 is the
    // stereo pair that starts at the first channel. Three inputs still give one pair, since In 3
    // has no partner and appears only as mono, with id 1002. No item has id 0, which a ComboBox
    // takes to mean that nothing is selected.
    struct Case { const char* device; std::vector<std::pair<juce::String, int>> items; };
    const Case cases[] = {
        { "One",   { { "Choose the input channels...", 1 }, { "In 1 (mono)", 1000 } } },
        { "Two",   { { "Choose the input channels...", 1 }, { "In 1 + In 2 (stereo)", 2000 },
                     { "In 1 (mono)", 1000 }, { "In 2 (mono)", 1001 } } },
        { "Three", { { "Choose the input channels...", 1 }, { "In 1 + In 2 (stereo)", 2000 },
                     { "In 1 (mono)", 1000 }, { "In 2 (mono)", 1001 }, { "In 3 (mono)", 1002 } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        RenderPrefs prefs;
        prefs.inputDevice = c.device;
        auto saved = std::make_shared<SavedPrefs>();
        RenderContent content (contextFor (dm, prefs, saved));
        auto& list = content.getChannelList();
        ASSERT_EQ (list.getNumItems(), (int) c.items.size());
        for (int i = 0; i < list.getNumItems(); ++i)
        {
            EXPECT_EQ (list.getItemText (i), c.items[(size_t) i].first);
            EXPECT_EQ (list.getItemId (i), c.items[(size_t) i].second);
        }
        // The prefs name a device but no channels, so the prompt is what shows.
        EXPECT_EQ (list.getSelectedId(), 1);

        // Choosing item k stores its id; "Choose..." stores none.
        list.setSelectedId (c.items.back().second, juce::sendNotificationSync);
        // The synchronous notification runs the list's handler before setSelectedId returns, so
        // the save is already there without running messages.
        ASSERT_FALSE (saved->saves.empty());
        EXPECT_EQ (saved->saves.back().input, c.items.back().second);
        list.setSelectedId (1, juce::sendNotificationSync);
        // The prompt's own id, 1, must not reach the store: it is saved as 0, meaning no channels
        // chosen.
        EXPECT_EQ (saved->saves.back().input, 0);
    }
}

TEST_F (RenderWindowLists, RefreshesStoreNothingAndAnotherDeviceResetsTheChannels)
{
    RenderPrefs prefs;
    prefs.inputDevice = "Two";
    prefs.midiOut = "Module B";
    auto saved = std::make_shared<SavedPrefs>();
    RenderContent content (contextFor (dm, prefs, saved));
    EXPECT_EQ (content.getMidiOutList().getItemText (0), "Choose a MIDI output...");
    // Ids follow the list order with the prompt as 1, so "Module A" is 2 and "Module B" is 3. The
    // input device list counts the same way, from "Same device as the audio output" as 1 to "Two"
    // as 3.
    EXPECT_EQ (content.getMidiOutList().getSelectedId(), 3);
    EXPECT_EQ (content.getInputDeviceList().getItemText (0), "Same device as the audio output");
    EXPECT_EQ (content.getInputDeviceList().getSelectedId(), 3);

    content.getChannelList().setSelectedId (2000, juce::sendNotificationSync);
    // This one save is the user's choice, and the baseline for the checks that refreshes add none.
    ASSERT_EQ (saved->saves.size(), 1u);

    // Ticks that rebuild every list (the channel key holds the choice, and a
    // new MIDI output arrives) leave the choice alone and store nothing.
    midi.addOutput ("Module C");
    runMessages (1100);
    EXPECT_EQ (saved->saves.size(), 1u);
    EXPECT_EQ (content.getPrefs().input, 2000);
    EXPECT_EQ (content.getPrefs().midiOut, "Module B");
    EXPECT_EQ (content.getChannelList().getSelectedId(), 2000);
    // The prompt and three modules. "Module C" comes last, so "Module B" keeps id 3 and stays
    // selected.
    EXPECT_EQ (content.getMidiOutList().getNumItems(), 4);
    EXPECT_EQ (content.getMidiOutList().getSelectedId(), 3);

    // Another input device: no channels chosen, and the next tick lists its channels.
    content.getInputDeviceList().setSelectedId (4, juce::sendNotificationSync);
    // Exactly one more save, holding both the new device and the cleared channels; two separate
    // saves would leave a moment in which "Three" was stored with the channels of "Two".
    ASSERT_EQ (saved->saves.size(), 2u);
    EXPECT_EQ (saved->saves.back().inputDevice, "Three");
    EXPECT_EQ (saved->saves.back().input, 0);
    runMessages (400);
    // The prompt, one stereo pair and three mono channels, with the prompt selected again.
    EXPECT_EQ (content.getChannelList().getNumItems(), 5);
    EXPECT_EQ (content.getChannelList().getSelectedId(), 1);
    EXPECT_EQ (saved->saves.size(), 2u);
}

TEST_F (RenderWindowLists, WithNoMidiOutputTheListAsksForOne)
{
    FakeMidiDevices none;   // the seam's empty list, in place of the fixture's two
    RenderPrefs prefs;
    prefs.midiOut = "Module A";   // remembered, but not there
    auto saved = std::make_shared<SavedPrefs>();
    RenderContent content (contextFor (dm, prefs, saved));

    auto& list = content.getMidiOutList();
    // A remembered output that is absent gets no entry of its own: the list holds only the prompt,
    // and the stored name is not overwritten.
    ASSERT_EQ (list.getNumItems(), 1);
    EXPECT_EQ (list.getItemText (0), "Choose a MIDI output...");
    EXPECT_EQ (list.getSelectedId(), 1);
    EXPECT_EQ (list.getText(), "Choose a MIDI output...");
    EXPECT_EQ (content.getInputDeviceList().getText(), "Same device as the audio output");
    EXPECT_TRUE (saved->saves.empty());

    // An output plugged in later joins the list at the next tick.
    none.addOutput ("Module C");
    runMessages (400);
    ASSERT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItemText (1), "Module C");
    // The newcomer is listed but not picked, since it is not the remembered "Module A"; choosing
    // it is left to the user.
    EXPECT_EQ (list.getText(), "Choose a MIDI output...");
    EXPECT_TRUE (saved->saves.empty());
}

TEST_F (RenderWindowLists, AJobsErrorIsShownAfterBack)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavro-render-error", "", false);
    ASSERT_TRUE (folder.createDirectory());
    auto song = folder.getChildFile ("Song.mid");
    MidiFileBuilder builder (0, 480);
    // At 480 ticks per quarter and 500000 microseconds per quarter, 480 ticks last half a second.
    builder.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (480, 0, 60).endOfTrack();
    const auto bytes = builder.bytes();
    ASSERT_TRUE (song.replaceWithData (bytes.data(), bytes.size()));

    RenderPrefs prefs;
    // With the internal source the start is accepted although no MIDI output or input device has
    // been chosen.
    prefs.internal = true;
    prefs.folder = folder;
    auto saved = std::make_shared<SavedPrefs>();
    auto context = contextFor (dm, prefs, saved);
    // Shared by the two callbacks below and the test, which later sets it to false to make the job
    // disappear. The options captured by reference are declared before the content, so they
    // outlive the callbacks it holds.
    auto jobExists = std::make_shared<bool> (false);
    RenderOptions started;
    // The empty string tells the content that the job has started.
    context.start = [jobExists, &started] (const RenderOptions& o) { started = o; *jobExists = true; return juce::String(); };
    context.isRunning = [jobExists] { return *jobExists; };
    // The job reports its end and its error from the first call on, so the content has to keep the
    // error until the user goes back.
    context.status = []
    {
        RenderStatus s;
        s.finished = true;
        s.phase = "Done";
        s.songCount = 1;
        s.song = 1;
        s.songName = "Song";
        s.error = "The disk is full.";
        return s;
    };

    RenderContent content (std::move (context));
    content.filesChosen ({ song });
    content.startRender();
    // startRender is called directly rather than through a posted click, so the progress view must
    // be showing when it returns.
    ASSERT_TRUE (content.isShowingProgress()) << content.getErrorText();
    EXPECT_TRUE (started.internal);
    EXPECT_EQ (started.files, std::vector<juce::File> { song });
    EXPECT_EQ (started.folder, folder);
    EXPECT_EQ (content.getHeadingText(), "Done");
    EXPECT_EQ (content.getPassLineText(), "Done");

    *jobExists = false;     // the owner's timer has collected the job
    // Gives the content's timer time to see that isRunning has turned false.
    runMessages (300);
    EXPECT_TRUE (content.getBackButton().isVisible());
    content.getBackButton().triggerClick();
    // The click on Back is only posted, so the view changes while these messages run.
    runMessages (50);
    EXPECT_FALSE (content.isShowingProgress());
    EXPECT_TRUE (content.getErrorText().contains ("The disk is full.")) << content.getErrorText();
    folder.deleteRecursively();
}

//==============================================================================
namespace
{
// Fixture with a full main component on the loopback device, a short MIDI file to render, and an
// output folder and delay already in the settings.
class RenderWindowTest : public LoopbackMainComponentTest
{
protected:
    void SetUp() override
    {
        // The hook is assigned before the base SetUp runs, and it uses folder only when it is
        // called, not here.
        moreSettings = [this] (juce::PropertiesFile& file)
        {
            output = folder.getChildFile ("out");
            EXPECT_TRUE (output.createDirectory());
            song = folder.getChildFile ("Short song.mid");
            MidiFileBuilder builder (0, 480);
            auto& track = builder.track();
            track.tempo (0, 500000).program (0, 0, 0);
            // 240 ticks at this tempo last a quarter of a second, so the song, and with it each
            // render, stays short.
            for (int i = 0; i < 4; ++i)
                track.noteOn (0, 0, 60 + i, 100).noteOff (240, 0, 60 + i);
            track.endOfTrack();
            const auto bytes = builder.bytes();
            EXPECT_TRUE (song.replaceWithData (bytes.data(), bytes.size()));

            file.setValue ("render.folder", output.getFullPathName());
            file.setValue ("render.delayMs", 12.5);
        };
        LoopbackMainComponentTest::SetUp();
    }

    RenderWindow* window()  { return findWindow<RenderWindow> ("Render MIDI files"); }

    // Looks the content up through the open window on each call. A pointer kept from an earlier
    // call dangles once its window is deleted, so tests that close and reopen the window must call
    // this again.
    RenderContent* content()
    {
        auto* w = window();
        return w != nullptr ? dynamic_cast<RenderContent*> (w->getContentComponent()) : nullptr;
    }

    // Hands the key straight to the component, so the result does not depend on which window has
    // the focus; the bool tells whether the key was used.
    static bool pressEscape (juce::Component& c)
    {
        return c.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }

    juce::File output, song;
};
} // namespace

TEST_F (RenderWindowTest, ListsTheSeamsOutputAndEscapeClosesIt)
{
    main->showRenderWindow();
    runMessages (100);
    auto* w = window();
    ASSERT_NE (w, nullptr);
    EXPECT_TRUE (w->isVisible());
    auto* c = content();
    ASSERT_NE (c, nullptr);
    EXPECT_FALSE (c->isShowingProgress());

    // The MIDI list comes from the device seam, with the stored choice selected.
    EXPECT_EQ (c->getMidiOutList().getItemText (1), "test:loopback");
    // The prompt has id 1, so the first real output has id 2.
    EXPECT_EQ (c->getMidiOutList().getSelectedId(), 2);
    EXPECT_EQ (c->getInputDeviceList().getText(), "Loopback");
    EXPECT_EQ (c->getChannelList().getSelectedId(), 2000);
    EXPECT_EQ (c->getDelayField().getText(), "12.5");

    c->filesChosen ({ song });
    EXPECT_TRUE (c->getFilesText().startsWith ("1 song, 1 passes, about ")) << c->getFilesText();
    writeScreenshot (*c, "render-setup-external");

    // Source 2 is the internal one, and the MIDI output list is hidden while it is selected;
    // source 1 brings it back. The switch back is stored too, which the last check of this test
    // relies on.
    c->getSourceList().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (main->getRenderPrefs().internal);
    EXPECT_FALSE (c->getMidiOutList().isVisible());
    writeScreenshot (*c, "render-setup-internal");
    c->getSourceList().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (c->getMidiOutList().isVisible());

    // A second call brings the same window to the front.
    main->showRenderWindow();
    EXPECT_EQ (window(), w);

    // Escape deletes the window rather than hiding it, and it opens again.
    EXPECT_TRUE (pressEscape (*w));
    // Lets the close finish. From here on w and c point to deleted objects, so the rest of the
    // test goes through window() and content().
    runMessages (50);
    EXPECT_EQ (window(), nullptr);
    main->showRenderWindow();
    runMessages (50);
    ASSERT_NE (window(), nullptr);
    EXPECT_TRUE (window()->isVisible());
    // The chosen files live in the content and start out empty in a new window, whereas the source
    // is read back from the stored prefs.
    EXPECT_EQ (content()->getFilesText(), "No files chosen");
    EXPECT_FALSE (main->getRenderPrefs().internal);
}

TEST_F (RenderWindowTest, AJobStartedFromTheWindowIsFollowedAcrossReopening)
{
    main->openFile (song);
    runMessages (300);

    main->showRenderWindow();
    runMessages (100);
    auto* c = content();
    ASSERT_NE (c, nullptr);

    // The checks come first: no files chosen yet.
    c->getStartButton().triggerClick();
    // Runs the posted click; the refusal shows as text in the window, with no dialog to answer.
    runMessages (50);
    EXPECT_EQ (c->getErrorText(), "Choose one or more MIDI files.");
    EXPECT_FALSE (c->isShowingProgress());

    c->filesChosen ({ song });
    c->getStartButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return c->isShowingProgress(); }, 2000)) << c->getErrorText();
    EXPECT_TRUE (c->isJobRunning());
    // The main component's own view of the job. Unlike c, it can still be asked after the window
    // is gone.
    EXPECT_TRUE (main->renderEngineOpen());
    EXPECT_TRUE (c->getStopButton().isVisible());
    EXPECT_FALSE (c->getBackButton().isVisible());

    // Escape during the job asks first; keeping it leaves window and job.
    EXPECT_TRUE (pressEscape (*window()));
    ASSERT_TRUE (answerDialog ("Stop rendering?", "Keep rendering"));
    ASSERT_NE (window(), nullptr);
    // c is still valid here, since the window was neither closed nor rebuilt.
    EXPECT_TRUE (c->isJobRunning());

    // The window goes while the job runs on; a new one shows its progress at once.
    delete window();
    runMessages (50);
    // The job belongs to the main component, not to the window, so deleting the window does not
    // stop it.
    EXPECT_TRUE (main->renderEngineOpen());
    main->showRenderWindow();
    // The old c was deleted with its window and must be fetched again before use.
    c = content();
    ASSERT_NE (c, nullptr);
    EXPECT_TRUE (c->isShowingProgress());
    EXPECT_EQ (c->getHeadingText(), "Rendering...");
    ASSERT_TRUE (waitFor ([&] { return c->getPassLineText().startsWith ("Pass 1 of 1:  "); }, 5000)) << c->getPassLineText();
    EXPECT_EQ (c->getSongLineText(), "Song 1 of 1:  Short song");
    EXPECT_TRUE (c->getTimeLineText().startsWith ("About ")) << c->getTimeLineText();
    // Waits for real progress, so that the screenshot shows a partly filled bar.
    EXPECT_TRUE (waitFor ([&] { return c->getProgress() > 0.3; }, 10000));
    writeScreenshot (*c, "render-progress-running");

    ASSERT_TRUE (waitFor ([&] { return ! c->isJobRunning(); }, 30000));
    // Time for the timers to notice the end of the job: the engine closes and the window takes
    // over the final status.
    runMessages (300);
    EXPECT_FALSE (main->renderEngineOpen());
    EXPECT_EQ (c->getHeadingText(), "Done");
    EXPECT_EQ (c->getTimeLineText(), "");
    EXPECT_DOUBLE_EQ (c->getProgress(), 1.0);
    EXPECT_FALSE (c->getStopButton().isVisible());
    EXPECT_TRUE (c->getBackButton().isVisible());
    EXPECT_TRUE (output.getChildFile ("Short song.tavro").existsAsFile());
    // Kept for two later comparisons: the log must stay the same once the job is gone, and must
    // differ as soon as a new job starts.
    const auto log = c->getLogText();
    EXPECT_FALSE (log.isEmpty());
    writeScreenshot (*c, "render-progress-done");

    // The last status stays after the job is gone.
    runMessages (600);
    EXPECT_EQ (c->getHeadingText(), "Done");
    EXPECT_EQ (c->getLogText(), log);

    // Back, and a second start over the existing package asks first; the new
    // job replaces the last status at once, and Stop ends it.
    c->getBackButton().triggerClick();
    runMessages (50);
    EXPECT_FALSE (c->isShowingProgress());
    c->filesChosen ({ song });     // the files belong to the window, not to the job
    c->getStartButton().triggerClick();
    // The package written by the first run is still in the output folder, so the start waits for
    // an answer.
    ASSERT_TRUE (answerDialog ("Overwrite existing files?", "Overwrite")) << c->getErrorText() << " | " << c->isShowingProgress();
    // No further wait: by the time the question has closed, the new job must already be showing.
    ASSERT_TRUE (c->isShowingProgress());
    EXPECT_EQ (c->getHeadingText(), "Rendering...");
    EXPECT_NE (c->getLogText(), log);
    c->getStopButton().triggerClick();
    runMessages (50);
    // Stop is disabled as soon as it is pressed, while the job may still need time to wind down;
    // the wait below covers that.
    EXPECT_FALSE (c->getStopButton().isEnabled());
    ASSERT_TRUE (waitFor ([&] { return ! c->isJobRunning(); }, 10000));
    runMessages (300);
    EXPECT_EQ (c->getHeadingText(), "Stopped");
    EXPECT_TRUE (c->getBackButton().isVisible());

    // Closing during a job and answering "Stop and close" stops it and closes the window.
    c->getBackButton().triggerClick();
    runMessages (50);
    // This is the same content as before, so it still has its files. The package is still there as
    // well, and the question comes again.
    c->getStartButton().triggerClick();
    ASSERT_TRUE (answerDialog ("Overwrite existing files?", "Overwrite"));
    ASSERT_TRUE (c->isJobRunning());
    // What a click on the title bar's close button calls; it must ask the same question as Escape.
    window()->closeButtonPressed();
    ASSERT_TRUE (answerDialog ("Stop rendering?", "Stop and close"));
    EXPECT_EQ (window(), nullptr);
    // c went with the window, so the end of the job is observed through the main component.
    EXPECT_TRUE (waitFor ([&] { return ! main->renderEngineOpen(); }, 10000));
}

TEST_F (RenderWindowTest, AMeasuredDelayReachesTheFieldAtTheNextTickButNotUnderFocus)
{
    main->showRenderWindow();
    runMessages (100);
    auto* c = content();
    ASSERT_NE (c, nullptr);

    // The window's own button opens the levels and delay window.
    findButton (*c, "Test levels and measure delay...")->triggerClick();
    ASSERT_TRUE (waitFor ([] { return findWindow<RenderCalibrationWindow> ("Levels and delay") != nullptr; }, 2000));
    auto* calibration = dynamic_cast<RenderCalibrationContent*> (
        findWindow<RenderCalibrationWindow> ("Levels and delay")->getContentComponent());
    ASSERT_NE (calibration, nullptr);

    // The user is typing in the delay field while the measurement runs.
    // Under Xvfb without a window manager, focus holds only once the focus
    // events of both new windows have arrived.
    runMessages (300);
    window()->toFront (true);
    // Each try grabs the focus again and gives it 300 ms to settle. With the 50 ms slices of
    // waitFor, 4000 ms means up to 80 tries, or about 28 s in the worst case.
    ASSERT_TRUE (waitFor ([&]
    {
        c->getDelayField().grabKeyboardFocus();
        runMessages (300);
        return c->getDelayField().hasKeyboardFocus (true);
    }, 4000));
    ASSERT_TRUE (c->getDelayField().hasKeyboardFocus (true));
    c->getDelayField().setText ("7", true);
    // The text change reaches the prefs through a message, so 7 is stored only after this.
    runMessages (50);
    EXPECT_DOUBLE_EQ (main->getRenderPrefs().delayMs, 7.0);

    calibration->getMeasureButton().triggerClick();
    runMessages (100);
    // triggerClick leaves the keyboard focus where it is, unlike a real mouse click; without focus
    // in the field, the check that typed text is kept would prove nothing.
    ASSERT_TRUE (c->getDelayField().hasKeyboardFocus (true));
    ASSERT_TRUE (waitFor ([&] { return ! calibration->isMeasuring(); }, 16000));
    // Read from the stored prefs because the focused field still shows 7.
    const double measured = main->getRenderPrefs().delayMs;
    ASSERT_TRUE (calibration->getResultText().startsWith ("Delay: ")) << calibration->getResultText();
    // The expected value is 20 + 21.33 = 41.33, so anything from 31.33 to 51.33 passes.
    EXPECT_NEAR (measured, 20.0 + 1024 / 48.0, 10.0);   // the accuracy has tests of its own

    // Focused: the field keeps what the user typed.
    runMessages (600);
    EXPECT_TRUE (c->getDelayField().hasKeyboardFocus (true));
    EXPECT_EQ (c->getDelayField().getText(), "7");

    // Without focus the next tick shows the measured delay, and stores nothing.
    c->getStartButton().grabKeyboardFocus();
    // If the button did not take the focus, it is dropped altogether; the next checks only need
    // the field to be without it.
    if (c->getDelayField().hasKeyboardFocus (true))
        c->unfocusAllComponents();
    ASSERT_FALSE (c->getDelayField().hasKeyboardFocus (true));
    runMessages (300);
    // Both sides go through the same formatting, so the comparison does not depend on how many
    // decimals are shown.
    EXPECT_EQ (c->getDelayField().getText(), renderDelayText (measured));
    // The content's own copy must follow too, not just the visible text, or it would still hold
    // the typed 7.
    EXPECT_EQ (c->getPrefs().delayMs, measured);
    // Filling the field must not count as typing: had the shown text been stored, the value could
    // have come back rounded.
    EXPECT_DOUBLE_EQ (main->getRenderPrefs().delayMs, measured);

    // Nothing else in this test closes this window, and leaving it open would carry it into the
    // next test.
    delete findWindow<RenderCalibrationWindow> ("Levels and delay");
    runMessages (50);
}
