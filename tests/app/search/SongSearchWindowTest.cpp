// The song search window: the scenario table over fake setlists (scope,
// Enter, the row buttons, the keys, the resume button, a setlist edit or a
// restore between search and activation), and the real window of the main
// window under Xvfb with a picture.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/app/window/SyntheticInput.h"

#include "app/search/SongSearchWindow.h"
#include "app/window/MainComponent.h"
#include "app/setlists/SetlistStore.h"
#include "tests/support/MidiFileBuilder.h"


using namespace tavro::test;

namespace
{
    struct Fake
    {
        std::vector<SetlistSnapshot> setlists {
            { "Friday", { "Hello World", "Holiday Song", "Another Hello" }, {} },
            { "Saturday", { "Hello Again", "Other" }, {} } };
        std::vector<std::vector<juce::String>> files { { "/a/hw.mid", "/a/hs.mid", "/a/ah.mid" }, { "/b/ha.mid", "/b/o.mid" } };
        int selected = 0;
        bool playing = false;
        juce::String resume;
        std::vector<std::string> played;
        int closes = 0;
        std::vector<bool> scopes;

        void wire (SongSearchContent& c)
        {
            c.getSetlists = [this] { return setlists; };
            c.getSelectedSetlist = [this] { return selected; };
            c.getResumeText = [this] { return resume; };
            c.isPlaying = [this] { return playing; };
            c.playNow = [this] (int s, int r) { played.push_back ("now " + std::to_string (s) + ":" + std::to_string (r)); };
            c.playNext = [this] (int s, int r) { played.push_back ("next " + std::to_string (s) + ":" + std::to_string (r)); };
            c.continueShow = [this] { played.push_back ("continue"); };
            c.onScopeChanged = [this] (bool all) { scopes.push_back (all); };
            c.onClose = [this] { ++closes; };
            c.getFiles = [this] { return files; };
        }
    };

    class SongSearch : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! displayPresent())
                GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
            content = std::make_unique<SongSearchContent> (true);
            fake.wire (*content);
        }
        void type (const juce::String& text)
        {
            content->searchField.setText (text, true);
            runMessages (30);
        }
        Fake fake;
        std::unique_ptr<SongSearchContent> content;
    };
}

TEST (WhereFileStands, FollowsTheFile)
{
    const std::vector<std::vector<juce::String>> files { { "a", "b", "c" }, { "d", "b" } };
    using P = std::optional<std::pair<int, int>>;
    EXPECT_EQ (whereFileStands (files, 0, 1, "b"), P (std::make_pair (0, 1)));
    EXPECT_EQ (whereFileStands (files, 0, 0, "c"), P (std::make_pair (0, 2)));   // moved within its setlist
    EXPECT_EQ (whereFileStands (files, 1, 1, "a"), P (std::make_pair (0, 0)));   // now only in another setlist
    EXPECT_EQ (whereFileStands (files, 1, 0, "b"), P (std::make_pair (1, 1)));   // its own setlist first
    EXPECT_EQ (whereFileStands (files, 5, 0, "d"), P (std::make_pair (1, 0)));   // its setlist is gone
    EXPECT_EQ (whereFileStands (files, 0, 0, "x"), P());
    EXPECT_EQ (whereFileStands (files, 0, 0, ""), P());
}

