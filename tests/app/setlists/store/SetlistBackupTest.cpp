/*
 * Checks the backup format from writing to restoring: a store becomes an XML document, the
 * document becomes a file, and reading that file gives a root element that applyBackup turns into
 * setlists and settings. The first test fixes the exact bytes, so a change of attribute order,
 * wrapping or line ends shows up there. Others cover what a reader accepts, what it refuses with a
 * null result, and the texts shown to the user. Failed writes must report false and leave no extra
 * files.
 */
#include "StoreTestSupport.h"

#include "app/setlists/SetlistBackup.h"

#include <gtest/gtest.h>

using storetest::entryFor;
using storetest::makeStore;
using storetest::setlistNames;
using storetest::TempFolder;
using storetest::titles;

TEST (SetlistBackup, TheFileBytes)
{
    // makeStore takes a name and a number of songs for each setlist and builds the songs from the
    // name, which is how the ampersand also gets into the file path.
    auto store = makeStore ({ { "Friday & co", 1 }, { "Empty", 0 } });
    auto& entry = store.getSetlists()[0].songs[0];
    entry.name = "Intro";
    entry.volume = -2;
    store.selectSetlist (1);

    // A transpose of 0 is left out while the volume of -2 is written. The unmeasured marks are
    // written as -1, and the selected setlist is stored as an index from 0.
    EXPECT_EQ (SetlistBackup::documentText (*SetlistBackup::makeDocument (store)),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<tavrobackup version=\"1\" selected=\"1\">\r\n"
               "  <setlist name=\"Friday &amp; co\">\r\n"
               "    <s file=\"/songs/Friday &amp; co0.mid\" name=\"Intro\" volume=\"-2\" fileTime=\"0\"\r\n"
               "       length=\"-1.0\" lyrics=\"-1\" chords=\"-1\" midi=\"-1\" audio=\"-1\"/>\r\n"
               "  </setlist>\r\n"
               "  <setlist name=\"Empty\"/>\r\n"
               "</tavrobackup>\r\n");

    TempFolder temp;
    const auto target = temp.get ("set.backup");
    ASSERT_TRUE (SetlistBackup::write (target, store));
    juce::MemoryBlock bytes;
    // Raw bytes are compared, so that no text conversion can hide a difference in line ends.
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), SetlistBackup::documentText (*SetlistBackup::makeDocument (store)));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (SetlistBackup, TheChosenNameGetsTheBackupExtension)
{
    // Just the last extension is replaced, so my.set.txt becomes my.set.backup. An extension that
    // already matches in any case is left as typed.
    const std::pair<const char*, const char*> cases[] {
        { "/home/u/set.txt", "/home/u/set.backup" },
        { "/home/u/set", "/home/u/set.backup" },
        { "/home/u/set.backup", "/home/u/set.backup" },
        { "/home/u/set.BACKUP", "/home/u/set.BACKUP" },
        { "/home/u/my.set.txt", "/home/u/my.set.backup" },
    };
    for (auto [chosen, written] : cases)
        EXPECT_EQ (SetlistBackup::fileFor (juce::File (chosen)).getFullPathName(), written);
}

TEST (SetlistBackup, BackupRestoreBackupGivesTheSameDocument)
{
    TempFolder temp;
    auto store = makeStore ({ { "One", 2 }, { "Two \xc3\xa9", 0 }, { "Three", 1 } });
    // Measured values are kept on reading if the stored time equals the file's modification time.
    // The file is therefore created with that same time; otherwise the length of 250.0 would come
    // back as -1.0.
    auto measured = storetest::measuredEntry (temp.makeFile ("measured.tavro", 1600000000000LL), 1600000000000LL, 250.0, 1, 1, 0, 1);
    measured.name = "M";
    measured.volume = 6;
    store.getSetlists()[2].songs.push_back (measured);
    store.getSetlists()[0].songs[1].transpose = -4;
    store.selectSetlist (2);

    const auto file = temp.get ("all.backup");
    ASSERT_TRUE (SetlistBackup::write (file, store));

    auto root = SetlistBackup::read (file);
    ASSERT_NE (root, nullptr);

    SetlistStore restored;
    TransportLogic::Show show;
    juce::PropertySet settings;
    // Applying a backup fills both the store and the settings values, so both are checked.
    restored.applyBackup (*root, settings, show);
    EXPECT_EQ (settings.getIntValue ("setlistCount"), 3);
    EXPECT_EQ (settings.getIntValue ("selectedSetlist"), 2);

    // Comparing the two documents covers names, order, levels, measured values and the selection
    // in one step.
    EXPECT_EQ (SetlistBackup::documentText (*SetlistBackup::makeDocument (restored)),
               SetlistBackup::documentText (*SetlistBackup::makeDocument (store)));
    EXPECT_EQ (restored.getSetlists()[2].songs[1].length, 250.0);
}

