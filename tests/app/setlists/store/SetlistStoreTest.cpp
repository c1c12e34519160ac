#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using storetest::entryFor;
using storetest::makeStore;
using storetest::setlistNames;
using storetest::TempFolder;
using storetest::titles;

namespace
{
    // Gives a setlist's songs as one line of XML. It also serves to compare two setlists at once,
    // except for the missing flag, which is not written.
    juce::String songsXmlOf (const SetlistStore::Setlist& setlist)
    {
        juce::XmlElement songs ("songs");
        SetlistStore::writeSongElements (songs, setlist);
        return songs.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // Text that does not parse gives an empty list, just like XML without songs, so tests of valid
    // input must check the size.
    std::vector<SetlistStore::SongEntry> readXml (const juce::String& text)
    {
        auto xml = juce::parseXML (text);
        return xml != nullptr ? SetlistStore::readSongElements (*xml) : std::vector<SetlistStore::SongEntry> {};
    }

    // The two overloads let tests write rows in braces or pass on the vector from a case table.
    juce::Array<int> rows (std::initializer_list<int> list) { return juce::Array<int> (list); }

    juce::Array<int> rows (const std::vector<int>& list) { return juce::Array<int> (list.data(), (int) list.size()); }
}

//==============================================================================
TEST (SongsXml, ANewEntryWritesOnlyFileTimeAndUnmeasuredMarks)
{
    // Name, transpose and volume are left out at their defaults. The values for a file that has
    // not been measured are written: time 0, length -1.0 and marks of -1.
    SetlistStore::Setlist setlist { "A", { entryFor (juce::File ("/m/one.mid")) } };
    EXPECT_EQ (songsXmlOf (setlist),
               "<songs><s file=\"/m/one.mid\" fileTime=\"0\" length=\"-1.0\" lyrics=\"-1\" chords=\"-1\" midi=\"-1\" audio=\"-1\"/></songs>");
}

TEST (SongsXml, AllAttributesInTheirOrder)
{
    // Chords and audio are 0, meaning measured and not there, as opposed to -1 for not measured.
    // The quotes, ampersand and angle brackets must come out escaped.
    auto entry = storetest::measuredEntry (juce::File ("/m/two \"&\".kar"), 1600000000000LL, 201.25, 1, 0, 1, 0);
    entry.name = "Zwei & <drei>";
    entry.transpose = -3;
    entry.volume = 4;
    entry.missing = true;   // never stored

    EXPECT_EQ (songsXmlOf ({ "A", { entry } }),
               "<songs><s file=\"/m/two &quot;&amp;&quot;.kar\" name=\"Zwei &amp; &lt;drei&gt;\" transpose=\"-3\" volume=\"4\" "
               "fileTime=\"1600000000000\" length=\"201.25\" lyrics=\"1\" chords=\"0\" midi=\"1\" audio=\"0\"/></songs>");
}

TEST (SongsXml, MeasuredValuesCountOnlyAtTheFilesCurrentTime)
{
    TempFolder temp;
    // The file gets a known modification time, so that the cases can match it or miss it on
    // purpose.
    const auto file = temp.makeFile ("song.mid", 1600000000000LL);
    const auto path = file.getFullPathName();
    const auto missing = temp.get ("gone.mid").getFullPathName();

    // A null fileTime leaves the attribute out altogether; kept says whether the measured values
    // should survive.
    struct Case { const char* label; juce::String path; const char* fileTime; bool kept; };
    const Case cases[] {
        { "current time",      path,    "1600000000000", true },
        { "stale time",        path,    "1600000001000", false },
        { "never measured",    path,    "0",             false },
        { "no time attribute", path,    nullptr,         false },
        { "missing file",      missing, "1600000000000", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::XmlElement songs ("songs");
        auto* s = songs.createNewChildElement ("s");
        s->setAttribute ("file", c.path);
        s->setAttribute ("name", "Named");
        s->setAttribute ("transpose", 5);
        s->setAttribute ("volume", -7);
        if (c.fileTime != nullptr)
            s->setAttribute ("fileTime", c.fileTime);
        s->setAttribute ("length", 99.5);
        for (auto* mark : { "lyrics", "chords", "midi", "audio" })
            s->setAttribute (mark, 1);

        const auto entries = SetlistStore::readSongElements (songs);
        ASSERT_EQ (entries.size(), 1u);
        const auto& e = entries[0];
        // Name, transpose and volume were chosen by the user and do not depend on the file's
        // content, so they survive in every case, even when the file is missing.
        EXPECT_EQ (e.name, "Named");
        EXPECT_EQ (e.transpose, 5);
        EXPECT_EQ (e.volume, -7);
        // The time, the length and the four marks stand or fall together. With a stored time one
        // second off, all of them return to unmeasured, so an edited file is not shown with old
        // values.
        EXPECT_EQ (e.fileTime, c.kept ? 1600000000000LL : 0);
        EXPECT_EQ (e.length, c.kept ? 99.5 : -1.0);
        for (auto mark : { e.lyrics, e.chords, e.midi, e.audio })
            EXPECT_EQ (mark, c.kept ? 1 : -1);
    }
}

TEST (SongsXml, ReadsOnlySElementsWithAFileWhateverTheRootAndCase)
{
    // Two of the six elements count: S matches in either case, but song is another tag. An absent,
    // empty or relative path drops the element, as there would be no definite file to open.
    const auto entries = readXml ("<Whatever>"
                                  "<s file=\"/m/a.mid\"/>"
                                  "<S file=\"/m/b.mid\" name=\"B\"/>"
                                  "<song file=\"/m/c.mid\"/>"
                                  "<s name=\"no file\"/>"
                                  "<s file=\"\"/>"
                                  "<s file=\"relative/d.mid\"/>"
                                  "</Whatever>");
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].file.getFullPathName(), "/m/a.mid");
    EXPECT_EQ (entries[0].transpose, 0);
    EXPECT_EQ (entries[0].volume, 0);
    EXPECT_EQ (entries[0].length, -1.0);
    EXPECT_EQ (entries[0].lyrics, -1);
    EXPECT_EQ (entries[1].name, "B");
}

