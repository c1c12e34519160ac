/*
 * Runs the list models without a window: a test fills the store with setSetlists(), calls a model
 * or a list box, and compares lastCall() with a text such as "moveSongs 0 2". Requests are
 * recorded but not carried out, apart from selecting a setlist, so the rows stay as they were
 * after a requested move or removal. The record grows until a test clears it, which has to happen
 * before checking that a later step asked for nothing.
 */
#pragma once

// A main window stand-in for the setlist and song lists: a real setlist store,
// a play position, and a record of every operation the lists ask for.

#include "app/setlists/SetlistLists.h"
#include "app/setlists/SetlistStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class FakeListHost : public SetlistListHost
{
public:
    SetlistStore store;
    // -1 means nothing is playing. The row counts within playingSetlist.
    int playingSetlist = -1, playingRow = -1;
    std::vector<std::string> calls;

    SetlistStore& getSetlistStore() override { return store; }
    // The first test keeps a setlist index of -1 from matching the idle value.
    bool isPlayingSetlist (int setlist) override { return playingSetlist >= 0 && setlist == playingSetlist; }
    // The row belongs to the setlist on view, so the same row number is not playing once another
    // setlist is selected.
    bool isPlayingSong (int row) override { return playingSetlist == store.getSelected() && row == playingRow; }

    void setlistSelected (int row) override             { record ("select", row); store.selectSetlist (row); }
    void addSetlist() override                          { record ("addSetlist"); }
    void duplicateSetlist (int index) override          { record ("duplicate", index); }
    void renameSetlist (int index) override             { record ("renameSetlist", index); }
    void clearSetlist (int index) override              { record ("clear", index); }
    void removeSetlistAt (int index) override           { record ("removeSetlist", index); }
    void moveSetlist (int from, int to) override        { record ("moveSetlist", from, to); }

    void activateSong (int row) override                { record ("activate", row); }
    void songFilesAdded() override                      { record ("filesAdded"); }
    // Rows are joined by commas and other numbers follow after a space: rows 0 and 2 moved to 3
    // give "moveSongs 0,2 3".
    void moveSongs (const juce::Array<int>& rows, int to) override { record ("moveSongs " + list (rows), to); }
    void moveSongsToSetlist (const juce::Array<int>& rows, int target, bool copy) override
    {
        // The copy flag is kept as the first word, so a test can tell the two from the text alone.
        record ((copy ? "copyTo " : "moveTo ") + list (rows), target);
    }
    void removeSongs (const juce::Array<int>& rows) override            { record ("remove " + list (rows)); }
    void renameSong (int row) override                                  { record ("renameSong", row); }
    void restoreFileNames (const juce::Array<int>& rows) override       { record ("restore " + list (rows)); }
    void setTransposeForRows (const juce::Array<int>& rows, int t) override { record ("transpose " + list (rows), t); }
    void setVolumeForRows (const juce::Array<int>& rows, int v) override    { record ("volume " + list (rows), v); }
    void revealFolder (const juce::File& folder) override  { record ("reveal " + folder.getFullPathName().toStdString()); }

    /** Replaces the store's setlists and selects one. */
    void setSetlists (std::vector<SetlistStore::Setlist> setlists, int selected = 0)
    {
        store.getSetlists() = std::move (setlists);
        // Comes after the replacement because the index refers to the new setlists.
        store.selectSetlist (selected);
    }

    // An empty text when nothing was recorded, so a comparison fails cleanly where back() on an
    // empty vector would be undefined.
    std::string lastCall() const { return calls.empty() ? std::string() : calls.back(); }

private:
    static std::string list (const juce::Array<int>& rows)
    {
        std::string text;
        // The text is empty only before the first row, so no comma leads or trails.
        for (auto r : rows)
            text += (text.empty() ? "" : ",") + std::to_string (r);
        return text;
    }

    void record (const std::string& name)                   { calls.push_back (name); }
    void record (const std::string& name, int a)            { calls.push_back (name + " " + std::to_string (a)); }
    void record (const std::string& name, int a, int b)     { calls.push_back (name + " " + std::to_string (a) + " " + std::to_string (b)); }
};

/** An entry for a file that is never read: only its fields matter. */
inline SetlistStore::SongEntry songEntry (const juce::String& path, double length = -1.0, bool missing = false)
{
    // The default length of -1 marks a song as unmeasured. Whether the file is missing is set by
    // the caller and not looked up on disk, so made-up paths work.
    SetlistStore::SongEntry entry;
    entry.file = juce::File (path);
    entry.length = length;
    entry.missing = missing;
    return entry;
}
