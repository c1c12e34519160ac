/*
 * Replaces a settings file that exists but does not read as settings. The work in run goes in a
 * fixed order: sweep leftovers, return early for a missing or readable file, copy the damaged
 * bytes aside, and only then touch the original. The File members record how far that got, and
 * alertText picks its sentences by which of them are set.
 */
#include "app/settings/SettingsRecovery.h"

#include "app/settings/AtomicSettingsFile.h"

const char* const SettingsRecovery::alertTitle = "Settings file damaged";

juce::String SettingsRecovery::alertText() const
{
    auto text = "The settings file " + damaged.getFullPathName() + " could not be read.\n";
    text += keptAs != juce::File() ? "Its bytes are kept in " + keptAs.getFullPathName() + ".\n\n"
                                   : juce::String ("Its bytes could not be kept.\n\n");
    if (previous != juce::File())
        text += "The setlists and settings come from the previous save (" + previous.getFullPathName() + ").";
    else
        text += "There is no previous save: Tavro starts with the default settings.";
    return text;
}

juce::File SettingsRecovery::unusedKeepName (const juce::File& settingsFile, juce::Time now)
{
    const auto base = settingsFile.getFileName() + ".unreadable-" + now.formatted ("%Y%m%d-%H%M%S");
    auto candidate = settingsFile.getSiblingFile (base);
    // Counting starts at 2: with the plain name and "-2" taken, the result ends in "-3".
    for (int n = 2; candidate.exists(); ++n)
        candidate = settingsFile.getSiblingFile (base + "-" + juce::String (n));
    return candidate;
}

SettingsRecovery SettingsRecovery::run (const juce::File& settingsFile, juce::Time now)
{
    SettingsRecovery result;
    // Swept before the early return below, so leftovers go even when the settings file is missing
    // or reads well.
    for (auto& file : settingsFile.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        if (AtomicSettingsFile::isLeftoverOf (settingsFile, file) && file.deleteFile())
            ++result.leftoversRemoved;

    if (! settingsFile.existsAsFile() || AtomicSettingsFile::readsAsSettings (settingsFile))
        return result;

    result.damaged = settingsFile;
    // Another program may still hold the name the clock gives: try a few.
    for (int attempt = 0; attempt < 3 && result.keptAs == juce::File(); ++attempt)
    {
        // Worked out afresh on each pass, so a name taken since the last one is stepped over.
        const auto name = unusedKeepName (settingsFile, now);
        if (AtomicSettingsFile::keepCopy (settingsFile, name))
            result.keptAs = name;
    }
    // Bytes that could not be kept are not replaced either.
    if (result.keptAs == juce::File())
        return result;

    const auto previous = AtomicSettingsFile::previousFileOf (settingsFile);
    juce::MemoryBlock bytes;
    // The previous save is checked and loaded before the damaged file is overwritten. If a step
    // fails, the damaged file is deleted, since its bytes are already in keptAs and the store then
    // finds no file.
    if (AtomicSettingsFile::readsAsSettings (previous) && previous.loadFileAsData (bytes)
        && AtomicSettingsFile::replaceWithData (settingsFile, bytes.getData(), bytes.getSize()))
        result.previous = previous;
    else
        settingsFile.deleteFile();
    return result;
}