//==============================================================================
TEST (SetlistSettings, EmptySettingsGiveOneEmptySetlist)
{
    juce::PropertySet settings;
    SetlistStore store;
    // False means that nothing was converted, not that loading failed. The store still ends up
    // with one setlist, so there is something to select.
    EXPECT_FALSE (store.load (settings));
    ASSERT_EQ (store.getSetlists().size(), 1u);
    EXPECT_EQ (store.getSetlists()[0].name, "Setlist 1");
    EXPECT_TRUE (store.getSetlists()[0].songs.empty());
    EXPECT_EQ (store.getSelected(), 0);
}

TEST (SetlistSettings, TheSelectionIsClamped)
{
    // With three setlists the valid indexes are 0 to 2, so -5 becomes 0, and 3 and 99 become 2.
    const std::pair<int, int> cases[] { { -5, 0 }, { 0, 0 }, { 2, 2 }, { 3, 2 }, { 99, 2 } };
    for (auto [stored, expected] : cases)
    {
        SCOPED_TRACE (stored);
        juce::PropertySet settings;
        // The count alone is enough to create three empty setlists, without any keys for their
        // names or songs.
        settings.setValue ("setlistCount", 3);
        settings.setValue ("selectedSetlist", stored);
        SetlistStore store;
        store.load (settings);
        EXPECT_EQ (store.getSelected(), expected);
    }
}

TEST (SetlistSettings, SaveAndLoadGiveTheSameSetlists)
{
    TempFolder temp;
    // The stored time equals the file's real time; otherwise loading would drop the measured
    // values and the comparison below would fail.
    auto measured = storetest::measuredEntry (temp.makeFile ("m.mid", 1600000000000LL), 1600000000000LL, 12.0, 1, 0, 1, 0);
    measured.name = "Measured";
    measured.transpose = 2;
    measured.volume = -5;

    auto store = makeStore ({ { "Friday", 2 }, { "Empty", 0 }, { "Saturday \xc3\xa9", 1 } });
    store.getSetlists()[2].songs.push_back (measured);
    store.selectSetlist (2);

    juce::PropertySet settings;
    store.save (settings);
    EXPECT_EQ (settings.getIntValue ("setlistCount"), 3);
    EXPECT_EQ (settings.getIntValue ("selectedSetlist"), 2);
    // A setlist without songs still gets its key, holding an empty root element.
    EXPECT_EQ (settings.getValue ("setlist.1.songsXml"), "<songs/>");

    SetlistStore loaded;
    EXPECT_FALSE (loaded.load (settings));
    EXPECT_EQ (setlistNames (loaded), setlistNames (store));
    EXPECT_EQ (loaded.getSelected(), 2);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (songsXmlOf (loaded.getSetlists()[(size_t) n]), songsXmlOf (store.getSetlists()[(size_t) n]));
    // The missing flag is not stored, so loading works it out from the disk: the songs made by
    // makeStore have no files, while m.mid exists.
    EXPECT_TRUE (loaded.getSetlists()[0].songs[0].missing);
    EXPECT_FALSE (loaded.getSetlists()[2].songs[1].missing);
}

