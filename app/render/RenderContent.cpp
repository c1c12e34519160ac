/*
 * Shows a setup view and a progress view in one component and switches between them with the
 * running flag. Each change in the setup view goes into prefs and out through the context's save
 * callback; starting checks the choices, asks about files that would be overwritten, then copies
 * prefs into the options for the context's start callback. A 250 ms timer refreshes the device
 * lists and the delay in the setup view, and the job's status in the progress view. The running
 * flag says which view is up, isJobRunning() whether a job is at work: the two differ from the end
 * of a job until "Back".
 */
#include "app/render/RenderContent.h"

#include "app/look/Palette.h"
#include "app/look/StyledDialog.h"
#include "app/look/TavroLookAndFeel.h"
#include "engine/MidiDevices.h"
#include "render/RenderEngine.h"
#include "render/RenderScan.h"
#include "render/RenderWindowText.h"

namespace
{
// Without a living look and feel both helpers fall back to JUCE's default face at the same height,
// so the content can also be built and painted on its own.
juce::Font semiBoldOf (float h)  { auto* l = TavroLookAndFeel::get(); return l != nullptr ? l->semiBoldFont (h) : juce::Font (h, juce::Font::bold); }
juce::Font mediumOf (float h)    { auto* l = TavroLookAndFeel::get(); return l != nullptr ? l->mediumFont (h) : juce::Font (h); }

const juce::Colour errorRed { 255, 120, 120 }, stopRed { 150, 40, 40 };
}

// The preferences are read from the member context, as c has been moved from by then. Members are
// initialised in the order of their declaration, so context must stay declared before prefs.
RenderContent::RenderContent (RenderContext&& c)
    : context (std::move (c)), prefs (context.prefs)
{
    if (auto* laf = TavroLookAndFeel::get())
        setLookAndFeel (laf);

    buildHeading();
    buildDeviceRows();
    buildFileRows();
    buildOptions();
    buildProgressView();
    connectSetupView();
    connectProgressView();

    // The lists are filled and running is set before updateView(), which reads running to choose
    // the view. The handlers are connected already, so whatever fills a control from here on must
    // do it without notification, or it would be saved as a choice of the user.
    refreshDeviceLists();
    running = isJobRunning();   // a job still running when the window opens shows its progress at once
    updateView();
    setSize (660, 590);
    startTimer (250);
}

void RenderContent::showText (juce::Label& l, const juce::String& t, juce::Font f, juce::Colour colour)
{
    l.setText (t, juce::dontSendNotification);
    l.setFont (f);
    l.setColour (juce::Label::textColourId, colour);
    addAndMakeVisible (l);
}

void RenderContent::showRowLabel (juce::Label& l, const juce::String& t)
{
    l.setText (t, juce::dontSendNotification);
    l.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (l);
}

void RenderContent::savePrefs()
{
    // The context's callbacks may be empty, and each is tested before its call. Without this one a
    // change still holds in prefs while the window lives.
    if (context.savePrefs)
        context.savePrefs (prefs);
}

void RenderContent::buildHeading()
{
    showText (title, "Render MIDI files to audio", semiBoldOf (19.0f), Palette::text);
    showText (introduction, "Renders each MIDI file one family at a time (drums, bass, ...) and saves a .tavro per song with real "
                            "audio stems. Use Tavro's own SoundFont, or record a sound module or software synth live.",
              mediumOf (13.0f), Palette::textDim);
    introduction.setJustificationType (juce::Justification::topLeft);
    // A label squeezes text that is too wide before it cuts it; a minimum scale of 1 keeps the
    // letters at their full width and lets the text wrap.
    introduction.setMinimumHorizontalScale (1.0f);
}

