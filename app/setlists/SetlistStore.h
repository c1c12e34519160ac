#pragma once

#include "app/setlists/SetlistModel.h"
#include "engine/TransportLogic.h"
#include "remote/SetlistSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** The setlists of the main window and the selected one: reading and writing
    them in the settings, and every edit of setlists and songs. It has no
    widgets: the window shows its data, asks the user, then calls an operation
    and refreshes its lists when the operation reports a change.

    Edits that move, insert or remove setlists or songs take where the show
    stands (the transport's TransportLogic::Show) and keep its playing row,
    its queued setlist row and its resume point on the songs they meant, or
    forget them when those songs are gone.

    Message thread only. An index out of range makes an operation do nothing.
*/
class SetlistStore
{
public:
    using SongEntry = ::SongEntry;
    using Setlist = ::Setlist;

    SetlistStore();

    /** The most setlists read from the settings, against a corrupt count. */
    static constexpr int maxStoredSetlists = 10000;

    //==============================================================================
    const std::vector<Setlist>& getSetlists() const noexcept   { return setlists; }
    /** For the song-info results, which fill in measured values. */
    std::vector<Setlist>& getSetlists() noexcept               { return setlists; }
    int getSelected() const noexcept                           { return selected; }
    bool isValidSetlist (int index) const noexcept;
    bool isValidRow (int setlist, int row) const noexcept;

    /** The selected setlist, null when there is none. */
    const Setlist* getSelectedSetlist() const noexcept;

    //==============================================================================
    /** Reads the setlists and the selection from the settings. A setlist kept in
        the older key layout is converted and its old keys removed; the result is
        then true and the caller must save the settings at once. */
    bool load (juce::PropertySet& settings);

    /** Writes the selection, the count, every setlist's name and songs, and
        removes the keys of setlists that no longer exist. The caller saves the file. */
    void save (juce::PropertySet& settings) const;

    /** Appends one "s" element per entry to parent. */
    static void writeSongElements (juce::XmlElement& parent, const Setlist& setlist);

    /** The entries of the "s" children of a songs element; the cached values
        of an entry count only while its file still has the time they were taken at. */
    static std::vector<SongEntry> readSongElements (const juce::XmlElement& songs);

    /** What the web server shows of the setlists. */
    std::vector<SetlistSnapshot> makeWebSetlists() const;

    /** Replaces every setlist with those of a backup (already confirmed):
        writes them into the settings, forgets where the show stands and reads
        them back. The caller stops playback first, clears its queued entry
        and saves afterwards. */
    void applyBackup (const juce::XmlElement& root, juce::PropertySet& settings, TransportLogic::Show& show);

    //==============================================================================
    // Setlists. Each returns true when it changed something.

    /** Selects a setlist; false when the row is out of range. */
    bool selectSetlist (int index);

    /** Appends an empty "Setlist N" (the smallest free N) and selects it. */
    void addSetlist();

    /** Inserts a copy named "<name> copy" (or "<name> copy 2", ...) after it and selects it. */
    bool duplicateSetlist (int index, TransportLogic::Show& show);

    /** An empty name is refused. */
    bool renameSetlist (int index, const juce::String& newName);

    /** Removes all songs of a setlist (already confirmed). */
    bool clearSetlist (int index, TransportLogic::Show& show);

    /** True when the setlist exists and is not the only one. */
    bool canRemoveSetlist (int index) const noexcept;

    /** Removes a setlist (already confirmed when it had songs); never the only one. */
    bool eraseSetlist (int index, TransportLogic::Show& show);

    /** Moves a setlist so that it stands before insertBefore (0..count). */
    bool moveSetlist (int from, int insertBefore, TransportLogic::Show& show);

    //==============================================================================
    // Songs; rows are rows of the selected setlist.

    /** A file that a setlist accepts: an existing ".mid", ".midi", ".kar" or ".tavro" file. */
    static bool isSongFile (const juce::File& file);

    /** True when any of the paths has one of the song extensions. */
    static bool hasSongFileExtension (const juce::StringArray& paths);

    /** Appends a new entry for a song file to the selected setlist. */
    bool addFile (const juce::File& file);

    /** Moves the rows as one block before insertBefore; returns the rows they
        then occupy, empty when nothing moved. */
    juce::Range<int> moveSongs (const juce::Array<int>& rows, int insertBefore, TransportLogic::Show& show);

    /** Appends the rows' entries to another setlist, and removes them here unless copying. */
    bool moveSongsToSetlist (const juce::Array<int>& rows, int targetSetlist, bool copy, TransportLogic::Show& show);

    /** Removes the rows; returns the number removed and the row to select then (-1: none). */
    struct Removal { int removed = 0; int rowToSelect = -1; };
    Removal removeSongs (const juce::Array<int>& rows, TransportLogic::Show& show);

    /** Renames the entry at row when it still holds the expected file; an empty
        name or the file's own name clears the name. */
    bool renameSong (int row, const juce::File& expected, const juce::String& newName);

    /** Clears the names of the rows. */
    bool restoreFileNames (const juce::Array<int>& rows);

    /** Gives every row the transpose or the volume (clamped). */
    bool setTransposeForRows (const juce::Array<int>& rows, int semitones);
    bool setVolumeForRows (const juce::Array<int>& rows, int dB);

    /** Stores a transpose or a volume in one entry of any setlist. */
    bool setEntryTranspose (int setlist, int row, int semitones);
    bool setEntryVolume (int setlist, int row, int dB);

    /** Sets every entry's missing flag, in all setlists. */
    void updateMissingFlags();

    //==============================================================================
    /** The name shown for an entry: its name, else its file name without extension. */
    static juce::String displayTitle (const SongEntry& entry);

    /** The header above the song list: "Songs (n)", or "Songs" for an empty or absent setlist. */
    juce::String songsHeaderText() const;

    /** The confirmation texts of removing a setlist and of removing all its songs. */
    static juce::String removeSetlistQuestion (const Setlist& setlist);
    static juce::String clearSetlistQuestion (const Setlist& setlist);

    /** Sorted, without duplicates and rows outside 0..count-1. */
    static std::vector<int> cleanRows (const juce::Array<int>& rows, int count);

private:
    std::vector<Setlist> setlists;
    int selected = 0;

    void clampSelection() noexcept;
    bool changeRows (const juce::Array<int>& rows, const std::function<void (SongEntry&)>& change);
    juce::String firstFreeName (const juce::String& stem, bool numberAlways) const;
};

/** Transpose and volume of a song: the ranges and the labels of the transport. */
namespace SongLevels
{
    /** -12..+12 semitones; always 0 for a song with audio stems. */
    int clampTranspose (int semitones, bool songHasStems) noexcept;
    /** -24..+12 dB. */
    int clampVolume (int dB) noexcept;
    /** "+3", "0", "-3". */
    juce::String transposeLabel (int semitones);
    /** "+3 dB", "0 dB", "-3 dB". */
    juce::String volumeLabel (int dB);
}
