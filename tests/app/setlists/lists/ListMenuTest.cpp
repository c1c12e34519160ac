// The context menus of the two lists: their items and enabling, and what a
// chosen item asks of the main window.

#include "ListTestSupport.h"

#include <map>
#include <set>

namespace
{
    struct MenuItemInfo
    {
        // A copy of what the tests look at. Looking up an absent text with [] gives an entry with
        // all flags false and also adds it to the map, so presence is tested with count(), before
        // any lookup of the same text.
        juce::String text;
        bool enabled = false, ticked = false, hasSubMenu = false;
    };

    /** The items of a menu by text, submenus and their items included. */
    std::map<juce::String, MenuItemInfo> itemsByText (const juce::PopupMenu& menu)
    {
        std::map<juce::String, MenuItemInfo> items;
        juce::PopupMenu::MenuItemIterator it (menu, true);
        while (it.next())
        {
            auto& item = it.getItem();
            // Where a text occurs twice, as a setlist's name can under both copy and move, the
            // later item replaces the earlier one.
            if (! item.isSeparator)
                items[item.text] = { item.text, item.isEnabled, item.isTicked, item.subMenu != nullptr };
        }
        return items;
    }

    // Duplicates are kept, so that the caller can detect them. Id 0 is left out because JUCE
    // reserves it for "nothing chosen", and items that cannot be chosen may share it.
    std::vector<int> allIds (const juce::PopupMenu& menu)
    {
        std::vector<int> ids;
        juce::PopupMenu::MenuItemIterator it (menu, true);
        while (it.next())
            if (it.getItem().itemID != 0)
                ids.push_back (it.getItem().itemID);
        return ids;
    }

    // Only setlist 0, the one selected by default, gets songs. The others exist to make the copy
    // and move submenus long.
    std::vector<SetlistStore::Setlist> numberedSetlists (int count, std::vector<SetlistStore::SongEntry> firstSongs)
    {
        std::vector<SetlistStore::Setlist> setlists;
        for (int i = 0; i < count; ++i)
            setlists.push_back ({ "List " + juce::String (i), i == 0 ? firstSongs : std::vector<SetlistStore::SongEntry>() });
        return setlists;
    }
}

TEST (SetlistMenu, DeleteNeedsTwoSetlistsAndClearNeedsSongs)
{
    FakeListHost host;
    host.setSetlists ({ { "Only", { songEntry ("/m/a.mid") } } });

    auto items = itemsByText (SetlistListModel::buildSetlistMenu (host.store, 0));
    EXPECT_TRUE (items["New setlist"].enabled);
    EXPECT_TRUE (items["Duplicate setlist"].enabled);
    EXPECT_TRUE (items["Rename..."].enabled);
    EXPECT_TRUE (items["Remove all songs"].enabled);
    // The last remaining setlist cannot be deleted, though it can still be emptied.
    EXPECT_FALSE (items["Delete setlist"].enabled);

    host.setSetlists ({ { "Full", { songEntry ("/m/a.mid") } }, { "Empty", {} } });
    // Row 1 is asked about while setlist 0 is selected: the enabling follows the row the menu is
    // for, not the selection.
    items = itemsByText (SetlistListModel::buildSetlistMenu (host.store, 1));
    EXPECT_FALSE (items["Remove all songs"].enabled);
    EXPECT_TRUE (items["Delete setlist"].enabled);
}

TEST (SetlistMenu, ResultsGoToTheirOperationsOnlyForAnExistingRow)
{
    FakeListHost host;
    host.setSetlists ({ { "A", {} }, { "B", {} } });
    DropListBox list;
    SetlistListModel model (host, list);

    // Menu results and the call each must cause for row 1. Adding a setlist is the one operation
    // here that does not use the row.
    const std::pair<int, const char*> cases[] {
        { 1, "addSetlist" }, { 2, "duplicate 1" }, { 3, "renameSetlist 1" }, { 6, "clear 1" }, { 7, "removeSetlist 1" },
    };
    for (auto& [result, call] : cases)
    {
        host.calls.clear();
        model.handleSetlistMenu (result, 1);
        EXPECT_EQ (host.lastCall(), call);
    }

    host.calls.clear();
    // JUCE returns 0 when a menu is dismissed. Row 2 does not exist with two setlists, which can
    // happen if a setlist goes while its menu is open, so even a valid result is ignored.
    model.handleSetlistMenu (0, 1);
    model.handleSetlistMenu (7, 2);
    EXPECT_TRUE (host.calls.empty());
}

