/*
 * Delivers SIGINT, SIGTERM and SIGHUP as a callback from a timer instead of a signal handler,
 * reading them from a descriptor that receives them only while they are blocked.
 */
#include "app/shell/QuitSignalWatcher.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

sigset_t QuitSignalWatcher::quitSignals()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGHUP);
    return set;
}

void QuitSignalWatcher::blockSignals()
{
    const auto set = quitSignals();
    // Sets the calling thread's mask, which threads it starts later inherit.
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
}

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> callback)
    : onQuit (std::move (callback))
{
    const auto set = quitSignals();
    descriptor = signalfd (-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (descriptor >= 0)
        startTimer (100);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
    if (descriptor >= 0)
        close (descriptor);
}

void QuitSignalWatcher::timerCallback()
{
    signalfd_siginfo info;
    // The descriptor is non-blocking, so the read fails once nothing is pending and the loop ends.
    while (read (descriptor, &info, sizeof (info)) == (ssize_t) sizeof (info))
        if (onQuit)
            onQuit();
}
