// The backup of all setlists through the main window: written under the
// chosen name with ".backup", refused files and failed writes shown as
// alerts, and a confirmed restore replacing every setlist, forgetting the
// show and saving at once. Real windows: run under Xvfb.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/ScopedEnv.h"

#include "app/window/MainComponent.h"
#include "tests/support/OwnNetwork.h"
#include "app/setlists/SetlistBackup.h"
#include "app/setlists/SetlistStore.h"
#include "app/settings/SettingsStore.h"
#include "app/look/StyledDialog.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/support/MidiFileBuilder.h"


using namespace tavro::test;

namespace
{
    // Gives each test a real main component with settings and MIDI files in a folder of its own.
    // The tests call the component's methods with a file, as if it had been chosen already, and
    // then run the message loop so that alerts and questions can appear.
    class MainWindowBackup : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A skip or a failure leaves SetUp here and the test body does not run, but TearDown
            // still does, with window null.
            if (! displayPresent())
                GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
            if (! tavro::test::onlyLoopbackNetwork())
                FAIL() << tavro::test::ownNetworkHint;

            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tavro-window-backup", "", false);
            ASSERT_TRUE (folder.createDirectory());
            // Has to be set before the component is built, so that its settings go to the test's
            // folder and not to the user's.
            config = std::make_unique<ScopedEnv> ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());

            tavro::test::MidiFileBuilder midi;
            midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (960, 0, 60).endOfTrack();
            for (auto* name : { "one.mid", "two.mid" })
                midi.writeTo (folder.getChildFile (name).getFullPathName().toStdString());

            window = std::make_unique<MainComponent>();
        }

        void TearDown() override
        {
            // The component goes first and the loop runs once more, so whatever it still writes or
            // posts is done before its folder is deleted.
            window.reset();
            runMessages (50);
            folder.deleteRecursively();
        }

        // Copies the names, so a list taken earlier can be compared after the store has changed.
        std::vector<juce::String> setlistNames()
        {
            std::vector<juce::String> names;
            for (auto& s : window->getSetlistStore().getSetlists())
                names.push_back (s.name);
            return names;
        }

        // Two setlists, "Setlist 1" with one.mid and "Setlist 2" with two.mid.
        void makeTwoSetlists()
        {
            auto& store = window->getSetlistStore();
            // Tops up to two, however many the component starts with.
            while (store.getSetlists().size() < 2)
                window->addSetlist();
            for (int i = 0; i < 2; ++i)
            {
                // addFile takes no index: the file goes to the selected setlist, so the selection
                // has to come first.
                window->setlistSelected (i);
                // A failed ASSERT in a helper leaves the helper, not the test that called it.
                ASSERT_TRUE (store.addFile (folder.getChildFile (i == 0 ? "one.mid" : "two.mid")));
            }
        }

        juce::File folder;
        std::unique_ptr<ScopedEnv> config;
        // Set as members, so they hold before SetUp builds the component. The JACK library takes
        // its server's name from this variable, which keeps the tests away from a server running
        // on the machine.
        ScopedEnv noJack { "JACK_DEFAULT_SERVER", "tavro-tests-no-server" };
        ScopedEnv defaultName { "TAVRO_SETTINGS_NAME", nullptr };
        std::unique_ptr<MainComponent> window;
    };
}

TEST_F (MainWindowBackup, WritesTheChosenNameWithTheBackupExtension)
{
    makeTwoSetlists();
    window->backupToChosenFile (folder.getChildFile ("set.txt"));

    const auto written = folder.getChildFile ("set.backup");
    // The extension is replaced, not added, so the name as typed must not appear on disk.
    EXPECT_FALSE (folder.getChildFile ("set.txt").exists());
    ASSERT_TRUE (written.existsAsFile());
    // The expected text is made anew from the store, which has not changed since the backup was
    // written.
    EXPECT_EQ (written.loadFileAsString(),
               SetlistBackup::documentText (*SetlistBackup::makeDocument (window->getSetlistStore())));
    // Alerts appear through the message loop; without running it, finding none would prove
    // nothing.
    runMessages (50);
    EXPECT_EQ (findWindow<juce::AlertWindow> ("Backup failed"), nullptr);
}

