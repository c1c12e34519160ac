#pragma once

#include <juce_core/juce_core.h>

/** What start-up does with the settings file before the store reads it:
    removes the temporary files of a killed save; keeps a file that exists
    but does not read as settings byte for byte under a name never used
    again, and puts the previous save in its place (or, without one, lets
    the store start with defaults). A missing file is left missing. Message
    thread, before the settings store is opened.
*/
struct SettingsRecovery
{
    juce::File damaged;         ///< the unreadable settings file; none when it read or was missing
    juce::File keptAs;          ///< where its bytes are; none when they could not be kept
    juce::File previous;        ///< the previous save now in its place; none without one
    int leftoversRemoved = 0;   ///< temporary files of killed saves

    /** True when the user must hear of it: a settings file was damaged. */
    bool needsTelling() const   { return damaged != juce::File(); }

    /** The alert's title and text. */
    static const char* const alertTitle;
    juce::String alertText() const;

    /** Examines and mends the settings file; now names the kept copy. */
    static SettingsRecovery run (const juce::File& settingsFile, juce::Time now);

    /** "<name>.settings.unreadable-<yyyymmdd-hhmmss>", with "-2", "-3" ...
        added when that exists. */
    static juce::File unusedKeepName (const juce::File& settingsFile, juce::Time now);
};
