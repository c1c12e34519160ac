/*
 * Checks that settings reach the disk whole or not at all, using real files in a temporary folder
 * for each test. A store is set up with options passed through leaveSavingToCaller, filled in
 * memory, and written only by an explicit save. The results are then read back through a second
 * PropertiesFile or as raw text, so memory cannot hide a bad write. Other tests cover which bytes
 * count as readable settings, the previous file kept beside the current one, and the names of
 * temporary files.
 */
#include "StoreTestSupport.h"

#include "app/settings/AtomicSettingsFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using storetest::TempFolder;

namespace
{
    // With -1 the framework starts no timed save after a change, but by itself it would still save
    // when asked or when the PropertiesFile is destroyed.
    juce::PropertiesFile::Options xmlOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    // Takes the base class, so the same values go into the framework's store and ours. They cover
    // a bool, a double, an XML value, and text with both non-ASCII letters and characters that XML
    // must escape.
    void fill (juce::PropertySet& values)
    {
        values.setValue ("doubleClickPlays", true);
        // The literal is split before "ck" because c is a hex digit: in one piece, the escape \xbc
        // would swallow it.
        values.setValue ("setlist.0.name", storetest::utf8 ("Fr\xc3\xbchst\xc3\xbc" "ck & <Co>"));
        juce::XmlElement songs ("songs");
        songs.createNewChildElement ("s")->setAttribute ("file", "/m/a.mid");
        values.setValue ("setlist.0.songsXml", &songs);
        values.setValue ("render.delayMs", 12.5);
    }

    std::string repeated (const std::string& part, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += part;
        return out;
    }

    // Counts files directly in the folder, not subfolders, so a stray temporary file shows up as
    // one too many.
    int filesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles);
    }

    // Lets writes beyond a size fail with EFBIG, as on a full disk, while alive.
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t bytes)
        {
            // By default SIGXFSZ ends the process. It must be ignored before the limit is lowered,
            // so that a write that is too large returns an error instead.
            previousHandler = ::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            // Lowers only the soft limit. The hard limit stays as it was, so the destructor may
            // raise the soft one again without special rights.
            limited.rlim_cur = bytes;
            // Stays false if the system refuses the limit, and the test then skips instead of
            // expecting a failure that would not come. The limit applies to the whole process, so
            // the object should live only around the save under test.
            active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
        }

        // Restores the limit before the signal handler. In the other order, a write in between
        // could still hit the limit and end the process.
        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            ::signal (SIGXFSZ, previousHandler);
        }

        bool active = false;

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

// Fills one store saved by the framework and one saved by AtomicSettingsFile with the same values,
// then compares the two files as text.
TEST (AtomicSettingsFile, WritesWhatTheFrameworkWritesAndReadsBack)
{
    TempFolder temp;
    const auto ours = temp.get ("ours.settings");
    const auto theirs = temp.get ("theirs.settings");

    {
        juce::PropertiesFile framework (theirs, xmlOptions());
        fill (framework);
        ASSERT_TRUE (framework.save());
    }
    {
        auto options = xmlOptions();
        // The options must be changed before the store is built, since PropertiesFile keeps its
        // own copy of them.
        AtomicSettingsFile::leaveSavingToCaller (options);
        juce::PropertiesFile store (ours, options);
        fill (store);
        EXPECT_TRUE (store.needsToBeSaved());
        ASSERT_TRUE (AtomicSettingsFile::saveIfNeeded (store));
        // A successful save must also clear the store's changed flag, or every later saveIfNeeded
        // would write again.
        EXPECT_FALSE (store.needsToBeSaved());
    }

    EXPECT_EQ (ours.loadFileAsString(), theirs.loadFileAsString());

    juce::PropertiesFile reread (ours, xmlOptions());
    EXPECT_EQ (reread.getValue ("setlist.0.name"), storetest::utf8 ("Fr\xc3\xbchst\xc3\xbc" "ck & <Co>"));
    EXPECT_EQ (reread.getValue ("setlist.0.songsXml"), "<songs><s file=\"/m/a.mid\"/></songs>");
    EXPECT_TRUE (reread.getBoolValue ("doubleClickPlays"));
    // Just the two settings files: no temporary file is left, and there is no previous file
    // because the save replaced nothing.
    EXPECT_EQ (filesIn (temp.folder), 2);
}

