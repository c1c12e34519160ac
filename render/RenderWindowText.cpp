/*
 * Turns file lists, preferences and the job's status into the strings and list items of the render
 * window. The functions keep no state and work from their arguments, apart from the checks that
 * look on disk for the output folder and for what it already holds. The estimate and the remaining
 * time share renderMinutesText, so both are rounded alike.
 */
#include "render/RenderWindowText.h"

#include "render/RenderNames.h"

#include <cmath>

juce::String renderMinutesText (double seconds)
{
    // 150 seconds are 2.5 minutes and give 2, while 210 seconds are 3.5 and give 4. 20 seconds
    // give 0, which is raised to 1 below.
    const auto m = (int64_t) std::nearbyint (seconds / 60.0);   // the default mode: halves to even
    if (m < 60)
        return juce::String (std::max<int64_t> (m, 1)) + " min";

    return juce::String (m / 60) + " h " + juce::String (m % 60).paddedLeft ('0', 2) + " min";
}

juce::String renderEstimateText (const RenderEstimate& e)
{
    return juce::String (e.songs) + (e.songs == 1 ? " song, " : " songs, ") + juce::String (e.passes)
         + " passes, about " + renderMinutesText (e.seconds);
}

juce::String renderStartProblem (const std::vector<juce::File>& files, const RenderPrefs& prefs)
{
    if (files.empty())                  return "Choose one or more MIDI files.";
    if (! prefs.folder.isDirectory())   return "Choose an output folder.";
    // The MIDI output and the input channels matter only to the external module, so an internal
    // render passes here.
    if (prefs.internal)                 return {};
    if (prefs.midiOut.isEmpty())        return "Choose the MIDI output.";
    if (prefs.input == 0)               return "Choose the input channels.";
    return {};
}

juce::StringArray renderOverwrites (const std::vector<juce::File>& files, const RenderPrefs& prefs)
{
    juce::StringArray list;
    for (const auto& f : files)
    {
        const auto name = renderOutputName (f, prefs.demo);
        if (prefs.folder.getChildFile (name + ".tavro").exists())
            list.add (name + ".tavro");
        if (prefs.keepWav && prefs.folder.getChildFile (name + "_wav").exists())
            list.add (name + "_wav (folder)");
    }
    return list;
}

juce::String renderOverwriteMessage (const juce::File& folder, const juce::StringArray& overwrites)
{
    juce::StringArray shown;
    for (int i = 0; i < overwrites.size() && i < 6; ++i)
        shown.add (overwrites[i]);

    auto list = shown.joinIntoString ("\n");
    // Eight overwrites show six names and then "... and 2 more".
    if (overwrites.size() > 6)
        list << "\n... and " << (overwrites.size() - 6) << " more";

    return "These already exist in " + folder.getFileName() + ":\n\n" + list + "\n\nOverwrite them?";
}

std::vector<RenderChannelItem> renderChannelItems (const juce::StringArray& names)
{
    if (names.isEmpty())
        return { { "This device has no inputs", 1 } };

    std::vector<RenderChannelItem> items { { "Choose the input channels...", 1 } };
    // Five channels give the pairs 2000 and 2002, and the fifth appears only as mono 1004. No item
    // uses id 0, which a ComboBox keeps for no selection.
    for (int i = 0; i + 1 < names.size(); i += 2)
        items.push_back ({ names[i] + " + " + names[i + 1] + " (stereo)", 2000 + i });
    for (int i = 0; i < names.size(); ++i)
        items.push_back ({ names[i] + " (mono)", 1000 + i });
    return items;
}

RenderProgressText renderProgressText (const RenderStatus& s, bool internal)
{
    RenderProgressText t;
    // While the total is still 0 the bar stays at 0 instead of dividing by zero.
    t.progress = s.totalSeconds > 0.0 ? juce::jlimit (0.0, 1.0, s.doneSeconds / s.totalSeconds) : 0.0;
    t.heading = ! s.finished ? "Rendering..." : (s.stopped ? "Stopped" : "Done");

    if (s.songCount >= 1)
        t.songLine = "Song " + juce::String (s.song) + " of " + juce::String (s.songCount) + ":  " + s.songName;

    if (s.finished)
        t.passLine = s.phase;
    else if (s.passCount < 1)
        t.passLine = "Preparing...";
    else
        t.passLine = "Pass " + juce::String (s.pass) + " of " + juce::String (s.passCount) + ":  " + s.passName
                   + "   (" + s.phase + ")";

    // With 2700 seconds of work left an internal render shows 3 min and an external one 45 min;
    // work done beyond the total counts as none left.
    if (! s.finished)
        t.timeLine = "About " + renderMinutesText (std::max (s.totalSeconds - s.doneSeconds, 0.0) / (internal ? 15.0 : 1.0))
                   + " left";

    t.log = s.log.joinIntoString ("\n");
    return t;
}

juce::String renderDelayText (double ms)
{
    return juce::String (ms, 1);
}

double renderDelayFromText (const juce::String& text)
{
    // The field shows one decimal, so a delay of 12.34 shown and read back becomes 12.3.
    return clampRenderDelayMs (text.trim().getDoubleValue());
}
