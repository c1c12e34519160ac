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

    /** 1 when the render failed, was stopped or a package could not be made, else 0. */
    int exitStatusFor (const RenderStatus& status);

    /** Creates the output folder, runs one job and polls it every 100 ms; SIGINT
        and SIGTERM (blocked by main for every thread) stop it. Then writes every
        log line and the error, if any, to out. Returns the exit status. */
    int run (RenderOptions options, std::ostream& out);
}
