// The update check's results in the real main window: message boxes for a
// manual check, the pill and the dialog for a newer version, a skipped
// version silent only for automatic checks, and "Download" handing the
// address to the desktop opener as one argument. Under Xvfb.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/window/WindowTestSupport.h"
#include "tests/app/update/FeedServer.h"

#include "app/look/StyledDialog.h"
#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsStore.h"
#include "app/update/UpdatePill.h"
#include "app/window/MainComponent.h"

#include <cstdlib>

using namespace tavro::test;

namespace
{
    // Walks the component tree depth first, parent before children, and appends to both lists.
    // Button order therefore follows child order, which the tests rely on when they compare the
    // whole row of captions.
    void collect (juce::Component& c, juce::StringArray& labels, juce::Array<juce::TextButton*>& buttons)
    {
        if (auto* l = dynamic_cast<juce::Label*> (&c))
            labels.add (l->getText());
        // Hidden buttons are left out because a user could not press them; labels are taken
        // whether visible or not.
        if (auto* b = dynamic_cast<juce::TextButton*> (&c); b != nullptr && b->isVisible())
            buttons.add (b);
        for (auto* child : c.getChildren())
            collect (*child, labels, buttons);
    }

    // A snapshot of one open dialog. The pointers are borrowed from the live window and dangle
    // once it closes, so call shown() again after each reopening.
    struct Shown
    {
        juce::DialogWindow* window = nullptr;
        juce::StringArray labels;
        juce::Array<juce::TextButton*> buttons;

        juce::TextButton* button (const juce::String& text) const
        {
            for (auto* b : buttons)
                if (b->getButtonText() == text)
                    return b;
            return nullptr;
        }
        juce::StringArray buttonTexts() const
        {
            juce::StringArray t;
            for (auto* b : buttons)
                t.add (b->getButtonText());
            return t;
        }
    };

    // Looks the dialog up by its title. When none is open the window stays null and both lists
    // stay empty, so button() then returns null as well.
    Shown shown (const juce::String& title)
    {
        Shown s;
        s.window = findWindow<juce::DialogWindow> (title);
        if (s.window != nullptr)
            collect (*s.window->getContentComponent(), s.labels, s.buttons);
        return s;
    }

    // Counts dialogs of any title, so a test can tell that no unexpected box appeared either.
    int dialogCount()
    {
        int n = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                ++n;
        return n;
    }

    void closeDialogs()
    {
        // Runs from the last window to the first, so that a window leaving the list does not shift
        // the ones still to be visited. The messages pumped afterwards give the dialogs time to
        // finish closing.
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (auto* styled = dynamic_cast<StyledDialog*> (d->getContentComponent()))
                    styled->dismiss();
        runMessages (200);
    }

    class UpdateResults : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Skipping here also keeps the test body from running, so no window is built without a
            // display.
            if (! displayPresent())
                GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tavro-update-window", "", false);
            ASSERT_TRUE (folder.createDirectory());
            // Set before any setting is stored or window built, so that the test works on its own
            // configuration and not on the user's.
            config = std::make_unique<ScopedEnv> ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8());

            // A fake desktop opener that writes its arguments, one a line.
            auto bin = folder.getChildFile ("bin");
            bin.createDirectory();
            auto opener = bin.getChildFile ("xdg-open");
            // The cd makes opened.txt land in the fixture's folder whatever directory the opener
            // is started from. The first line is the argument count, so one argument gives 1
            // followed by the text.
            opener.replaceWithText ("#!/bin/sh\ncd \"" + folder.getFullPathName() + "\"\nprintf '%s\\n' \"$#\" \"$@\" > opened.txt\n",
                                false, false, "\n");
            ASSERT_TRUE (opener.setExecutePermission (true));
            // The old PATH is kept behind the fake folder because other commands, such as python3
            // for the feed server, must still be found.
            path = std::make_unique<ScopedEnv> ("PATH", (bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH"))).toRawUTF8());
        }

        void TearDown() override
        {
            // The order matters: dialogs go first, then the window, then the messages still
            // queued, and the folder last, when the window can no longer be using it.
            closeDialogs();
            window.reset();
            runMessages (50);
            folder.deleteRecursively();
        }

        void storeSetting (const juce::String& key, const juce::var& value)
        {
            // Writes through a separate properties object straight to disk. The tests call it
            // before they build the window, so that the new window starts with the value.
            juce::PropertiesFile props (SettingsStore::makeOptions());
            props.setValue (key, value);
            AtomicSettingsFile::save (props);
        }

        static UpdateChecker::Result newer (const juce::String& version, const juce::String& url = "https://site.example/get")
        {
            // Both flags are true: the check succeeded and the version is newer than the installed
            // one.
            return { true, true, version, url };
        }

        juce::File folder;
        std::unique_ptr<ScopedEnv> config, path;
        ScopedEnv noJack { "JACK_DEFAULT_SERVER", "tavro-tests-no-server" };
        ScopedEnv defaultName { "TAVRO_SETTINGS_NAME", nullptr };
        // Declared last, so it is destroyed first, while the environment overrides above are still
        // in force.
        std::unique_ptr<MainComponent> window;
    };
}

