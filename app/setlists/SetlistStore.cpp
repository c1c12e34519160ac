#include "app/setlists/SetlistStore.h"

#include "app/settings/SettingsKeys.h"
#include "app/settings/SettingsXml.h"
#include "engine/SongInfoScanner.h"

#include <algorithm>

namespace
{
    using SongEntry = SetlistStore::SongEntry;

    // Builds the key of one setlist field: index 2 with ".name" gives "setlist.2.name".
    juce::String setlistKey (int index, const char* suffix)
    {
        return "setlist." + juce::String (index) + suffix;
    }

    // Key of the older layout: setlist 0, song 3 and ".length" give "setlist.0.song.3.length".
    // Without a suffix it is the key that holds the song's path.
    juce::String oldSongKey (int setlist, int song, const char* suffix = "")
    {
        return "setlist." + juce::String (setlist) + ".song." + juce::String (song) + suffix;
    }

    // The per-song fields of the older layout, listed so that readOlderLayout() can delete them
    // all. A suffix missing here would leave its keys behind in the settings.
    const char* const oldSongSuffixes[] { ".name", ".transpose", ".fileTime", ".length",
                                          ".lyrics", ".chords", ".midi", ".audio" };

    // Milliseconds, as the song-info scanner measures: whole seconds would miss a rewrite within one.
    int64_t currentFileTime (const juce::File& file)
    {
        return SongInfoScanner::fileTimeMs (file);
    }

    // Cached measurements only hold while the file is unchanged since they were taken.
    void keepMeasurementsIfCurrent (SongEntry& entry, int64_t storedTime, double length,
                                    int lyrics, int chords, int midi, int audio)
    {
        // A stored time of 0 counts as "never measured". Without that test it would match whenever
        // the current time also came back as 0, and the values beside it would be taken as
        // measured. On any mismatch the entry keeps its default values.
        if (storedTime == 0 || storedTime != currentFileTime (entry.file))
            return;

        entry.fileTime = storedTime;
        entry.length = length;
        entry.lyrics = lyrics;
        entry.chords = chords;
        entry.midi = midi;
        entry.audio = audio;
    }

    // Reads the songs of a setlist stored as one key per field and deletes those keys on the way.
    // Afterwards the returned vector is the sole holder of the data until save() writes it as XML.
    std::vector<SongEntry> readOlderLayout (juce::PropertySet& settings, int setlist)
    {
        std::vector<SongEntry> songs;
        // Every stored song has a key of its own: a corrupt count cannot ask for more.
        const int count = juce::jlimit (0, settings.getAllProperties().size(),
                                        settings.getIntValue (setlistKey (setlist, ".songCount"), 0));

        for (int i = 0; i < count; ++i)
        {
            const auto path = settings.getValue (oldSongKey (setlist, i));

            if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            {
                SongEntry entry;
                entry.file = juce::File (path);
                entry.name = settings.getValue (oldSongKey (setlist, i, ".name"));
                entry.transpose = settings.getIntValue (oldSongKey (setlist, i, ".transpose"), 0);
                keepMeasurementsIfCurrent (entry,
                                           settings.getValue (oldSongKey (setlist, i, ".fileTime"), "0").getLargeIntValue(),
                                           settings.getDoubleValue (oldSongKey (setlist, i, ".length"), -1.0),
                                           settings.getIntValue (oldSongKey (setlist, i, ".lyrics"), -1),
                                           settings.getIntValue (oldSongKey (setlist, i, ".chords"), -1),
                                           settings.getIntValue (oldSongKey (setlist, i, ".midi"), -1),
                                           settings.getIntValue (oldSongKey (setlist, i, ".audio"), -1));
                songs.push_back (std::move (entry));
            }

            // Runs for skipped entries too, so a song with an empty or relative path leaves no
            // keys behind either.
            settings.removeValue (oldSongKey (setlist, i));
            for (auto* suffix : oldSongSuffixes)
                settings.removeValue (oldSongKey (setlist, i, suffix));
        }

        settings.removeValue (setlistKey (setlist, ".songCount"));
        return songs;
    }

