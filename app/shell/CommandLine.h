#pragma once

#include <juce_core/juce_core.h>

/** Reading the program's command line: tokens split at white space with
    double-quoted text kept together, and the song file it names. Message thread.
*/
namespace CommandLine
{
    /** Splits at blanks, tabs, carriage returns and line feeds; text between
        double quotes stays in one token together with its quotes. */
    juce::StringArray tokenize (const juce::String& commandLine);

    /** The token without its surrounding double quotes. */
    juce::String unquote (const juce::String& token);

    /** The first token naming an existing ".mid", ".midi", ".kar" or ".tavro"
        file (any case); a relative path counts from the working folder. None
        when no token does. */
    juce::File firstSongFile (const juce::String& commandLine);

    /** True when a token equals "--render-internal" and at least three more
        tokens follow it (a SoundFont, an output folder and one more). */
    bool asksForHeadlessRender (const juce::StringArray& tokens);
}
