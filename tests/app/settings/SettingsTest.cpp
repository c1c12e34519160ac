/*
 * Checks the settings keys and their defaults, the naming and format of the settings file, and the
 * choice of configuration folder. Key tests walk settingsKeyTable() and go through readTyped,
 * which picks the reader for a key's type, so a new row in the table is covered without a new
 * test. Tests of defaults read an empty in-memory store, while those that save do so in a scratch
 * folder through AtomicSettingsFile::save and then read the result back from disk.
 */
#include "app/settings/AtomicSettingsFile.h"
#include "app/platform/Platform.h"
#include "app/settings/SettingsKeys.h"
#include "app/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace
{
    // One row of a list kept by hand apart from the program's own table, so a default changed
    // there by mistake fails here.
    struct ExpectedDefault
    {
        const char* key;
        juce::var value;
    };

    // The key table as users and other parts of the program rely on it.
    const std::vector<ExpectedDefault> expectedDefaults {
        { "doubleClickPlays", false }, { "normalize", false }, { "continuousPlay", false },
        { "checkForUpdates", true }, { "selectedSetlist", 0 }, { "setlistCount", 0 },
        { "midi.fader.0", 0 }, { "midi.fader.7", 7 }, { "midi.enable.0", 64 }, { "midi.enable.7", 71 },
        { "midi.play", 41 }, { "midi.stop", 42 }, { "midi.next", 44 }, { "midi.panic", 45 },
        { "midiInIdentifier", "" }, { "midiOutIdentifier", "" }, { "ledOutChoice", "auto" },
        { "synth.gain", 50 }, { "synth.reverbRoom", 50 }, { "synth.reverbDamp", 50 },
        { "synth.reverbWidth", 50 }, { "synth.reverbLevel", 10 },
        { "main.route", 200 }, { "click.route", 0 }, { "stem.route.0", 0 }, { "stem.route.6", 0 },
        { "click.offsetMs", 0 }, { "click.onAtStart", true }, { "soundFontPath", "" },
        { "webControlKey", "" }, { "webHostName", "tavro" }, { "update.skipped", "" }, { "search.all", true },
        { "render.midiOut", "" }, { "render.inputDevice", "" }, { "render.input", 0 }, { "render.delayMs", 0.0 },
        { "render.folder", "" }, { "render.keepWav", false }, { "render.flac", true }, { "render.gmReset", false },
        { "render.demo", false }, { "render.internal", false },
    };

    // Wraps each typed reader's result in a var so that one comparison serves all key types. An
    // XML key yields only whether it is present, which is why the tests handle XML separately.
    juce::var readTyped (const juce::PropertySet& store, const SettingKey& key)
    {
        switch (key.type)
        {
            case SettingKey::Type::boolean: return readBoolSetting (store, key.name);
            case SettingKey::Type::integer: return readIntSetting (store, key.name);
            case SettingKey::Type::real:    return readDoubleSetting (store, key.name);
            case SettingKey::Type::text:    return readStringSetting (store, key.name);
            case SettingKey::Type::xml:     return store.containsKey (key.name);
        }
        return {};
    }

    // Gives a value that differs from the default for booleans and integers, so a setting lost on
    // the way to disk can't pass by falling back. The salt also tells keys of one type apart: an
    // integer with default 41 and salt 3 becomes 1044. Booleans ignore it, having only one other
    // value.
    juce::var someOtherValue (const SettingKey& key, int salt)
    {
        switch (key.type)
        {
            case SettingKey::Type::boolean: return ! (bool) key.defaultValue;
            case SettingKey::Type::integer: return (int) key.defaultValue + 1000 + salt;
            case SettingKey::Type::real:    return 12.25 + salt;
            case SettingKey::Type::text:    return "value " + juce::String (salt) + " \xc3\xa9";
            case SettingKey::Type::xml:     return {};
        }
        return {};
    }

    // createTempFile only picks an unused name, so the constructor has to make the folder. Declare
    // this before a PropertiesFile that uses it: locals are destroyed in reverse order, and the
    // folder must go last.
    struct TempFolder
    {
        juce::File folder = juce::File::createTempFile ("tavro-settings");
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
    };

    // Redirects std::clog for the whole process while it lives. The buffer must stay declared
    // before the saved pointer, whose initialiser already uses it, and the destructor puts the old
    // stream buffer back before the buffer dies.
    struct ClogCapture
    {
        std::ostringstream buffer;
        std::streambuf* previous = std::clog.rdbuf (buffer.rdbuf());
        ~ClogCapture() { std::clog.rdbuf (previous); }
    };
}

TEST (SettingsKeys, EveryKeyReadsItsDefaultFromAnEmptyStore)
{
    juce::PropertySet empty;
    for (auto& key : settingsKeyTable())
    {
        SCOPED_TRACE (key.name);
        // XML keys have no default to compare, so absence is what counts.
        if (key.type == SettingKey::Type::xml)
            EXPECT_FALSE (empty.containsKey (key.name));
        else
            EXPECT_EQ (readTyped (empty, key), key.defaultValue);
    }
}