TEST (SongMenu, SingleSetlistDisablesCopyAndMove)
{
    FakeListHost host;
    host.setSetlists ({ { "Only", { songEntry ("/m/a.mid", 65.0) } } });

    auto items = itemsByText (SongListModel::buildSongMenu (host.store, { 0 }));
    EXPECT_FALSE (items["Copy to setlist"].enabled);
    EXPECT_FALSE (items["Move to setlist"].enabled);
    EXPECT_TRUE (items["Transpose"].enabled);
    EXPECT_TRUE (items["Rename..."].enabled);
    // The entry has no name of its own, so there is nothing to restore.
    EXPECT_FALSE (items["Restore file name"].enabled);
    // One row gives the plain text; with several rows the item carries their number, as in "Delete
    // 3 songs".
    EXPECT_TRUE (items.count ("Delete"));

    host.setSetlists ({ { "One", { songEntry ("/m/a.mid") } }, { "Two", {} } });
    items = itemsByText (SongListModel::buildSongMenu (host.store, { 0 }));
    EXPECT_TRUE (items["Copy to setlist"].enabled);
    EXPECT_TRUE (items["Move to setlist"].enabled);
    EXPECT_TRUE (items.count ("Two"));
    EXPECT_FALSE (items.count ("One"));   // never the selected setlist itself
}

TEST (SongMenu, SeveralRowsShareTicksAndTotals)
{
    FakeListHost host;
    // The length of -1 stands for a song not measured yet. It is left out of the total: 60 + 30 =
    // 90 seconds, shown as 01:30, where adding it in would give 01:29.
    std::vector<SetlistStore::SongEntry> songs { songEntry ("/m/a.tavro", 60.0), songEntry ("/m/b.tavro", -1.0),
                                                 songEntry ("/m/c.tavro", 30.0) };
    for (auto& s : songs)
        s.volume = -3;
    // The transposes are now 0, 2 and 0. With no value common to all rows neither 0 nor +2 is
    // ticked, while the shared volume of -3 is.
    songs[1].transpose = 2;
    songs[2].name = "Named";
    host.setSetlists ({ { "Gig", songs } });

    auto items = itemsByText (SongListModel::buildSongMenu (host.store, { 0, 1, 2 }));
    EXPECT_TRUE (items.count ("Delete 3 songs"));
    EXPECT_FALSE (items["Rename..."].enabled);
    // One row with its own name is enough to enable this; renaming, in contrast, needs exactly one
    // row.
    EXPECT_TRUE (items["Restore file name"].enabled);
    EXPECT_FALSE (items["Transpose"].enabled);            // all packages
    EXPECT_TRUE (items["-3 dB"].ticked);                 // the common volume
    EXPECT_FALSE (items["0  (original key)"].ticked);    // no common transpose
    EXPECT_FALSE (items["+2"].ticked);
    EXPECT_TRUE (items.count ("3 songs selected"));
    EXPECT_TRUE (items.count ("Total length 01:30"));
    // The information lines are items that cannot be chosen.
    EXPECT_FALSE (items["Total length 01:30"].enabled);
}

