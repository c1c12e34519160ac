// Drag and drop within and between the two lists, through the list boxes'
// drag callbacks, and files dropped from outside.

#include "ListTestSupport.h"

#include "app/look/Palette.h"

namespace
{
    // The drop points below are computed from this value and the boxes are given the same row
    // height, so a row number and a y always agree: row 1 covers y 19 to 37.
    constexpr int rowHeight = 19;

    /** A list whose Ctrl key the test holds. */
    struct TestListBox : DropListBox
    {
        // Read by the override below in place of the real keyboard, so a copy can be tested
        // without a key press.
        bool ctrl = false;
        bool isCopyKeyDown() const override { return ctrl; }
    };

    // Both models share one host, so a song dragged onto the setlist list is judged against the
    // same store that fills the song list. The boxes are declared before the models because the
    // models are constructed with them.
    struct TwoLists : ::testing::Test
    {
        FakeListHost host;
        TestListBox setlistList, songList;
        SetlistListModel setlistModel { host, setlistList };
        SongListModel songModel { host, songList };

        TwoLists()
        {
            // Setlist 0 is selected by default, so the song list shows three songs and drags named
            // "song:0:..." come from the setlist on view.
            host.setSetlists ({ { "First", { songEntry ("/m/a.mid"), songEntry ("/m/b.mid"), songEntry ("/m/c.mid") } },
                                { "Second", { songEntry ("/m/d.mid") } },
                                { "Third", {} } });
            for (auto* list : { &setlistList, &songList })
            {
                // Six rows of height for three rows of content leave empty space from y 57 to 113,
                // which the tests use for drops below the last row. The store was filled without
                // telling the boxes, so updateContent() makes them read their row counts.
                list->setRowHeight (rowHeight);
                list->setBounds (0, 0, 240, rowHeight * 6);
                list->updateContent();
            }
        }

        /** A drag entering a list and dropped at a point (the middle of a row, or a gap's y). */
        static void dragAndDrop (DropListBox& list, const juce::String& description, juce::Point<int> at)
        {
            const juce::DragAndDropTarget::SourceDetails details (description, nullptr, at);
            // JUCE asks for interest before it sends a target any other drag callback, so a
            // refused drag must end here without an enter or a drop.
            if (! list.isInterestedInDragSource (details))
                return;
            list.itemDragEnter (details);
            list.itemDragMove (details);
            list.itemDropped (details);
        }

        static juce::Point<int> middleOfRow (int row) { return { 50, row * rowHeight + rowHeight / 2 }; }
        // Two pixels below the row's top edge, near enough to mean the gap above it. gapBefore (3)
        // is y 59, just under the last of three rows, and so means the end of the list.
        static juce::Point<int> gapBefore (int row)   { return { 50, row * rowHeight + 2 }; }
    };
}

TEST_F (TwoLists, InsertionIndexIsNoneOutsideTheList)
{
    // The right and bottom edges are exclusive: x 240 and y 114 are already outside. Inside, a
    // point below the last row (y 95) gives 3, the index for appending.
    const std::pair<juce::Point<int>, int> cases[] {
        { { -1, 5 }, -1 }, { { 240, 5 }, -1 }, { { 5, -3 }, -1 }, { { 5, rowHeight * 6 }, -1 },
        { { 5, 2 }, 0 }, { { 5, rowHeight + 2 }, 1 }, { { 5, rowHeight * 5 }, 3 },
    };
    for (auto& [point, index] : cases)
        EXPECT_EQ (songList.getInsertionIndexForPosition (point.x, point.y), index) << point.toString();

    // This asks for the row under the point, not for a gap, so the empty space at y 76 gives -1
    // instead of the end of the list.
    EXPECT_EQ (songList.getRowContainingPosition (5, -3), -1);
    EXPECT_EQ (songList.getRowContainingPosition (5, rowHeight + 3), 1);
    EXPECT_EQ (songList.getRowContainingPosition (5, rowHeight * 4), -1);
}

