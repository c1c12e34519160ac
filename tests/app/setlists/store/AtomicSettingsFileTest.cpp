/*
 * Checks that settings are saved whole or not at all, with the same bytes JUCE's own
 * PropertiesFile would write. The options are first passed through leaveSavingToCaller, which
 * stops the framework from saving by itself; after that the file changes when AtomicSettingsFile
 * is called. The tests compare both writers, make a save fail halfway through a file size limit,
 * and try targets that cannot be written. Counting the files in the temporary folder shows whether
 * a save left its working file behind. The last test joins this with SetlistStore, whose
 * conversion of older keys has to reach the disk.
 */
#include "StoreTestSupport.h"

#include "app/settings/AtomicSettingsFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

using storetest::TempFolder;

namespace
{
    // A negative delay turns off JUCE's timed saving, but its PropertiesFile would still save
    // unsaved changes when destroyed.
    juce::PropertiesFile::Options xmlOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    // Covers a bool, a double, nested XML and text with characters that XML must escape. The
    // literal is split before "ck" because the c would otherwise be read as another hex digit of
    // \xbc.
    void fill (juce::PropertySet& values)
    {
        values.setValue ("doubleClickPlays", true);
        values.setValue ("setlist.0.name", storetest::utf8 ("Fr\xc3\xbchst\xc3\xbc" "ck & <Co>"));
        juce::XmlElement songs ("songs");
        songs.createNewChildElement ("s")->setAttribute ("file", "/m/a.mid");
        values.setValue ("setlist.0.songsXml", &songs);
        values.setValue ("render.delayMs", 12.5);
    }

    int filesIn (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles);
    }

    // Lets writes beyond a size fail with EFBIG, as on a full disk, while alive.
    class FileSizeLimit
    {
    public:
        // By default SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG
        // instead. Only the soft limit is lowered, so the destructor can raise it again. The limit
        // holds for the whole process, so keep the object's scope short.
        explicit FileSizeLimit (rlim_t bytes)
        {
            previousHandler = ::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            limited.rlim_cur = bytes;
            active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            ::signal (SIGXFSZ, previousHandler);
        }

        // False when the system refused the limit; the test then skips, as its save would simply
        // succeed.
        bool active = false;

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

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
        AtomicSettingsFile::leaveSavingToCaller (options);
        juce::PropertiesFile store (ours, options);
        fill (store);
        EXPECT_TRUE (store.needsToBeSaved());
        ASSERT_TRUE (AtomicSettingsFile::saveIfNeeded (store));
        EXPECT_FALSE (store.needsToBeSaved());
    }

    EXPECT_EQ (ours.loadFileAsString(), theirs.loadFileAsString());

    juce::PropertiesFile reread (ours, xmlOptions());
    EXPECT_EQ (reread.getValue ("setlist.0.name"), storetest::utf8 ("Fr\xc3\xbchst\xc3\xbc" "ck & <Co>"));
    EXPECT_EQ (reread.getValue ("setlist.0.songsXml"), "<songs><s file=\"/m/a.mid\"/></songs>");
    EXPECT_TRUE (reread.getBoolValue ("doubleClickPlays"));
    // Just the two settings files are there, so the save cleaned up its temporary file.
    EXPECT_EQ (filesIn (temp.folder), 2);
}

TEST (AtomicSettingsFile, TheFrameworkNoLongerSavesByItself)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    {
        auto options = xmlOptions();
        options.millisecondsBeforeSaving = 0;    // would save on every change
        AtomicSettingsFile::leaveSavingToCaller (options);
        juce::PropertiesFile store (file, options);
        store.setValue ("normalize", true);
        // The value has changed, yet the framework's own save reports false. The file is checked
        // after the scope because the destructor tries to save as well.
        EXPECT_FALSE (store.saveIfNeeded());
    }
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

    // 10 * 100000 gives a million characters, far beyond the limit of 65536 bytes, so the write
    // breaks off partway.
    store.setValue ("big", juce::String::repeatedString ("0123456789", 100000));
    {
        FileSizeLimit limit (64 * 1024);
        if (! limit.active)
            GTEST_SKIP() << "the file size limit cannot be set here";
        EXPECT_FALSE (AtomicSettingsFile::save (store));
    }

    // A failed save leaves the store marked as changed, so a later attempt still writes it. The
    // save after the limit is lifted shows that nothing was lost in memory.
    EXPECT_TRUE (store.needsToBeSaved());
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (filesIn (temp.folder), 1) << "the temporary file was left behind";

    ASSERT_TRUE (AtomicSettingsFile::save (store));
    EXPECT_EQ (juce::PropertiesFile (file, xmlOptions()).getValue ("big").length(), 1000000);
}

TEST (AtomicSettingsFile, RefusesTargetsThatCannotBeFiles)
{
    TempFolder temp;
    const auto blocker = temp.makeFile ("plain");
    // Three impossible targets: a path below a plain file, an existing folder and an empty path.
    // Each must return false and leave what is there untouched.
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
    // The one character takes two bytes in UTF-8, so a size of 2 also rules out a byte order mark
    // or an added line end.
    EXPECT_EQ (nested.getSize(), 2);
}

TEST (AtomicSettingsFile, AConvertedOlderLayoutIsOnDiskAtOnce)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    {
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
    // Loading returns true after a conversion and has by then removed the old song keys from the
    // values. The songs must go back through setlists.save before the file is written, or the file
    // would hold them in neither layout.
    ASSERT_TRUE (setlists.load (store));
    setlists.save (store);
    ASSERT_TRUE (AtomicSettingsFile::save (store));

    juce::PropertiesFile onDisk (file, xmlOptions());
    EXPECT_FALSE (onDisk.containsKey ("setlist.0.songCount"));
    EXPECT_FALSE (onDisk.containsKey ("setlist.0.song.0"));
    EXPECT_EQ (onDisk.getValue ("setlist.0.songsXml"),
               "<songs><s file=\"/m/old.mid\" fileTime=\"0\" length=\"-1.0\" lyrics=\"-1\" chords=\"-1\" midi=\"-1\" audio=\"-1\"/></songs>");
}
