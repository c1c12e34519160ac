#pragma once

#include "app/look/ToolWindow.h"

#include "render/TavroBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** The package maker: a folder's plan, the target, a build on a worker
    thread with progress, and the follow-up buttons. Message thread, except
    the worker, which shares only its State with the window.
*/
class TavroMakerContent : public juce::Component, private juce::Timer
{
public:
    using BuildFunction = std::function<TavroBuilder::Result (const TavroBuilder::Plan&, bool, const juce::File&,
                                                              const std::function<bool (float, const juce::String&)>&)>;

    /** What the job and the window share; the job never touches the window. */
    struct State
    {
        std::atomic<bool> cancel { false }, done { false };
        std::atomic<float> progress { 0.0f };
        juce::CriticalSection lock;
        juce::String message;           // under lock
        TavroBuilder::Result result;    // under lock
        juce::File target;              // under lock
    };

    class Worker : public juce::Thread
    {
    public:
        explicit Worker (std::function<void()> job);
        ~Worker() override;
        void run() override;
    private:
        std::function<void()> job;
    };

    explicit TavroMakerContent (const juce::File& startFolder, BuildFunction build = {});
    ~TavroMakerContent() override;

    std::function<void (const juce::File&)> addToSetlist;
    /** Takes a still-running worker when the window closes; without it the window waits for it. */
    std::function<void (std::unique_ptr<Worker>)> keepWorker;

    void chooseFolder();
    void showPlan (const juce::File& folder);
    void chooseOutput();
    /** The file the save chooser gave: ".tavro" appended where needed, a
        question before replacing a file of the appended name, then the build. */
    void saveAs (const juce::File& chosen);
    void startBuild (const juce::File& target);

    /** A chosen target with ".tavro" appended when it has another extension. */
    static juce::File targetFor (const juce::File& chosen);
    /** The report of a plan. */
    static juce::String reportFor (const TavroBuilder::Plan&);
    /** "Created <name> (<MB> MB)". */
    static juce::String createdText (const juce::File& target, juce::int64 sizeBytes);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel, instructionsLabel, folderLabel, statusLabel;
    juce::TextButton chooseButton { "Choose folder..." }, createButton { "Create .tavro..." },
                     addButton { "Add to the current setlist" }, showButton { "Show in Finder" };
    juce::ToggleButton flacToggle { "Convert WAV to FLAC (about half the size, lossless)" };
    juce::TextEditor report;
    double progressValue = 0.0;
    std::unique_ptr<juce::ProgressBar> progressBar;
    bool isBuilding() const  { return worker != nullptr; }
    void finishIfDone()      { timerCallback(); }

private:
    void timerCallback() override;

    BuildFunction build;
    std::shared_ptr<juce::FileChooser> chooser;
    juce::File startFolder, createdPackage;
    TavroBuilder::Plan plan;
    std::shared_ptr<State> state = std::make_shared<State>();
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroMakerContent)
};

/** The "Create a .tavro file" window; its close button and Escape delete it. */
class TavroMakerWindow : public ToolWindow
{
public:
    explicit TavroMakerWindow (std::unique_ptr<TavroMakerContent>);
};