void RenderContent::buildDeviceRows()
{
    showRowLabel (sourceLabel, "Sound source");
    sourceList.addItem ("External module or software synth (records live)", 1);
    sourceList.addItem ("Tavro's SoundFont (fast, no hardware needed)", 2);
    // Id 1 is the live recording and id 2 the SoundFont; the onChange handler tests for the same
    // 2. JUCE keeps id 0 for "nothing selected", so the ids start at 1.
    sourceList.setSelectedId (prefs.internal ? 2 : 1, juce::dontSendNotification);
    addAndMakeVisible (sourceList);

    showRowLabel (midiOutLabel, "MIDI output");
    showRowLabel (inputDeviceLabel, "Audio input device");
    showRowLabel (channelLabel, "Input channels");
    showRowLabel (levelsLabel, "Levels and delay");
    showRowLabel (filesLabel, "MIDI files");
    showRowLabel (folderLabel, "Output folder");
    showRowLabel (delayLabel, "Delay (ms)");
    for (auto* box : { &midiOutList, &inputDeviceList, &channelList })
        addAndMakeVisible (box);

    addAndMakeVisible (testButton);

    // This limits only the length and the characters: "1-2.." can still be typed, and
    // renderDelayFromText has to cope with it.
    delayField.setInputRestrictions (8, "0123456789.-");
    delayField.setText (renderDelayText (prefs.delayMs), false);
    delayField.setFont (mediumOf (17.0f));
    delayField.setIndents (10, 0);
    delayField.setJustification (juce::Justification::centredLeft);
    delayField.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    delayField.setColour (juce::TextEditor::textColourId, Palette::text);
    delayField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    delayField.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    addAndMakeVisible (delayField);
}

void RenderContent::buildFileRows()
{
    addAndMakeVisible (filesButton);
    addAndMakeVisible (folderButton);
    showText (filesText, "No files chosen", mediumOf (14.0f), Palette::textDim);
    showText (folderText, prefs.folder == juce::File() ? juce::String ("No folder chosen") : prefs.folder.getFullPathName(),
              mediumOf (14.0f), Palette::textDim);
}

void RenderContent::buildOptions()
{
    keepWavToggle.setToggleState (prefs.keepWav, juce::dontSendNotification);
    flacToggle.setToggleState (prefs.flac, juce::dontSendNotification);
    gmResetToggle.setToggleState (prefs.gmReset, juce::dontSendNotification);
    demoToggle.setToggleState (prefs.demo, juce::dontSendNotification);
    for (auto* t : { &keepWavToggle, &flacToggle, &gmResetToggle, &demoToggle })
        addAndMakeVisible (t);
    // The toggle draws only its box; the text beside it wraps onto a second
    // line, and clicks on it reach the toggle underneath.
    const juce::String demoLabel ("Demo: only the first 30 seconds of every track (the file name gets \"(demo 30s)\")");
    // The title is what accessibility clients read out for the toggle, as the visible text belongs
    // to a separate label.
    demoToggle.setTitle (demoLabel);
    showText (demoText, demoLabel, mediumOf (16.0f), Palette::text);
    demoText.setJustificationType (juce::Justification::centredLeft);
    demoText.setBorderSize ({});
    demoText.setMinimumHorizontalScale (1.0f);
    demoText.setInterceptsMouseClicks (false, false);

    showText (errorLabel, {}, mediumOf (14.0f), errorRed);
    errorLabel.setMinimumHorizontalScale (1.0f);

    startButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    addAndMakeVisible (startButton);
}

void RenderContent::buildProgressView()
{
    // Hidden until a job runs.
    auto progressText = [this] (juce::Label& l, juce::Font f, juce::Colour colour)
    {
        l.setFont (f);
        l.setColour (juce::Label::textColourId, colour);
        addChildComponent (l);
    };
    progressText (heading, semiBoldOf (22.0f), Palette::text);
    progressText (songLine, mediumOf (16.0f), Palette::textDim);
    progressText (passLine, mediumOf (16.0f), Palette::text);
    progressText (timeLine, mediumOf (16.0f), Palette::textDim);
    progressBar.setPercentageDisplay (true);
    addChildComponent (progressBar);

    logField.setReadOnly (true);
    logField.setMultiLine (true, true);
    logField.setScrollbarsShown (true);
    logField.setCaretVisible (false);
    logField.setFont (mediumOf (13.0f));
    logField.setIndents (8, 6);
    logField.setColour (juce::TextEditor::backgroundColourId, Palette::well);
    logField.setColour (juce::TextEditor::textColourId, Palette::text);
    logField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    logField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    addChildComponent (logField);

    stopButton.setColour (juce::TextButton::buttonColourId, stopRed);
    addChildComponent (stopButton);
    addChildComponent (backButton);
}

