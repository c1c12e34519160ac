#pragma once

#include "render/RenderOptions.h"
#include "render/RenderStatus.h"

#include <juce_core/juce_core.h>

#include <ostream>

/** The render the command line asks for: "--render-internal", a SoundFont,
    an output folder and MIDI files, "--demo" among them for 30-second demos.
    Runs on the message thread while no window exists.
*/
namespace HeadlessRender
{
    /** The options for the program's arguments, one argument one token, taken
        as they are (no quotes removed: the shell already did). False when they
        do not ask for a render. Relative paths count from the working folder. */
    bool optionsFrom (const juce::StringArray& arguments, RenderOptions& options);

    /** 0 when a package was made for every named file (an empty argument names
        none), else 1: a failure, a stop, a file skipped or a package not made. */
    int exitStatusFor (const RenderStatus& status, int namedFiles);

    /** The line a stopped render ends its output with. */
    inline constexpr const char* stoppedLine = "The render was stopped.";

    /** Creates the output folder, runs one job and polls it every 100 ms; the
        quit signals (blocked by main for every thread) stop it. Then writes
        every log line, the error if any and, after a stop, stoppedLine to out.
        Returns the exit status. */
    int run (RenderOptions options, std::ostream& out);
}