    // The index N of a "setlist.N..." key, -1 for any other key.
    int setlistIndexOfKey (const juce::String& key)
    {
        // The dot is part of the test, so "setlistCount" is not mistaken for a setlist's key.
        if (! key.startsWith ("setlist."))
            return -1;

        // 8 is the length of "setlist.": "setlist.12.songsXml" leaves "12".
        const auto digits = key.substring (8).upToFirstOccurrenceOf (".", false, false);
        // Nine digits at most keep the number within an int, since 999999999 still fits.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
            return -1;

        return digits.getIntValue();
    }

    //==============================================================================
    // Keeping the show's positions on the songs they meant while setlists and
    // rows move. A map gives each old index its new one, -1 when it is gone.

    int mapped (const std::vector<int>& map, int index)
    {
        // An index outside the map comes back unchanged, so a position that is already -1 stays
        // -1.
        return index >= 0 && index < (int) map.size() ? map[(size_t) index] : index;
    }

    // Clears the flag together with both indices, so that no half-valid position remains.
    void forgetPlaying (TransportLogic::Show& show)
    {
        show.playingFromSetlist = false;
        show.playingSetlist = show.playingRow = -1;
    }

    void forgetResume (TransportLogic::Show& show)
    {
        show.resumeValid = false;
        show.resumeSetlist = show.resumeRow = -1;
    }

    // Drops the queued song as a whole, including its length, which belonged to the row that is
    // gone.
    void forgetQueuedRow (TransportLogic::Show& show)
    {
        show.queuedValid = false;
        show.queuedIsSetlistRow = false;
        show.queuedSetlist = show.queuedRow = -1;
        show.queuedLength = -1.0;
    }

    // A queued song that did not come from a setlist row has no index to adjust, so the remap
    // functions leave it alone.
    bool queuesSetlistRow (const TransportLogic::Show& show)
    {
        return show.queuedValid && show.queuedIsSetlistRow;
    }

    // Applies a setlist map to the three positions independently: one may be forgotten while the
    // others move. Row numbers stay as they are, because a setlist keeps its rows when it changes
    // place.
    void remapSetlists (TransportLogic::Show& show, const std::vector<int>& map)
    {
        if (show.playingSetlist >= 0)
        {
            show.playingSetlist = mapped (map, show.playingSetlist);
            if (show.playingSetlist < 0)
                forgetPlaying (show);
        }

        if (show.resumeValid && show.resumeSetlist >= 0)
        {
            show.resumeSetlist = mapped (map, show.resumeSetlist);
            if (show.resumeSetlist < 0)
                forgetResume (show);
        }

        if (queuesSetlistRow (show) && show.queuedSetlist >= 0)
        {
            show.queuedSetlist = mapped (map, show.queuedSetlist);
            if (show.queuedSetlist < 0)
                forgetQueuedRow (show);
        }
    }

    // Applies a row map to the positions that lie in the given setlist; those in other setlists
    // are untouched. The setlist index must be the one Show holds at this moment, so a setlist
    // move has to be remapped before rows are.
    void remapRows (TransportLogic::Show& show, int setlist, const std::vector<int>& map)
    {
        if (show.playingSetlist == setlist && show.playingRow >= 0)
        {
            show.playingRow = mapped (map, show.playingRow);
            if (show.playingRow < 0)
                forgetPlaying (show);
        }

        if (show.resumeValid && show.resumeSetlist == setlist && show.resumeRow >= 0)
        {
            show.resumeRow = mapped (map, show.resumeRow);
            if (show.resumeRow < 0)
                forgetResume (show);
        }

        if (queuesSetlistRow (show) && show.queuedSetlist == setlist && show.queuedRow >= 0)
        {
            show.queuedRow = mapped (map, show.queuedRow);
            if (show.queuedRow < 0)
                forgetQueuedRow (show);
        }
    }