void RenderContent::connectSetupView()
{
    sourceList.onChange = [this]
    {
        prefs.internal = sourceList.getSelectedId() == 2;
        savePrefs();
        // The source decides which rows show, where the rows below them lie and what the estimate
        // says, and this one call updates all three.
        updateSourceVisibility();
    };
    midiOutList.onChange = [this]
    {
        const int k = midiOutList.getSelectedId();
        // Id 1 is the "Choose..." entry and the outputs start at 2, so id 3 stands for
        // midiOutIds[1]. Id 1, or 0 for no selection, stores an empty string.
        prefs.midiOut = k >= 2 && k - 2 < midiOutIds.size() ? midiOutIds[k - 2] : juce::String();
        savePrefs();
    };
    inputDeviceList.onChange = [this]
    {
        const int k = inputDeviceList.getSelectedId();
        prefs.inputDevice = k >= 2 && k - 2 < inputDeviceNames.size() ? inputDeviceNames[k - 2] : juce::String();
        // A channel choice belongs to one device, so a new device sets it back to 0, which means
        // no choice.
        prefs.input = 0;
        channelKey = {};    // the next tick rebuilds the channel list
        savePrefs();
    };
    channelList.onChange = [this]
    {
        const int id = channelList.getSelectedId();
        // Ids from 1000 up are stored as they are. Lower ones, such as the 1 that
        // refreshDeviceLists() selects when nothing matches, store 0.
        prefs.input = id >= 1000 ? id : 0;
        savePrefs();
    };
    testButton.onClick = [this] { if (context.openCalibration) context.openCalibration(); };
    // Runs at each edit, so a delay is stored while it is typed. The timer sets the field's text
    // without notification and does not come through here.
    delayField.onTextChange = [this]
    {
        prefs.delayMs = renderDelayFromText (delayField.getText());
        savePrefs();
    };
    filesButton.onClick = [this] { chooseFiles(); };
    folderButton.onClick = [this] { chooseFolder(); };
    keepWavToggle.onClick = [this] { prefs.keepWav = keepWavToggle.getToggleState(); savePrefs(); };
    flacToggle.onClick = [this] { prefs.flac = flacToggle.getToggleState(); savePrefs(); };
    gmResetToggle.onClick = [this] { prefs.gmReset = gmResetToggle.getToggleState(); savePrefs(); };
    demoToggle.onClick = [this]
    {
        prefs.demo = demoToggle.getToggleState();
        savePrefs();
        // The estimate depends on the demo setting, so it is worked out again at once for the
        // files already chosen.
        updateEstimate();
    };
    startButton.onClick = [this] { startRender(); };
}

void RenderContent::connectProgressView()
{
    stopButton.onClick = [this]
    {
        if (context.stop)
            context.stop();
        // Takes no second click while the job winds down. The button stays visible until
        // showStatus() finds the job ended, and updateView() enables it again for the next job.
        stopButton.setEnabled (false);
    };
    backButton.onClick = [this]
    {
        // The estimate that the setup view refreshes must not wipe the
        // error that ended the job.
        const auto jobError = errorLabel.getText();
        running = false;
        updateView();
        // Without a job error the notes of the fresh estimate stay in the label.
        if (jobError.isNotEmpty())
            errorLabel.setText (jobError, juce::dontSendNotification);
    };
}

RenderContent::~RenderContent()
{
    // No tick may come while the members go, and the look and feel is shared, not owned, so the
    // component only lets go of it.
    stopTimer();
    setLookAndFeel (nullptr);
}

bool RenderContent::isJobRunning() const
{
    return context.isRunning && context.isRunning();
}

