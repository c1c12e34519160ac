/*
 * Builds the main window's content, connects its widgets to the Mixer, the MIDI devices and the
 * remote side, and takes all of it down again. The constructor opens the settings first and hands
 * the same pointer, which may be null, to the steps that read stored choices; widgets, devices and
 * background work follow, and the 20 Hz timer starts last. Widget handlers pass changes to the
 * Mixer and, where the remote page shows them, to the web side, while setting changes go through
 * storeSetting or saveSettings. Handlers that can outlive the window hold a SafePointer. The
 * destructor's order matters: whatever calls into this object stops before what it uses is
 * released.
 */
#include "app/window/MainComponent.h"
#include "app/settings/SettingsContext.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/window/MainLayout.h"
#include "app/look/Palette.h"
#include "app/platform/Platform.h"
#include "app/setlists/SetlistStore.h"
#include "app/settings/SettingsKeys.h"
#include "app/settings/SettingsRecovery.h"
#include "app/settings/SettingsStore.h"
#include "app/settings/StartupSoundFont.h"
#include "app/look/StyledDialog.h"
#include "app/look/TavroLookAndFeel.h"
#include "app/settings/WebPort.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
    const juce::Colour stripOff { 45, 45, 45 };
    const juce::Colour stripOn { 65, 65, 65 };
    const juce::Colour midiSource { 160, 120, 255 };

    // The index is the family number that the strips pass to the Mixer, so the order must not
    // change. Family 7, the click, is treated apart in several places.
    const char* const stripNames[8] = { "1 Drums CH10", "2 Bass", "3 Guitars", "4 Keys",
                                        "5 Strings", "6 Winds", "7 Others", "8 Click" };

    // Falls back to the framework's default font when no TavroLookAndFeel exists, so widgets can
    // be built without one.
    juce::Font mediumFont (float height)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return laf->mediumFont (height);
        return juce::Font (height);
    }

    juce::Font semiBoldFont (float height)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return laf->semiBoldFont (height);
        return juce::Font (height);
    }

    void styleLabel (juce::Label& label, const juce::String& text, juce::Font font,
                     juce::Justification justification, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, colour);
    }

    // The range is set before the value because a slider limits a new value to its current range:
    // 127 set first would be cut to the default maximum. No notification is sent, so styling runs
    // no handler.
    void styleSlider (juce::Slider& slider, double maximum, double step, double initial)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, maximum, step);
        slider.setValue (initial, juce::dontSendNotification);
        slider.setColour (juce::Slider::trackColourId, Palette::accent);
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        slider.setColour (juce::Slider::backgroundColourId, Palette::line);
    }
}

//==============================================================================
void MainComponent::CapsuleBackdrop::paint (juce::Graphics& g)
{
    g.setColour (Palette::control);
    // A corner radius of half the height makes both ends half circles: 28 pixels high gives a
    // radius of 14.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() / 2.0f);
}

//==============================================================================
MainComponent::MainComponent()
    : setlistStore (std::make_unique<SetlistStore>())
{
    // The weak-reference master must exist before any other thread makes a
    // SafePointer to this component, or their creations would race.
    { const SafePointer<MainComponent> createMasterReferenceNow (this); }

    // An opaque component promises to paint its whole area, since nothing behind it is drawn.
    setOpaque (true);
    if (auto* laf = TavroLookAndFeel::get())
        setLookAndFeel (laf);

    // These steps depend on their order. The stored device choices must be read before
    // openMidiDevices uses them, and readPlaybackSettings must set clickOnAtStart before
    // setUpWidgets builds the click strip from it.
    auto* props = openSettings();
    connectNetwork (props);
    wireDeviceBoxes (props);
    readPlaybackSettings (props);
    openMidiDevices();

    setUpWidgets();
    // Runs before connectListControls attaches the toggles' handlers, so nothing that loading does
    // to a toggle can reach toggleChanged and save the settings halfway through.
    showSetlists();
    connectListControls();
    setUpChannelTable();
    listenForKeys();

    openAudioDevice (props);
    loadStartupSoundFont (props);
    setUpStatusWidgets();
    startBackgroundWork();
    setUpLoadingOverlay();

    // Keeps a clicked button from taking the keyboard focus away from this component and its
    // lists, which handle the keys. It looks at direct children present now, so it has to follow
    // the steps that add buttons.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setWantsKeyboardFocus (false);

    // The window fits itself to its content: start at the window's first size, never at 0 x 0.
    setSize (900, 810);

    // Started last, so that the first tick finds the models, the scanner and the overlay in place.
    startTimerHz (20);
}

