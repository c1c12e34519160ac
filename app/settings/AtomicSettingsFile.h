#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Saving files so that a crash or a full disk in the middle of a save leaves
    the previous file intact: the new content goes to a temporary file beside
    the target, is flushed to the disk and then renamed over the target.
    Used for the settings file and the setlist backup. Message thread.
*/
namespace AtomicSettingsFile
{
    /** Replaces target with the bytes; false (target unchanged) on any failure. */
    bool replaceWithData (const juce::File& target, const void* data, size_t size);

    /** Replaces target with the text in UTF-8. */
    bool replaceWithText (const juce::File& target, const juce::String& text);

    /** The file a juce::PropertiesFile in XML form holds for these values. */
    juce::String propertiesText (juce::PropertySet& values);

    /** Writes the store to its file in the framework's XML form and marks it
        saved; false when that failed. */
    bool save (juce::PropertiesFile& store);

    /** save() when the store has unsaved changes; true when nothing was due. */
    bool saveIfNeeded (juce::PropertiesFile& store);

    /** Options under which the framework never writes the file itself (no
        timed save, none on destruction), so that every save goes through here. */
    void leaveSavingToCaller (juce::PropertiesFile::Options& options);
}