TEST_F (UpdateResults, ManualOrAutomaticTimesEachOutcome)
{
    // The order of the values is used below: kind >= newerOne covers both newerOne and skipped,
    // which receive the same result and differ only in the stored setting.
    enum Kind { notOk, latest, newerOne, skipped };
    struct Case { Kind kind; bool manual; const char* title; const char* message; bool pill; };
    // A null title means that no dialog may open. The skipped rows show the rule: an automatic
    // check stays silent, but a manual one offers the version again and brings the pill back.
    const Case cases[] = {
        { notOk,    false, nullptr, nullptr, false },
        { notOk,    true,  "Check for updates", "Could not check for updates.\nCheck your internet connection and try again.", false },
        { latest,   false, nullptr, nullptr, false },
        { latest,   true,  "Check for updates", "You have the latest version (1.0.1).", false },
        { newerOne, false, nullptr, nullptr, true },
        { newerOne, true,  "Update available", "Tavro 2.0.0 is available.\nYou have 1.0.1.", true },
        { skipped,  false, nullptr, nullptr, false },
        { skipped,  true,  "Update available", "Tavro 2.0.0 is available.\nYou have 1.0.1.", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.kind) + (c.manual ? " manual" : " automatic"));
        // Turns off the window's own check, so the result handed over below is the one that shapes
        // the outcome.
        storeSetting ("checkForUpdates", false);
        storeSetting ("update.skipped", c.kind == skipped ? "2.0.0" : "");
        window = std::make_unique<MainComponent>();
        runMessages (50);

        // For notOk the default-constructed result is passed on unchanged.
        UpdateChecker::Result result;
        if (c.kind == latest)  result = { true, false, "1.0.1", "https://site.example/" };
        if (c.kind >= newerOne) result = newer ("2.0.0");
        window->handleUpdateResult (result, "1.0.1", c.manual);
        runMessages (150);

        EXPECT_EQ (window->getUpdatePill().isVisible(), c.pill);
        // The pending version goes with the pill: set while the pill shows, empty while it is
        // hidden.
        EXPECT_EQ (window->pendingUpdateVersion(), c.pill ? "2.0.0" : "");
        if (c.title == nullptr)
        {
            EXPECT_EQ (dialogCount(), 0);
        }
        else
        {
            const auto s = shown (c.title);
            ASSERT_NE (s.window, nullptr);
            EXPECT_TRUE (s.labels.contains (c.message)) << s.labels.joinIntoString ("|");
            if (c.kind >= newerOne)
                EXPECT_EQ (s.buttonTexts(), (juce::StringArray { "Download", "Later", "Skip this version" }));
            else
                EXPECT_EQ (s.buttonTexts(), (juce::StringArray { "OK" }));
        }
        // Each case gets a new window, so that no pill, dialog or pending version carries over to
        // the next row.
        closeDialogs();
        window.reset();
        runMessages (50);
    }
}

