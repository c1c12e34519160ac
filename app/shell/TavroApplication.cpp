/*
 * Takes the program from its start to its end. initialise first gives a render request the chance
 * to run and quit; otherwise it creates the look and feel, the signal watcher and the window, then
 * schedules the opening of the song file. shutdown takes the three down in reverse order. While
 * the window exists, its timer rebuilds the title from the web port and the content's host label.
 */
#include "app/shell/TavroApplication.h"

#include "app/shell/CommandLine.h"
#include "app/shell/HeadlessRender.h"
#include "app/window/MainComponent.h"
#include "app/window/MainLayout.h"
#include "app/shell/QuitSignalWatcher.h"
#include "app/look/TavroLookAndFeel.h"
#include "app/settings/WebPort.h"
#include "remote/MdnsResponder.h"

#include <iostream>

// Defined here and not in the header, which only declares QuitSignalWatcher and TavroLookAndFeel:
// the unique_ptr members need the complete types to delete them.
TavroApplication::TavroApplication() = default;
TavroApplication::~TavroApplication() = default;

juce::String TavroApplication::titleFor (const juce::String& applicationName, const std::string& portSuffix,
                                        const std::string& hostLabel)
{
    // The name "Tavro", the suffix ":8080" and the label "studio" give "Tavro
    // web:studio.local:8080".
    return applicationName + "    web:" + juce::String (hostLabel) + ".local" + juce::String (portSuffix);
}

void TavroApplication::initialise (const juce::String& commandLine)
{
    if (runCommandLineRender (commandLine))
    {
        // quit only asks the message loop to end, so the return is what keeps the window from
        // being built.
        quit();
        return;
    }

    lookAndFeel = std::make_unique<TavroLookAndFeel>();
    quitSignals = std::make_unique<QuitSignalWatcher> ([] { juce::JUCEApplicationBase::quit(); });

    mainWindow.reset();
    try
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), *this);
    }
    catch (const std::exception& e)
    {
        // The Mixer throws when it cannot create its synthesizer: nothing can play then.
        std::cerr << "[Tavro] cannot start: " << e.what() << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    juce::Timer::callAfterDelay (800, [this, commandLine] { openFromCommandLine (commandLine); });
}

void TavroApplication::shutdown()
{
    // Self-deleting dialogs still open at quit would outlive the window and
    // the look and feel they use: they go first.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            delete dialog;

    // The window goes before the look and feel, which its components may use until they are
    // destroyed.
    mainWindow.reset();
    quitSignals.reset();
    lookAndFeel.reset();
}

bool TavroApplication::runCommandLineRender (const juce::String&)
{
    // The arguments as main saw them: the rebuilt string loses empty ones and
    // splits those with a tab or a double quote.
    RenderOptions options;
    if (! HeadlessRender::optionsFrom (getCommandLineParameterArray(), options))
        return false;

    // Blocks until the render is over. A failed render still returns true: its failure shows in
    // the exit status, and no window opens after it.
    setApplicationReturnValue (HeadlessRender::run (std::move (options), std::cout));
    return true;
}

void TavroApplication::openFromCommandLine (const juce::String& commandLine)
{
    // The window may be gone by the time the delay is over, when the program quits early.
    if (mainWindow == nullptr)
        return;

    const auto file = CommandLine::firstSongFile (commandLine);
    if (file == juce::File())
        return;

    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        content->openFile (file);
}

//==============================================================================
TavroApplication::MainWindow::MainWindow (const juce::String& name, TavroApplication& owner)
    : DocumentWindow (name, juce::Colours::black, DocumentWindow::allButtons, true),
      applicationName (name),
      application (&owner)
{
    setUsingNativeTitleBar (true);
    // The window owns the component and deletes it. The size it takes from the content here is
    // replaced by centreWithSize below.
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    centreWithSize (900, 810);
    setResizeLimits (MainLayout::minimumWidth, MainLayout::minimumHeight, 4000, 4000);
    setVisible (true);
    // Called once directly, or the bare name would stand in the title until the timer first fires.
    updateTitle();
    startTimer (2000);
}

TavroApplication::MainWindow::~MainWindow()
{
    // The timer stops first so that no title update asks for the content while it is taken down.
    stopTimer();
    clearContentComponent();
}

void TavroApplication::MainWindow::closeButtonPressed()
{
    // Quitting through the application leaves the deletion to shutdown, so the window is not
    // destroyed inside its own button callback.
    application->systemRequestedQuit();
}

void TavroApplication::MainWindow::updateTitle()
{
    // The label the responder answers, not the built-in one once the setting names another.
    auto* content = dynamic_cast<MainComponent*> (getContentComponent());
    // Port and label are read anew on each call, so a change shows at the next tick.
    const auto title = titleFor (applicationName, webPortSuffix(),
                                 content != nullptr ? content->getWebHostLabel() : std::string (defaultHostLabel));
    // The window's name holds the last title; an unchanged one is not set again.
    if (title != getName())
        setName (title);
}
