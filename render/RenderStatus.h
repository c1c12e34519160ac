#pragma once

#include <juce_core/juce_core.h>

/** The progress record of a render job, a plain value: the job keeps one
    under its lock and hands out copies. Default-constructed it is all false,
    0 and empty.
*/
struct RenderStatus
{
    bool running = false;       // from the job's construction until it ends
    bool finished = false;      // once the job has ended, whatever the outcome
    bool stopped = false;       // the end came from a stop request
    int song = 0;               // 1-based among the rendered songs; 0 before the first
    int songCount = 0;          // files that have notes
    int pass = 0;               // 1-based within the song; 0 before its first pass
    int passCount = 0;          // the current song's families with notes
    juce::String songName;      // renderOutputName of the current song
    juce::String passName;      // "1 drums", "2 bass", ...
    juce::String phase;         // "", "Rendering", "Recording", "Making the .tavro", "Stopped", "Done"
    double doneSeconds = 0.0;   // work done, in the measure of totalSeconds
    double totalSeconds = 0.0;  // work of the whole job, fixed after the scan
    juce::StringArray log;      // lines for the user, in order
    juce::String error;         // the error that ended the job; empty otherwise
};