TEST (SetlistSettings, AbsentNamesGetTheirNumber)
{
    // Setlist 0 has songs but no name and is named after its position counted from 1; the name
    // that is present is kept.
    juce::PropertySet settings;
    settings.setValue ("setlistCount", 2);
    settings.setValue ("setlist.0.songsXml", "<songs/>");
    settings.setValue ("setlist.1.name", "Named");
    settings.setValue ("setlist.1.songsXml", "<songs/>");
    SetlistStore store;
    store.load (settings);
    EXPECT_EQ (setlistNames (store), "Setlist 1 Named");
}

TEST (SetlistSettings, SongsXmlThatWouldHangTheParserIsNoSongsXml)
{
    // The framework's parser never returns from a processing instruction
    // followed by text; such a value is read as no songs XML at all.
    juce::PropertySet settings;
    settings.setValue ("setlistCount", 1);
    settings.setValue ("setlist.0.name", "Gig");
    settings.setValue ("setlist.0.songsXml", "<songs><?x?>a<s file=\"/m/a.mid\"/></songs>");
    SetlistStore store;
    store.load (settings);
    ASSERT_EQ (store.getSetlists().size(), 1u);
    EXPECT_EQ (store.getSetlists()[0].name, "Gig");
    EXPECT_TRUE (store.getSetlists()[0].songs.empty());
}

TEST (SetlistSettings, CorruptCountsDoNotExhaustMemory)
{
    // Both counts claim two billion entries. The number of setlists is capped at
    // maxStoredSetlists, and the songs end up as the one that has a key, so a damaged number
    // cannot fill the memory.
    juce::PropertySet settings;
    settings.setValue ("setlistCount", 2000000000);
    settings.setValue ("setlist.0.name", "Gig");
    settings.setValue ("setlist.0.songCount", 2000000000);
    settings.setValue ("setlist.0.song.0", "/music/a.mid");
    SetlistStore store;
    store.load (settings);
    EXPECT_LE (store.getSetlists().size(), (size_t) SetlistStore::maxStoredSetlists);
    ASSERT_FALSE (store.getSetlists().empty());
    EXPECT_EQ (store.getSetlists()[0].songs.size(), 1u);
    EXPECT_EQ (store.getSetlists()[0].name, "Gig");
}

TEST (SetlistSettings, TheOlderLayoutIsConvertedAndItsKeysRemoved)
{
    TempFolder temp;
    const auto current = temp.makeFile ("current.mid", 1600000000000LL);
    const auto stale = temp.makeFile ("stale.mid", 1600000000000LL);

    // In the older layout each value of each song has its own key, with the song's index in the
    // key name.
    juce::PropertySet settings;
    settings.setValue ("setlistCount", 1);
    settings.setValue ("setlist.0.name", "Old");
    settings.setValue ("setlist.0.songCount", 3);
    settings.setValue ("setlist.0.song.0", current.getFullPathName());
    settings.setValue ("setlist.0.song.0.name", "First");
    settings.setValue ("setlist.0.song.0.transpose", -2);
    settings.setValue ("setlist.0.song.0.fileTime", "1600000000000");
    settings.setValue ("setlist.0.song.0.length", 61.5);
    settings.setValue ("setlist.0.song.0.lyrics", 1);
    settings.setValue ("setlist.0.song.0.chords", 1);
    settings.setValue ("setlist.0.song.0.midi", 1);
    settings.setValue ("setlist.0.song.0.audio", 0);
    settings.setValue ("setlist.0.song.1", "");         // skipped
    settings.setValue ("setlist.0.song.2", stale.getFullPathName());
    // The stored time differs from the file's real time, so the length of 30.0 must not be taken
    // over.
    settings.setValue ("setlist.0.song.2.fileTime", "1500000000000");
    settings.setValue ("setlist.0.song.2.length", 30.0);
    settings.setValue ("search.all", false);

    SetlistStore store;
    EXPECT_TRUE (store.load (settings));

    const auto& songs = store.getSetlists()[0].songs;
    // Three songs are listed but the empty path is skipped, so the third key becomes song 1 in the
    // store.
    ASSERT_EQ (songs.size(), 2u);
    EXPECT_EQ (store.getSetlists()[0].name, "Old");
    EXPECT_EQ (songs[0].name, "First");
    EXPECT_EQ (songs[0].transpose, -2);
    EXPECT_EQ (songs[0].volume, 0);
    EXPECT_EQ (songs[0].length, 61.5);
    EXPECT_EQ (songs[0].fileTime, 1600000000000LL);
    EXPECT_EQ (songs[0].audio, 0);
    EXPECT_EQ (songs[1].file, stale);
    EXPECT_EQ (songs[1].length, -1.0);
    EXPECT_EQ (songs[1].fileTime, 0);

    // Only the untouched keys are left; saving then writes the songs XML.
    EXPECT_EQ (settings.getAllProperties().getAllKeys().joinIntoString (" "), "setlistCount setlist.0.name search.all");
    // Loading has removed the older song keys but not yet written the XML. Until this save the
    // songs exist just in the store, so the caller must save after load returns true.
    store.save (settings);
    ASSERT_TRUE (settings.containsKey ("setlist.0.songsXml"));

    SetlistStore again;
    // The second load returns false because the values now hold the current layout, so the
    // conversion happens once.
    EXPECT_FALSE (again.load (settings));
    EXPECT_EQ (songsXmlOf (again.getSetlists()[0]), songsXmlOf (store.getSetlists()[0]));
}

