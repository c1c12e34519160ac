#pragma once

#include "remote/HostLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QuitSignalWatcher;
class TavroLookAndFeel;

/** The program's entry into the JUCE application framework: opens the main
    window whose content is MainComponent and, 800 ms later, the song file the
    command line names. Every start is an instance of its own. Message thread.
*/
class TavroApplication : public juce::JUCEApplication
{
public:
    TavroApplication();
    ~TavroApplication() override;

    const juce::String getApplicationName() override    { return "Tavro"; }
    static constexpr const char* version = "1.0.1";
    const juce::String getApplicationVersion() override { return version; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** True when the command line asked for a headless render and it ran. */
    bool runCommandLineRender (const juce::String& commandLine);

    /** Opens the first song file named on the command line in the main window. */
    void openFromCommandLine (const juce::String& commandLine);

    /** The main window's title for a port suffix: the name, "    web:", the
        default host label, ".local" and the suffix. */
    static juce::String titleFor (const juce::String& applicationName, const std::string& portSuffix,
                                  const std::string& hostLabel = defaultHostLabel);

    /** The main window: a document window holding MainComponent, whose title
        tells where the remote page is; refreshed every 2 s. */
    class MainWindow : public juce::DocumentWindow,
                       private juce::Timer
    {
    public:
        MainWindow (const juce::String& name, TavroApplication& owner);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void updateTitle();

    private:
        void timerCallback() override { updateTitle(); }

        const juce::String applicationName;
        TavroApplication* application;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    /** The window, null before initialise and after shutdown. */
    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<TavroLookAndFeel> lookAndFeel;
    std::unique_ptr<QuitSignalWatcher> quitSignals;
    std::unique_ptr<MainWindow> mainWindow;
};