//==============================================================================
void RenderContent::refreshDeviceLists()
{
    // Without a device manager no list is filled, not even the MIDI outputs, and listsFilled stays
    // false.
    if (context.deviceManager == nullptr)
        return;

    // Every list is filled once when the window opens, then again when its
    // key changes; without notifications, as a queued change would otherwise
    // store "Choose..." after each refresh.
    const bool fillAll = ! listsFilled;
    listsFilled = true;
    const auto changed = [fillAll] (const juce::String& key, juce::String& last)
    {
        // The first pass must ignore the keys: with no MIDI output connected the new key is empty
        // and equals the initial one, and the list would never get its "Choose..." entry.
        if (! fillAll && key == last)
            return false;
        last = key;
        return true;
    };

    const auto outputs = MidiDevices::provider().outputs();
    juce::String key;
    for (auto& d : outputs)
        key << d.identifier << ",";
    if (changed (key, midiOutKey))
    {
        midiOutList.clear (juce::dontSendNotification);
        midiOutIds.clear();
        midiOutList.addItem ("Choose a MIDI output...", 1);
        for (auto& d : outputs)
        {
            midiOutList.addItem (d.name, midiOutIds.size() + 2);
            // The ids grow in step with the list, so the entry with id n belongs to midiOutIds[n -
            // 2]; the handler and the selection below both count on this.
            midiOutIds.add (d.identifier);
        }
        // A stored output that is not connected shows as "Choose..." but stays in prefs. When it
        // comes back the key changes, and the refilled list selects it again.
        const int index = prefs.midiOut.isEmpty() ? -1 : midiOutIds.indexOf (prefs.midiOut);
        midiOutList.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);
    }

    const auto names = RenderEngine::inputDeviceNames (*context.deviceManager);
    // The preference is part of the key, so a choice made in the list refills it once at the next
    // tick, with the stored device selected.
    key = names.joinIntoString (",") + "|" + prefs.inputDevice;
    if (changed (key, inputDeviceKey))
    {
        inputDeviceNames = names;
        inputDeviceList.clear (juce::dontSendNotification);
        inputDeviceList.addItem ("Same device as the audio output", 1);
        for (int i = 0; i < names.size(); ++i)
            inputDeviceList.addItem (names[i], i + 2);
        const int index = prefs.inputDevice.isEmpty() ? -1 : names.indexOf (prefs.inputDevice);
        inputDeviceList.setSelectedId (index >= 0 ? index + 2 : 1, juce::dontSendNotification);
    }

    // The channels are those of the preferred device, so this list comes last and its key holds
    // the device as well as the stored channel.
    const auto channels = RenderEngine::inputChannelNames (*context.deviceManager, prefs.inputDevice);
    key = channels.joinIntoString (",") + "|" + juce::String (prefs.input) + "|" + prefs.inputDevice;
    if (changed (key, channelKey))
    {
        channelList.clear (juce::dontSendNotification);
        bool found = false;
        for (auto& item : renderChannelItems (channels))
        {
            channelList.addItem (item.text, item.id);
            // An input of 0 means no choice and must not count as a match, whatever ids the items
            // carry.
            found = found || (item.id == prefs.input && prefs.input != 0);
        }
        channelList.setSelectedId (found ? prefs.input : 1, juce::dontSendNotification);
    }
}

//==============================================================================
void RenderContent::chooseFiles()
{
    // The dialog runs on after this method returns, so the chooser has to live in a member. The
    // window can be closed in the meantime, which the safe pointer in the callback detects.
    chooser = std::make_shared<juce::FileChooser> ("Choose the MIDI files to render", prefs.folder,
                                                   "*.mid;*.midi;*.kar;*.MID;*.MIDI;*.KAR", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe = juce::Component::SafePointer<RenderContent> (this)] (const juce::FileChooser& c)
    {
        if (safe != nullptr)
            safe->filesChosen (c.getResults());
    });
}

void RenderContent::filesChosen (const juce::Array<juce::File>& chosen)
{
    // A cancelled dialog gives an empty result, and the earlier choice stays. A new choice
    // replaces the list and does not add to it.
    if (chosen.isEmpty())
        return;

    files.assign (chosen.begin(), chosen.end());
    updateEstimate();
}

void RenderContent::chooseFolder()
{
    chooser = std::make_shared<juce::FileChooser> ("Choose the folder for the .tavro files", prefs.folder, "", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safe = juce::Component::SafePointer<RenderContent> (this)] (const juce::FileChooser& c)
    {
        if (safe != nullptr)
            safe->folderChosen (c.getResult());
    });
}

