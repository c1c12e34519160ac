// Starts the built program under a display (Xvfb), finds its window through
// X11, checks it, takes a screenshot and quits it the two ways a user does.

#include "tests/app/RunningApp.h"

#include <algorithm>

using namespace tavro::test;

TEST (ApplicationWindow, StartsWithEmptySettingsAndClosesOnTheCloseCommand)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    RunningApp app;
    ASSERT_TRUE (app.started);
    ASSERT_NE (app.findWindow(), 0u) << app.output();

    // 900 x 810 with the title that names the remote page.
    Window w = waitForWindow (app, 900, 810, "Tavro    web:tavro.local");
    ASSERT_NE (w, 0u);

    std::this_thread::sleep_for (std::chrono::milliseconds (1500));   // let it paint
    takeScreenshot ("main-window.png");
    w = waitForWindow (app, 900, 810, "Tavro    web:tavro.local");
    ASSERT_NE (w, 0u);

    app.sendClose (w);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();

    ASSERT_TRUE (fs::exists (app.settingsFile())) << app.settingsFile();
    const auto settings = readFile (app.settingsFile());
    EXPECT_NE (settings.find ("<PROPERTIES>"), std::string::npos) << settings;
    EXPECT_NE (settings.find ("checkForUpdates"), std::string::npos) << settings;
    EXPECT_EQ (settings.find ("setlist"), std::string::npos) << settings;
}

TEST (ApplicationWindow, QuitsCleanlyOnSigint)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    RunningApp app;
    ASSERT_TRUE (app.started);
    const Window w = app.findWindow();
    ASSERT_NE (w, 0u) << app.output();

    kill (app.pid, SIGINT);
    EXPECT_EQ (app.waitForExit(), 0) << app.output();
    EXPECT_TRUE (fs::exists (app.settingsFile())) << app.settingsFile();
}

TEST (ApplicationWindow, WithoutADisplayItSaysSoAndFails)
{
    RunningApp app (false);
    ASSERT_TRUE (app.started);
    EXPECT_EQ (app.waitForExit(), 1);
    const auto text = app.output();
    EXPECT_NE (text.find ("display"), std::string::npos) << text;
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
}
