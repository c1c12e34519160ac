// The SoundFont chosen at start-up: the stored choice, or on a first start the
// system's General MIDI SoundFont when it is installed.

#include "app/settings/StartupSoundFont.h"

#include <gtest/gtest.h>

// Each row gives choose() three things: whether the key exists, its stored text and the system
// file. It expects a path and whether that path is to be stored once it has loaded. Existence is
// passed apart from the text because an absent key and an empty one differ: with the system file
// present, the first takes it and the second gives nothing.
TEST (StartupSoundFont, Cases)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tavro-startup-soundfont", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const auto system = folder.getChildFile ("default-GM.sf2");
    const auto own = folder.getChildFile ("Own Piano.sf2");
    // Four bytes are enough, since the choice is made from paths and from whether the files exist,
    // before a SoundFont is loaded.
    ASSERT_TRUE (system.replaceWithText ("RIFF"));
    ASSERT_TRUE (own.replaceWithText ("RIFF"));
    // This file and the next are named but not created, so they stand for paths with nothing on
    // disk.
    const auto noSystem = folder.getChildFile ("not-installed.sf2");
    const auto gone = folder.getChildFile ("Deleted.sf2").getFullPathName();

    struct Case
    {
        const char* what;
        bool keyExists;
        juce::String stored;
        juce::File systemFile;
        juce::String path;
        bool store;
    };
    const Case cases[] = {
        { "first start, system SoundFont installed", false, {}, system, system.getFullPathName(), true },
        { "first start, none installed: nothing, key left absent", false, {}, noSystem, {}, false },
        { "stored empty: the user chose none", true, {}, system, {}, false },
        { "stored path", true, own.getFullPathName(), system, own.getFullPathName(), false },
        { "stored path, no system SoundFont", true, own.getFullPathName(), noSystem, own.getFullPathName(), false },
        { "stored path that is gone: nothing, not the system one", true, gone, system, {}, false },
        { "stored relative path: nothing", true, "Own Piano.sf2", system, {}, false },
    };

    for (auto& c : cases)
    {
        const auto choice = StartupSoundFont::choose (c.keyExists, c.stored, c.systemFile);
        EXPECT_EQ (choice.path, c.path) << c.what;
        EXPECT_EQ (choice.storeWhenLoaded, c.store) << c.what;
    }

    // Compared as text, so the test passes whether or not that file is installed.
    EXPECT_STREQ (StartupSoundFont::systemDefault, "/usr/share/sounds/sf2/default-GM.sf2");
    folder.deleteRecursively();
}
