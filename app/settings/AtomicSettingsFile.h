#pragma once

#include "app/settings/SettingsXml.h"

#include <juce_data_structures/juce_data_structures.h>

/** Saving files so that a crash or a full disk in the middle of a save leaves
    the previous file intact: the new content goes to a temporary file beside
    the target, is flushed to the disk and then renamed over the target.
    Used for the settings file and the setlist backup. Message thread, and
    before the settings store exists at start-up.
*/
namespace AtomicSettingsFile
{
    /** Replaces target with the bytes; false (target unchanged) on any failure. */
    bool replaceWithData (const juce::File& target, const void* data, size_t size);

    /** Replaces target with the text in UTF-8. */
    bool replaceWithText (const juce::File& target, const juce::String& text);

    /** The file a juce::PropertiesFile in XML form holds for these values,
        except that a value is written as XML only when SettingsXml reads it
        back (else as text), so that every file saved reads as settings. */
    juce::String propertiesText (juce::PropertySet& values);

    /** Writes the store to its file in the framework's XML form and marks it
        saved; false when that failed. The file it replaces, when that reads
        as settings, becomes previousFileOf the file first, so that at every
        step of a save one whole settings file is on the disk. */
    bool save (juce::PropertiesFile& store);

    /** "<name>.settings.previous" beside "<name>.settings". */
    juce::File previousFileOf (const juce::File& settingsFile);

    /** A settings file larger than this is not read at all. */
    inline constexpr juce::int64 largestSettingsFile = SettingsXml::largestFile;

    /** True when the file is at most largestSettingsFile bytes of XML whose
        root is the framework's settings document (read by SettingsXml). */
    bool readsAsSettings (const juce::File& file);

    /** Puts a copy of the bytes of source at destination, which must not
        exist yet (a hard link where the file system has them); the copy is
        complete before it has its name. False when destination exists or
        the copy failed. */
    bool keepCopy (const juce::File& source, const juce::File& destination);

    /** True for the temporary files a save beside this settings file makes
        ("<name>_temp<hex>.settings"), which a killed save leaves behind. */
    bool isLeftoverOf (const juce::File& settingsFile, const juce::File& candidate);

    /** save() when the store has unsaved changes; true when nothing was due. */
    bool saveIfNeeded (juce::PropertiesFile& store);

    /** Options under which the framework never writes the file itself (no
        timed save, none on destruction), so that every save goes through here. */
    void leaveSavingToCaller (juce::PropertiesFile::Options& options);
}