juce::PropertiesFile* MainComponent::openSettings()
{
    const auto options = SettingsStore::makeOptions();
    // Before the store reads the file: a damaged one must not cost the setlists.
    const auto recovery = SettingsRecovery::run (options.getDefaultFile(), juce::Time::getCurrentTime());
    // From here on store() can find the settings file; storeSetting and the readers depend on it.
    settings.setStorageParameters (options);
    if (recovery.needsTelling())
    {
        const auto text = recovery.alertText();
        // The double line break is replaced before the single one, so a paragraph break becomes
        // one space in the log line instead of two.
        std::clog << "[Settings] " << text.replace ("\n\n", " ").replace ("\n", " ") << std::endl;
        // Posted, so the warning appears after the constructor has returned. The lambda holds a
        // copy of the text and not this object, so it is valid whatever happens to the window.
        juce::MessageManager::callAsync ([text] { showWarning (SettingsRecovery::alertTitle, text); });
    }
    return store();
}

void MainComponent::connectNetwork (const juce::PropertySet* props)
{
    remote.connect (props);
    responder.readSetting (props);
    // The responder is started only when the remote side did start, so no page is announced that
    // cannot be reached.
    if (remote.start())
        responder.start();
}

void MainComponent::wireDeviceBoxes (const juce::PropertySet* props)
{
    styleLabel (controlInputLabel, "MIDI control in", regularFont (15.0f), juce::Justification::centredLeft, Palette::textDim);
    // The callbacks are set before any device is opened in openMidiDevices, so the first command
    // or changed choice finds them.
    controller.onCommand = [this] (const juce::String& command) { runControllerCommand (command); };
    controller.storeSetting = [this] (const juce::String& key, const juce::var& value) { storeSetting (key, value); };
    controller.readSettings (props);

    styleLabel (midiOutputLabel, "MIDI Out", regularFont (15.0f), juce::Justification::centredLeft, Palette::textDim);
    midiOutputBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    midiOutputBox.setTooltip ("Soundfont player = interne FluidSynth; anders gaat de MIDI naar het gekozen apparaat");
    if (props != nullptr)
        midiOutputChoice = readStringSetting (*props, "midiOutIdentifier");
    // Follows the same order as the controller's boxes: the choice is looked up in the identifiers
    // of the last fill, stored, and then the refill applies it. Looking it up after a refill could
    // pair the id with another device.
    midiOutputBox.onChange = [this]
    {
        midiOutputChoice = ControllerInput::choiceForItemId (ControllerInput::Box::playbackOutput,
                                                             midiOutputBox.getSelectedId(), midiOutputIds);
        storeSetting ("midiOutIdentifier", midiOutputChoice);
        fillMidiOutputChoices();
    };
}

void MainComponent::readPlaybackSettings (const juce::PropertySet* props)
{
    if (props != nullptr)
    {
        SynthSettings synth;
        synth.gain = readIntSetting (*props, "synth.gain");
        synth.reverbRoom = readIntSetting (*props, "synth.reverbRoom");
        synth.reverbDamp = readIntSetting (*props, "synth.reverbDamp");
        synth.reverbWidth = readIntSetting (*props, "synth.reverbWidth");
        synth.reverbLevel = readIntSetting (*props, "synth.reverbLevel");
        // The five values are gathered first and handed over in one call, so the Mixer gets them
        // as one set.
        mixer.setSynthSettings (synth);

        mainRoute = readIntSetting (*props, "main.route");
        clickRoute = readIntSetting (*props, "click.route");
        clickOnAtStart = readBoolSetting (*props, "click.onAtStart");
    }
    // Runs without settings too, so that the Mixer agrees with the click strip, whose button
    // setUpStrip sets from the same flag without notification.
    mixer.setFamilyEnabled (7, clickOnAtStart);

    loadRenderPrefs();

    if (props != nullptr)
    {
        // The number of stored routes follows the size of stemRoutes, with keys counting from
        // "stem.route.0".
        for (int n = 0; n < (int) stemRoutes.size(); ++n)
            stemRoutes[(size_t) n] = readIntSetting (*props, "stem.route." + juce::String (n));
        clickDelayMs = readIntSetting (*props, "click.offsetMs");
    }
    mixer.setClickDelayMs (clickDelayMs);
}