    // The map of erasing the given rows (sorted) out of count rows.
    std::vector<int> mapAfterErasing (const std::vector<int>& erased, int count)
    {
        // Walks the rows and the erased list side by side, which is why the list must be sorted
        // and free of duplicates. Erasing 1 and 3 out of 5 rows gives 0, -1, 1, -1, 2.
        std::vector<int> map ((size_t) count);
        int next = 0;
        size_t e = 0;
        for (int row = 0; row < count; ++row)
        {
            if (e < erased.size() && erased[e] == row)
            {
                map[(size_t) row] = -1;
                ++e;
            }
            else
            {
                map[(size_t) row] = next++;
            }
        }
        return map;
    }
}

//==============================================================================
SetlistStore::SetlistStore()
{
    // Starts with one empty setlist, so that index 0 is valid before anything is loaded.
    setlists.push_back ({ defaultSetlistName (0), {} });
}

bool SetlistStore::isValidSetlist (int index) const noexcept
{
    return index >= 0 && index < (int) setlists.size();
}

bool SetlistStore::isValidRow (int setlist, int row) const noexcept
{
    return isValidSetlist (setlist) && row >= 0 && row < (int) setlists[(size_t) setlist].songs.size();
}

// Null when the selection points at no setlist; callers have to test for it. The pointer goes
// stale once the vector of setlists changes.
const SetlistStore::Setlist* SetlistStore::getSelectedSetlist() const noexcept
{
    return isValidSetlist (selected) ? &setlists[(size_t) selected] : nullptr;
}

void SetlistStore::clampSelection() noexcept
{
    // The inner max keeps the upper bound at 0 for an empty vector, since std::clamp needs a low
    // bound no greater than the high one.
    selected = std::clamp (selected, 0, std::max (0, (int) setlists.size() - 1));
}

//==============================================================================
bool SetlistStore::load (juce::PropertySet& settings)
{
    bool convertedOlderLayout = false;
    setlists.clear();

    // A corrupt count must not ask for billions of setlists.
    const int count = juce::jlimit (0, maxStoredSetlists, settings.getIntValue ("setlistCount", 0));
    for (int n = 0; n < count; ++n)
    {
        Setlist setlist;
        setlist.name = settings.getValue (setlistKey (n, ".name"), defaultSetlistName (n));

        if (auto songs = SettingsXml::parse (settings.getValue (setlistKey (n, ".songsXml"))))
        {
            setlist.songs = readSongElements (*songs);
        }
        else
        {
            setlist.songs = readOlderLayout (settings, n);
            convertedOlderLayout = true;
        }

        setlists.push_back (std::move (setlist));
    }

    if (setlists.empty())
        setlists.push_back ({ defaultSetlistName (0), {} });

    selected = settings.getIntValue ("selectedSetlist", 0);
    clampSelection();
    updateMissingFlags();
    return convertedOlderLayout;
}

// Writes each setlist under its current index, so a reordering rewrites the keys of all of them
// and needs no separate bookkeeping.
void SetlistStore::save (juce::PropertySet& settings) const
{
    const int count = (int) setlists.size();
    settings.setValue ("selectedSetlist", selected);
    settings.setValue ("setlistCount", count);

    for (int n = 0; n < count; ++n)
    {
        juce::XmlElement songs ("songs");
        writeSongElements (songs, setlists[(size_t) n]);
        settings.setValue (setlistKey (n, ".name"), setlists[(size_t) n].name);
        settings.setValue (setlistKey (n, ".songsXml"), &songs);
    }

    // A removed setlist must not come back when the count grows again.
    const auto keys = settings.getAllProperties().getAllKeys();
    // Works on a copy of the key list, because removeValue() changes the property set during the
    // loop. With two setlists left, "setlist.2.name" goes and "setlist.1.name" stays; other keys
    // yield -1 and are never removed here.
    for (auto& key : keys)
        if (setlistIndexOfKey (key) >= count)
            settings.removeValue (key);
}

