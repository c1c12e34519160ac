// What start-up does with the settings file before the store reads it.

#include "StoreTestSupport.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsRecovery.h"

#include <gtest/gtest.h>

using storetest::TempFolder;

namespace
{
    const juce::Time startTime (2027, 0, 1, 0, 36, 12, 0, false);

    juce::String settingsWith (const juce::String& setlist)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"setlistCount\" val=\"1\"/>\n"
               "  <VALUE name=\"setlist.0.name\" val=\"" + setlist + "\"/>\n</PROPERTIES>\n";
    }

    void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }
}

TEST (SettingsRecovery, AReadableOrMissingFileIsLeftAsItIs)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    const auto previous = AtomicSettingsFile::previousFileOf (file);
    write (previous, settingsWith ("Old"));

    auto missing = SettingsRecovery::run (file, startTime);
    EXPECT_FALSE (missing.needsTelling());
    EXPECT_FALSE (file.exists()) << "a missing file stays missing: defaults";

    write (file, settingsWith ("Friday"));
    auto readable = SettingsRecovery::run (file, startTime);
    EXPECT_FALSE (readable.needsTelling());
    EXPECT_EQ (file.loadFileAsString(), settingsWith ("Friday"));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (SettingsRecovery, ADamagedFileIsKeptAndThePreviousSaveTakesItsPlace)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    const auto previous = AtomicSettingsFile::previousFileOf (file);
    write (previous, settingsWith ("Friday"));
    const auto whole = settingsWith ("Saturday");
    // Bytes that are not text at all must be kept as they are too.
    juce::MemoryBlock damaged (whole.toRawUTF8(), (size_t) whole.getNumBytesAsUTF8() * 2 / 3);
    damaged.append ("\xff\x00\xfe", 3);
    file.replaceWithData (damaged.getData(), damaged.getSize());

    const auto result = SettingsRecovery::run (file, startTime);
    ASSERT_TRUE (result.needsTelling());
    EXPECT_EQ (result.damaged, file);
    EXPECT_EQ (result.keptAs.getFileName(), "Tavro2.settings.unreadable-20270101-003612");
    EXPECT_EQ (bytesOf (result.keptAs), damaged);
    EXPECT_EQ (result.previous, previous);
    EXPECT_EQ (file.loadFileAsString(), settingsWith ("Friday"));
    EXPECT_EQ (previous.loadFileAsString(), settingsWith ("Friday"));

    const auto text = result.alertText();
    EXPECT_TRUE (text.contains (file.getFullPathName())) << text;
    EXPECT_TRUE (text.contains (result.keptAs.getFullPathName())) << text;
    EXPECT_TRUE (text.contains ("previous save")) << text;
    EXPECT_STREQ (SettingsRecovery::alertTitle, "Settings file damaged");

    // Told once: the next start finds a readable file.
    EXPECT_FALSE (SettingsRecovery::run (file, startTime).needsTelling());
}

TEST (SettingsRecovery, WithoutAPreviousSaveTavroStartsWithDefaults)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    // A damaged previous file is no previous save either.
    write (AtomicSettingsFile::previousFileOf (file), "<PROPERTIES><VALUE");
    write (file, settingsWith ("Saturday").dropLastCharacters (20));

    const auto result = SettingsRecovery::run (file, startTime);
    ASSERT_TRUE (result.needsTelling());
    EXPECT_EQ (result.keptAs.loadFileAsString(), settingsWith ("Saturday").dropLastCharacters (20));
    EXPECT_EQ (result.previous, juce::File());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (result.alertText().contains ("Tavro starts with the default settings")) << result.alertText();
}

TEST (SettingsRecovery, AKeptFileIsNeverOverwritten)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    std::vector<juce::File> kept;
    for (int start = 0; start < 3; ++start)
    {
        write (file, "damaged " + juce::String (start));
        kept.push_back (SettingsRecovery::run (file, startTime).keptAs);
    }
    EXPECT_EQ (kept[0].getFileName(), "Tavro2.settings.unreadable-20270101-003612");
    EXPECT_EQ (kept[1].getFileName(), "Tavro2.settings.unreadable-20270101-003612-2");
    EXPECT_EQ (kept[2].getFileName(), "Tavro2.settings.unreadable-20270101-003612-3");
    for (int start = 0; start < 3; ++start)
        EXPECT_EQ (kept[(size_t) start].loadFileAsString(), "damaged " + juce::String (start));
}

TEST (SettingsRecovery, TemporaryFilesOfAKilledSaveAreRemoved)
{
    TempFolder temp;
    const auto file = temp.get ("Tavro2.settings");
    write (file, settingsWith ("Friday"));
    for (auto* name : { "Tavro2_temp1a2b3c.settings", "Tavro2_tempffff0001.settings" })
        write (temp.get (name), "<PROPERTIES>");
    const auto other = temp.makeFile ("Other_temp1a2b.settings");

    const auto result = SettingsRecovery::run (file, startTime);
    EXPECT_EQ (result.leftoversRemoved, 2);
    EXPECT_FALSE (result.needsTelling());
    EXPECT_TRUE (other.exists());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}