TEST (SetlistSettings, MalformedSongsXmlReadsAsTheOlderLayout)
{
    juce::PropertySet settings;
    settings.setValue ("setlistCount", 1);
    // The elements are not closed, so this text does not parse. The older keys are then used,
    // which gives song b and a result of true.
    settings.setValue ("setlist.0.songsXml", "<songs><s file=\"/m/a.mid\">");
    settings.setValue ("setlist.0.songCount", 1);
    settings.setValue ("setlist.0.song.0", "/m/b.mid");
    SetlistStore store;
    EXPECT_TRUE (store.load (settings));
    EXPECT_EQ (titles (store, 0), "b");
}

TEST (SetlistSettings, KeysOfRemovedSetlistsAreRemoved)
{
    juce::PropertySet settings;
    // With two setlists to save, the keys numbered 2 and 10 are left over and must go. The key
    // setlist.x.name has no number and is none of the store's business, so it stays.
    for (auto* key : { "setlist.2.name", "setlist.2.songsXml", "setlist.2.songCount", "setlist.2.song.0",
                       "setlist.10.name", "setlist.1.name", "setlistCount", "setlist.x.name", "selectedSetlist" })
        settings.setValue (key, "old");

    auto store = makeStore ({ { "A", 1 }, { "B", 0 } });
    store.save (settings);

    // Keys that were already there keep their place and new ones are added at the end, which
    // explains the mixed order. The 10 shows that the index is read as a whole number and not by
    // its first digit.
    EXPECT_EQ (settings.getAllProperties().getAllKeys().joinIntoString (" "),
               "setlist.1.name setlistCount setlist.x.name selectedSetlist setlist.0.name setlist.0.songsXml setlist.1.songsXml");
    EXPECT_EQ (settings.getValue ("setlist.1.name"), "B");
}

//==============================================================================
TEST (SetlistEdits, NewSetlistsTakeTheSmallestFreeNumber)
{
    // Numbers 1 and 3 are taken, so the first new setlist fills the gap with 2 and the next
    // becomes 4. Each is added at the end and selected, which leaves index 3 selected.
    auto store = makeStore ({ { "Setlist 1", 0 }, { "Setlist 3", 0 } });
    store.addSetlist();
    store.addSetlist();
    EXPECT_EQ (setlistNames (store), "Setlist 1 Setlist 3 Setlist 2 Setlist 4");
    EXPECT_EQ (store.getSelected(), 3);
}

