#pragma once

#include <juce_core/juce_core.h>

/** The archive side of a song package: how entry names are normalised,
    which names are safe, how entries and side files are found and read, and
    how a stem's family and label follow from its name.

    Plain functions without state; any thread may call them, and several
    threads may read one juce::ZipFile opened on a file at once.
*/
namespace TavroPackage
{
    /** The normalised name of a junk or folder entry. */
    inline const char* const ignoredEntryName = "__ignored__/";

    /** Largest side file ("manifest.json", "tempo.json", ...) that is read. */
    constexpr juce::int64 maxSideFileBytes = 16 * 1024 * 1024;

    /** Largest MIDI entry that is read. */
    constexpr juce::int64 maxMidiEntryBytes = 64 * 1024 * 1024;

    /** Largest stem entry that is read whole into memory. */
    constexpr juce::int64 maxStemEntryBytes = juce::int64 (1) << 30;

    /** Entries under "__MACOSX/", ".DS_Store" and "._" files. */
    bool isMacJunk (const juce::String& name);

    /** Not empty, no "..", no ":", not starting with "/" or "\". */
    bool isSafeEntryName (const juce::String& name);

    /** The single top folder (with its "/") all real entries share, else empty. */
    juce::String commonTopFolder (const juce::ZipFile& archive);

    /** "\" made "/", the common top folder removed; junk and folders give ignoredEntryName. */
    juce::String normalisedEntryName (const juce::String& name, const juce::String& topFolder);

    /** The index of an entry by its stored name, else by its normalised name; -1 for
        an unsafe or unknown name. */
    int findEntry (const juce::ZipFile& archive, const juce::String& name);

    /** The normalised name of the first entry whose lower-cased normalised name
        equals lowerCaseName, else empty. */
    juce::String findEntryName (const juce::ZipFile& archive, const juce::String& lowerCaseName);

    enum class EntryRead { ok, missing, tooLarge };

    /** Reads entry index whole into bytes; more than maxBytes is refused. An entry
        that yields no bytes is missing. */
    EntryRead readEntry (juce::ZipFile& archive, int index, juce::int64 maxBytes, juce::MemoryBlock& bytes);

    /** Reads the entry found by findEntry (name) whole; true when it yields bytes.
        Entries above maxStemEntryBytes are refused. */
    bool readEntryBytes (juce::ZipFile& archive, const juce::String& name, juce::MemoryBlock& bytes);

    /** The family 0..7 of a stem file name, or -1 when the name is not a stem. */
    int stemFamilyFromName (const juce::String& name);

    /** The short label a numbered stem name carries ("3-Piano.flac" gives "Piano"). */
    juce::String stemLabelFromName (const juce::String& name);
}