// Writes one "s" element per song, in row order. Name, transpose and volume are left out at their
// neutral values, which readSongElements() puts back as its defaults.
void SetlistStore::writeSongElements (juce::XmlElement& parent, const Setlist& setlist)
{
    for (auto& entry : setlist.songs)
    {
        auto* s = parent.createNewChildElement ("s");
        s->setAttribute ("file", entry.file.getFullPathName());
        if (entry.name.isNotEmpty())
            s->setAttribute ("name", entry.name);
        if (entry.transpose != 0)
            s->setAttribute ("transpose", entry.transpose);
        if (entry.volume != 0)
            s->setAttribute ("volume", entry.volume);
        // Stored as text because it is a 64-bit number of milliseconds, too large for an int
        // attribute; reading it back uses getLargeIntValue() to match.
        s->setAttribute ("fileTime", juce::String (entry.fileTime));
        s->setAttribute ("length", entry.length);
        s->setAttribute ("lyrics", entry.lyrics);
        s->setAttribute ("chords", entry.chords);
        s->setAttribute ("midi", entry.midi);
        s->setAttribute ("audio", entry.audio);
    }
}

// The counterpart of writeSongElements(). Foreign elements and songs without an absolute path are
// skipped, so later songs move up a row. A song whose file is not there is kept.
std::vector<SetlistStore::SongEntry> SetlistStore::readSongElements (const juce::XmlElement& songs)
{
    std::vector<SongEntry> entries;
    for (auto* s : songs.getChildIterator())
    {
        if (! s->getTagName().equalsIgnoreCase ("s"))
            continue;

        const auto path = s->getStringAttribute ("file");
        // A relative path would resolve against the working folder (and JUCE asserts on it).
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        SongEntry entry;
        entry.file = juce::File (path);
        entry.name = s->getStringAttribute ("name");
        entry.transpose = s->getIntAttribute ("transpose", 0);
        entry.volume = s->getIntAttribute ("volume", 0);
        // Checks the file's time on disk for each song, so measurements of a file changed since
        // the last save are dropped here.
        keepMeasurementsIfCurrent (entry,
                                   s->getStringAttribute ("fileTime", "0").getLargeIntValue(),
                                   s->getDoubleAttribute ("length", -1.0),
                                   s->getIntAttribute ("lyrics", -1),
                                   s->getIntAttribute ("chords", -1),
                                   s->getIntAttribute ("midi", -1),
                                   s->getIntAttribute ("audio", -1));
        entries.push_back (std::move (entry));
    }
    return entries;
}

// Builds an independent copy of all setlists. Titles and seconds are filled in step, so the same
// position in both belongs to the same song.
std::vector<SetlistSnapshot> SetlistStore::makeWebSetlists() const
{
    std::vector<SetlistSnapshot> lists;
    for (auto& setlist : setlists)
    {
        SetlistSnapshot snapshot;
        snapshot.name = setlist.name.toStdString();
        for (auto& entry : setlist.songs)
        {
            snapshot.titles.push_back (displayTitle (entry).toStdString());
            snapshot.seconds.push_back (entry.length);
        }
        lists.push_back (std::move (snapshot));
    }
    return lists;
}

// Replaces all setlists with those of a backup by writing them to the settings and loading from
// there, so that a backup passes through the same checks as a normal start.
void SetlistStore::applyBackup (const juce::XmlElement& root, juce::PropertySet& settings, TransportLogic::Show& show)
{
    int count = 0;
    for (auto* setlist : root.getChildIterator())
    {
        if (! setlist->getTagName().equalsIgnoreCase ("setlist"))
            continue;

        juce::XmlElement songs ("songs");
        // Each song element is deep-copied, because the original belongs to the backup tree and
        // addChildElement() takes ownership of what it is given.
        for (auto* s : setlist->getChildIterator())
            if (s->getTagName().equalsIgnoreCase ("s"))
                songs.addChildElement (new juce::XmlElement (*s));

        // Numbered by accepted setlists, not by position among the children, so foreign elements
        // leave no gap in the keys that load() counts through.
        settings.setValue (setlistKey (count, ".name"), setlist->getStringAttribute ("name", defaultSetlistName (count)));
        settings.setValue (setlistKey (count, ".songsXml"), &songs);
        ++count;
    }

    settings.setValue ("setlistCount", count);
    settings.setValue ("selectedSetlist", root.getIntAttribute ("selected", 0));

    // The old positions referred to setlists that are being replaced, so the show is reset instead
    // of remapped.
    show = {};
    load (settings);
}