TEST (SetlistEdits, DuplicatesAreNamedCopyThenNumbered)
{
    // The first name is the setlist that gets duplicated; the others are names already in use.
    struct Case { std::vector<const char*> names; const char* expected; };
    // The first copy has no number and counting starts at 2. A gap is filled, so with 2 and 4
    // taken the next is 3. Names are compared with case, so "a copy" does not block "A copy".
    const Case cases[] {
        { { "A" }, "A copy" },
        { { "A", "A copy" }, "A copy 2" },
        { { "A", "A copy", "A copy 2", "A copy 4" }, "A copy 3" },
        { { "A", "a copy" }, "A copy" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto store = makeStore ({ { c.names[0], 2 } });
        for (size_t i = 1; i < c.names.size(); ++i)
        {
            store.addSetlist();
            store.renameSetlist ((int) i, c.names[i]);
        }

        TransportLogic::Show show;
        // The duplicate goes directly after its source, ahead of the setlists added above, and
        // becomes the selected one with the same songs.
        ASSERT_TRUE (store.duplicateSetlist (0, show));
        EXPECT_EQ (store.getSetlists()[1].name, c.expected);
        EXPECT_EQ (store.getSelected(), 1);
        EXPECT_EQ (titles (store, 1), "A0 A1");
    }
}

TEST (SetlistEdits, RenamingRefusesAnEmptyName)
{
    auto store = makeStore ({ { "A", 0 } });
    // An empty name and an index without a setlist are both refused, and the name stays as it was.
    EXPECT_FALSE (store.renameSetlist (0, ""));
    EXPECT_FALSE (store.renameSetlist (1, "B"));
    EXPECT_TRUE (store.renameSetlist (0, "B"));
    EXPECT_EQ (setlistNames (store), "B");
}

TEST (SetlistEdits, TheOnlySetlistStays)
{
    auto store = makeStore ({ { "A", 3 } });
    TransportLogic::Show show;
    EXPECT_FALSE (store.canRemoveSetlist (0));
    // The erase itself refuses as well, so a caller that forgets to ask canRemoveSetlist still
    // cannot leave the store without a setlist.
    EXPECT_FALSE (store.eraseSetlist (0, show));
    EXPECT_EQ (setlistNames (store), "A");
}

TEST (SetlistEdits, ErasingKeepsTheSelectionOnItsSetlist)
{
    // The selection is an index, so it has to move when a setlist before it goes: with C selected
    // at 2, erasing A leaves C at 1.
    struct Case { int selected, erased; int expectedSelected; const char* names; };
    const Case cases[] {
        { 2, 0, 1, "B C" },     // before the selection
        { 0, 1, 0, "A C" },     // after it
        { 1, 1, 1, "A C" },     // the selected one: the next takes its place
        { 2, 2, 1, "A B" },     // the selected last one: the new last
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.names);
        auto store = makeStore ({ { "A", 0 }, { "B", 0 }, { "C", 0 } });
        store.selectSetlist (c.selected);
        TransportLogic::Show show;
        EXPECT_TRUE (store.eraseSetlist (c.erased, show));
        EXPECT_EQ (setlistNames (store), c.names);
        EXPECT_EQ (store.getSelected(), c.expectedSelected);
    }
}

TEST (SetlistEdits, MovingSetlists)
{
    // insertBefore counts positions before the move. Moving A from 0 to before 2 puts it between B
    // and C, at index 1, because its own removal shifts the rest down.
    struct Case { int from, insertBefore; const char* expected; int selectedAfter; };
    // B is selected before every move.
    const Case cases[] {
        { 0, 0, "A B C", 1 },
        { 0, 1, "A B C", 1 },
        { 0, 2, "B A C", 0 },
        { 0, 3, "B C A", 0 },
        { 0, 9, "B C A", 0 },
        { 2, 0, "C A B", 2 },
        { 2, -4, "C A B", 2 },
        { 1, 3, "A C B", 2 },
        { 3, 0, "A B C", 1 },
        { -1, 0, "A B C", 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " before " + std::to_string (c.insertBefore));
        auto store = makeStore ({ { "A", 0 }, { "B", 0 }, { "C", 0 } });
        store.selectSetlist (1);
        TransportLogic::Show show;
        const bool moved = store.moveSetlist (c.from, c.insertBefore, show);
        // The result must be true exactly when the order changes; the cases that expect "A B C"
        // are the ones that move nothing.
        EXPECT_EQ (moved, juce::String (c.expected) != "A B C");
        EXPECT_EQ (setlistNames (store), c.expected);
        EXPECT_EQ (store.getSelected(), c.selectedAfter);
    }
}

TEST (SetlistEdits, ClearingNeedsSongs)
{
    auto store = makeStore ({ { "A", 2 }, { "B", 0 } });
    TransportLogic::Show show;
    // Clearing a setlist that is already empty returns false, since there is no change to report.
    EXPECT_FALSE (store.clearSetlist (1, show));
    EXPECT_TRUE (store.clearSetlist (0, show));
    EXPECT_TRUE (store.getSetlists()[0].songs.empty());
}