TEST (SetlistBackup, ApplyingFillsInNamesAndReadsOnlySetlistsAndSongs)
{
    // The first setlist has no name and gets its number, the note and other elements are skipped,
    // and the tag SETLIST counts despite its case. The version number 7 does not stop the reading.
    auto root = juce::parseXML ("<tavrobackup version=\"7\">"
                                "<setlist><s file=\"/m/a.mid\"/><note/><s file=\"/m/b.mid\" transpose=\"2\"/></setlist>"
                                "<other name=\"skip\"/>"
                                "<SETLIST name=\"Second\"/>"
                                "</tavrobackup>");
    ASSERT_NE (root, nullptr);

    const auto counts = SetlistBackup::count (*root);
    EXPECT_EQ (counts.setlists, 2);
    EXPECT_EQ (counts.songs, 2);

    SetlistStore store;
    TransportLogic::Show show;
    juce::PropertySet settings;
    store.applyBackup (*root, settings, show);
    EXPECT_EQ (setlistNames (store), "Setlist 1 Second");
    EXPECT_EQ (titles (store, 0), "a b");
    EXPECT_EQ (store.getSetlists()[0].songs[1].transpose, 2);
    // Without a selected attribute the first setlist is selected.
    EXPECT_EQ (store.getSelected(), 0);
    // The song elements appear as the backup had them, without the fileTime and unmeasured marks
    // that saving a store adds.
    EXPECT_EQ (settings.getValue ("setlist.0.songsXml"),
               "<songs><s file=\"/m/a.mid\"/><s file=\"/m/b.mid\" transpose=\"2\"/></songs>");
}

TEST (SetlistBackup, AFileThatIsNotABackupIsRefused)
{
    TempFolder temp;
    const auto text = temp.get ("set.txt");
    text.replaceWithText ("just some words");
    const auto other = temp.get ("other.backup");
    // This file is valid XML with another root tag, while the next one has the right root but is
    // cut off. Both must be refused, like plain text and an absent file.
    other.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES/>");
    const auto cut = temp.get ("cut.backup");
    cut.replaceWithText ("<tavrobackup version=\"1\"><setlist name=\"A\">");

    for (auto& file : { text, other, cut, temp.get ("absent.backup") })
        EXPECT_EQ (SetlistBackup::read (file), nullptr) << file.getFileName();

    EXPECT_EQ (SetlistBackup::notABackupMessage (text), "set.txt is not a Tavro backup file.");

    const auto upper = temp.get ("upper.backup");
    // The root tag is compared without regard to case, and a backup without setlists is still a
    // backup.
    upper.replaceWithText ("<TavroBackup version=\"1\"/>");
    EXPECT_NE (SetlistBackup::read (upper), nullptr);
}

TEST (SetlistBackup, TheReplaceQuestionCountsSetlistsAndSongs)
{
    // The two values are setlists and songs. A count of 1 takes the singular, 0 the plural.
    EXPECT_EQ (SetlistBackup::replaceQuestion ({ 2, 1 }),
               "This replaces ALL your setlists and songs with the backup (2 setlists, 1 song).\n\n"
               "The current setlists are lost. The MIDI and .tavro files themselves are not changed.");
    EXPECT_EQ (SetlistBackup::replaceQuestion ({ 1, 0 }),
               "This replaces ALL your setlists and songs with the backup (1 setlist, 0 songs).\n\n"
               "The current setlists are lost. The MIDI and .tavro files themselves are not changed.");
}

TEST (SetlistBackup, AFailedWriteLeavesNothingBehind)
{
    TempFolder temp;
    const auto store = makeStore ({ { "A", 1 } });

    const auto blocker = temp.makeFile ("not a folder");
    EXPECT_FALSE (SetlistBackup::write (blocker.getChildFile ("set.backup"), store));

    // A folder already has the target's name, so the write must fail without removing it.
    const auto folder = temp.get ("a folder.backup");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (SetlistBackup::write (folder, store));
    EXPECT_TRUE (folder.isDirectory());

    EXPECT_EQ (SetlistBackup::backupFailedMessage (folder), "Could not write " + folder.getFullPathName());
    // Folders are not counted, so the one file is the blocker made above.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}