//==============================================================================
bool SetlistStore::selectSetlist (int index)
{
    if (! isValidSetlist (index))
        return false;

    selected = index;
    return true;
}

// Returns a name no setlist has yet. With numberAlways, "Setlist 1" and "Setlist 3" taken,
// "Setlist" gives "Setlist 2". Without it the bare stem is tried first and numbering starts at 2:
// "Gig copy", then "Gig copy 2". The comparison is case-sensitive.
juce::String SetlistStore::firstFreeName (const juce::String& stem, bool numberAlways) const
{
    auto taken = [this] (const juce::String& name)
    {
        return std::any_of (setlists.begin(), setlists.end(), [&] (const Setlist& s) { return s.name == name; });
    };

    if (! numberAlways && ! taken (stem))
        return stem;

    for (int n = numberAlways ? 1 : 2;; ++n)
        if (const auto name = stem + " " + juce::String (n); ! taken (name))
            return name;
}

// Appends at the end, so no existing index shifts and the show needs no remapping.
void SetlistStore::addSetlist()
{
    setlists.push_back ({ firstFreeName ("Setlist", true), {} });
    selected = (int) setlists.size() - 1;
}

bool SetlistStore::duplicateSetlist (int index, TransportLogic::Show& show)
{
    if (! isValidSetlist (index))
        return false;

    // A full copy, taken before the insertion, which may move the vector's elements in memory.
    auto copy = setlists[(size_t) index];
    copy.name = firstFreeName (copy.name + " copy", false);
    setlists.insert (setlists.begin() + index + 1, std::move (copy));

    // The map covers the setlists as they were before the insertion, hence the size minus one.
    // Duplicating 1 of 3 gives 0, 1, 3: a show position in the duplicated setlist stays with the
    // original.
    std::vector<int> map (setlists.size() - 1);
    for (int i = 0; i < (int) map.size(); ++i)
        map[(size_t) i] = i > index ? i + 1 : i;
    remapSetlists (show, map);

    selected = index + 1;
    return true;
}

// Refuses an empty name, unlike renameSong(), where an empty name brings back the file name.
// Duplicate names are accepted.
bool SetlistStore::renameSetlist (int index, const juce::String& newName)
{
    if (! isValidSetlist (index) || newName.isEmpty())
        return false;

    setlists[(size_t) index].name = newName;
    return true;
}

// Returns false for a setlist that is already empty, so true means that songs were removed.
bool SetlistStore::clearSetlist (int index, TransportLogic::Show& show)
{
    if (! isValidSetlist (index) || setlists[(size_t) index].songs.empty())
        return false;

    auto& songs = setlists[(size_t) index].songs;
    // A map of nothing but -1 forgets every position in this setlist. It has to be made before
    // clear(), while the size still tells the number of rows.
    remapRows (show, index, std::vector<int> (songs.size(), -1));
    songs.clear();
    return true;
}

// The last setlist cannot be removed, which keeps the vector from becoming empty.
bool SetlistStore::canRemoveSetlist (int index) const noexcept
{
    return isValidSetlist (index) && setlists.size() > 1;
}

bool SetlistStore::eraseSetlist (int index, TransportLogic::Show& show)
{
    if (! canRemoveSetlist (index))
        return false;

    // Sized before the erase, so it covers every old index. Removing 1 of 4 gives 0, -1, 1, 2.
    std::vector<int> map (setlists.size());
    for (int i = 0; i < (int) map.size(); ++i)
        map[(size_t) i] = i == index ? -1 : (i > index ? i - 1 : i);

    setlists.erase (setlists.begin() + index);
    remapSetlists (show, map);

    // Keeps the selection on the same setlist when one before it goes. When the selected one
    // itself goes, the index stays and means the next setlist; if there is none, clampSelection()
    // steps back to the new last one.
    if (index < selected)
        --selected;
    clampSelection();
    return true;
}

