/*
 * Turns a folder of stems into one .tavro file. A chosen folder becomes a plan, the plan becomes a
 * readable report, and a chosen target starts the build on a worker thread. The message thread and
 * the worker meet only in a shared State: the worker writes progress, message, result and a done
 * flag, and a timer polls them and updates the widgets. Cancelling goes the other way, through a
 * flag that the build's progress callback returns to the builder. The order is showPlan, saveAs,
 * startBuild, then timerCallback until the build is done.
 */
#include "app/render/TavroMakerWindow.h"

#include "app/look/Palette.h"
#include "app/look/StyledDialog.h"
#include "app/look/TavroLookAndFeel.h"
#include "app/platform/Platform.h"

namespace
{
    const juce::Colour dim (158, 164, 176);

    // Falls back to JUCE's default typeface at the same height when no TavroLookAndFeel exists, so
    // the content can be built without it.
    juce::Font medium (float h)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return laf->mediumFont (h);
        return juce::Font (h);
    }
}

TavroMakerContent::Worker::Worker (std::function<void()> j) : juce::Thread ("Tavro maker"), job (std::move (j)) {}
// Waits up to 60 seconds for the job to return. The job does not look at the thread's exit signal;
// what ends a build early is State's cancel flag, so set that before destroying a running worker.
TavroMakerContent::Worker::~Worker()  { stopThread (60000); }
void TavroMakerContent::Worker::run() { if (job) job(); }

// An empty build function is replaced by TavroBuilder::build; a caller may pass its own with the
// same signature. The folder is only where the first chooser opens, and no plan is made from it
// here.
TavroMakerContent::TavroMakerContent (const juce::File& folder, BuildFunction b)
    : build (b ? std::move (b) : BuildFunction ([] (const TavroBuilder::Plan& p, bool flac, const juce::File& t,
                                                     const std::function<bool (float, const juce::String&)>& progress)
                                                 { return TavroBuilder::build (p, flac, t, progress); })),
      startFolder (folder)
{
    if (auto* laf = TavroLookAndFeel::get())
    {
        setLookAndFeel (laf);
        titleLabel.setFont (laf->semiBoldFont (20.0f));
    }
    titleLabel.setText ("Create a .tavro file", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    instructionsLabel.setText ("Choose a folder with your stems (1-drums.wav, 2-bass.flac, ...), and optionally song.mid, click.wav, "
                               "chords.json and lyrics.json. Tavro shows what it found, can convert WAV to FLAC, and saves "
                               "everything as a .tavro without compression, so it loads instantly.", juce::dontSendNotification);
    instructionsLabel.setJustificationType (juce::Justification::topLeft);
    // A scale of 1 keeps the label from squeezing the text horizontally to make it fit.
    instructionsLabel.setMinimumHorizontalScale (1.0f);
    folderLabel.setText ("No folder chosen", juce::dontSendNotification);
    for (auto* l : { &instructionsLabel, &folderLabel, &statusLabel })
        l->setFont (medium (14.0f));
    instructionsLabel.setColour (juce::Label::textColourId, dim);
    folderLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    statusLabel.setColour (juce::Label::textColourId, dim);
    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &instructionsLabel, &folderLabel, &statusLabel,
                                                             &chooseButton, &createButton, &flacToggle, &report })
        addAndMakeVisible (c);
    // Added hidden: these two act on createdPackage, which is set only once a build has succeeded.
    addChildComponent (addButton);
    addChildComponent (showButton);

    createButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    // Stays off until showPlan finds something to build from.
    createButton.setEnabled (false);
    flacToggle.setToggleState (true, juce::dontSendNotification);

    report.setMultiLine (true, false);
    report.setReadOnly (true);
    report.setScrollbarsShown (true);
    report.setCaretVisible (false);
    report.setFont (medium (14.0f));
    report.setColour (juce::TextEditor::backgroundColourId, Palette::well);
    report.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    report.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    report.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    report.setIndents (10, 8);

    // The bar keeps a reference to progressValue, so writing that member is enough to move it.
    progressBar = std::make_unique<juce::ProgressBar> (progressValue);
    addChildComponent (*progressBar);

    chooseButton.onClick = [this] { chooseFolder(); };
    createButton.onClick = [this] { chooseOutput(); };
    addButton.onClick = [this]
    {
        // addToSetlist is optional, and an empty createdPackage means there is nothing to add.
        if (addToSetlist && createdPackage != juce::File())
            addToSetlist (createdPackage);
        addButton.setEnabled (false);   // one package is added once
    };
    // The shell-free opener: no shell sees the path.
    showButton.onClick = [this] { Platform::openWithDesktop (createdPackage.getParentDirectory().getFullPathName().toStdString()); };

    setSize (620, 600);
}

TavroMakerContent::~TavroMakerContent()
{
    // The timer goes first, so no callback touches the widgets or the worker during teardown.
    stopTimer();
    state->cancel = true;
    // The builder stops at its next step and removes its files; the window
    // does not wait for that when someone keeps the worker.
    if (worker != nullptr && keepWorker)
        keepWorker (std::move (worker));
    // Does nothing if keepWorker took the thread. Otherwise it blocks in the worker's destructor
    // until the cancelled build returns.
    worker.reset();
    setLookAndFeel (nullptr);
}

