#pragma once

// The settings that the save-loop helper writes over and over and the crash
// test checks: generation g of a large set of setlists, each generation with
// different text, so a file mixed from two saves or cut short never matches.

#include "app/settings/AtomicSettingsFile.h"
#include "app/setlists/SetlistStore.h"

namespace saveloop
{

inline constexpr int setlistCount = 40;
inline constexpr int songsPerSetlist = 60;

inline SetlistStore makeGeneration (juce::int64 generation)
{
    SetlistStore store;
    TransportLogic::Show show;
    const auto tag = juce::String (generation);

    for (int n = 1; n < setlistCount; ++n)
        store.addSetlist();

    for (int n = 0; n < setlistCount; ++n)
    {
        store.renameSetlist (n, "Set " + juce::String (n) + " of generation " + tag);
        auto& songs = store.getSetlists()[(size_t) n].songs;
        for (int i = 0; i < songsPerSetlist; ++i)
        {
            SetlistStore::SongEntry entry;
            entry.file = juce::File ("/music/gen" + tag + "/set" + juce::String (n) + "/song " + juce::String (i) + ".mid");
            entry.name = (i % 3 == 0) ? "Song " + juce::String (i) + juce::String::fromUTF8 (" \xc3\xa9 ") + tag : juce::String();
            entry.transpose = (i % 25) - 12;
            entry.volume = (i % 37) - 24;
            entry.length = 180.5 + i;
            entry.fileTime = 1700000000000LL + generation;
            entry.lyrics = entry.chords = entry.midi = entry.audio = i % 2;
            songs.push_back (entry);
        }
    }
    store.selectSetlist ((int) (generation % setlistCount));
    return store;
}

/** Writes generation g into a set of values, as the helper does before each save. */
inline void writeGeneration (juce::PropertySet& values, juce::int64 generation)
{
    values.setValue ("generation", generation);
    makeGeneration (generation).save (values);
}

/** The complete file of generation g. */
inline juce::String expectedFile (juce::int64 generation)
{
    juce::PropertySet values;
    writeGeneration (values, generation);
    return AtomicSettingsFile::propertiesText (values);
}

} // namespace saveloop