// insertBefore is a gap between setlists as they stand before the move, from 0 (in front of the
// first) to the count (after the last).
bool SetlistStore::moveSetlist (int from, int insertBefore, TransportLogic::Show& show)
{
    if (! isValidSetlist (from))
        return false;

    const int count = (int) setlists.size();
    insertBefore = std::clamp (insertBefore, 0, count);
    // The gaps directly before and after a setlist both leave it where it is.
    if (insertBefore == from || insertBefore == from + 1)
        return false;

    // Taking the setlist out moves every later gap down by one. Moving 0 to gap 3 of 4 gives
    // target 2.
    const int target = insertBefore > from ? insertBefore - 1 : insertBefore;
    auto moving = std::move (setlists[(size_t) from]);
    setlists.erase (setlists.begin() + from);
    setlists.insert (setlists.begin() + target, std::move (moving));

    // Follows an index through the same two steps as the vector: first the removal closes the gap
    // at from, then the insertion opens one at target. With from 0 and target 2, the indices 0, 1,
    // 2, 3 become 2, 0, 1, 3.
    auto newIndexOf = [&] (int i)
    {
        if (i == from)
            return target;
        if (i > from)
            --i;
        return i >= target ? i + 1 : i;
    };

    std::vector<int> map ((size_t) count);
    for (int i = 0; i < count; ++i)
        map[(size_t) i] = newIndexOf (i);
    remapSetlists (show, map);
    // The selection follows its setlist, whether that one was moved or merely shifted.
    selected = newIndexOf (selected);
    return true;
}

//==============================================================================
bool SetlistStore::isSongFile (const juce::File& file)
{
    // Requires the file to exist, whereas hasSongFileExtension() goes by the paths alone.
    return file.existsAsFile() && file.hasFileExtension (".mid;.midi;.kar;.tavro");
}

bool SetlistStore::hasSongFileExtension (const juce::StringArray& paths)
{
    // One suitable path is enough for true, even among unsuitable ones. The absolute-path test
    // comes first so that no juce::File is made from a relative path.
    for (auto& path : paths)
        if (juce::File::isAbsolutePath (path) && juce::File (path).hasFileExtension (".mid;.midi;.kar;.tavro"))
            return true;
    return false;
}

// Appends to the selected setlist. The same file may be added repeatedly; each row is an entry
// with its own name, transpose and volume.
bool SetlistStore::addFile (const juce::File& file)
{
    if (! isValidSetlist (selected) || ! isSongFile (file))
        return false;

    SongEntry entry;
    entry.file = file;
    setlists[(size_t) selected].songs.push_back (std::move (entry));
    return true;
}

// Turns rows from a caller into an ascending list without duplicates or rows out of range. The
// binary search, the erasing from the back and mapAfterErasing() rely on that order. For 5 rows,
// {3, 1, 3, 9} becomes {1, 3}.
std::vector<int> SetlistStore::cleanRows (const juce::Array<int>& rows, int count)
{
    std::vector<int> result;
    for (auto row : rows)
        if (row >= 0 && row < count)
            result.push_back (row);

    std::sort (result.begin(), result.end());
    result.erase (std::unique (result.begin(), result.end()), result.end());
    return result;
}

