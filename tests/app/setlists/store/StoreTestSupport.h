#pragma once

// A scratch folder for one test, removed with everything in it afterwards,
// and small helpers to build setlists.

#include "app/setlists/SetlistStore.h"

#include <initializer_list>

namespace storetest
{

class TempFolder
{
public:
    // Parallel test processes must never share (and delete) one folder.
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tavro-store-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()), {}, false))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    /** An existing file; its time is whole seconds, as the file system keeps it. */
    juce::File makeFile (const juce::String& name, juce::int64 modifiedMs = 1600000000000LL) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText ("x");
        file.setLastModificationTime (juce::Time (modifiedMs));
        return file;
    }

    juce::File get (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

/** Test texts are UTF-8 literals; juce::String reads a plain char* as ASCII. */
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

inline SetlistStore::SongEntry entryFor (const juce::File& file, const juce::String& name = {})
{
    SetlistStore::SongEntry entry;
    entry.file = file;
    entry.name = name;
    return entry;
}

/** An entry as the scanner leaves it: measured at the file time given. */
inline SetlistStore::SongEntry measuredEntry (const juce::File& file, juce::int64 fileTime, double length,
                                              int lyrics, int chords, int midi, int audio)
{
    auto entry = entryFor (file);
    entry.fileTime = fileTime;
    entry.length = length;
    entry.lyrics = lyrics;
    entry.chords = chords;
    entry.midi = midi;
    entry.audio = audio;
    return entry;
}

/** A store with the given setlists, each holding entries named after their
    setlist and row ("A0", "A1", ...) for files /songs/<name>.mid. */
inline SetlistStore makeStore (std::initializer_list<std::pair<const char*, int>> setlists)
{
    SetlistStore store;
    int index = 0;
    for (auto& [name, songs] : setlists)
    {
        if (index > 0)
            store.addSetlist();
        store.renameSetlist (index, utf8 (name));
        for (int i = 0; i < songs; ++i)
        {
            const auto title = utf8 (name) + juce::String (i);
            store.getSetlists()[(size_t) index].songs.push_back (entryFor (juce::File ("/songs/" + title + ".mid")));
        }
        ++index;
    }
    store.selectSetlist (0);
    return store;
}

/** The display titles of a setlist's entries, joined by blanks. */
inline juce::String titles (const SetlistStore& store, int setlist)
{
    juce::StringArray names;
    for (auto& entry : store.getSetlists()[(size_t) setlist].songs)
        names.add (SetlistStore::displayTitle (entry));
    return names.joinIntoString (" ");
}

inline juce::String setlistNames (const SetlistStore& store)
{
    juce::StringArray names;
    for (auto& setlist : store.getSetlists())
        names.add (setlist.name);
    return names.joinIntoString (" ");
}

} // namespace storetest