TEST_F (SongSearch, ScenarioTable)
{
    type ("he");
    EXPECT_EQ (content->statusLabel.getText(), "Type at least 3 letters");
    EXPECT_EQ (content->getNumRows(), 0);

    type ("hel");
    EXPECT_EQ (content->getNumRows(), 3);
    EXPECT_EQ (content->statusLabel.getText(), "3 songs (Enter or double-click: play next, or now if nothing plays)");
    EXPECT_EQ (content->list.getSelectedRow(), 0);

    // The current setlist only, searched again at once with the same text.
    content->currentButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (fake.scopes, (std::vector<bool> { false }));
    EXPECT_EQ (content->searchField.getText(), "hel");
    EXPECT_EQ (content->getNumRows(), 2);
    for (auto& r : content->results)
        EXPECT_EQ (r.hit.setlist, 0);

    type ("another hello");
    EXPECT_EQ (content->statusLabel.getText(), "1 song (Enter or double-click: play next, or now if nothing plays)");
    type ("zzz");
    EXPECT_EQ (content->statusLabel.getText(), "No songs found");

    // Keys: down stops at the last row, up at row 0.
    type ("hello");
    auto key = [&] (int code) { return content->keyPressed (juce::KeyPress (code), &content->searchField); };
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (content->list.getSelectedRow(), 1);
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (content->list.getSelectedRow(), 0);
    EXPECT_FALSE (key ('a'));

    // Enter: now while nothing plays, next while a song plays; each closes.
    content->textEditorReturnKeyPressed (content->searchField);
    fake.playing = true;
    content->textEditorReturnKeyPressed (content->searchField);
    EXPECT_EQ (fake.played, (std::vector<std::string> { "now 0:0", "next 0:0" }));
    EXPECT_EQ (fake.closes, 2);

    // The row buttons read "Play next" while playing, rebuilt by the timer.
    runMessages (400);
    auto* buttons = dynamic_cast<SongSearchContent::RowButtons*> (content->refreshComponentForRow (0, true, nullptr));
    ASSERT_NE (buttons, nullptr);
    EXPECT_EQ (buttons->playNextButton.getButtonText(), "Play next");
    bool self = true, children = false;
    buttons->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    buttons->playNowButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (fake.played.back(), "now 0:0");
    delete buttons;
    fake.playing = false;
    buttons = dynamic_cast<SongSearchContent::RowButtons*> (content->refreshComponentForRow (1, false, nullptr));
    ASSERT_NE (buttons, nullptr);
    EXPECT_EQ (buttons->playNextButton.getButtonText(), "Play next (now)");
    delete buttons;
    EXPECT_EQ (content->refreshComponentForRow (9, false, nullptr), nullptr);

    // The resume point shows the continue button.
    fake.resume = "Friday #2";
    runMessages (400);
    EXPECT_TRUE (content->continueButton.isVisible());
    EXPECT_EQ (content->continueButton.getButtonText(), "Continue: Friday #2");
    content->continueButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (fake.played.back(), "continue");
    fake.resume = {};
    runMessages (400);
    EXPECT_FALSE (content->continueButton.isVisible());

    const auto closes = fake.closes;
    content->textEditorEscapeKeyPressed (content->searchField);
    EXPECT_TRUE (content->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &content->list));
    EXPECT_EQ (fake.closes, closes + 2);
}

TEST_F (SongSearch, AnEditOrARestoreBetweenSearchAndActivation)
{
    type ("hello");
    ASSERT_EQ (content->results[0].file, "/a/hw.mid");

    // A row inserted above: the hit's file is played at its new row.
    fake.files[0].insert (fake.files[0].begin(), "/a/new.mid");
    content->activateResult (0, 1);
    EXPECT_EQ (fake.played, (std::vector<std::string> { "now 0:1" }));

    // A restore without that file: nothing plays, and the search runs again.
    type ("hello");
    fake.files = { { "/z/other.mid", "/z/x.mid", "/z/y.mid" }, { "/z/w.mid" } };
    fake.setlists = { { "Restored", { "Hello Restored", "x", "y" }, {} }, { "S", { "w" }, {} } };
    const auto closes = fake.closes;
    content->activateResult (0, 0);
    EXPECT_EQ (fake.played.size(), 1u);
    EXPECT_EQ (fake.closes, closes);
    ASSERT_EQ (content->getNumRows(), 1);
    EXPECT_EQ (content->results[0].file, "/z/other.mid");
}

namespace
{
    class SongSearchWindowReal : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! displayPresent())
                GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavro-search-window", "", false);
            ASSERT_TRUE (folder.createDirectory());
            config = std::make_unique<ScopedEnv> ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
            main = std::make_unique<MainComponent>();
            main->addToDesktop (0);
            main->setVisible (true);
        }

        void TearDown() override
        {
            main.reset();
            runMessages (100);
            EXPECT_EQ (findWindow<juce::DialogWindow> ("Search songs"), nullptr);
            folder.deleteRecursively();
        }

        SongSearchContent* openSearch()
        {
            main->showSongSearch();
            runMessages (300);
            auto* window = dynamic_cast<juce::DialogWindow*> (main->getSongSearchWindow());
            return window != nullptr ? dynamic_cast<SongSearchContent*> (window->getContentComponent()) : nullptr;
        }

        /** Opens the window and types into it with real keys, with no focus given by hand. */
        SongSearchContent* openAndType (SyntheticInput& input, const std::string& text)
        {
            auto* content = openSearch();
            if (content != nullptr)
            {
                input.moveTo (content->searchField.getScreenBounds().getCentre());
                input.type (text);
                EXPECT_EQ (content->searchField.getText(), juce::String (text));
            }
            return content;
        }

        void waitForFocus (juce::Component& c)
        {
            for (int i = 0; i < 20 && juce::Component::getCurrentlyFocusedComponent() != &c; ++i)
                runMessages (50);
        }

        /** The main window's label that shows this text, null when none does. */
        juce::Label* labelShowing (const juce::String& text)
        {
            std::function<juce::Label* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Label*
            {
                if (auto* l = dynamic_cast<juce::Label*> (&c); l != nullptr && l->getText() == text)
                    return l;
                for (auto* child : c.getChildren())
                    if (auto* l = find (*child))
                        return l;
                return nullptr;
            };
            return find (*main);
        }

        /** A point on the title part of a row, clear of its buttons. */
        static juce::Point<int> rowPoint (SongSearchContent& c, int row)
        {
            const auto r = c.list.getRowPosition (row, true);
            return c.list.localPointToGlobal (juce::Point<int> (r.getX() + 40, r.getCentreY()));
        }

        juce::File folder;
        std::unique_ptr<ScopedEnv> config;
        ScopedEnv noJack { "JACK_DEFAULT_SERVER", "tavro-tests-no-server" };
        ScopedEnv defaultName { "TAVRO_SETTINGS_NAME", nullptr };
        std::unique_ptr<MainComponent> main;
    };
}