TEST (AtomicSettingsFile, EveryValueSavedReadsBack)
{
    // Texts that parse as XML the framework would write as elements, and
    // then hang or crash on reading them back.
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    // The first two mix text or a processing instruction with elements, the third is pure markup,
    // and the last is ordinary text that needs escaping. All four must come back character for
    // character.
    const char* const texts[] = { "<b>a<i/></b>", "<songs><?x?>a</songs>", "<a><b/></a>", "plain & <simple>" };
    auto options = xmlOptions();
    AtomicSettingsFile::leaveSavingToCaller (options);
    juce::PropertiesFile store (file, options);
    for (int i = 0; i < 4; ++i)
        store.setValue ("setlist." + juce::String (i) + ".name", texts[i]);
    ASSERT_TRUE (AtomicSettingsFile::save (store));

    // Has to come before the framework opens the file. If the check fails, ASSERT leaves the test
    // here instead of letting the framework's parser hang or crash on it.
    ASSERT_TRUE (AtomicSettingsFile::readsAsSettings (file)) << file.loadFileAsString();
    juce::PropertiesFile reread (file, xmlOptions());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (reread.getValue ("setlist." + juce::String (i) + ".name"), texts[i]);
}

TEST (AtomicSettingsFile, TheFrameworkNoLongerSavesByItself)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    {
        auto options = xmlOptions();
        options.millisecondsBeforeSaving = 0;    // would save on every change
        // Must override the 0 set just above, with which the framework would write during
        // setValue.
        AtomicSettingsFile::leaveSavingToCaller (options);
        juce::PropertiesFile store (file, options);
        store.setValue ("normalize", true);
        // The framework's own save has to report failure, so a forgotten call to it cannot write
        // the file unnoticed.
        EXPECT_FALSE (store.saveIfNeeded());
    }
    // Checked after the block because the destructor of PropertiesFile also tries to save.
    EXPECT_FALSE (file.exists());
}

TEST (AtomicSettingsFile, AFailedSaveKeepsTheOldFile)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    auto options = xmlOptions();
    AtomicSettingsFile::leaveSavingToCaller (options);
    juce::PropertiesFile store (file, options);
    fill (store);
    ASSERT_TRUE (AtomicSettingsFile::save (store));
    const auto old = file.loadFileAsString();

    // One million characters, far above the limit of 65,536 bytes set below, while the first save
    // fitted easily.
    store.setValue ("big", juce::String::repeatedString ("0123456789", 100000));
    {
        FileSizeLimit limit (64 * 1024);
        if (! limit.active)
            GTEST_SKIP() << "the file size limit cannot be set here";
        EXPECT_FALSE (AtomicSettingsFile::save (store));
    }

    // The flag must survive the failure, so that the change still counts as unsaved and a later
    // attempt can write it.
    EXPECT_TRUE (store.needsToBeSaved());
    EXPECT_EQ (file.loadFileAsString(), old);
    // One file also means that the failed save made no previous file.
    EXPECT_EQ (filesIn (temp.folder), 1) << "the temporary file was left behind";

    // The limit ended with the block above, so the same store can now be saved without setting its
    // values again.
    ASSERT_TRUE (AtomicSettingsFile::save (store));
    EXPECT_EQ (juce::PropertiesFile (file, xmlOptions()).getValue ("big").length(), 1000000);
}

TEST (AtomicSettingsFile, RefusesTargetsThatCannotBeFiles)
{
    TempFolder temp;
    const auto blocker = temp.makeFile ("plain");
    // Three kinds of impossible target: a path below a plain file, an existing folder, and an
    // empty path. Each must return false, and the checks after them show that neither the folder
    // nor the plain file was touched.
    EXPECT_FALSE (AtomicSettingsFile::replaceWithText (blocker.getChildFile ("x.settings"), "a"));
    EXPECT_FALSE (AtomicSettingsFile::replaceWithText (temp.folder, "a"));
    EXPECT_FALSE (AtomicSettingsFile::replaceWithText (juce::File(), "a"));
    EXPECT_TRUE (temp.folder.isDirectory());
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST (AtomicSettingsFile, CreatesMissingFolders)
{
    TempFolder temp;
    const auto nested = temp.get ("Tavro2").getChildFile ("Tavro2.settings");
    ASSERT_TRUE (AtomicSettingsFile::replaceWithText (nested, storetest::utf8 ("\xc3\xa9")));
    // The single character takes two bytes in UTF-8, so the size also proves that no byte order
    // mark or line end was added.
    EXPECT_EQ (nested.getSize(), 2);
}

TEST (AtomicSettingsFile, AConvertedOlderLayoutIsOnDiskAtOnce)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    {
        // Writes the older layout, with one key per song and a count, through the framework
        // itself.
        juce::PropertiesFile old (file, xmlOptions());
        old.setValue ("setlistCount", 1);
        old.setValue ("setlist.0.songCount", 1);
        old.setValue ("setlist.0.song.0", "/m/old.mid");
        ASSERT_TRUE (old.save());
    }

    auto options = xmlOptions();
    AtomicSettingsFile::leaveSavingToCaller (options);
    juce::PropertiesFile store (file, options);
    SetlistStore setlists;
    ASSERT_TRUE (setlists.load (store));
    // This only puts the new layout into the store's memory. The file changes with the save on the
    // next line.
    setlists.save (store);
    ASSERT_TRUE (AtomicSettingsFile::save (store));

    // Opened anew from the disk, since the store would answer from memory. The old keys must be
    // gone, or both layouts would stand side by side.
    juce::PropertiesFile onDisk (file, xmlOptions());
    EXPECT_FALSE (onDisk.containsKey ("setlist.0.songCount"));
    EXPECT_FALSE (onDisk.containsKey ("setlist.0.song.0"));
    EXPECT_EQ (onDisk.getValue ("setlist.0.songsXml"),
               "<songs><s file=\"/m/old.mid\" fileTime=\"0\" length=\"-1.0\" lyrics=\"-1\" chords=\"-1\" midi=\"-1\" audio=\"-1\"/></songs>");
}

