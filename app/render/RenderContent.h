#pragma once

#include "render/RenderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The render window's content. Its setup view picks the sound source, the
    module's MIDI output, input device, channels and delay, the MIDI files,
    the output folder and the options, shows an estimate and starts a render;
    its progress view follows the job through the context's status. It
    reaches the rest of the program only through its RenderContext: every
    changed setting goes out through savePrefs at once.
    Message thread.
*/
class RenderContent : public juce::Component, private juce::Timer
{
public:
    explicit RenderContent (RenderContext&& context);
    ~RenderContent() override;

    /** "Start rendering": checks, asks about overwrites, then launches. */
    void startRender();
    /** Starts the job through the context; its refusal becomes the error text. */
    void launch();
    /** Asks whether to stop the job; on yes stops it and calls onDone. */
    void askToStop (juce::Component* attachTo, std::function<void()> onDone);

    void chooseFiles();
    void chooseFolder();
    /** The file chooser's result; an empty list (a cancelled chooser) changes nothing. */
    void filesChosen (const juce::Array<juce::File>& chosen);
    /** The folder chooser's result; anything but an existing folder changes nothing. */
    void folderChosen (const juce::File& folder);

    void updateEstimate();
    void updateView();
    void updateSourceVisibility();
    void refreshDeviceLists();

    void resized() override;
    void paint (juce::Graphics&) override;

    /** Whether a job exists, as the context says. */
    bool isJobRunning() const;

    /** For tests: the views and their widgets. */
    bool isShowingProgress() const noexcept         { return running; }
    const RenderPrefs& getPrefs() const noexcept    { return prefs; }
    juce::ComboBox& getSourceList() noexcept        { return sourceList; }
    juce::ComboBox& getMidiOutList() noexcept       { return midiOutList; }
    juce::ComboBox& getInputDeviceList() noexcept   { return inputDeviceList; }
    juce::ComboBox& getChannelList() noexcept       { return channelList; }
    juce::TextEditor& getDelayField() noexcept      { return delayField; }
    juce::TextButton& getStartButton() noexcept     { return startButton; }
    juce::TextButton& getStopButton() noexcept      { return stopButton; }
    juce::TextButton& getBackButton() noexcept      { return backButton; }
    juce::ToggleButton& getDemoToggle() noexcept    { return demoToggle; }
    juce::String getErrorText() const               { return errorLabel.getText(); }
    juce::String getFilesText() const               { return filesText.getText(); }
    juce::String getHeadingText() const             { return heading.getText(); }
    juce::String getSongLineText() const            { return songLine.getText(); }
    juce::String getPassLineText() const            { return passLine.getText(); }
    juce::String getTimeLineText() const            { return timeLine.getText(); }
    juce::String getLogText() const                 { return logField.getText(); }
    double getProgress() const noexcept             { return progress; }

private:
    void timerCallback() override;
    void showStatus();

    // The constructor's steps, in the order the widgets are added.
    void buildHeading();
    void buildDeviceRows();
    void buildFileRows();
    void buildOptions();
    void buildProgressView();
    void connectSetupView();
    void connectProgressView();

    /** Adds a label with its text, face and colour. */
    void showText (juce::Label&, const juce::String& text, juce::Font, juce::Colour);
    /** Adds a row's name, set flush right against its control. */
    void showRowLabel (juce::Label&, const juce::String& text);
    /** Every changed setting goes out at once. */
    void savePrefs();

    RenderContext context;
    RenderPrefs prefs;
    bool running = false;
    double progress = 0.0;
    std::vector<juce::File> files;
    juce::StringArray midiOutIds;
    juce::StringArray inputDeviceNames;
    juce::String midiOutKey, inputDeviceKey, channelKey, shownLog;
    bool listsFilled = false;   // an empty list's key equals the unset key
    std::shared_ptr<juce::FileChooser> chooser;

    // Setup view.
    juce::Label title, introduction, sourceLabel, midiOutLabel, inputDeviceLabel, channelLabel, levelsLabel,
                filesLabel, folderLabel, delayLabel;
    juce::ComboBox sourceList, midiOutList, inputDeviceList, channelList;
    juce::TextButton testButton { "Test levels and measure delay..." };
    juce::TextEditor delayField;
    juce::TextButton filesButton { "Choose MIDI files..." }, folderButton { "Choose output folder..." };
    juce::Label filesText, folderText;
    juce::ToggleButton keepWavToggle { "Keep the WAV files in a folder next to the .tavro" },
                       flacToggle { "Convert to FLAC inside the .tavro (about half the size)" },
                       gmResetToggle { "Send a General MIDI reset before every pass" },
                       demoToggle;
    juce::Label demoText;   // the demo toggle's text, too long for one line of a toggle
    juce::Label errorLabel;
    juce::TextButton startButton { "Start rendering" };

    // Progress view.
    juce::Label heading, songLine, passLine, timeLine;
    /** The framework's bar with its percentage in white, readable on both
        the filled and the empty part. */
    struct ProgressBar : juce::ProgressBar
    {
        explicit ProgressBar (double& v) : juce::ProgressBar (v), value (v) {}
        void paint (juce::Graphics&) override;
        double& value;
    };
    ProgressBar progressBar { progress };
    juce::TextEditor logField;
    juce::TextButton stopButton { "Stop" }, backButton { "Back" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (RenderContent)
    JUCE_DECLARE_NON_COPYABLE (RenderContent)
};
