#pragma once

#include <juce_events/juce_events.h>

#include <functional>

#include <csignal>

/** Turns SIGINT, SIGTERM and SIGHUP (a closed terminal or a dropped remote
    shell) into a call on the message thread, so that an interrupted program
    quits through the framework and saves its settings.

    blockSignals must run in main before any thread starts, so that no thread
    receives the signals; the watcher then reads them from a signalfd on a
    message-thread timer.
*/
class QuitSignalWatcher : private juce::Timer
{
public:
    /** SIGINT, SIGTERM and SIGHUP. */
    static sigset_t quitSignals();

    /** Blocks the quit signals for this thread and every thread it starts. */
    static void blockSignals();

    /** Message thread. onQuit runs once per signal received. */
    explicit QuitSignalWatcher (std::function<void()> onQuit);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuit;
    int descriptor = -1;
};