// The test above compares the table with itself; this one compares it with the list written out
// here. It looks from list to table only, so a new key needs a row here to have its default
// pinned.
TEST (SettingsKeys, TableHoldsEveryKeyWithItsDefault)
{
    juce::PropertySet empty;
    for (auto& expected : expectedDefaults)
    {
        SCOPED_TRACE (expected.key);
        const auto* key = findSettingKey (expected.key);
        // Has to stop the test, since the next line dereferences the pointer.
        ASSERT_NE (key, nullptr);
        EXPECT_EQ (readTyped (empty, *key), expected.value);
    }
    EXPECT_NE (findSettingKey ("audioDeviceState"), nullptr);
    EXPECT_EQ (findSettingKey ("no.such.key"), nullptr);

    // Every indexed key is there: eight faders, eight on/off buttons, seven stems.
    for (int n = 0; n < 8; ++n)
    {
        EXPECT_EQ (readIntSetting (empty, "midi.fader." + juce::String (n)), n);
        EXPECT_EQ (readIntSetting (empty, "midi.enable." + juce::String (n)), 64 + n);
    }
    for (int n = 0; n < 7; ++n)
        EXPECT_NE (findSettingKey ("stem.route." + juce::String (n)), nullptr);
    // Seven stems end at index 6, so one more must be unknown.
    EXPECT_EQ (findSettingKey ("stem.route.7"), nullptr);
}

// The inner scope destroys the first PropertiesFile, so the second can get its values only from
// the saved file.
TEST (SettingsKeys, ValuesRoundTripThroughTheFile)
{
    TempFolder temp;
    const auto options = SettingsStore::makeOptions ("RoundTrip", temp.folder.getFullPathName());

    {
        juce::PropertiesFile file (options);
        // Advances for non-XML keys only. The reading loop below must count the same way over the
        // same table order, or it expects the wrong values.
        int salt = 0;
        for (auto& key : settingsKeyTable())
        {
            if (key.type == SettingKey::Type::xml)
            {
                juce::XmlElement state ("DEVICESETUP");
                state.setAttribute ("deviceType", "JACK");
                file.setValue (key.name, &state);
            }
            else
            {
                file.setValue (key.name, someOtherValue (key, salt++));
            }
        }
        ASSERT_TRUE (AtomicSettingsFile::save (file));
    }

    juce::PropertiesFile reread (options);
    int salt = 0;
    for (auto& key : settingsKeyTable())
    {
        SCOPED_TRACE (key.name);
        if (key.type == SettingKey::Type::xml)
        {
            auto xml = reread.getXmlValue (key.name);
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
        }
        else
        {
            EXPECT_EQ (readTyped (reread, key), someOtherValue (key, salt++));
        }
    }
}

TEST (SettingsKeys, DefaultSetlistNamesCountFromOne)
{
    EXPECT_EQ (defaultSetlistName (0), "Setlist 1");
    EXPECT_EQ (defaultSetlistName (9), "Setlist 10");
}

// An unset or empty variable falls back to the default name silently; a refused one falls back
// with a warning. Single dots are fine, but a slash or two dots in a row are refused even inside a
// name, as in "x..y".
TEST (SettingsStore, NameFromTheEnvironment)
{
    struct Case { const char* value; const char* expected; bool warned; };
    const Case cases[] = {
        { nullptr, "Tavro2", false },
        { "", "Tavro2", false },
        { "MyBand", "MyBand", false },
        { "Tavro Test", "Tavro Test", false },
        { "with.dot", "with.dot", false },
        { "a/b", "Tavro2", true },
        { "/etc", "Tavro2", true },
        { "..", "Tavro2", true },
        { "x..y", "Tavro2", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");
        // Fresh for each case, so a warning from an earlier row can't count for this one.
        ClogCapture log;
        EXPECT_EQ (SettingsStore::chooseName (c.value), juce::String (c.expected));
        const auto text = log.buffer.str();
        EXPECT_EQ (! text.empty(), c.warned) << text;
        if (c.warned)
        {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            EXPECT_EQ (text.rfind ("[Settings] ", 0), 0u) << text;
        }
    }
}

TEST (SettingsStore, FileIsTheNameWithItsSuffixInAFolderOfThatName)
{
    const auto options = SettingsStore::makeOptions ("Stage", "/home/user/.config");
    EXPECT_EQ (options.getDefaultFile().getFullPathName(), "/home/user/.config/Stage/Stage.settings");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST (SettingsStore, ChosenFileIsXml)
{
    TempFolder temp;
    const auto options = SettingsStore::makeOptions ("Xml", temp.folder.getFullPathName());
    {
        juce::PropertiesFile file (options);
        file.setValue ("normalize", true);
        ASSERT_TRUE (AtomicSettingsFile::save (file));
    }
    // Parsed directly because PropertiesFile also loads its binary formats whatever the options
    // say, so reading back through it would not prove the file is XML.
    auto xml = juce::parseXML (temp.folder.getChildFile ("Xml/Xml.settings"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
}

// The values are passed in as arguments, so the test leaves the real environment alone. The last
// row checks that a trailing slash on the home folder is not doubled.
TEST (Platform, ConfigurationFolder)
{
    struct Case { const char* xdg; const char* home; const char* expected; };
    const Case cases[] = {
        { "/custom/config", "/home/a", "/custom/config" },
        { nullptr, "/home/a", "/home/a/.config" },
        { "", "/home/a", "/home/a/.config" },
        { "relative/path", "/home/a", "/home/a/.config" },   // the XDG rule: only absolute paths count
        { nullptr, "/home/a/", "/home/a/.config" },
    };
    for (auto& c : cases)
        EXPECT_EQ (Platform::configFolderFrom (c.xdg, c.home), c.expected);
}