TEST (AtomicSettingsFile, EverySaveKeepsTheFileItReplaces)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    const auto previous = AtomicSettingsFile::previousFileOf (file);
    EXPECT_EQ (previous.getFileName(), "Tavro2.settings.previous");
    auto options = xmlOptions();
    AtomicSettingsFile::leaveSavingToCaller (options);
    juce::PropertiesFile store (file, options);

    store.setValue ("generation", 1);
    ASSERT_TRUE (AtomicSettingsFile::save (store));
    // The first save replaces nothing, so there is nothing to keep.
    EXPECT_FALSE (previous.exists());
    const auto first = file.loadFileAsString();

    store.setValue ("generation", 2);
    ASSERT_TRUE (AtomicSettingsFile::save (store));
    EXPECT_EQ (previous.loadFileAsString(), first);
    const auto second = file.loadFileAsString();
    EXPECT_NE (second, first);

    // A file damaged from outside never replaces a good previous one.
    file.replaceWithText (second.substring (0, second.length() * 2 / 3));
    store.setValue ("generation", 3);
    ASSERT_TRUE (AtomicSettingsFile::save (store));
    // The cut file does not read as settings, so the third save overwrites it without keeping it,
    // and previous still holds generation 1.
    EXPECT_EQ (previous.loadFileAsString(), first);
    EXPECT_EQ (juce::PropertiesFile (file, xmlOptions()).getIntValue ("generation"), 3);

    // The two are separate files: changing one in place leaves the other.
    store.setValue ("generation", 4);
    ASSERT_TRUE (AtomicSettingsFile::save (store));
    file.replaceWithText ("x");
    // Generation 3 and not 1: by the fourth save the file on disk was whole again, so it took the
    // place of the older copy.
    EXPECT_EQ (juce::PropertiesFile (previous, xmlOptions()).getIntValue ("generation"), 3);
    EXPECT_EQ (filesIn (temp.folder), 2);
}