TEST_F (MainWindowBackup, AFailedWriteIsShownAndNothingChanges)
{
    // A folder's name: the backup cannot take its place.
    const auto target = folder.getChildFile ("set.backup");
    ASSERT_TRUE (target.createDirectory());
    window->backupToChosenFile (target);
    runMessages (100);

    auto* alert = findWindow<juce::AlertWindow> ("Backup failed");
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (target.isDirectory());
    // Closes the alert, and the loop then lets it go before the component is torn down.
    alert->exitModalState (0);
    runMessages (100);
}

TEST_F (MainWindowBackup, AFileThatIsNotABackupIsRefusedAndNothingChanges)
{
    makeTwoSetlists();
    const auto before = setlistNames();

    const auto other = folder.getChildFile ("other.backup");
    // Well-formed XML under the right extension, so the refusal has to come from what the document
    // holds.
    ASSERT_TRUE (other.replaceWithText ("<?xml version=\"1.0\"?>\n<songs><s/></songs>\n"));
    window->restoreFromChosenFile (other);
    runMessages (100);

    auto* alert = findWindow<juce::AlertWindow> ("Not a Tavro backup");
    ASSERT_NE (alert, nullptr);
    // The check comes before the question: a file that is refused must not get as far as asking.
    EXPECT_EQ (findWindow<juce::DialogWindow> ("Replace everything?"), nullptr);
    alert->exitModalState (0);
    runMessages (100);
    EXPECT_EQ (setlistNames(), before);

    // A chosen file that has gone away asks nothing.
    window->restoreFromChosenFile (folder.getChildFile ("gone.backup"));
    runMessages (100);
    // The earlier alert was closed above, so one found here would be new.
    EXPECT_EQ (findWindow<juce::AlertWindow> ("Not a Tavro backup"), nullptr);
}

TEST_F (MainWindowBackup, AConfirmedRestoreReplacesEverythingForgetsTheShowAndSaves)
{
    makeTwoSetlists();
    const auto backup = folder.getChildFile ("show.backup");
    // Written while there are two setlists; what changes after this has to be undone by the
    // restore.
    ASSERT_TRUE (window->writeBackup (backup));

    // After the backup: a third setlist, and a song of the first one loaded.
    window->addSetlist();
    window->setlistSelected (0);
    // The index counts within the selected setlist, so setlist 0 has to be selected first.
    window->activateSong (0);
    ASSERT_TRUE (window->isPlayingSetlist (0));

    // Cancelling the question changes nothing.
    window->restoreFromChosenFile (backup);
    runMessages (100);
    auto* question = findWindow<juce::DialogWindow> ("Replace everything?");
    ASSERT_NE (question, nullptr);
    auto* dialog = dynamic_cast<StyledDialog*> (question->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    // Turns the question down. The setlists and the show must both be as they were, since a
    // restore that began before the answer would change them.
    dialog->dismiss();
    runMessages (200);
    EXPECT_EQ (setlistNames().size(), 3u);
    EXPECT_TRUE (window->isPlayingSetlist (0));

    window->restoreFromChosenFile (backup);
    runMessages (100);
    // Each restore asks in a new window, so both pointers have to be fetched again; the old ones
    // belong to the dialog that was closed.
    question = findWindow<juce::DialogWindow> ("Replace everything?");
    ASSERT_NE (question, nullptr);
    dialog = dynamic_cast<StyledDialog*> (question->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    dialog->accept();
    runMessages (200);

    EXPECT_EQ (setlistNames(), (std::vector<juce::String> { "Setlist 1", "Setlist 2" }));
    // A setlist stands at index 0 again with the same name and song, yet it does not count as
    // playing: the show belonged to the one replaced.
    EXPECT_FALSE (window->isPlayingSetlist (0));
    const auto& restored = window->getSetlistStore().getSetlists();
    // Stops the test here if the size is wrong, since the next line reads the first song.
    ASSERT_EQ (restored[1].songs.size(), 1u);
    EXPECT_EQ (restored[1].songs[0].file, folder.getChildFile ("two.mid"));

    // Saved at once: a fresh read of the settings file has the restored setlists.
    juce::PropertiesFile onDisk (SettingsStore::makeOptions());
    EXPECT_EQ (onDisk.getIntValue ("setlistCount"), 2);
    // Loaded into a store of its own, so the check rests on the file and not on what the window
    // holds in memory.
    SetlistStore reread;
    reread.load (onDisk);
    ASSERT_EQ (reread.getSetlists().size(), 2u);
    EXPECT_EQ (reread.getSetlists()[0].songs[0].file, folder.getChildFile ("one.mid"));
}
