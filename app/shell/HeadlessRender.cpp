/*
 * Carries out a render without a window: optionsFrom turns the arguments into options, run drives
 * one job with them, and exitStatusFor judges the final status. While the job works, run waits on
 * a descriptor for the quit signals, so a signal cuts the wait short and asks the job to stop.
 * Even then the loop goes on until the job reports that it has finished, and only afterwards is
 * the output written.
 */
#include "app/shell/HeadlessRender.h"

#include "app/shell/CommandLine.h"
#include "app/shell/QuitSignalWatcher.h"
#include "render/RenderJob.h"

#include <algorithm>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace
{
    juce::File fileFor (const juce::String& argument)
    {
        // An empty argument names no file, not the working folder.
        return argument.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    /** The quit signals as a descriptor; -1 when none can be made. */
    int openStopSignals()
    {
        // A signal that is not blocked would take its default action and end the process instead
        // of waiting to be read from the descriptor.
        QuitSignalWatcher::blockSignals();
        const auto signals = QuitSignalWatcher::quitSignals();
        return signalfd (-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    }
}

bool HeadlessRender::optionsFrom (const juce::StringArray& arguments, RenderOptions& options)
{
    if (! CommandLine::asksForHeadlessRender (arguments))
        return false;

    // The check above ensures at least three tokens after the keyword, so the two reads below stay
    // in range.
    const int keyword = arguments.indexOf ("--render-internal");
    options = {};
    options.soundFontPath = arguments[keyword + 1].toStdString();
    options.folder = fileFor (arguments[keyword + 2]);
    options.keepWav = false;
    options.flac = true;
    options.internal = true;
    options.synth = SynthSettings { 50, 50, 50, 50, 10 };
    options.normalize = false;

    // "--demo" may stand anywhere after the folder: "--demo a.mid" and "a.mid --demo" both give
    // one file and demo set.
    for (int i = keyword + 3; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--demo")
            options.demo = true;
        else
            options.files.push_back (fileFor (arguments[i]));
    }
    return true;
}

int HeadlessRender::exitStatusFor (const RenderStatus& status, int namedFiles)
{
    if (status.error.isNotEmpty() || status.stopped)
        return 1;

    // The job notes one such line per package it made, and none otherwise.
    int made = 0;
    for (const auto& line : status.log)
        if (line.startsWith ("Created "))
            ++made;

    // Three named files with two "Created " lines give 1; no named files and no error give 0.
    return made >= namedFiles ? 0 : 1;
}

int HeadlessRender::run (RenderOptions options, std::ostream& out)
{
    // Not reported here: the job tells what it cannot write.
    options.folder.createDirectory();

    // Counted here because the options are moved into the job below.
    const auto namedFiles = (int) std::count_if (options.files.begin(), options.files.end(),
                                                 [] (const juce::File& f) { return f != juce::File(); });
    const int stopSignals = openStopSignals();
    RenderStatus status;
    {
        // The inner block destroys the job before the descriptor is closed and the log written;
        // status is declared outside so that it outlives the job.
        RenderJob job (nullptr, std::move (options));
        for (;;)
        {
            status = job.getStatus();
            if (status.finished)
                break;

            pollfd p { stopSignals, POLLIN, 0 };
            // The poll doubles as the pause between status checks: it lasts up to 100 ms, less
            // when a signal arrives.
            if (stopSignals >= 0 && poll (&p, 1, 100) > 0)
            {
                signalfd_siginfo info {};
                // Reads until nothing is pending, since a signal left unread would make the next
                // poll return at once.
                while (read (stopSignals, &info, sizeof (info)) == (ssize_t) sizeof (info))
                    job.requestStop();
            }
            else if (stopSignals < 0)
            {
                juce::Thread::sleep (100);
            }
        }
    }

    if (stopSignals >= 0)
        close (stopSignals);

    for (const auto& line : status.log)
        out << line << std::endl;
    if (status.error.isNotEmpty())
        out << status.error << std::endl;
    if (status.stopped)
        out << stoppedLine << std::endl;

    return exitStatusFor (status, namedFiles);
}