TEST (SongMenu, OneRowShowsItsInformationAndPath)
{
    FakeListHost host;
    // 125 seconds are 2 minutes and 5 seconds, hence "Length 02:05" below. The flags take 1 for
    // present and 0 for absent, and lyrics and chords are named in either case.
    auto entry = songEntry ("/music/" + juce::String::repeatedString ("x", 50) + ".mid", 125.0);
    entry.midi = 1;
    entry.audio = 1;
    entry.lyrics = 1;
    entry.chords = 0;
    host.setSetlists ({ { "Gig", { entry, songEntry ("/nowhere/gone.mid", -1.0, true) } } });

    auto items = itemsByText (SongListModel::buildSongMenu (host.store, { 0 }));
    EXPECT_TRUE (items.count ("Length 02:05"));
    EXPECT_TRUE (items.count ("Contains: MIDI audio stems"));
    EXPECT_TRUE (items.count ("Lyrics: yes   Chords: no"));
    // How the path is divided is left to pathMenuLines(); each of its pieces must be an item of
    // its own.
    for (auto& line : pathMenuLines (entry.file.getFullPathName()))
        EXPECT_TRUE (items.count (line)) << line;

    items = itemsByText (SongListModel::buildSongMenu (host.store, { 1 }));
    EXPECT_TRUE (items.count ("File not found"));
    // A missing file's length of -1 must not turn up as a length of zero.
    EXPECT_FALSE (items.count ("Length 00:00"));
}

TEST (SongMenu, ItemIdsAreUniqueWithThreeHundredSetlists)
{
    FakeListHost host;
    host.setSetlists (numberedSetlists (300, { songEntry ("/m/a.mid", 10.0), songEntry ("/m/b.mid", 20.0) }));

    // Both forms of the menu are checked, for one song and for several, as they hold different
    // items.
    for (const auto& rows : { juce::Array<int> { 0 }, juce::Array<int> { 0, 1 } })
    {
        const auto ids = allIds (SongListModel::buildSongMenu (host.store, rows));
        const std::set<int> unique (ids.begin(), ids.end());
        EXPECT_EQ (unique.size(), ids.size());
        // With the selected setlist left out, copy and move offer 299 targets each, 598 ids in
        // all. There must be more than that, since the other actions have ids too.
        EXPECT_GT (ids.size(), (size_t) (2 * 299));
    }
}

TEST (SongMenu, CopyAndMoveReachTheRightSetlistAmongMany)
{
    FakeListHost host;
    host.setSetlists (numberedSetlists (150, { songEntry ("/m/a.mid") }));
    DropListBox list;
    SongListModel model (host, list);
    // The files the rows held when the menu was opened, in the same order as the rows. The handler
    // compares them with the store before it acts.
    const juce::Array<juce::File> files { juce::File ("/m/a.mid") };

    // The ids depend on the number of setlists, so the handler is given the number the menu was
    // built with; 120 of 150 must come back as setlist 120.
    model.handleSongMenu (SongMenuIds::copyTo (120, 150), { 0 }, files, 150);
    EXPECT_EQ (host.lastCall(), "copyTo 0 120");
    model.handleSongMenu (SongMenuIds::moveTo (7, 150), { 0 }, files, 150);
    EXPECT_EQ (host.lastCall(), "moveTo 0 7");
    // Transpose and volume ids are offsets from their zero item, so two below it is -2 and, for
    // the volume, six above is +6.
    model.handleSongMenu (SongMenuIds::transposeZero - 2, { 0 }, files, 150);
    EXPECT_EQ (host.lastCall(), "transpose 0 -2");
    model.handleSongMenu (SongMenuIds::volumeZero + 6, { 0 }, files, 150);
    EXPECT_EQ (host.lastCall(), "volume 0 6");
}