void RenderContent::folderChosen (const juce::File& folder)
{
    // Cancelling gives an empty file, which is no directory, so the stored folder stays as it was.
    if (! folder.isDirectory())
        return;

    prefs.folder = folder;
    folderText.setText (folder.getFullPathName(), juce::dontSendNotification);
    savePrefs();
}

void RenderContent::updateEstimate()
{
    // Returns before it touches a label, so "No files chosen" and a message already on show stay.
    // With files, the error label is overwritten even when there are no notes, which clears it.
    if (files.empty())
        return;

    const auto e = estimateRender (files, prefs.demo, prefs.internal);
    filesText.setText (renderEstimateText (e), juce::dontSendNotification);
    errorLabel.setText (e.notes.joinIntoString ("  "), juce::dontSendNotification);
}

//==============================================================================
void RenderContent::startRender()
{
    errorLabel.setText ({}, juce::dontSendNotification);
    // The checks run before the overwrite question, so nobody is asked about files of a render
    // that could not start.
    if (auto problem = renderStartProblem (files, prefs); problem.isNotEmpty())
    {
        errorLabel.setText (problem, juce::dontSendNotification);
        return;
    }

    const auto overwrites = renderOverwrites (files, prefs);
    if (overwrites.isEmpty())
    {
        launch();
        return;
    }

    auto dialog = std::make_unique<StyledDialog> (renderOverwriteMessage (prefs.folder, overwrites), nullptr, "Overwrite", true,
                                                  [safe = juce::Component::SafePointer<RenderContent> (this)] (const juce::String&)
                                                  {
                                                      if (safe != nullptr)
                                                          safe->launch();
                                                  });
    // The question attaches to the whole dialog window where there is one, and to this component
    // when it is shown without such a window.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    showStyledDialog (window != nullptr ? static_cast<juce::Component*> (window) : this, "Overwrite existing files?",
                      std::move (dialog));
}

void RenderContent::launch()
{
    // The options are a copy: later changes in prefs do not reach them.
    RenderOptions options;
    options.midiOut = prefs.midiOut;
    options.inputDevice = prefs.inputDevice;
    options.input = prefs.input;
    options.delayMs = prefs.delayMs;
    options.folder = prefs.folder;
    options.keepWav = prefs.keepWav;
    options.flac = prefs.flac;
    options.gmReset = prefs.gmReset;
    options.demo = prefs.demo;
    options.internal = prefs.internal;
    options.files = files;
    options.synth = SynthSettings();    // the main component fills in the player's for internal renders
    options.normalize = false;

    if (! context.start)
        return;

    // An empty string means the job has started. Otherwise the setup view stays up with the
    // message, and running stays false.
    const auto error = context.start (options);
    if (error.isNotEmpty())
    {
        errorLabel.setText (error, juce::dontSendNotification);
        return;
    }

    running = true;
    updateView();
}

// Asks before a running job is given up. onDone runs only after the stop request, and not at all
// if the component the question is attached to or this content has gone by then.
void RenderContent::askToStop (juce::Component* attachTo, std::function<void()> onDone)
{
    auto dialog = std::make_unique<StyledDialog> ("The song that is being recorded will be discarded. Finished songs stay.", nullptr,
                                                  "Stop and close", true,
                                                  [safe = juce::Component::SafePointer<juce::Component> (attachTo),
                                                   self = juce::Component::SafePointer<RenderContent> (this),
                                                   done = std::move (onDone)] (const juce::String&)
                                                  {
                                                      if (safe == nullptr || self == nullptr)
                                                          return;
                                                      // The stop request comes first because done may
                                                      // close the window and with it delete this content;
                                                      // self must not be used after done.
                                                      if (self->context.stop)
                                                          self->context.stop();
                                                      if (done)
                                                          done();
                                                  },
                                                  "Keep rendering");
    showStyledDialog (attachTo, "Stop rendering?", std::move (dialog));
}