// Gives the name the package is really saved under. "Song.TAVRO" stays as it is, since case is
// ignored, while "Live v1.2" becomes "Live v1.2.tavro".
juce::File TavroMakerContent::targetFor (const juce::File& chosen)
{
    if (chosen.getFileExtension().equalsIgnoreCase (".tavro"))
        return chosen;
    // Appended, not replaced: "Live v1.2" keeps its ".2".
    return chosen.getParentDirectory().getChildFile (chosen.getFileName() + ".tavro");
}

// Builds the report from the plan alone, leaving out empty sections. A plan with no entries but
// one unrecognised file gives the "Not used" section followed by the naming advice.
juce::String TavroMakerContent::reportFor (const TavroBuilder::Plan& p)
{
    juce::String text;
    if (! p.entries.empty())
    {
        text << "This will go into the .tavro:\n";
        for (auto& e : p.entries)
            text << "  +  " << e.line << "\n";
    }
    if (! p.otherFiles.isEmpty())
    {
        text << "\nNot used (name not recognised):\n";
        for (auto& n : p.otherFiles)
            text << "  -  " << n << "\n";
    }
    if (! p.warnings.isEmpty())
    {
        text << "\nTo check:\n";
        for (auto& w : p.warnings)
            text << "  !  " << w << "\n";
    }
    if (p.entries.empty())
        text << "Nothing recognised in this folder.\n\nName the stems like 1-drums.wav, 2-bass.wav, 3-guitars.wav, 4-keys.wav, "
                "5-strings.wav, 6-winds.wav, 7-others.wav and 8-click.wav (flac and mp3 also work).\n";
    return text;
}

// Counts a megabyte as 1048576 bytes and keeps one decimal: 5767168 bytes reads "5.5 MB".
juce::String TavroMakerContent::createdText (const juce::File& target, juce::int64 sizeBytes)
{
    return "Created " + target.getFileName() + " (" + juce::String ((double) sizeBytes / 1048576.0, 1) + " MB)";
}

void TavroMakerContent::chooseFolder()
{
    // Held in a member because the chooser must outlive this call; launchAsync returns at once.
    chooser = std::make_shared<juce::FileChooser> ("Choose the folder with your stems", startFolder, "", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safe = juce::Component::SafePointer<TavroMakerContent> (this)] (const juce::FileChooser& c)
    {
        // The content may be gone by the time the chooser answers, hence the SafePointer. A
        // cancelled chooser gives an empty File, which is no directory, so the old plan stays.
        if (safe != nullptr && c.getResult().isDirectory())
            safe->showPlan (c.getResult());
    });
}

void TavroMakerContent::showPlan (const juce::File& folder)
{
    startFolder = folder;
    plan = TavroBuilder::planFolder (folder);
    folderLabel.setText (folder.getFullPathName(), juce::dontSendNotification);
    // The last package belongs to the previous plan, so it is forgotten together with its two
    // buttons.
    createdPackage = juce::File();
    addButton.setVisible (false);
    showButton.setVisible (false);
    statusLabel.setText ({}, juce::dontSendNotification);
    report.setText (reportFor (plan), false);
    // Needs at least one stem or a MIDI file; other recognised entries alone do not enable it.
    // timerCallback repeats this condition, so change both together.
    createButton.setEnabled (plan.stemCount > 0 || plan.hasMidi);
}

void TavroMakerContent::chooseOutput()
{
    // The worker exists from startBuild until timerCallback clears it, so this allows one build at
    // a time.
    if (worker != nullptr)
        return;
    // Suggests a file beside the stem folder, not inside it: the folder "Sets/Live v1.2" gives
    // "Sets/Live v1.2.tavro".
    const auto suggested = plan.folder.getParentDirectory().getChildFile (plan.folder.getFileName() + ".tavro");
    chooser = std::make_shared<juce::FileChooser> ("Save the .tavro file as", suggested, "*.tavro", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe = juce::Component::SafePointer<TavroMakerContent> (this)] (const juce::FileChooser& c)
    {
        if (safe != nullptr && c.getResult() != juce::File())
            safe->saveAs (c.getResult());
    });
}

void TavroMakerContent::saveAs (const juce::File& chosen)
{
    if (worker != nullptr)
        return;
    const auto target = targetFor (chosen);
    // The chooser asked about the name it showed, not about this one.
    if (target != chosen && target.exists())
    {
        auto dialog = std::make_unique<StyledDialog> (target.getFileName() + " already exists. Replace it?", nullptr,
                                                      "Replace", true,
                                                      [safe = juce::Component::SafePointer<TavroMakerContent> (this), target] (const juce::String&)
                                                      {
                                                          if (safe != nullptr)
                                                              safe->startBuild (target);
                                                      });
        showStyledDialog (this, "Replace the file?", std::move (dialog));
        return;
    }
    startBuild (target);
}