void MainComponent::openMidiDevices()
{
    // Watching begins before the first fill, so a device that appears in between still leads to a
    // refill. The connection must be kept, since resetting it ends the watch.
    midiDeviceListConnection = MidiDevices::provider().watch ([this] { refillMidiDeviceChoices(); });

    // The playback output comes first because the LEDs must avoid its port, then the input because
    // an automatic LED choice depends on it, and the LED output last.
    fillMidiOutputChoices();
    controller.fillInputChoices();
    controller.fillLedChoices();
}

void MainComponent::showSetlists()
{
    loadSettings();
    webServer.setSetlists (setlistStore->makeWebSetlists());

    setlistModel = std::make_unique<SetlistModel> (*this, setlistList);
    songModel = std::make_unique<SongModel> (*this, songList);
    // The stored selection may point at a setlist that no longer exists, so it is checked before
    // the row is selected.
    if (setlistStore->isValidSetlist (setlistStore->getSelected()))
        setlistList.selectRow (setlistStore->getSelected());
    refreshSongList();
}

void MainComponent::connectListControls()
{
    listSplitter.onDrag = [this] (int x)
    {
        // A list area narrower than 11 pixels leaves the ratio alone, so a drag in a collapsed
        // window cannot spoil the split.
        if (listArea.getWidth() >= 11)
        {
            splitRatio = MainLayout::ratioForDrag (listArea, x, splitRatio);
            resized();
        }
    };
    newSetlistButton.onClick = [this] { addSetlist(); };
    addSongsButton.onClick = [this] { chooseSongFiles(); };
    searchButton.onClick = [this] { showSongSearch(); };
    openButton.onClick = [this] { loadMidi(); };
    // The pointer is captured by value, as the loop variable is gone when the click comes. It
    // points at a member, so it stays valid as long as the handler.
    for (auto* toggle : { &directPlayToggle, &normalizeToggle, &autoNextToggle, &updateCheckToggle })
        toggle->onClick = [this, toggle] { toggleChanged (*toggle); };
}

void MainComponent::setUpChannelTable()
{
    channelModel = std::make_unique<ChannelModel> (&mixer);
    channelModel->muteCallback = [this] (int channel, bool muted) { mixer.setChannelMuted (channel, muted); };
    ChannelModel::addColumns (channelTable.getHeader());
    // The table keeps a plain pointer to the model. Replacing channelModel later would need
    // another setModel call before the old one is destroyed.
    channelTable.setModel (channelModel.get());
    // Sixteen rows of 14 pixels and the 20-pixel header need 244 pixels to show without scrolling.
    channelTable.setRowHeight (14);
    channelTable.setHeaderHeight (20);
    channelTable.getHeader().setStretchToFitActive (false);
    channelTable.setColour (juce::ListBox::backgroundColourId, Palette::card);
    channelTable.setColour (juce::ListBox::outlineColourId, Palette::cardOutline);
    channelTable.getHeader().setColour (juce::TableHeaderComponent::backgroundColourId, Palette::inset);
    channelTable.getHeader().setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);
    channelTable.getHeader().setColour (juce::TableHeaderComponent::outlineColourId, Palette::line);
    addAndMakeVisible (channelTable);
}

void MainComponent::listenForKeys()
{
    setWantsKeyboardFocus (true);
    // A focused list receives the key presses itself. Listening on each one lets this component
    // see a key before the list acts on it; the destructor removes the listeners again.
    songList.addKeyListener (this);
    setlistList.addKeyListener (this);
    channelTable.addKeyListener (this);
}