//==============================================================================
void RenderContent::updateView()
{
    // The rows for external devices are missing from this list, as they also depend on the source:
    // updateSourceVisibility() shows or hides them. The error label is hidden during a job but
    // still takes the job's error.
    for (auto* c : std::initializer_list<juce::Component*> { &title, &introduction, &sourceLabel, &sourceList,
                                                             &filesLabel, &filesButton, &filesText, &folderLabel, &folderButton,
                                                             &folderText, &keepWavToggle, &flacToggle, &demoToggle, &demoText,
                                                             &errorLabel, &startButton })
        c->setVisible (! running);
    for (auto* c : std::initializer_list<juce::Component*> { &heading, &songLine, &passLine, &progressBar, &timeLine, &logField })
        c->setVisible (running);

    // In the progress view exactly one of the two buttons shows: Stop while the job is at work,
    // Back once it has ended.
    const bool jobRunning = isJobRunning();
    stopButton.setVisible (running && jobRunning);
    stopButton.setEnabled (true);
    backButton.setVisible (running && ! jobRunning);

    // The external rows follow the source in the setup view and hide in the progress view.
    updateSourceVisibility();
    if (running)
        showStatus();
}

void RenderContent::updateSourceVisibility()
{
    // Two conditions meet here: the progress view hides the external rows whatever the source, and
    // the setup view shows them only for live recording.
    const bool external = ! running && ! prefs.internal;
    for (auto* c : std::initializer_list<juce::Component*> { &midiOutLabel, &inputDeviceLabel, &channelLabel, &levelsLabel,
                                                             &midiOutList, &inputDeviceList, &channelList, &testButton,
                                                             &delayLabel, &delayField, &gmResetToggle })
        c->setVisible (external);

    updateEstimate();
    // The size has not changed, so JUCE would not call this by itself; yet the file rows must move
    // up when the external rows go, and down when they return.
    resized();
}

//==============================================================================
void RenderContent::timerCallback()
{
    if (! running)
    {
        refreshDeviceLists();
        // A delay measured in the levels and delay window shows up here, but
        // never under the user's typing.
        if (! delayField.hasKeyboardFocus (true) && context.loadPrefs)
        {
            // Only the delay is taken from the stored preferences; the other choices in prefs stay
            // as this window holds them.
            const auto stored = context.loadPrefs();
            const auto shown = renderDelayText (stored.delayMs);
            // The text is set only when it differs, so the field is not rewritten four times a
            // second.
            if (delayField.getText() != shown)
                delayField.setText (shown, false);
            prefs.delayMs = stored.delayMs;
        }
        return;
    }

    showStatus();
}

void RenderContent::showStatus()
{
    // Without a status callback a default status is shown.
    const auto s = context.status ? context.status() : RenderStatus();
    const auto t = renderProgressText (s, prefs.internal);
    progress = t.progress;
    heading.setText (t.heading, juce::dontSendNotification);
    songLine.setText (t.songLine, juce::dontSendNotification);
    passLine.setText (t.passLine, juce::dontSendNotification);
    timeLine.setText (t.timeLine, juce::dontSendNotification);
    // Setting the text and moving the caret scrolls the log to its end. Doing it only for new text
    // leaves the user free to scroll back between changes.
    if (t.log != shownLog)
    {
        shownLog = t.log;
        logField.setText (t.log, false);
        logField.moveCaretToEnd();
    }
    // The first error stays: a label that already holds text is not overwritten at later ticks.
    if (s.error.isNotEmpty() && errorLabel.getText().isEmpty())
        errorLabel.setText (s.error, juce::dontSendNotification);   // seen after "Back"

    // The job can end between two ticks, so this swaps Stop for Back without updateView(), which
    // would also enable a Stop button that was just pressed.
    const bool jobRunning = isJobRunning();
    stopButton.setVisible (jobRunning);
    backButton.setVisible (! jobRunning);
}