TEST_F (SongSearchWindowReal, OneWindowFocusEscapeAndPicture)
{
    {
        auto& main = *this->main;
        main.showSongSearch();
        runMessages (300);
        auto* window = main.getSongSearchWindow();
        ASSERT_NE (window, nullptr);
        main.showSongSearch();   // as Ctrl+F again
        EXPECT_EQ (main.getSongSearchWindow(), window);
        auto* content = dynamic_cast<SongSearchContent*> (dynamic_cast<juce::DialogWindow*> (window)->getContentComponent());
        ASSERT_NE (content, nullptr);
        waitForFocus (content->searchField);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &content->searchField);

        content->searchField.setText ("none", true);
        runMessages (100);
        writeScreenshot (*content, "song-search");

        // Escape in the field: deleted on the next turn of the loop.
        content->searchField.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        runMessages (100);
        EXPECT_EQ (main.getSongSearchWindow(), nullptr);

        // Escape on the window itself deletes it too, and it opens again.
        main.showSongSearch();
        runMessages (100);
        ASSERT_NE (main.getSongSearchWindow(), nullptr);
        EXPECT_TRUE (main.getSongSearchWindow()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        runMessages (50);
        EXPECT_EQ (main.getSongSearchWindow(), nullptr);
        main.showSongSearch();
        runMessages (100);
        EXPECT_NE (main.getSongSearchWindow(), nullptr);
    }
}

TEST_F (SongSearchWindowReal, RealKeysAndClicks)
{
    SyntheticInput input;
    ASSERT_TRUE (input.ok());
    tavro::test::MidiFileBuilder midi;
    midi.track().tempo (0, 500000).noteOn (0, 0, 60, 100).noteOff (960, 0, 60).endOfTrack();
    auto& store = main->getSetlistStore();
    for (auto* name : { "Hello One.mid", "Hello Two.mid", "Other.mid" })
    {
        midi.writeTo (folder.getChildFile (name).getFullPathName().toStdString());
        ASSERT_TRUE (store.addFile (folder.getChildFile (name)));
    }

    // Ctrl+F in the main window opens the search, and what is typed at once
    // lands in its field.
    main->toFront (true);
    runMessages (200);
    input.keyWithControl ('f');
    runMessages (300);
    auto* window = dynamic_cast<juce::DialogWindow*> (main->getSongSearchWindow());
    ASSERT_NE (window, nullptr);
    auto* content = dynamic_cast<SongSearchContent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    input.moveTo (content->searchField.getScreenBounds().getCentre());
    input.type ("hel");
    EXPECT_EQ (content->searchField.getText(), "hel");

    // Ctrl+F again in the main window: the same window, typing on in its field.
    main->toFront (true);
    runMessages (200);
    input.keyWithControl ('f');
    runMessages (300);
    EXPECT_EQ (main->getSongSearchWindow(), window);
    EXPECT_EQ (findWindow<juce::DialogWindow> ("Search songs"), window);
    input.moveTo (content->searchField.getScreenBounds().getCentre());
    input.type ("lo");
    EXPECT_EQ (content->searchField.getText(), "hello");
    ASSERT_EQ (content->getNumRows(), 2);
    EXPECT_EQ (content->list.getSelectedRow(), 0);

    // A click selects the row it lands on and takes the focus to the list,
    // where Escape closes the window.
    input.click (rowPoint (*content, 1));
    EXPECT_EQ (content->list.getSelectedRow(), 1);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (focused == &content->list || content->list.isParentOf (focused));
    EXPECT_EQ (labelShowing ("Hello Two"), nullptr) << "a single click played the song";
    writeScreenshot (*content, "song-search-clicked");
    input.escape();
    runMessages (100);
    EXPECT_EQ (main->getSongSearchWindow(), nullptr);

    // Escape from the field.
    content = openAndType (input, "hel");
    ASSERT_NE (content, nullptr);
    input.escape();
    runMessages (100);
    EXPECT_EQ (main->getSongSearchWindow(), nullptr);

    // A double-click plays the row's song and closes the window.
    content = openAndType (input, "hello");
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (content->getNumRows(), 2);
    input.click (rowPoint (*content, 1), 2);
    runMessages (200);
    EXPECT_EQ (main->getSongSearchWindow(), nullptr);
    EXPECT_NE (labelShowing ("Hello Two"), nullptr) << "the double-clicked row's song is not the loaded one";
    EXPECT_EQ (labelShowing ("Hello One"), nullptr);
}
