#pragma once

#include "app/setlists/SetlistStore.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The backup file of all setlists: an XML document with the root
    "tavrobackup" (version 1, the selected setlist) and one "setlist" element
    per setlist holding its songs as the settings do. Message thread.
*/
namespace SetlistBackup
{
    /** The name offered in the save chooser, on the desktop. */
    inline constexpr const char* defaultFileName = "tavro.backup";

    /** The backup document of these setlists. */
    std::unique_ptr<juce::XmlElement> makeDocument (const SetlistStore& store);

    /** The bytes of the file: the declaration and the framework's default text format. */
    juce::String documentText (const juce::XmlElement& root);

    /** The file a chosen name is written to: with the extension ".backup",
        replacing another extension. */
    juce::File fileFor (const juce::File& chosen);

    /** Writes the backup through a temporary file that replaces target only
        when completely written; false when that failed (target unchanged). */
    bool write (const juce::File& target, const SetlistStore& store);

    /** The parsed document, or null when the file is not XML or its root is
        not a backup. */
    std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** The number of setlists and of songs in a backup document. */
    struct Counts { int setlists = 0; int songs = 0; };
    Counts count (const juce::XmlElement& root);

    /** The texts the window shows around a backup and a restore. */
    juce::String backupFailedMessage (const juce::File& target);
    juce::String notABackupMessage (const juce::File& file);
    juce::String replaceQuestion (Counts counts);
}