TEST (SongMenu, ResultIsDroppedWhenTheRowsChangedMeanwhile)
{
    FakeListHost host;
    host.setSetlists ({ { "Gig", { songEntry ("/m/a.mid"), songEntry ("/m/b.mid") } }, { "Other", {} } });
    DropListBox list;
    SongListModel model (host, list);

    // Row 1 holds b.mid, not other.mid. One row that no longer matches drops the whole removal,
    // although row 0 still does.
    model.handleSongMenu (SongMenuIds::remove, { 0, 1 }, { juce::File ("/m/a.mid"), juce::File ("/m/other.mid") }, 2);
    // Row 2 is past the end of a setlist of two songs, so it must be refused before its file is
    // looked up.
    model.handleSongMenu (SongMenuIds::remove, { 0, 2 }, { juce::File ("/m/a.mid"), juce::File ("/m/b.mid") }, 2);
    model.handleSongMenu (SongMenuIds::copyTo (1, 2), { 0 }, { juce::File ("/m/a.mid") }, 3);   // numbered for 3 setlists
    model.handleSongMenu (0, { 0 }, { juce::File ("/m/a.mid") }, 2);
    EXPECT_TRUE (host.calls.empty());

    // The same removal with rows and files that agree goes through, so the refusals above come
    // from the mismatch.
    model.handleSongMenu (SongMenuIds::remove, { 0, 1 }, { juce::File ("/m/a.mid"), juce::File ("/m/b.mid") }, 2);
    EXPECT_EQ (host.lastCall(), "remove 0,1");
    model.handleSongMenu (SongMenuIds::rename, { 1 }, { juce::File ("/m/b.mid") }, 2);
    EXPECT_EQ (host.lastCall(), "renameSong 1");
}

TEST (SongMenu, ShowInFolderOpensTheFilesFolder)
{
    // Real files are needed because this item depends on what is on disk.
    const auto folder = juce::File::createTempFile ("lists");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("song.mid");
    ASSERT_TRUE (file.replaceWithText ("x"));

    FakeListHost host;
    host.setSetlists ({ { "Gig", { songEntry (file.getFullPathName()), songEntry ("/nowhere/at/all/gone.mid", -1.0, true) } } });
    DropListBox list;
    SongListModel model (host, list);

    EXPECT_TRUE (itemsByText (SongListModel::buildSongMenu (host.store, { 0 }))["Show in Finder"].enabled);
    EXPECT_FALSE (itemsByText (SongListModel::buildSongMenu (host.store, { 1 }))["Show in Finder"].enabled);

    model.handleSongMenu (SongMenuIds::reveal, { 0 }, { file }, 1);
    // The host is handed the folder, not the song file.
    EXPECT_EQ (host.lastCall(), "reveal " + folder.getFullPathName().toStdString());

    // The file gone, its folder still there: the menu still offers the folder.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (itemsByText (SongListModel::buildSongMenu (host.store, { 0 }))["Show in Finder"].enabled);
    folder.deleteRecursively();
}

TEST (SongMenu, SongModelForwardsKeysAndDoubleClicks)
{
    FakeListHost host;
    host.setSetlists ({ { "Gig", { songEntry ("/m/a.mid"), songEntry ("/m/b.mid"), songEntry ("/m/c.mid") } } });
    DropListBox list;
    SongListModel model (host, list);
    // Without this, selecting row 0 would deselect row 2. The box also ignores rows beyond the
    // count it last read, so updateContent() has to come before the selection.
    list.setMultipleSelectionEnabled (true);
    list.updateContent();
    list.selectRow (2);
    // The last argument keeps the earlier selection. The rows are selected as 2, then 0, yet
    // reported in ascending order.
    list.selectRow (0, true, false);

    EXPECT_EQ (model.getSelectedSongRows(), juce::Array<int> ({ 0, 2 }));
    // Deleting acts on the whole selection; the row passed in does not narrow it.
    model.deleteKeyPressed (0);
    EXPECT_EQ (host.lastCall(), "remove 0,2");

    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &list, &list, juce::Time(), {}, juce::Time(), 2, false);
    host.calls.clear();
    // Row 5 is beyond the three songs and must not reach the host.
    model.listBoxItemDoubleClicked (5, click);
    EXPECT_TRUE (host.calls.empty());
    model.listBoxItemDoubleClicked (1, click);
    EXPECT_EQ (host.lastCall(), "activate 1");
}
