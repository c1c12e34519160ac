/*
 * Checks the main window's geometry as plain arithmetic, with no window opened: compute turns a
 * size, the table switch, a split ratio and a scroll bar width into rectangles. The starting size
 * is held to exact figures, and other sizes to the rules behind them: minimum widths, no overlap,
 * nothing negative. ratioForDrag goes the other way, from a mouse position to a split ratio. The
 * last test follows the level a meter shows from tick to tick.
 */
#include "app/window/MainComponent.h"
#include "app/window/MainLayout.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;

TEST (MainLayout, StartingSize)
{
    const auto l = MainLayout::compute (900, 810, true, 1.0f / 3.0f, 0);

    for (int i = 0; i < 8; ++i)
    {
        // The 880 pixels inside the margins make eight steps of 110, each a strip of 104 and a gap
        // of 6.
        const int sx = 10 + i * 110;
        const auto& s = l.strips[(size_t) i];
        EXPECT_EQ (s.bounds, Rect (sx, 6, 104, 80)) << i;
        EXPECT_EQ (s.button, Rect (sx, 6, 104, 22));
        EXPECT_EQ (s.value, Rect (sx, 33, 96, 18));
        EXPECT_EQ (s.source, Rect (sx + 6, 33, 54, 18));
        EXPECT_TRUE (s.showSource);
        EXPECT_EQ (s.fader, Rect (sx + 1, 41, 102, 45));
        EXPECT_EQ (s.meter, Rect (sx + 6, 78, 92, 4));
    }

    EXPECT_EQ (l.timeLeft, Rect (700, 91, 190, 48));
    EXPECT_EQ (l.title, Rect (200, 91, 500, 48));
    EXPECT_EQ (l.updatePill, Rect (10, 103, 124, 24));
    EXPECT_EQ (l.beat, Rect (690, 139, 200, 36));
    EXPECT_EQ (l.next, Rect (220, 139, 460, 36));
    EXPECT_EQ (l.position, Rect (10, 175, 60, 35));
    EXPECT_EQ (l.length, Rect (830, 175, 60, 35));
    // Lies between the two times with 5 pixels on each side: 10 + 60 + 5 = 75 and 830 - 5 = 825.
    EXPECT_EQ (l.progress, Rect (75, 183, 750, 19));

    EXPECT_EQ (l.play, Rect (10, 210, 70, 30));
    EXPECT_EQ (l.stop, Rect (86, 210, 70, 30));
    EXPECT_EQ (l.nextButton, Rect (162, 210, 70, 30));
    // This group is set from the right edge, the first three buttons from the left; both use gaps
    // of 6.
    EXPECT_EQ (l.settings, Rect (552, 210, 80, 30));
    EXPECT_EQ (l.panic, Rect (638, 210, 80, 30));
    EXPECT_EQ (l.lyrics, Rect (724, 210, 80, 30));
    EXPECT_EQ (l.channels, Rect (810, 210, 80, 30));

    // Below y 250 there are 560 pixels: 287 for the lists, a gap of 8 and 265 for the table.
    EXPECT_EQ (l.channelTable, Rect (10, 545, 880, 265));
    // What the other five columns leave: 880 - (55 + 45 + 110 + 125 + 210) = 335. The widths set
    // in ChannelTableModel::addColumns have to agree with this.
    EXPECT_EQ (l.familyColumnWidth, 335);
    EXPECT_EQ (l.listArea, Rect (10, 250, 880, 287));

    EXPECT_EQ (l.setlistsHeader, Rect (10, 250, 290, 22));
    EXPECT_EQ (l.newSetlist, Rect (273, 252, 24, 18));
    // The splitter takes 10 of the 880 pixels, and a third of the other 870 is 290.
    EXPECT_EQ (l.setlistList, Rect (10, 272, 290, 265));
    EXPECT_EQ (l.splitter, Rect (300, 250, 10, 287));
    EXPECT_EQ (l.songsHeader, Rect (310, 250, 580, 22));
    EXPECT_EQ (l.songList, Rect (310, 272, 580, 265));
    EXPECT_EQ (l.addSongs, Rect (863, 252, 24, 18));
    EXPECT_EQ (l.open, Rect (833, 252, 24, 18));
    EXPECT_EQ (l.search, Rect (803, 252, 24, 18));

    // The value sits between two buttons of 20, so 20 + 46 + 20 = 86. The transpose group ends 6
    // pixels to the left.
    EXPECT_EQ (l.volumeGroup, Rect (704, 251, 86, 20));
    EXPECT_EQ (l.volumeDown, Rect (704, 251, 20, 20));
    EXPECT_EQ (l.volumeValue, Rect (724, 251, 46, 20));
    EXPECT_EQ (l.volumeUp, Rect (770, 251, 20, 20));
    EXPECT_EQ (l.transposeGroup, Rect (632, 251, 66, 20));
    EXPECT_EQ (l.transposeDown, Rect (632, 251, 20, 20));
    EXPECT_EQ (l.transposeValue, Rect (652, 251, 26, 20));
    EXPECT_EQ (l.transposeUp, Rect (678, 251, 20, 20));

    // With a scroll bar the family column gives up its width.
    EXPECT_EQ (MainLayout::compute (900, 810, true, 1.0f / 3.0f, 12).familyColumnWidth, 323);
}