// Moves the rows as one block to a gap given in the old numbering and returns where the block now
// lies, end exclusive. An empty range means that nothing changed.
juce::Range<int> SetlistStore::moveSongs (const juce::Array<int>& rows, int insertBefore, TransportLogic::Show& show)
{
    if (! isValidSetlist (selected))
        return {};

    auto& songs = setlists[(size_t) selected].songs;
    const int count = (int) songs.size();
    const auto moved = cleanRows (rows, count);
    if (moved.empty())
        return {};

    insertBefore = std::clamp (insertBefore, 0, count);
    // A block without holes stays put when dropped at its edges or inside itself: rows 1 and 2 do
    // not move for the gaps 1 to 3. Rows with holes between them always change, because the move
    // closes them up.
    const bool contiguous = moved.back() - moved.front() + 1 == (int) moved.size();
    if (contiguous && insertBefore >= moved.front() && insertBefore <= moved.back() + 1)
        return {};

    // Moved rows before the gap no longer count once they are lifted out. With rows 1 and 3 of 5
    // and gap 4, below is 2 and insertAt is 2.
    const int below = (int) std::count_if (moved.begin(), moved.end(), [&] (int r) { return r < insertBefore; });
    const int insertAt = insertBefore - below;

    // The new order as old row numbers: the rest, with the moved block at insertAt.
    std::vector<int> order;
    for (int row = 0; row < count; ++row)
        if (! std::binary_search (moved.begin(), moved.end(), row))
            order.push_back (row);
    // In the same example the rest is 0, 2, 4 and the order becomes 0, 2, 1, 3, 4; the result is
    // the range 2 to 4.
    order.insert (order.begin() + insertAt, moved.begin(), moved.end());

    std::vector<SongEntry> reordered;
    reordered.reserve ((size_t) count);
    std::vector<int> map ((size_t) count);
    // order maps new row to old, while remapRows() needs old to new, so the loop fills the inverse
    // as it moves the entries.
    for (int i = 0; i < count; ++i)
    {
        reordered.push_back (std::move (songs[(size_t) order[(size_t) i]]));
        map[(size_t) order[(size_t) i]] = i;
    }
    songs = std::move (reordered);

    remapRows (show, selected, map);
    return { insertAt, insertAt + (int) moved.size() };
}

bool SetlistStore::moveSongsToSetlist (const juce::Array<int>& rows, int targetSetlist, bool copy, TransportLogic::Show& show)
{
    // The target must differ from the selected setlist; otherwise the loop below would append to
    // the very list it reads from.
    if (! isValidSetlist (selected) || ! isValidSetlist (targetSetlist) || targetSetlist == selected)
        return false;

    auto& source = setlists[(size_t) selected].songs;
    const auto chosen = cleanRows (rows, (int) source.size());
    if (chosen.empty())
        return false;

    auto& target = setlists[(size_t) targetSetlist].songs;
    for (auto row : chosen)
        target.push_back (source[(size_t) row]);

    if (! copy)
    {
        // Built before the erase, since it needs the old row count. A show position on a moved
        // song is forgotten, not carried over to the target setlist; a copy leaves all positions
        // alone.
        const auto map = mapAfterErasing (chosen, (int) source.size());
        // Erasing from the back keeps the smaller row numbers valid.
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
            source.erase (source.begin() + *it);
        remapRows (show, selected, map);
    }
    return true;
}

SetlistStore::Removal SetlistStore::removeSongs (const juce::Array<int>& rows, TransportLogic::Show& show)
{
    if (! isValidSetlist (selected))
        return {};

    auto& songs = setlists[(size_t) selected].songs;
    const auto erased = cleanRows (rows, (int) songs.size());
    if (erased.empty())
        return {};

    const auto map = mapAfterErasing (erased, (int) songs.size());
    for (auto it = erased.rbegin(); it != erased.rend(); ++it)
        songs.erase (songs.begin() + *it);
    remapRows (show, selected, map);

    Removal removal;
    removal.removed = (int) erased.size();
    // Selects the song that moved up into the first removed place, or the last song if none did.
    // Removing 1 and 3 of 5 selects row 1, the old row 2; removing 3 and 4 selects row 2. -1 means
    // no songs are left.
    removal.rowToSelect = songs.empty() ? -1 : std::min ((int) songs.size() - 1, erased.front());
    return removal;
}

// Renames only while the row still holds the expected file, so a list that changed in the meantime
// does not give the name to another song.
bool SetlistStore::renameSong (int row, const juce::File& expected, const juce::String& newName)
{
    if (! isValidRow (selected, row))
        return false;

    auto& entry = setlists[(size_t) selected].songs[(size_t) row];
    if (entry.file != expected)
        return false;

    // A name equal to the file name is stored as empty, so displayTitle() goes on deriving the
    // title from the file.
    entry.name = (newName.isEmpty() || newName == entry.file.getFileNameWithoutExtension()) ? juce::String() : newName;
    return true;
}