TEST (SetlistEdits, ConfirmationTexts)
{
    const SetlistStore::Setlist one { "Gig", { entryFor (juce::File ("/m/a.mid")) } };
    EXPECT_EQ (SetlistStore::removeSetlistQuestion (one), "Remove \"Gig\" with 1 songs?\nThe MIDI files themselves are not deleted.");
    EXPECT_EQ (SetlistStore::clearSetlistQuestion (one), "Remove all 1 songs from \"Gig\"?\nThe MIDI files themselves are not deleted.");
}

//==============================================================================
TEST (SongEdits, AddsOnlyExistingSongFiles)
{
    TempFolder temp;
    auto store = makeStore ({ { "A", 0 } });

    struct Case { juce::File file; bool added; };
    // A folder with a song extension shows that the name alone is not enough; the path must be a
    // file.
    temp.get ("folder.mid").createDirectory();
    // The extension is accepted in any case. The same file may be added twice, as a song can be
    // played more than once in a set.
    const Case cases[] {
        { temp.makeFile ("a.mid"), true },   { temp.makeFile ("b.MIDI"), true },
        { temp.makeFile ("c.kar"), true },   { temp.makeFile ("d.Tavro"), true },
        { temp.makeFile ("e.wav"), false },  { temp.get ("missing.mid"), false },
        { temp.get ("folder.mid"), false },  { temp.makeFile ("a.mid"), true },
    };
    for (auto& c : cases)
        EXPECT_EQ (store.addFile (c.file), c.added) << c.file.getFileName();

    EXPECT_EQ (titles (store, 0), "a b c d a");
}

TEST (SongEdits, FileDragsNeedASongExtension)
{
    // One matching file is enough for a drag to be accepted. "/x/mid" has no extension, and in
    // "a.mid.txt" the last extension decides.
    EXPECT_TRUE (SetlistStore::hasSongFileExtension ({ "/x/a.wav", "/x/B.KAR" }));
    EXPECT_TRUE (SetlistStore::hasSongFileExtension ({ "/x/set.tavro" }));
    EXPECT_FALSE (SetlistStore::hasSongFileExtension ({ "/x/a.wav", "/x/mid", "/x/a.mid.txt" }));
    EXPECT_FALSE (SetlistStore::hasSongFileExtension ({}));
}