TEST (AtomicSettingsFile, WhatReadsAsSettings)
{
    TempFolder temp;
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"a\" val=\"1\"/>\n</PROPERTIES>\n";
    // bytes is a std::string so that the zero byte case keeps all its 14 bytes. In the nesting
    // cases PROPERTIES is itself a level, so 63 inner elements make 64 levels and pass, while 64
    // make 65 and fail.
    const struct { const char* name; std::string bytes; bool reads; } cases[] = {
        { "whole", good, true },
        { "no values", "<PROPERTIES/>", true },
        { "empty", "", false },
        { "cut short", good.substr (0, good.size() * 2 / 3), false },
        { "cut before the end tag", good.substr (0, good.rfind ("</PROPERTIES>")), false },
        { "another document", "<tavrobackup version=\"1\"/>", false },
        { "not XML", "setlistCount=2", false },
        // The framework's parser would never return from these.
        { "processing instruction before text", "<PROPERTIES><?x?>a</PROPERTIES>", false },
        { "processing instruction in a value", "<PROPERTIES>\n  <VALUE name=\"a\" val=\"2\"/<?xml version=\"1.0\"?>b\"/>\n</PROPERTIES>", false },
        { "declaration after blank space", "\n  <?xml version=\"1.0\"?><PROPERTIES/>", true },
        // The framework would read past the end of bytes that are not UTF-8.
        { "lead byte at the end", "<PROPERTIES/>\xf0", false },
        { "lead byte without continuation", "<PROPERTIES><VALUE name=\"\xe2\" val=\"1\"/></PROPERTIES>", false },
        { "Windows-1252 text", "<PROPERTIES><VALUE name=\"a\" val=\"caf\xe9\"/></PROPERTIES>", false },
        { "UTF-8 text", "<PROPERTIES><VALUE name=\"a\" val=\"caf\xc3\xa9\"/></PROPERTIES>", true },
        { "byte order mark", "\xef\xbb\xbf<PROPERTIES/>", true },
        { "a zero byte", std::string ("<PROPERTIES/>\0", 14), false },
        // The framework's store would crash writing this value again.
        { "text before an element in a value", "<PROPERTIES><VALUE name=\"a\"><songs>t<b><c/></b></songs></VALUE></PROPERTIES>", false },
        { "text after the elements of a value", "<PROPERTIES><VALUE name=\"a\"><songs><s/>t<![CDATA[]]></songs></VALUE></PROPERTIES>", true },
        { "entities the framework writes", "<PROPERTIES><VALUE name=\"a&amp;&lt;&gt;&quot;&apos;\" val=\"&#13;&#10;&#x1F3B5;\"/></PROPERTIES>", true },
        { "an unknown entity", "<PROPERTIES><VALUE name=\"a&b\" c=\"d;\"/></PROPERTIES>", false },
        { "an entity before a comment", "<PROPERTIES>&<!--x&a;m--><VALUE name=\"a\" val=\"<?x?>b\"/>--></PROPERTIES>", false },
        { "a character number too long", "<PROPERTIES><VALUE name=\"a\" val=\"&#x123456789;\"/></PROPERTIES>", false },
        { "a document type", "<!DOCTYPE p [<!ENTITY e \"<a/>\">]><PROPERTIES>&e;</PROPERTIES>", false },
        // Its parser recurses once per level.
        { "nested as deep as allowed", "<PROPERTIES>" + repeated ("<a>", 63) + repeated ("</a>", 63) + "</PROPERTIES>", true },
        { "nested deeper", "<PROPERTIES>" + repeated ("<a>", 64) + repeated ("</a>", 64) + "</PROPERTIES>", false },
        { "nested a hundred thousand deep", "<PROPERTIES>" + repeated ("<a>", 100000), false },
    };
    for (const auto& c : cases)
    {
        const auto file = temp.get ("case.settings");
        // FileOutputStream appends to an existing file, so without this each case would be written
        // after the one before it.
        file.deleteFile();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        juce::FileOutputStream (file).write (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (AtomicSettingsFile::readsAsSettings (file), c.reads) << c.name;
    }
    EXPECT_FALSE (AtomicSettingsFile::readsAsSettings (temp.get ("missing.settings")));
    EXPECT_FALSE (AtomicSettingsFile::readsAsSettings (temp.folder));

    // Larger than any settings file: not read at all (a sparse file, no disk used).
    const auto huge = temp.get ("huge.settings");
    huge.replaceWithText (good);
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), AtomicSettingsFile::largestSettingsFile + 1), 0);
    EXPECT_FALSE (AtomicSettingsFile::readsAsSettings (huge));
}

TEST (AtomicSettingsFile, AKeptCopyNeverReplacesAFile)
{
    TempFolder temp;
    const auto source = temp.get ("Tavro2.settings");
    // The control byte is not allowed in XML, which shows that the copy is made of raw bytes and
    // does not depend on the contents being readable.
    source.replaceWithText ("bytes \x01 as they are");
    const auto kept = temp.get ("Tavro2.settings.unreadable-1");
    ASSERT_TRUE (AtomicSettingsFile::keepCopy (source, kept));
    EXPECT_EQ (kept.loadFileAsString(), "bytes \x01 as they are");
    source.deleteFile();
    source.replaceWithText ("other");
    // The target name is taken, so the call must fail and leave the first copy as it is, even
    // though the source now holds something else.
    EXPECT_FALSE (AtomicSettingsFile::keepCopy (source, kept));
    EXPECT_EQ (kept.loadFileAsString(), "bytes \x01 as they are");
}

TEST (AtomicSettingsFile, LeftoversOfAKilledSave)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    // A leftover has the settings file's stem, then _temp and more characters, and the same
    // extension. Previous and unreadable copies must not match, since files that match are treated
    // as disposable remains of a save.
    const struct { const char* name; bool leftover; } cases[] = {
        { "Tavro2_temp1a2b3c.settings", true },
        { "Tavro2_temp-5f (2).settings", true },
        { "Tavro2.settings", false },
        { "Tavro2.settings.previous", false },
        { "Tavro2.settings.unreadable-20270101-000000", false },
        { "Other_temp1a2b.settings", false },
        { "Tavro2_temp1a2b.backup", false },
    };
    for (const auto& c : cases)
    {
        const auto candidate = temp.get (c.name);
        candidate.replaceWithText ("x");
        EXPECT_EQ (AtomicSettingsFile::isLeftoverOf (file, candidate), c.leftover) << c.name;
    }
    // The temporary file a save makes is one of them.
    juce::TemporaryFile temporary (file);
    // Uses the framework's real naming, so the test notices if the pattern in the table no longer
    // fits it. TemporaryFile deletes the file when it goes out of scope.
    temporary.getFile().replaceWithText ("x");
    EXPECT_TRUE (AtomicSettingsFile::isLeftoverOf (file, temporary.getFile()));
}