// Applies one change to each valid row of the selected setlist. True means that at least one row
// was reached, even if its value was the same before.
bool SetlistStore::changeRows (const juce::Array<int>& rows, const std::function<void (SongEntry&)>& change)
{
    if (! isValidSetlist (selected))
        return false;

    auto& songs = setlists[(size_t) selected].songs;
    const auto chosen = cleanRows (rows, (int) songs.size());
    for (auto row : chosen)
        change (songs[(size_t) row]);
    return ! chosen.empty();
}

bool SetlistStore::restoreFileNames (const juce::Array<int>& rows)
{
    return changeRows (rows, [] (SongEntry& e) { e.name.clear(); });
}

bool SetlistStore::setTransposeForRows (const juce::Array<int>& rows, int semitones)
{
    // Clamped once for all rows: 15 becomes 12. Passing false skips the stems rule, so the value
    // is stored whether or not a song has stems.
    const int t = SongLevels::clampTranspose (semitones, false);
    return changeRows (rows, [t] (SongEntry& e) { e.transpose = t; });
}

bool SetlistStore::setVolumeForRows (const juce::Array<int>& rows, int dB)
{
    const int v = SongLevels::clampVolume (dB);
    return changeRows (rows, [v] (SongEntry& e) { e.volume = v; });
}

// Addresses a row in any setlist, not just the selected one, for callers that hold a setlist and
// row of their own.
bool SetlistStore::setEntryTranspose (int setlist, int row, int semitones)
{
    if (! isValidRow (setlist, row))
        return false;

    setlists[(size_t) setlist].songs[(size_t) row].transpose = SongLevels::clampTranspose (semitones, false);
    return true;
}

bool SetlistStore::setEntryVolume (int setlist, int row, int dB)
{
    if (! isValidRow (setlist, row))
        return false;

    setlists[(size_t) setlist].songs[(size_t) row].volume = SongLevels::clampVolume (dB);
    return true;
}

// Asks the disk about each song, so the flags are a snapshot that holds until the next call.
void SetlistStore::updateMissingFlags()
{
    for (auto& setlist : setlists)
        for (auto& entry : setlist.songs)
            entry.missing = ! entry.file.existsAsFile();
}

//==============================================================================
juce::String SetlistStore::displayTitle (const SongEntry& entry)
{
    return entry.name.isNotEmpty() ? entry.name : entry.file.getFileNameWithoutExtension();
}

// Leaves out the count when there is nothing to count: "Songs" for an empty setlist, "Songs (12)"
// for twelve songs.
juce::String SetlistStore::songsHeaderText() const
{
    const auto* setlist = getSelectedSetlist();
    if (setlist == nullptr || setlist->songs.empty())
        return "Songs";
    return "Songs (" + juce::String ((int) setlist->songs.size()) + ")";
}

juce::String SetlistStore::removeSetlistQuestion (const Setlist& setlist)
{
    return "Remove \"" + setlist.name + "\" with " + juce::String ((int) setlist.songs.size())
           + " songs?\nThe MIDI files themselves are not deleted.";
}

juce::String SetlistStore::clearSetlistQuestion (const Setlist& setlist)
{
    return "Remove all " + juce::String ((int) setlist.songs.size()) + " songs from \"" + setlist.name
           + "\"?\nThe MIDI files themselves are not deleted.";
}

//==============================================================================
namespace SongLevels
{

// A song with stems always gets 0, whatever was asked for; other songs are held to -12 to 12
// semitones.
int clampTranspose (int semitones, bool songHasStems) noexcept
{
    return songHasStems ? 0 : std::clamp (semitones, -12, 12);
}

int clampVolume (int dB) noexcept
{
    return std::clamp (dB, -24, 12);
}

// Adds the plus sign that juce::String leaves out: 3 gives "+3", 0 gives "0" and -2 gives "-2".
juce::String transposeLabel (int semitones)
{
    return (semitones > 0 ? "+" : "") + juce::String (semitones);
}

juce::String volumeLabel (int dB)
{
    return (dB > 0 ? "+" : "") + juce::String (dB) + " dB";
}

} // namespace SongLevels