TEST (SongEdits, MovingSongsWithinTheSetlist)
{
    // first and end give the place of the moved block afterwards, with end one past its last row.
    // Both are 0 when nothing moved.
    struct Case { std::vector<int> rows; int insertBefore; const char* expected; int first, end; };
    // The rows are sorted, and duplicates and rows outside the list dropped, before they move as
    // one block. For rows 0 and 1 before 4, two rows ahead of the target go away, so the block
    // lands at 4 - 2 = 2. A block of neighbouring rows dropped into or next to itself stays put.
    const Case cases[] {
        { { 2, 3 }, 2, "A0 A1 A2 A3 A4", 0, 0 },
        { { 2, 3 }, 3, "A0 A1 A2 A3 A4", 0, 0 },
        { { 2, 3 }, 4, "A0 A1 A2 A3 A4", 0, 0 },
        { { 1, 3 }, 0, "A1 A3 A0 A2 A4", 0, 2 },
        { { 3, 1 }, 0, "A1 A3 A0 A2 A4", 0, 2 },
        { { 1, 3, 3, 9, -1 }, 0, "A1 A3 A0 A2 A4", 0, 2 },
        { { 1, 3 }, 2, "A0 A1 A3 A2 A4", 1, 3 },
        { { 0 }, 5, "A1 A2 A3 A4 A0", 4, 5 },
        { { 0 }, 50, "A1 A2 A3 A4 A0", 4, 5 },
        { { 4 }, 0, "A4 A0 A1 A2 A3", 0, 1 },
        { { 0, 1 }, 4, "A2 A3 A0 A1 A4", 2, 4 },
        { { 7 }, 0, "A0 A1 A2 A3 A4", 0, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto store = makeStore ({ { "A", 5 } });
        TransportLogic::Show show;
        // The returned range lets the caller select the songs again in their new place.
        const auto block = store.moveSongs (rows (c.rows), c.insertBefore, show);
        EXPECT_EQ (titles (store, 0), c.expected);
        EXPECT_EQ (block.getStart(), c.first);
        EXPECT_EQ (block.getEnd(), c.end);
    }
}

TEST (SongEdits, MovingAndCopyingToAnotherSetlist)
{
    {
        auto store = makeStore ({ { "A", 4 }, { "B", 1 } });
        TransportLogic::Show show;
        // The third argument chooses between moving (false) and copying (true). The songs arrive
        // in list order after those already there; the repeated row 2 moves once and row 8 is
        // ignored.
        EXPECT_TRUE (store.moveSongsToSetlist (rows ({ 2, 0, 2, 8 }), 1, false, show));
        EXPECT_EQ (titles (store, 0), "A1 A3");
        EXPECT_EQ (titles (store, 1), "B0 A0 A2");
    }
    {
        auto store = makeStore ({ { "A", 3 }, { "B", 0 } });
        TransportLogic::Show show;
        EXPECT_TRUE (store.moveSongsToSetlist (rows ({ 1 }), 1, true, show));
        EXPECT_EQ (titles (store, 0), "A0 A1 A2");
        EXPECT_EQ (titles (store, 1), "A1");
        // Refused are the setlist the songs are already in, a setlist that does not exist, and a
        // row list without a single valid row.
        EXPECT_FALSE (store.moveSongsToSetlist (rows ({ 1 }), 0, false, show));
        EXPECT_FALSE (store.moveSongsToSetlist (rows ({ 1 }), 2, false, show));
        EXPECT_FALSE (store.moveSongsToSetlist (rows ({ 5 }), 1, false, show));
    }
}

TEST (SongEdits, RemovingSongsSelectsTheRowThatFollows)
{
    struct Case { std::vector<int> rows; const char* expected; int removed, select; };
    // Removing rows 1 and 3 leaves A0 A2 and selects row 1, now A2. After the last row is removed,
    // the new last row 2 is selected. The value -1 means no selection, either because the list is
    // empty or because nothing was removed.
    const Case cases[] {
        { { 1 }, "A0 A2 A3", 1, 1 },
        { { 3, 1 }, "A0 A2", 2, 1 },
        { { 3 }, "A0 A1 A2", 1, 2 },
        { { 1, 1 }, "A0 A2 A3", 1, 1 },
        { { 0, 1, 2, 3 }, "", 4, -1 },
        { { 4, -1 }, "A0 A1 A2 A3", 0, -1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        auto store = makeStore ({ { "A", 4 } });
        TransportLogic::Show show;
        const auto removal = store.removeSongs (rows (c.rows), show);
        EXPECT_EQ (titles (store, 0), c.expected);
        EXPECT_EQ (removal.removed, c.removed);
        EXPECT_EQ (removal.rowToSelect, c.select);
    }
}

TEST (SongEdits, RenamingChecksTheFileAndClearsTheFileName)
{
    auto store = makeStore ({ { "A", 2 } });
    const auto file = store.getSetlists()[0].songs[1].file;

    // The caller passes the file it believes is in the row. If the row holds another song, or does
    // not exist, the rename is refused, so a name cannot land on the wrong song.
    EXPECT_FALSE (store.renameSong (1, juce::File ("/songs/other.mid"), "X"));
    EXPECT_FALSE (store.renameSong (2, file, "X"));
    EXPECT_TRUE (store.renameSong (1, file, "Encore"));
    EXPECT_EQ (titles (store, 0), "A0 Encore");
    // A name equal to the file's own name is stored as empty, and so is an empty one. The title
    // then comes from the file name again, as it does for songs that were never renamed.
    EXPECT_TRUE (store.renameSong (1, file, "A1"));
    EXPECT_TRUE (store.getSetlists()[0].songs[1].name.isEmpty());
    // Sets a name again, so that the next call has something to clear.
    store.renameSong (1, file, "Encore");
    EXPECT_TRUE (store.renameSong (1, file, ""));
    EXPECT_TRUE (store.getSetlists()[0].songs[1].name.isEmpty());

    store.renameSong (0, store.getSetlists()[0].songs[0].file, "Opener");
    store.renameSong (1, file, "Encore");
    EXPECT_TRUE (store.restoreFileNames (rows ({ 0, 1 })));
    EXPECT_EQ (titles (store, 0), "A0 A1");
}

TEST (SongEdits, TransposeAndVolumeForRowsAreClamped)
{
    auto store = makeStore ({ { "A", 3 } });
    EXPECT_TRUE (store.setTransposeForRows (rows ({ 0, 2 }), 20));
    EXPECT_TRUE (store.setVolumeForRows (rows ({ 1 }), -40));
    // This refers to the songs inside the store, so the checks further down also see the later
    // edits.
    const auto& songs = store.getSetlists()[0].songs;
    EXPECT_EQ (songs[0].transpose, 12);
    EXPECT_EQ (songs[1].transpose, 0);
    EXPECT_EQ (songs[2].transpose, 12);
    EXPECT_EQ (songs[1].volume, -24);
    // Row 3 is one past the end, so no song is changed and the result is false.
    EXPECT_FALSE (store.setTransposeForRows (rows ({ 3 }), 1));

    // These two take the setlist and the row before the value, so they can reach a setlist that is
    // not selected. The limits are the same: -13 becomes -12 and 13 becomes 12.
    EXPECT_TRUE (store.setEntryTranspose (0, 1, -13));
    EXPECT_TRUE (store.setEntryVolume (0, 1, 13));
    EXPECT_EQ (songs[1].transpose, -12);
    EXPECT_EQ (songs[1].volume, 12);
    EXPECT_FALSE (store.setEntryVolume (1, 0, 1));
}

TEST (SongLevels, ClampsAndLabels)
{
    // Transpose runs from -12 to 12 but volume from -24 to 12, so -13 is cut for one and kept for
    // the other. With stems the transpose is forced to 0 while the volume still applies.
    struct Case { int value; bool stems; int transpose; const char* transposeText; int volume; const char* volumeText; };
    const Case cases[] {
        { 0, false, 0, "0", 0, "0 dB" },
        { 3, false, 3, "+3", 3, "+3 dB" },
        { -3, false, -3, "-3", -3, "-3 dB" },
        { 13, false, 12, "+12", 12, "+12 dB" },
        { -13, false, -12, "-12", -13, "-13 dB" },
        { -30, false, -12, "-12", -24, "-24 dB" },
        { 5, true, 0, "0", 5, "+5 dB" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const int t = SongLevels::clampTranspose (c.value, c.stems);
        const int v = SongLevels::clampVolume (c.value);
        EXPECT_EQ (t, c.transpose);
        // The labels are made from the clamped values; positive ones get a plus sign and 0 gets
        // none.
        EXPECT_EQ (SongLevels::transposeLabel (t), c.transposeText);
        EXPECT_EQ (v, c.volume);
        EXPECT_EQ (SongLevels::volumeLabel (v), c.volumeText);
    }
}

TEST (SongEdits, MissingFlagsCoverEverySetlist)
{
    TempFolder temp;
    auto store = makeStore ({ { "A", 0 }, { "B", 0 } });
    const auto present = temp.makeFile ("here.mid");
    store.getSetlists()[0].songs = { entryFor (present), entryFor (temp.get ("gone.mid")) };
    store.getSetlists()[1].songs = { entryFor (temp.get ("gone too.mid")), entryFor (present) };
    // This flag is wrong on purpose, because the file exists: the update has to clear flags as
    // well as set them, in setlists that are not selected too.
    store.getSetlists()[1].songs[1].missing = true;

    store.updateMissingFlags();
    EXPECT_FALSE (store.getSetlists()[0].songs[0].missing);
    EXPECT_TRUE (store.getSetlists()[0].songs[1].missing);
    EXPECT_TRUE (store.getSetlists()[1].songs[0].missing);
    EXPECT_FALSE (store.getSetlists()[1].songs[1].missing);
}

TEST (SongEdits, HeaderAndWebTitles)
{
    auto store = makeStore ({ { "A", 2 }, { "B \xc3\xa9", 0 } });
    store.getSetlists()[0].songs[1].name = storetest::utf8 ("Named \xc3\xa9");
    store.getSetlists()[0].songs[1].length = 63.5;
    // The count appears in the header if the selected setlist has songs; for an empty one the word
    // stands alone.
    EXPECT_EQ (store.songsHeaderText(), "Songs (2)");
    store.selectSetlist (1);
    EXPECT_EQ (store.songsHeaderText(), "Songs");

    // Titles and seconds run in parallel, one entry per song. A song without a name shows its file
    // name, an unmeasured one passes on -1.0, and the text is UTF-8.
    const auto web = store.makeWebSetlists();
    ASSERT_EQ (web.size(), 2u);
    EXPECT_EQ (web[0].name, "A");
    EXPECT_EQ (web[0].titles, (std::vector<std::string> { "A0", "Named \xc3\xa9" }));
    EXPECT_EQ (web[0].seconds, (std::vector<double> { -1.0, 63.5 }));
    EXPECT_EQ (web[1].name, "B \xc3\xa9");
    EXPECT_TRUE (web[1].titles.empty());
}
