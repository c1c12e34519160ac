// The setlist and song lists in a real window (run under Xvfb); the picture
// is kept as a screenshot.

#include "tests/app/JuceEnvironment.h"
#include "ListTestSupport.h"

#include "app/look/Palette.h"

namespace
{
    // JUCE returns a null primary display when no screen can be reached; the tests then skip
    // instead of failing.
    bool displayPresent()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** The two lists side by side, as the main window places them. */
    struct ListsPane : juce::Component, juce::DragAndDropContainer
    {
        // The order of these members matters: the models are given the host and the list boxes, so
        // those are constructed first and destroyed last.
        FakeListHost host;
        DropListBox setlistList, songList;
        SetlistListModel setlistModel { host, setlistList };
        SongListModel songModel { host, songList };

        ListsPane()
        {
            setLookAndFeel (TavroLookAndFeel::get());
            for (auto* list : { &setlistList, &songList })
            {
                list->setRowHeight (19);
                list->setColour (juce::ListBox::backgroundColourId, Palette::well);
                addAndMakeVisible (*list);
            }
            songList.setMultipleSelectionEnabled (true);
            setSize (900, 240);
        }

        // The look and feel is shared and not owned by the pane, so the pane lets go of it before
        // it is destroyed.
        ~ListsPane() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (Palette::background); }

        void resized() override
        {
            // At 900 by 240 the inner area is 884 by 224. The setlists take x 8 to 308, and after
            // the gap of 8 the songs start at 316 and are 576 wide.
            auto area = getLocalBounds().reduced (8);
            setlistList.setBounds (area.removeFromLeft (300));
            area.removeFromLeft (8);
            songList.setBounds (area);
        }
    };
}

TEST (ListsWindow, TwoSetlistsWithAMissingAndAnUnmeasuredSong)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    auto pane = std::make_unique<ListsPane>();
    auto& host = pane->host;

    const auto folder = juce::File::createTempFile ("lists-window");
    ASSERT_TRUE (folder.createDirectory());
    // Opening.mid is the one song file that is created on disk; the missing flags of the other two
    // are set by hand below.
    const auto present = folder.getChildFile ("Opening.mid");
    ASSERT_TRUE (present.replaceWithText ("x"));

    auto opening = songEntry (present.getFullPathName(), 245.0);
    opening.midi = opening.lyrics = opening.chords = 1;
    opening.transpose = -2;
    auto ballad = songEntry (folder.getChildFile ("Ballad.tavro").getFullPathName(), 312.0);
    ballad.audio = ballad.midi = 1;
    ballad.volume = 3;
    ballad.name = "Slow Ballad";
    ballad.missing = true;
    // No length is passed, so this row shows the unmeasured state. Clearing the missing flag keeps
    // it apart from the red row above it.
    auto encore = songEntry (folder.getChildFile ("Encore.mid").getFullPathName());
    encore.missing = false;

    host.setSetlists ({ { "Friday show", { opening, ballad, encore } },
                        { "Rehearsal", { songEntry ("/m/warmup.mid", 95.0) } } });
    host.playingSetlist = 0;
    host.playingRow = 0;

    juce::DocumentWindow window ("Lists", Palette::background, 0);
    window.setUsingNativeTitleBar (true);
    // The window does not own the pane, which stays with the unique_ptr; true makes the window
    // take the pane's size.
    window.setContentNonOwned (pane.get(), true);
    window.setVisible (true);

    pane->setlistList.updateContent();
    pane->songList.updateContent();
    pane->setlistList.selectRow (0);
    pane->songList.selectRow (2);
    // Layout and repainting arrive as messages, so the loop must run for a while before the
    // picture is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto shot = pane->createComponentSnapshot (pane->getLocalBounds());

    // The missing song's name (row 1 of the song list) is drawn in red.
    const auto songArea = pane->songList.getBounds();
    // Rows are 19 pixels high, so row 1 covers y 19 to 37 inside the list. Text edges are blended
    // with the background, so clearly red pixels are counted and no exact colour is compared.
    int red = 0;
    for (int x = songArea.getX() + 186; x < songArea.getX() + 300; ++x)
        for (int y = songArea.getY() + 19; y < songArea.getY() + 38; ++y)
        {
            const auto c = shot.getPixelAt (x, y);
            red += (c.getRed() > 200 && c.getGreen() < 130) ? 1 : 0;
        }
    EXPECT_GT (red, 10);

    const auto shots = juce::File (TAVRO_SCREENSHOT_FOLDER);
    ASSERT_TRUE (shots.createDirectory());
    const auto file = shots.getChildFile ("setlist-and-song-lists.png");
    // A JUCE file stream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The inner scope closes the stream, so that all bytes are on disk before the size is
        // checked.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (shot, out));
    }
    EXPECT_GT (file.getSize(), 1000);

    // The window must drop its pointer to the pane before the pane is deleted.
    window.clearContentComponent();
    pane.reset();
    folder.deleteRecursively();
}

TEST (ListsWindow, RightClickSelectsOnlyARowOutsideTheSelection)
{
    if (! displayPresent())
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    auto pane = std::make_unique<ListsPane>();
    auto& host = pane->host;
    std::vector<SetlistStore::SongEntry> songs;
    for (int i = 0; i < 6; ++i)
        songs.push_back (songEntry ("/m/song" + juce::String (i) + ".mid", 60.0));
    host.setSetlists ({ { "First", songs }, { "Second", {} } });

    juce::DocumentWindow window ("Lists", Palette::background, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (pane.get(), true);
    window.setVisible (true);

    auto& list = pane->songList;
    list.updateContent();
    list.selectRow (1);
    // The last argument, false, keeps the rows already selected, so rows 1, 2 and 3 end up
    // selected together.
    list.selectRow (2, true, false);
    list.selectRow (3, true, false);

    // The first loop gives the menu time to open; the second lets the dismissal reach the menu's
    // callback, so that anything it would do has happened before the checks.
    auto openAndDismiss = [] (std::function<void()> open)
    {
        open();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    };

    // Row 2 is part of the selection, so its menu applies to all three songs. Row 5 below is not,
    // so it replaces the selection.
    openAndDismiss ([&] { pane->songModel.showSongMenu (2); });
    EXPECT_EQ (pane->songModel.getSelectedSongRows(), juce::Array<int> ({ 1, 2, 3 }));

    openAndDismiss ([&] { pane->songModel.showSongMenu (5); });
    EXPECT_EQ (pane->songModel.getSelectedSongRows(), juce::Array<int> ({ 5 }));

    // A setlist's menu selects its row, and the selection reaches the window.
    pane->setlistList.updateContent();
    pane->setlistList.selectRow (0);
    // Selecting row 0 may itself be recorded, so the calls are cleared to leave just those caused
    // by the menu.
    host.calls.clear();
    openAndDismiss ([&] { pane->setlistModel.showSetlistMenu (1); });
    EXPECT_EQ (pane->setlistList.getSelectedRow(), 1);
    EXPECT_EQ (host.calls, std::vector<std::string> ({ "select 1" }));   // a dismissed menu does nothing

    window.clearContentComponent();
    pane.reset();
}