void MainComponent::openAudioDevice (const juce::PropertySet* props)
{
    std::unique_ptr<juce::XmlElement> savedDeviceState;
    if (props != nullptr)
        savedDeviceState = props->getXmlValue ("audioDeviceState");
    // No inputs and up to 64 outputs are requested. With no saved state the pointer is null and
    // the framework opens its default device.
    setAudioChannels (0, 64, savedDeviceState.get());
    enableAllOutputs();
    // The handler is set before the listener is attached, so a change message never finds it
    // empty.
    deviceListener.onChange = [this] { audioDeviceChanged(); };
    deviceManager.addChangeListener (&deviceListener);
}

void MainComponent::loadStartupSoundFont (const juce::PropertySet* props)
{
    if (props == nullptr)
        return;

    const auto choice = StartupSoundFont::choose (props->containsKey ("soundFontPath"),
                                                  readStringSetting (*props, "soundFontPath"),
                                                  juce::File (StartupSoundFont::systemDefault));
    if (choice.path.isNotEmpty())
    {
        std::string error;
        // The file, the button text and the setting change only after a successful load. A font
        // that fails to load therefore leaves the stored path as it was.
        if (mixer.loadSoundFont (choice.path.toStdString(), error))
        {
            soundFontFile = juce::File (choice.path);
            soundFontButton.setButtonText (soundFontButtonText (soundFontFile.getFileName()));
            if (choice.storeWhenLoaded)
                storeSetting ("soundFontPath", choice.path);
        }
    }
}

void MainComponent::setUpStatusWidgets()
{
    styleLabel (timeLeftLabel, {}, regularFont (18.0f), juce::Justification::centredRight, Palette::textDim);
    addAndMakeVisible (timeLeftLabel);
    // Added hidden, unlike its neighbours; the pill stays out of sight until something makes it
    // visible.
    addChildComponent (updatePill);
    updatePill.onClick = [this] { showUpdateDialog(); };
    // The position is in seconds, with -1 for a stopped transport: 96000 samples at 48000 Hz give
    // 2.0. The cast comes before the division.
    beatIndicator.positionSource = [this]
    {
        return mixer.isPlaying() ? (double) mixer.getPositionInSamples() / deviceSampleRate : -1.0;
    };
    addAndMakeVisible (beatIndicator);
}

void MainComponent::startBackgroundWork()
{
    // The scanner shares songReadMutex by reference, so the mutex must outlive it. Results are
    // dropped once the component is gone.
    songInfoScanner = std::make_unique<SongInfoScanner> (songReadMutex,
        [safe = SafePointer<MainComponent> (this)] (const juce::File& file, const SongInfoScanner::Info& info)
        {
            if (safe != nullptr)
                safe->applySongInfo (file, info);
        });
    songInfoScanner->startThread (juce::Thread::Priority::low);

    setlistStore->updateMissingFlags();
    scanSongInfo();

    // The toggle is read when the four seconds are over, not now, so switching it off in that time
    // prevents the check.
    juce::Timer::callAfterDelay (4000, [safe = SafePointer<MainComponent> (this)]
    {
        if (safe != nullptr && safe->updateCheckToggle.getToggleState())
            safe->checkForUpdates (false);
    });
}

void MainComponent::setUpLoadingOverlay()
{
    loadingOverlay = std::make_unique<LoadingOverlay>();
    loadingOverlay->onCancel = [this] { cancelPackageLoad(); };
    // Hidden until a load needs it. Being added after the other widgets places it in front of
    // them.
    addChildComponent (*loadingOverlay);
}