TEST (MainLayout, MinimumSizeHoldsTheFourthRowWithoutOverlap)
{
    const auto l = MainLayout::compute (MainLayout::minimumWidth, MainLayout::minimumHeight, true, 1.0f / 3.0f, 0);
    // The same rule as at the starting size: 560 / 8 - 6 = 64, too narrow for the source.
    EXPECT_EQ (l.strips[0].bounds.getWidth(), 64);
    EXPECT_FALSE (l.strips[0].showSource);

    const Rect row[] = { l.play, l.stop, l.nextButton, l.settings, l.panic, l.lyrics, l.channels };
    for (size_t i = 0; i < std::size (row); ++i)
    {
        EXPECT_EQ (row[i].getWidth(), i < 3 ? 70 : 80) << i;
        EXPECT_GE (row[i].getX(), 10);
        EXPECT_LE (row[i].getRight(), MainLayout::minimumWidth - 10);
        for (size_t j = i + 1; j < std::size (row); ++j)
            EXPECT_FALSE (row[i].intersects (row[j])) << i << " overlaps " << j;
    }
    // The two groups just touch at 232, from the left as 10 + 3 * 70 + 2 * 6 and from the right as
    // 570 - 4 * 80 - 3 * 6. A smaller minimum width or a wider button would make them overlap.
    EXPECT_EQ (l.nextButton.getRight(), l.settings.getX());

    EXPECT_EQ (l.channelTable, Rect (10, 430, 560, 170));
    EXPECT_EQ (l.listArea.getHeight(), 172);
    EXPECT_EQ (l.title.getWidth(), 180);
    EXPECT_EQ (l.next.getWidth(), 140);

    // Narrower than the window allows, the strips still follow their rule.
    const auto narrow = MainLayout::compute (500, 600, true, 1.0f / 3.0f, 0);
    EXPECT_EQ (narrow.strips[0].bounds.getWidth(), 54);
    EXPECT_FALSE (narrow.strips[0].showSource);
}

TEST (MainLayout, ChannelTableHeightByBody)
{
    // Pairs of body height and table height. They fit a table of the body less 180, held between
    // 100 and 265 and no taller than the body: 380 gives 200, 280 gives 100, 600 stops at 265 and
    // 90 gives 90.
    const std::pair<int, int> bodies[] = { { 280, 100 }, { 600, 265 }, { 90, 90 }, { 380, 200 } };
    for (auto [body, table] : bodies)
    {
        const auto l = MainLayout::compute (900, 250 + body, true, 1.0f / 3.0f, 0);
        EXPECT_EQ (l.channelTable.getHeight(), table) << body;
        // With a body of 90 the difference is -8, and the list area must end at 0.
        EXPECT_EQ (l.listArea.getHeight(), std::max (0, body - table - 8)) << body;
    }

    const auto off = MainLayout::compute (900, 810, false, 1.0f / 3.0f, 0);
    EXPECT_TRUE (off.channelTable.isEmpty());
    // Without the table its gap goes too, and the lists get all 560 pixels.
    EXPECT_EQ (off.listArea, Rect (10, 250, 880, 560));
}

TEST (MainLayout, SplitKeepsThreeHundredPixelsForSongs)
{
    // 0.7 of 870 would be 609, but the songs keep 300, which leaves 570.
    EXPECT_EQ (MainLayout::compute (900, 810, true, 0.7f, 0).setlistList.getWidth(), 570);
    // 0.15 of 870 is about 130, raised to the least width of 180.
    EXPECT_EQ (MainLayout::compute (900, 810, true, 0.15f, 0).setlistList.getWidth(), 180);
    EXPECT_EQ (MainLayout::compute (900, 810, true, 0.5f, 0).setlistList.getWidth(), 435);

    // A list area too narrow for both: nothing negative.
    const auto tiny = MainLayout::compute (40, 300, false, 0.5f, 0);
    EXPECT_GE (tiny.songList.getWidth(), 0);
    EXPECT_LE (tiny.setlistList.getWidth(), tiny.listArea.getWidth());

    const Rect area (10, 250, 880, 300);
    EXPECT_FLOAT_EQ (MainLayout::ratioForDrag (area, 0, 0.3f), 0.15f);
    EXPECT_FLOAT_EQ (MainLayout::ratioForDrag (area, 5000, 0.3f), 0.7f);
    // The margin of 10 and half the splitter come off first, then 435 / 870 = 0.5.
    EXPECT_FLOAT_EQ (MainLayout::ratioForDrag (area, 10 + 5 + 435, 0.3f), 0.5f);
    // An area no wider than the splitter leaves nothing to divide by, so the ratio passed in comes
    // back.
    EXPECT_FLOAT_EQ (MainLayout::ratioForDrag (Rect (10, 250, 10, 300), 100, 0.3f), 0.3f);
}

TEST (MainLayout, MeterBallistics)
{
    // The scale covers 48 dB. This level is -100 dB, below its foot, and shows as exactly 0.
    EXPECT_EQ (MainComponent::nextShownLevel (0.0f, 0.00001f), 0.0f);
    EXPECT_EQ (MainComponent::nextShownLevel (0.0f, 1.0f), 1.0f);
    // A rise is shown at once: 0.5 is about -6 dB, so (48 - 6) / 48 gives about 0.875.
    EXPECT_NEAR (MainComponent::nextShownLevel (0.0f, 0.5f), (20.0f * std::log10 (0.5f) + 48.0f) / 48.0f, 1e-6f);

    float shown = 1.0f;
    int ticks = 0;
    while (shown > 0.0f && ticks < 100)
    {
        shown = MainComponent::nextShownLevel (shown, 0.0f);
        ++ticks;
    }
    // A fall is gradual and has to reach exactly 0; the limit of 100 ends the loop if it does not.
    EXPECT_EQ (ticks, 15);
}