TEST_F (UpdateResults, DialogButtons)
{
    storeSetting ("checkForUpdates", false);
    window = std::make_unique<MainComponent>();
    runMessages (50);
    const auto marker = folder.getChildFile ("MARKER");
    // A shell would run the part in brackets; the address must reach the opener with those
    // characters untouched.
    const juce::String url = "https://site.example/$(touch MARKER)";
    // Passed as an automatic result, which shows the pill without opening a dialog, so the dialogs
    // below come from the pill's click.
    window->handleUpdateResult (newer ("2.0.0", url), "1.0.1", false);
    ASSERT_TRUE (window->getUpdatePill().isVisible());

    // "Later" only closes; the pill's click opens the dialog again.
    window->getUpdatePill().onClick();
    runMessages (150);
    auto s = shown ("Update available");
    ASSERT_NE (s.button ("Later"), nullptr);
    // triggerClick queues the click instead of running it at once, so messages must be pumped
    // before the effect can be checked.
    s.button ("Later")->triggerClick();
    runMessages (200);
    EXPECT_EQ (dialogCount(), 0);
    EXPECT_TRUE (window->getUpdatePill().isVisible());

    // "Download" hands the address to the opener as one argument; nothing runs.
    window->getUpdatePill().onClick();
    runMessages (150);
    // Looked up afresh, because the buttons in the earlier snapshot belonged to the dialog that
    // has closed.
    s = shown ("Update available");
    ASSERT_NE (s.button ("Download"), nullptr);
    s.button ("Download")->triggerClick();
    const auto opened = folder.getChildFile ("opened.txt");
    // The opener is another process and finishes in its own time. The loop allows 40 x 50 ms = 2 s
    // for the file to appear, and the extra 100 ms below lets the script finish writing it.
    for (int i = 0; i < 40 && ! opened.existsAsFile(); ++i)
        runMessages (50);
    runMessages (100);
    juce::StringArray lines;
    lines.addLines (opened.loadFileAsString());
    lines.removeEmptyStrings();
    // The count and the address are joined with a bar, so a split address would show a count above
    // 1 and further pieces.
    EXPECT_EQ (lines.joinIntoString ("|"), "1|" + url) << std::getenv ("PATH");
    EXPECT_FALSE (marker.exists());
    EXPECT_EQ (dialogCount(), 0);
    EXPECT_TRUE (window->getUpdatePill().isVisible());

    // "Skip this version" stores it, hides the pill and forgets the version.
    window->getUpdatePill().onClick();
    runMessages (150);
    s = shown ("Update available");
    ASSERT_NE (s.button ("Skip this version"), nullptr);
    s.button ("Skip this version")->triggerClick();
    runMessages (200);
    EXPECT_FALSE (window->getUpdatePill().isVisible());
    EXPECT_EQ (window->pendingUpdateVersion(), "");
    EXPECT_EQ (dialogCount(), 0);
    // A new properties object reads the file again, which proves that the skipped version reached
    // the disk and not just the window's memory.
    juce::PropertiesFile props (SettingsStore::makeOptions());
    EXPECT_EQ (props.getValue ("update.skipped"), "2.0.0");

    // With nothing pending the pill's dialog does not open.
    window->showUpdateDialog();
    runMessages (100);
    EXPECT_EQ (dialogCount(), 0);
}