TEST_F (TwoLists, DragDescriptionsRoundTrip)
{
    juce::SparseSet<int> rows;
    // Ranges exclude their end, so { 2, 3 } is row 2 alone. The rows are added in reverse to show
    // that the description lists them in ascending order.
    rows.addRange ({ 2, 3 });
    rows.addRange ({ 0, 1 });
    const auto description = songModel.getDragSourceDescription (rows).toString();
    EXPECT_EQ (description, "song:0:0,2");

    int setlist = -1;
    juce::Array<int> parsed;
    ASSERT_TRUE (parseSongDragDescription (description, setlist, parsed));
    EXPECT_EQ (setlist, 0);
    EXPECT_EQ (parsed, juce::Array<int> ({ 0, 2 }));

    // JUCE starts no drag for a void description, so this is how an empty selection, and below it
    // two setlists at once, are kept from being dragged.
    EXPECT_TRUE (songModel.getDragSourceDescription ({}).isVoid());

    juce::SparseSet<int> one;
    one.addRange ({ 1, 2 });
    EXPECT_EQ (setlistModel.getDragSourceDescription (one).toString(), "setlist:1");
    EXPECT_TRUE (setlistModel.getDragSourceDescription (rows).isVoid());
}

TEST_F (TwoLists, EachListTakesOnlyItsDrags)
{
    EXPECT_TRUE (setlistModel.isInterestedIn ("setlist:1"));
    EXPECT_TRUE (setlistModel.isInterestedIn ("song:0:1"));
    EXPECT_FALSE (setlistModel.isInterestedIn ("file:/x"));
    EXPECT_TRUE (songModel.isInterestedIn ("song:0:1"));
    EXPECT_FALSE (songModel.isInterestedIn ("setlist:1"));

    dragAndDrop (songList, "setlist:0", gapBefore (2));
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (TwoLists, SongsMoveWithinTheList)
{
    // The target is the gap's index counted before anything is removed: it stays 2 although taking
    // out row 0 shifts the later rows up.
    dragAndDrop (songList, "song:0:0", gapBefore (2));
    EXPECT_EQ (host.lastCall(), "moveSongs 0 2");
    // JUCE need not send an exit after a drop, so the drop itself has to clear the drag state and
    // the line.
    EXPECT_FALSE (songList.isDragActive());
    EXPECT_EQ (songList.getCurrentVisual().insertIndex, -1);

    host.calls.clear();
    // A row number means something only with its setlist: row 0 of setlist 1 is not the row 0 on
    // view, so the drop must not move it.
    dragAndDrop (songList, "song:1:0", gapBefore (2));   // from a setlist no longer shown
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (TwoLists, SetlistsMoveToTheInsertionIndex)
{
    dragAndDrop (setlistList, "setlist:0", gapBefore (3));
    EXPECT_EQ (host.lastCall(), "moveSetlist 0 3");

    host.calls.clear();
    // A plain number conversion reads both of these as 0, which would move the first setlist.
    dragAndDrop (setlistList, "setlist:x", gapBefore (3));
    dragAndDrop (setlistList, "setlist:", gapBefore (3));
    EXPECT_TRUE (host.calls.empty());

    // Outside the list nothing moves (never to the top).
    const juce::DragAndDropTarget::SourceDetails outside ("setlist:2", nullptr, { -5, 3 });
    setlistList.itemDragEnter (outside);
    EXPECT_EQ (setlistList.getCurrentVisual().insertIndex, -1);
    setlistList.itemDropped (outside);
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (TwoLists, SongsDroppedOnAnotherSetlistMoveOrCopyWithCtrl)
{
    const juce::DragAndDropTarget::SourceDetails over ("song:0:1,2", nullptr, middleOfRow (1));
    setlistList.itemDragEnter (over);
    EXPECT_EQ (setlistList.getCurrentVisual().highlightRow, 1);
    // This tells that a copy is possible, not that one is under way: Ctrl is still up here, and
    // the drop moves.
    EXPECT_TRUE (setlistList.getCurrentVisual().canCopy);
    setlistList.itemDropped (over);
    EXPECT_EQ (host.lastCall(), "moveTo 1,2 1");

    setlistList.ctrl = true;
    dragAndDrop (setlistList, "song:0:0", middleOfRow (2));
    EXPECT_EQ (host.lastCall(), "copyTo 0 2");

    // On its own setlist, below the last row or from a stale drag: nothing.
    host.calls.clear();
    // Ctrl is still held from the copy above, so dropping songs on their own setlist is refused
    // even as a copy.
    const juce::DragAndDropTarget::SourceDetails own ("song:0:1", nullptr, middleOfRow (0));
    setlistList.itemDragEnter (own);
    EXPECT_EQ (setlistList.getCurrentVisual().highlightRow, -1);
    setlistList.itemDropped (own);
    dragAndDrop (setlistList, "song:0:1", middleOfRow (4));
    dragAndDrop (setlistList, "song:2:0", middleOfRow (1));
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (TwoLists, DragOverDrawsTheInsertionLineAndExitClearsIt)
{
    auto paint = [this]
    {
        juce::Image image (juce::Image::RGB, songList.getWidth(), songList.getHeight(), true);
        juce::Graphics g (image);
        songList.paintEntireComponent (g, false);
        return image;
    };

    const juce::DragAndDropTarget::SourceDetails details ("song:0:0", nullptr, gapBefore (2));
    songList.itemDragEnter (details);
    ASSERT_TRUE (songList.isDragActive());
    EXPECT_EQ (songList.getCurrentVisual().insertIndex, 2);

    const auto during = paint();
    // The line for index 2 lies on the top edge of row 2, at y 38.
    const auto line = during.getPixelAt (120, 2 * rowHeight);
    EXPECT_NEAR (line.getBlue(), Palette::accent.getBlue(), 6);
    EXPECT_NEAR (line.getRed(), Palette::accent.getRed(), 6);

    songList.itemDragExit (details);
    EXPECT_FALSE (songList.isDragActive());
    const auto after = paint();
    EXPECT_GT (std::abs (after.getPixelAt (120, 2 * rowHeight).getBlue() - Palette::accent.getBlue()), 60);
}

TEST_F (TwoLists, DroppedFilesGoToTheSelectedSetlist)
{
    const auto folder = juce::File::createTempFile ("drop");
    ASSERT_TRUE (folder.createDirectory());
    // The upper case extension checks that letter case does not matter. The one-byte content is
    // enough, as the song is accepted without being valid MIDI.
    const auto song = folder.getChildFile ("New.MID");
    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (song.replaceWithText ("x") && text.replaceWithText ("x"));

    EXPECT_TRUE (SongListModel::isInterestedInFileDrag ({ text.getFullPathName(), song.getFullPathName() }));
    EXPECT_FALSE (SongListModel::isInterestedInFileDrag ({ text.getFullPathName() }));

    // Selected through the store and not through the host, so no "select" is recorded and the
    // check for no calls holds.
    host.store.selectSetlist (2);
    EXPECT_FALSE (songModel.addDroppedFiles ({ text.getFullPathName(), folder.getChildFile ("absent.mid").getFullPathName() }));
    EXPECT_TRUE (host.calls.empty());

    EXPECT_TRUE (songModel.addDroppedFiles ({ text.getFullPathName(), song.getFullPathName() }));
    EXPECT_EQ (host.lastCall(), "filesAdded");
    ASSERT_EQ (host.store.getSetlists()[2].songs.size(), 1u);
    // The host only records "filesAdded", so the entry found here was put into the store by the
    // model before or after that call.
    EXPECT_EQ (host.store.getSetlists()[2].songs[0].file, song);
    folder.deleteRecursively();
}