MainComponent::~MainComponent()
{
    // Stops the regular updates before the objects they could use are released.
    stopTimer();
    // These windows point into this component.
    delete settingsWindow.getComponent();
    // The pointer is null when the window was closed earlier, and deleting null does nothing.
    delete songSearchWindow.getComponent();
    delete packageMakerWindow.getComponent();
    delete renderWindow.getComponent();
    delete calibrationWindow.getComponent();
    makerWorkers.clear();
    // The watch's callback refills the boxes through this object, so it must end before the
    // devices are closed.
    midiDeviceListConnection.reset();

    cancelPackageLoad();
    if (renderJob != nullptr)
    {
        // The stop is requested first, so that the wait in reset is short instead of lasting for
        // the whole render. The engine is closed after the job that could be using it.
        renderJob->requestStop();
        renderJob.reset();   // waits for its thread
    }
    if (renderEngine != nullptr)
        renderEngine->close();
    songInfoScanner.reset();

    // Saves changes that are still pending while the widgets and stores they come from exist.
    if (settingsDirty)
        saveSettings();

    mixer.pause();
    // Removed before the audio shuts down, so closing the device cannot reach audioDeviceChanged
    // and store its state.
    deviceManager.removeChangeListener (&deviceListener);
    // The audio callback runs code of this class, so it has to end here and not in the base
    // class's destructor, when the derived members are already gone.
    shutdownAudio();

    // The Mixer is detached from the sink before the sink is destroyed, otherwise it would keep a
    // dangling pointer.
    mixer.setExternalOutput (nullptr);
    midiOutputSink.reset();

    controller.close();

    devFrameRecorder.reset();
    backupChooser.reset();

    // The network side goes before the Mixer, so no remote change can reach it afterwards.
    mdnsResponder.stop();
    webServer.stop();

    // For the playback benchmarks: how long each caller held the Mixer's lock at most.
    if (std::getenv ("TAVRO_LOCK_REPORT") != nullptr)
        std::clog << mixer.describeLockHolds() << std::flush;

    songList.removeKeyListener (this);
    setlistList.removeKeyListener (this);
    channelTable.removeKeyListener (this);
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::PropertiesFile* MainComponent::store()
{
    return settings.getUserSettings();
}

// Saves at once, so a stored choice does not wait for a normal shut-down. Without a settings file
// the call does nothing.
void MainComponent::storeSetting (const juce::String& key, const juce::var& value)
{
    if (auto* s = store())
    {
        s->setValue (key, value);
        AtomicSettingsFile::saveIfNeeded (*s);
    }
}

// The same for a value kept as XML, such as the audio device state that openAudioDevice reads back
// with getXmlValue.
void MainComponent::storeSetting (const juce::String& key, const juce::XmlElement* xml)
{
    if (auto* s = store())
    {
        s->setValue (key, xml);
        AtomicSettingsFile::saveIfNeeded (*s);
    }
}

juce::String MainComponent::soundFontButtonText (const juce::String& fileName)
{
    // A name of 27 characters is shown whole; one of 28 becomes 24 characters plus three dots, 27
    // again. No button text is longer than that.
    if (fileName.length() >= 28)
        return fileName.substring (0, 24) + "...";
    return fileName;
}

juce::String MainComponent::remotePageAddress (const std::string& portSuffix, const juce::String& controlKey, bool withKey)
{
    return RemoteWiring::pageAddress (portSuffix, controlKey, withKey);
}

juce::String MainComponent::chooseControllerInput (bool keyExists, const juce::String& storedIdentifier,
                                                   const std::vector<MidiDevices::Device>& devices)
{
    return ControllerInput::chooseControllerInput (keyExists, storedIdentifier, devices);
}

void MainComponent::openFile (const juce::File& file)
{
    loadMidiFile (file, false, nullptr, -1, -1, false);
}

void MainComponent::showWarning (const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}

void MainComponent::confirmDialog (const juce::String& title, const juce::String& message,
                                   const juce::String& okText, std::function<void()> onOk)
{
    // An empty onOk turns the dialog into a plain message instead of a question. The function is
    // copied into the callback because the dialog is answered after this method has returned.
    const bool question = (bool) onOk;
    auto dialog = std::make_unique<StyledDialog> (message, nullptr, okText, question,
                                                  [onOk] (const juce::String&) { if (onOk) onOk(); },
                                                  "Cancel", juce::String(), nullptr);
    showStyledDialog (this, title, std::move (dialog));
}

//==============================================================================
void MainComponent::styleButton (juce::Button& button, juce::Colour background, juce::Colour onColour)
{
    // The look and feel draws its own fills; the ids are set for anything that asks.
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void MainComponent::setUpStrip (int i)
{
    auto& strip = strips[(size_t) i];

    strip.button.setButtonText (stripNames[i]);
    strip.button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    strip.button.setClickingTogglesState (true);
    // Families 0 to 6 start switched on; the click follows its setting. No notification is sent,
    // so the handler below does not run during set-up.
    strip.button.setToggleState (i == 7 ? clickOnAtStart : true, juce::dontSendNotification);
    styleButton (strip.button, stripOff, stripOn);
    strip.button.onClick = [this, i]
    {
        // The button has already toggled itself when onClick runs, so the state read here is the
        // new one.
        mixer.setFamilyEnabled (i, strips[(size_t) i].button.getToggleState());
        pushChannelStateToWeb();
    };
    addAndMakeVisible (strip.button);

    // The text has to match the fader's initial 127 below, because setting that value does not run
    // the handler that updates it.
    styleLabel (strip.value, "127", regularFont (20.0f), juce::Justification::centredRight, Palette::textDim);
    addAndMakeVisible (strip.value);

    strip.source.text = i == 7 ? "CLICK" : "MIDI";
    strip.source.colour = i == 7 ? Palette::mutedText : midiSource;
    addAndMakeVisible (strip.source);

    addAndMakeVisible (strip.meter);

    styleSlider (strip.fader, 127.0, 1.0, 127.0);
    strip.fader.onValueChange = [this, i]
    {
        auto& s = strips[(size_t) i];
        // The slider works in doubles; rounding rather than truncating keeps a value such as
        // 99.9999 from becoming 99.
        const int v = (int) std::lround (s.fader.getValue());
        s.value.setText (juce::String (v), juce::dontSendNotification);
        mixer.setFamilyVolume (i, v);
        pushChannelStateToWeb();
    };
    addAndMakeVisible (strip.fader);
    pushChannelStateToWeb();
}

void MainComponent::setUpWidgets()
{
    setUpSettingsButtons();
    // stripNames has eight entries, so strips must not grow beyond eight without new names.
    for (int i = 0; i < (int) strips.size(); ++i)
        setUpStrip (i);
    setUpSongDisplay();
    setUpTransportButtons();
    setUpStepButtons();
    setUpToolButtons();
    setUpListHeaders();
    // Has to follow setUpStepButtons, whose widgets it brings in front of their backdrops.
    layerStepCapsules();
    setUpListControls();
}

void MainComponent::setUpSettingsButtons()
{
    styleLabel (soundFontLabel, "SoundFont", regularFont (15.0f), juce::Justification::centredLeft, Palette::textDim);

    styleButton (soundFontButton, Palette::control, Palette::control);
    soundFontButton.onClick = [this] { selectSoundFont(); };

    styleButton (settingsButton, Palette::accent, Palette::accent);
    settingsButton.setTooltip ("Audio Settings");
    settingsButton.onClick = [this] { showAudioSettings(); };
    addAndMakeVisible (settingsButton);
}

void MainComponent::setUpSongDisplay()
{
    styleLabel (titleLabel, "No MIDI loaded", semiBoldFont (36.0f), juce::Justification::centred, juce::Colours::white);
    // A scale of 1 forbids squeezing the letters, so a title too long for the label is cut short
    // with dots.
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);

    styleLabel (nextLabel, "Next: -", regularFont (26.0f), juce::Justification::centred, Palette::textDim);
    addAndMakeVisible (nextLabel);

    styleLabel (positionLabel, "00:00", regularFont (20.0f), juce::Justification::centredLeft, Palette::textDim);
    addAndMakeVisible (positionLabel);
    styleLabel (lengthLabel, "00:00", regularFont (20.0f), juce::Justification::centredRight, Palette::textDim);
    addAndMakeVisible (lengthLabel);

    // The slider holds a fraction of the song, not a time. Its step of 0.001 is 0.18 s in a song
    // of three minutes.
    styleSlider (progressSlider, 1.0, 0.001, 0.0);
    // There is no handler for value changes, so the Mixer seeks once, on release, and not at each
    // movement of the mouse.
    progressSlider.onDragStart = [this] { progressDragStarted(); };
    progressSlider.onDragEnd = [this] { progressDragEnded(); };
    addAndMakeVisible (progressSlider);
}

void MainComponent::setUpTransportButtons()
{
    styleButton (playButton, Palette::accent, Palette::accent);
    playButton.onClick = [this] { togglePlay(); };
    addAndMakeVisible (playButton);

    styleButton (stopButton, Palette::control, Palette::control);
    stopButton.onClick = [this] { stopPlayback(); };
    addAndMakeVisible (stopButton);

    styleButton (nextButton, Palette::control, Palette::control);
    nextButton.onClick = [this] { playNext(); };
    addAndMakeVisible (nextButton);
}

void MainComponent::setUpStepButtons()
{
    for (auto* step : { &transposeDown, &transposeUp, &volumeDown, &volumeUp })
    {
        step->getProperties().set ("flat", true);
        step->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        step->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible (*step);
    }
    transposeDown.setTooltip ("Transpose (semitones)");
    transposeUp.setTooltip ("Transpose (semitones)");
    // The member is read at the time of the click, so repeated clicks step on from the value then
    // in force.
    transposeDown.onClick = [this] { setTranspose (songTranspose - 1, true); };
    transposeUp.onClick = [this] { setTranspose (songTranspose + 1, true); };
    styleLabel (transposeValue, "0", mediumFont (14.0f), juce::Justification::centred, juce::Colours::white);
    transposeValue.setTooltip ("Transpose (semitones)");
    addAndMakeVisible (transposeValue);

    volumeDown.onClick = [this] { setSongVolume (songVolumeDb - 1, true); };
    volumeUp.onClick = [this] { setSongVolume (songVolumeDb + 1, true); };
    styleLabel (volumeValue, "0 dB", mediumFont (12.0f), juce::Justification::centred, juce::Colours::white);
    addAndMakeVisible (volumeValue);
}

void MainComponent::setUpToolButtons()
{
    styleButton (panicButton, Palette::control, Palette::control);
    panicButton.setTooltip ("Stop all sounding notes immediately");
    panicButton.onClick = [this] { mixer.panic(); };
    addAndMakeVisible (panicButton);

    styleButton (lyricsButton, Palette::control, Palette::control);
    lyricsButton.onClick = [this] { openRemotePage(); };
    addAndMakeVisible (lyricsButton);

    styleButton (channelsButton, Palette::control, Palette::accent);
    channelsButton.setClickingTogglesState (true);
    // Starts on to agree with the channel table, which setUpChannelTable makes visible.
    channelsButton.setToggleState (true, juce::dontSendNotification);
    channelsButton.onClick = [this]
    {
        channelTable.setVisible (channelsButton.getToggleState());
        // Hiding the table does not move its neighbours; the layout has to be run again to use or
        // free the space.
        resized();
    };
    addAndMakeVisible (channelsButton);
}

void MainComponent::setUpListHeaders()
{
    for (auto* header : { &setlistsHeader, &songsHeader })
    {
        styleLabel (*header, header == &setlistsHeader ? "Setlists" : "Songs", mediumFont (17.0f),
                    juce::Justification::centredLeft, juce::Colours::white);
        header->setColour (juce::Label::backgroundColourId, Palette::inset);
        addAndMakeVisible (*header);
    }
}

void MainComponent::layerStepCapsules()
{
    addAndMakeVisible (transposeBackdrop);
    addAndMakeVisible (volumeBackdrop);
    // Each call puts its component above the earlier ones, so the backdrops must come before the
    // buttons and values they lie behind. The false keeps the keyboard focus where it is.
    for (auto* c : std::initializer_list<juce::Component*> { &transposeBackdrop, &volumeBackdrop,
                                                             &transposeDown, &transposeValue, &transposeUp,
                                                             &volumeDown, &volumeValue, &volumeUp })
        c->toFront (false);
}

void MainComponent::setUpListControls()
{
    for (auto* toggle : { &directPlayToggle, &normalizeToggle, &autoNextToggle, &updateCheckToggle })
    {
        toggle->setClickingTogglesState (true);
        styleButton (*toggle, Palette::control, Palette::accent);
    }

    const std::pair<juce::Button*, const char*> listButtons[] = {
        { &newSetlistButton, "New setlist" },
        { &addSongsButton, "Add songs" },
        { &searchButton, "Search songs in the setlists (Ctrl/Cmd+F)" },
        { &openButton, "Open a MIDI file and play it once (it is not added to a setlist)" },
    };
    for (auto& [button, tooltip] : listButtons)
    {
        styleButton (*button, Palette::control, Palette::control);
        button->setTooltip (tooltip);
        addAndMakeVisible (*button);
    }

    for (auto* list : { &setlistList, &songList })
    {
        list->setRowHeight (19);
        list->setColour (juce::ListBox::backgroundColourId, Palette::well);
        addAndMakeVisible (*list);
    }
    // Only songs can be selected in groups; the setlist list keeps its single selection, which
    // decides the songs shown.
    songList.setMultipleSelectionEnabled (true);

    addAndMakeVisible (listSplitter);
}

//==============================================================================
void MainComponent::progressDragStarted()
{
    progressSeeking = true;
    // Must be read before the pause, after which the Mixer would report that nothing was playing.
    // progressDragEnded uses it to decide whether to resume.
    progressWasPlaying = mixer.isPlaying();
    mixer.pause();
    transportRunning = false;
}

void MainComponent::progressDragEnded()
{
    const double x = progressSlider.getValue();
    // Cleared before the early return below, so a drag without a song does not leave the slider in
    // its seeking state.
    progressSeeking = false;

    const int64_t length = currentSong != nullptr ? mixer.getLengthInSamples() : 0;
    if (length <= 0)
        return;

    // The fraction is limited to 0..1 and scaled to samples: 0.25 of 9600000 samples is 2400000.
    const auto target = (int64_t) std::llround ((double) length * juce::jlimit (0.0, 1.0, x));
    mixer.seek (target);
    // Playback resumes only if it ran before the drag and the target lies before the end. A drag
    // to the very end leaves the song paused there.
    if (progressWasPlaying && target < length)
    {
        mixer.play();
        transportRunning = true;
    }
    else
    {
        transportRunning = false;
    }
    progressWasPlaying = false;
    updateTransport();
}

void MainComponent::openRemotePage()
{
    // Reads the keys as they are held now. Ctrl or Alt during the click opens the address with the
    // control key in it; a plain click leaves it out.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    const bool withKey = mods.isCtrlDown() || mods.isAltDown();
    Platform::openWithDesktop (remotePageAddress (webPortSuffix(), remote.controlKey(), withKey).toStdString());
}

// The leading :: selects the free function; without it the name would find this method, which
// takes no argument.
void MainComponent::enableAllOutputs()
{
    ::enableAllOutputs (deviceManager);
}

void MainComponent::audioDeviceChanged()
{
    // A newly chosen device may start with fewer outputs active, so they are enabled before its
    // state is stored.
    enableAllOutputs();

    // A render engine switches the device for its recording: that state is not stored.
    if (renderEngine != nullptr && renderEngine->isOpen())
        return;

    // Null until a device is chosen explicitly: then nothing is stored.
    if (auto xml = deviceManager.createStateXml())
        storeSetting ("audioDeviceState", xml.get());
}

void MainComponent::toggleChanged (juce::ToggleButton& toggle)
{
    if (&toggle == &normalizeToggle)
    {
        // The table shows volumes as the Mixer sends them on, which normalizing can change, so it
        // is repainted at once.
        mixer.setNormalize (normalizeToggle.getToggleState());
        channelTable.repaint();
    }
    saveSettings();
    // The callback is optional and runs after the save, so a listener finds the new states already
    // stored.
    if (onTogglesChanged)
        onTogglesChanged();
}