TEST_F (UpdateResults, PillAppearsAfterStartFromALoopbackFeed)
{
    auto body = folder.getChildFile ("latest.json");
    body.replaceWithText (R"({"version":"v7.0.0","url":"https://site.example/get/7"})");
    FeedServer server ({ "json", body.getFullPathName() });
    ASSERT_GT (server.port, 0);

    // The same server answers both rounds. The second one shows that the stored setting, and not
    // the feed, decides whether the pill appears.
    for (bool checkOn : { true, false })
    {
        SCOPED_TRACE (checkOn ? "check on" : "check off");
        storeSetting ("checkForUpdates", checkOn);
        window = std::make_unique<MainComponent>();
        // The feed is replaced right after construction, before the delayed check starts, so the
        // request goes to the loopback server.
        window->setUpdateFeed ({ server.url(), "https://site.example/", "https://site.example/download/" });
        // The pill must still be hidden after 3.5 s, since the check does not run at once. The
        // loop then grants up to 2 s more, so it has to appear by about 5.5 s.
        runMessages (3500);
        EXPECT_FALSE (window->getUpdatePill().isVisible());
        for (int i = 0; i < 40 && ! window->getUpdatePill().isVisible(); ++i)
            runMessages (50);
        EXPECT_EQ (window->getUpdatePill().isVisible(), checkOn);
        if (checkOn)
        {
            // The pill's place in the window is fixed here; a change to the layout above or beside
            // it will need new numbers.
            EXPECT_EQ (window->getUpdatePill().getPosition(), juce::Point<int> (10, 103));
            EXPECT_EQ (window->pendingUpdateVersion(), "7.0.0");
        }
        else
        {
            // Waits one more second, so that a check that merely ran late would still be noticed.
            runMessages (1000);
            EXPECT_FALSE (window->getUpdatePill().isVisible());
        }
        EXPECT_EQ (dialogCount(), 0);
        window.reset();
    }
}

TEST_F (UpdateResults, DeletingTheWindowDuringAStalledCheckIsSafe)
{
    FeedServer server ({ "stall" });
    storeSetting ("checkForUpdates", true);
    window = std::make_unique<MainComponent>();
    window->setUpdateFeed ({ server.url(), "https://site.example/", "https://site.example/download/" });
    runMessages (4500);   // the check has started and waits
    // Deleted while the request is pending, so whatever delivers the result later must cope with
    // the window being gone.
    window.reset();
    runMessages (7500);   // the connection gives up; its result finds no window
    EXPECT_EQ (dialogCount(), 0);
}

TEST (UpdatePillWidget, PaintsHoversAndClicksButNotDrags)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    UpdatePill pill;
    EXPECT_FALSE (pill.isVisible());
    EXPECT_EQ (pill.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    pill.setBounds (0, 0, 124, 24);
    pill.setVisible (true);
    auto image = pill.createComponentSnapshot (pill.getLocalBounds(), true, 1.0f);
    // The point is halfway along the 124 pixel width and just inside the top edge. Alpha is forced
    // to 255 so that just the colour is compared. The clear pixel at 0, 0 shows that the
    // background does not fill the corner.
    EXPECT_EQ (image.getPixelAt (62, 2).withAlpha ((juce::uint8) 255), juce::Colour (122, 20, 28));
    EXPECT_TRUE (image.getPixelAt (0, 0).isTransparent());
    const auto folder = juce::File (TAVRO_SCREENSHOT_FOLDER);
    folder.createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (folder.getChildFile ("update-pill.png"));
    // JUCE opens an existing file for appending. Going back to the start and truncating replaces
    // the old picture instead of adding a second one after it.
    out.setPosition (0);
    out.truncate();
    png.writeImageToStream (image, out);

    // Hovered: on the desktop with the pointer over it.
    pill.addToDesktop (0);
    pill.setTopLeftPosition (200, 200);
    runMessages (200);
    // The middle of the pill on the screen: 200 + 62 across and 200 + 12 down.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 262.0f, 212.0f });
    for (int i = 0; i < 20 && ! pill.isMouseOver(); ++i)
        runMessages (50);
    // The hover colour is checked only if the pointer did arrive, since a display may not let a
    // program move it.
    if (pill.isMouseOver())
    {
        auto hovered = pill.createComponentSnapshot (pill.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (hovered.getPixelAt (62, 2).withAlpha ((juce::uint8) 255), juce::Colour (122, 20, 28).brighter (0.25f));
    }
    pill.removeFromDesktop();

    int clicks = 0;
    pill.onClick = [&] { ++clicks; };
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Builds a release by hand, with the press fixed at 60, 12 inside the pill. Just the release
    // point and the dragged flag vary, so mouseUp is tested without a real pointer.
    auto release = [&] (juce::Point<float> at, bool dragged)
    {
        return juce::MouseEvent (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pill, &pill, now,
                                 { 60.0f, 12.0f }, now, 1, dragged);
    };
    pill.mouseUp (release ({ 60.0f, 12.0f }, false));
    EXPECT_EQ (clicks, 1);
    // 90, 12 is still inside the pill, so the dragged flag alone must stop the click. The next
    // release is not a drag but lies at 300, beyond the 124 pixel width, so its position must stop
    // it.
    pill.mouseUp (release ({ 90.0f, 12.0f }, true));
    EXPECT_EQ (clicks, 1);
    pill.mouseUp (release ({ 300.0f, 12.0f }, false));
    EXPECT_EQ (clicks, 1);
}