void TavroMakerContent::startBuild (const juce::File& target)
{
    // A fresh State for each build, so cancel and done flags from an earlier one cannot leak in.
    // The job shares ownership of it.
    state = std::make_shared<State>();
    state->message = "Starting...";
    progressValue = 0.0;
    createdPackage = juce::File();

    createButton.setEnabled (false);
    chooseButton.setEnabled (false);
    flacToggle.setEnabled (false);
    addButton.setVisible (false);
    showButton.setVisible (false);
    statusLabel.setVisible (false);
    progressBar->setVisible (true);

    // Captures copies and the shared State, never this: the job may outlive the content when
    // keepWorker takes the thread. The toggle is read here, on the message thread.
    auto job = [s = state, p = plan, flac = flacToggle.getToggleState(), target, b = build]
    {
        auto result = b (p, flac, target, [s] (float fraction, const juce::String& text)
        {
            s->progress = fraction;
            // The message is a String that the timer reads from another thread, so it needs the
            // lock; the progress value is stored without it.
            const juce::ScopedLock sl (s->lock);
            s->message = text;
            // Returning false tells the builder to stop.
            return ! s->cancel.load();
        });
        {
            const juce::ScopedLock sl (s->lock);
            s->result = result;
            s->target = target;
        }
        // Must come last: the timer takes done to mean that result and target are already in
        // place.
        s->done = true;
    };
    worker = std::make_unique<Worker> (std::move (job));
    worker->startThread();
    startTimerHz (20);
}

void TavroMakerContent::timerCallback()
{
    // Runs on the message thread 20 times a second during a build. A fraction of 0.256 shows as
    // "26%" followed by the builder's latest message.
    progressValue = state->progress.load();
    {
        const juce::ScopedLock sl (state->lock);
        progressBar->setTextToDisplay (juce::String (juce::roundToInt (progressValue * 100.0)) + "%   " + state->message);
    }
    if (! state->done)
        return;

    stopTimer();
    // done is the job's last statement, so the thread is about to end and this wait is normally
    // brief. Clearing the worker allows the next build.
    if (worker != nullptr)
        worker->stopThread (5000);
    worker.reset();
    progressBar->setVisible (false);
    statusLabel.setVisible (true);
    chooseButton.setEnabled (true);
    flacToggle.setEnabled (true);
    createButton.setEnabled (plan.stemCount > 0 || plan.hasMidi);

    TavroBuilder::Result result;
    juce::File target;
    {
        const juce::ScopedLock sl (state->lock);
        result = state->result;
        target = state->target;
    }
    if (result.ok)
    {
        // Set only on success, so the add and show buttons never point at a failed or cancelled
        // build.
        createdPackage = target;
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (46, 204, 113));
        statusLabel.setText (createdText (target, result.sizeBytes), juce::dontSendNotification);
        addButton.setEnabled (true);
        addButton.setVisible (true);
        showButton.setVisible (true);
    }
    else
    {
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (255, 120, 120));
        statusLabel.setText (result.cancelled ? juce::String ("Cancelled") : result.message, juce::dontSendNotification);
    }
}

void TavroMakerContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

// Cuts fixed strips from the top and bottom and leaves the rest to the report. At 620 by 600 the
// margins leave 576 by 564; 146 go to the top and 120 to the bottom, so the report is 298 high.
void TavroMakerContent::resized()
{
    auto r = getLocalBounds().reduced (22, 18);
    titleLabel.setBounds (r.removeFromTop (30));
    r.removeFromTop (4);
    instructionsLabel.setBounds (r.removeFromTop (62));
    r.removeFromTop (8);
    auto row = r.removeFromTop (32);
    chooseButton.setBounds (row.removeFromLeft (150));
    row.removeFromLeft (12);
    folderLabel.setBounds (row);
    r.removeFromTop (10);
    auto bottom = r.removeFromBottom (120);
    report.setBounds (r);
    bottom.removeFromTop (10);
    flacToggle.setBounds (bottom.removeFromTop (26));
    bottom.removeFromTop (8);
    // The bar and the status line share this rectangle, so only one may be visible at a time;
    // startBuild and timerCallback swap them.
    const auto bar = bottom.removeFromTop (24);
    progressBar->setBounds (bar);
    statusLabel.setBounds (bar);
    bottom.removeFromTop (12);
    auto buttons = bottom.removeFromTop (32);
    // Laid out from the right edge: the buttons and gaps take 510 of the 576 pixels at the default
    // width. Hidden buttons keep their places.
    createButton.setBounds (buttons.removeFromRight (160));
    buttons.removeFromRight (10);
    addButton.setBounds (buttons.removeFromRight (200));
    buttons.removeFromRight (10);
    showButton.setBounds (buttons.removeFromRight (130));
}

//==============================================================================
TavroMakerWindow::TavroMakerWindow (std::unique_ptr<TavroMakerContent> content)
    : ToolWindow ("Create a .tavro file", content.release())
{
}
