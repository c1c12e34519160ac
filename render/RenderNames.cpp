/*
 * Builds the labels and file names that the passes, the clean-up and the packaging share, so all
 * of them must get a stem's name from here.
 */
#include "render/RenderNames.h"

namespace
{
    const char* const words[] = { "drums", "bass", "guitars", "keys", "strings", "winds", "others" };
}

juce::String RenderNames::familyWord (int family)
{
    // The range check keeps words from being read out of bounds; family 7 gives an empty word.
    return family >= 0 && family < 7 ? juce::String (words[family]) : juce::String();
}

juce::String RenderNames::familyLabel (int family)
{
    return juce::String (family + 1) + " " + familyWord (family);
}

juce::String RenderNames::stemFileName (int family)
{
    return juce::String (family + 1) + "-" + familyWord (family) + ".wav";
}

juce::String RenderNames::delayJsonText (double delayMs)
{
    return "{\r\n  \"audioDelayMs\": " + juce::String (delayMs, 2) + "\r\n}\r\n";
}

bool RenderNames::writeDelayJson (const juce::File& file, double delayMs)
{
    // The nullptr leaves the CR LF line ends as they are.
    return file.replaceWithText (delayJsonText (delayMs), false, false, nullptr);
}

juce::String renderOutputName (const juce::File& midiFile, bool demo)
{
    return midiFile.getFileNameWithoutExtension() + (demo ? " (demo 30s)" : "");
}