//==============================================================================
void RenderContent::ProgressBar::paint (juce::Graphics& g)
{
    // A value outside 0 to 1 is drawn as an empty or a full bar; a negative one shows 0%.
    const double shown = juce::jlimit (0.0, 1.0, value);
    const auto area = getLocalBounds().toFloat();
    const float radius = area.getHeight() / 2.0f;
    g.setColour (Palette::control);
    g.fillRoundedRectangle (area, radius);
    if (shown > 0.0)
    {
        g.setColour (Palette::accent);
        // The fill is at least as wide as the bar is high, so its round ends keep their shape. In
        // a bar of 604 by 28 pixels, 1% would be 6 pixels wide and is drawn as a circle of 28; 50%
        // takes its true 302.
        g.fillRoundedRectangle (area.withWidth (juce::jmax (area.getHeight(), area.getWidth() * (float) shown)), radius);
    }
    g.setColour (Palette::text);
    g.setFont (mediumOf (15.0f));
    g.drawText (juce::String (juce::roundToInt (shown * 100.0)) + "%", getLocalBounds(), juce::Justification::centred, false);
}

void RenderContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void RenderContent::resized()
{
    // Places the parts of both views each time. They overlap, which does no harm as updateView()
    // shows one view at a time.
    const int W = getWidth(), H = getHeight();
    title.setBounds (24, 16, W - 48, 28);
    introduction.setBounds (24, 46, W - 48, 38);
    sourceLabel.setBounds (0, 98, 160, 30);
    sourceList.setBounds (170, 98, W - 194, 30);

    // With the SoundFont the file rows start at 136. With an external source three list rows at
    // 136, 174 and 212 and the levels row at 250 come first, and the files start at 288.
    int y = 136;
    if (! prefs.internal)
    {
        juce::Label* labels[] = { &midiOutLabel, &inputDeviceLabel, &channelLabel };
        juce::ComboBox* lists[] = { &midiOutList, &inputDeviceList, &channelList };
        for (int i = 0; i < 3; ++i)
        {
            labels[i]->setBounds (0, 136 + 38 * i, 160, 30);
            lists[i]->setBounds (170, 136 + 38 * i, W - 194, 30);
        }
        levelsLabel.setBounds (0, 250, 160, 30);
        testButton.setBounds (170, 250, 270, 30);
        delayLabel.setBounds (440, 250, 90, 30);
        delayField.setBounds (536, 250, 80, 30);
        y = 288;
    }

    filesLabel.setBounds (0, y, 160, 30);
    filesButton.setBounds (170, y, 190, 30);
    filesText.setBounds (370, y, W - 394, 30);
    folderLabel.setBounds (0, y + 38, 160, 30);
    folderButton.setBounds (170, y + 38, 190, 30);
    folderText.setBounds (370, y + 38, W - 394, 30);

    int t = y + 80;
    for (auto* toggle : { &keepWavToggle, &flacToggle, &gmResetToggle, &demoToggle })
    {
        // The skipped toggle is hidden for internal renders, and skipping it leaves no gap in the
        // column.
        if (toggle == &gmResetToggle && prefs.internal)
            continue;
        toggle->setBounds (170, t, W - 194, 26);
        t += 28;
    }
    // The demo toggle is last in the loop, so t - 28 is its row. It is made 44 high for two lines
    // of text, 18 more than the usual 26, and t moves on by the same 18 below.
    demoToggle.setBounds (170, t - 28, W - 194, 44);
    // The text starts 34 pixels to the right of the toggle and leaves its box free; both end 24
    // pixels from the window's edge.
    demoText.setBounds (204, t - 28, W - 228, 44);
    t += 18;
    // The tightest case is an external source at the height of 590: the toggles start at 368, t
    // ends at 498, and the label spans 506 to 528, just above the start button at 530.
    errorLabel.setBounds (24, t + 8, W - 48, 22);
    startButton.setBounds (W - 194, H - 60, 170, 36);

    heading.setBounds (28, 24, W - 56, 34);
    songLine.setBounds (28, 66, W - 56, 24);
    passLine.setBounds (28, 92, W - 56, 24);
    progressBar.setBounds (28, 130, W - 56, 28);
    timeLine.setBounds (28, 166, W - 56, 24);
    // The log takes the height that is left: at 590 it is 310 high and ends at 514, 16 pixels
    // above the button.
    logField.setBounds (28, 204, W - 56, H - 280);
    // Stop and Back share one place, as they are not visible together.
    stopButton.setBounds (W - 158, H - 60, 130, 36);
    backButton.setBounds (W - 158, H - 60, 130, 36);
}
