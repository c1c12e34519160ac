// Rows of the setlist and song lists painted into images and probed.

#include "ListTestSupport.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"

#include <functional>

namespace
{
    // The fixed row size lets the tests use literal coordinates: the middle probe height / 2 is y
    // 9, and the rightmost badge ends at width - 10, which is 590.
    constexpr int width = 600, height = 19;
    const juce::Colour ground = Palette::background;

    // Calls the model's paint method directly on a fresh image, so no list component or window
    // takes part and each call gives an independent picture of one row.
    juce::Image paintRow (juce::ListBoxModel& model, int row, bool selected)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        // The new image starts out black. Filling it with ground first means a pixel the model
        // leaves alone compares equal to ground, which the checks for empty slots depend on.
        g.fillAll (ground);
        model.paintListBoxItem (row, g, width, height, selected);
        return image;
    }

    // Counts the pixels in area that pass test. The right and bottom edges are exclusive, so
    // neighbouring areas share no pixel.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    // Compares the sum of the three channel differences, not each channel by itself. With the
    // default of 60, a colour 20 away in every channel sums to exactly 60 and still counts as the
    // same.
    bool differsFrom (juce::Colour c, juce::Colour base, int by = 60)
    {
        return std::abs (c.getRed() - base.getRed()) + std::abs (c.getGreen() - base.getGreen())
             + std::abs (c.getBlue() - base.getBlue()) > by;
    }

    // All three channels must exceed 170, so white text passes while a strong colour such as (0,
    // 190, 170) fails on its red channel.
    bool bright (juce::Colour c)   { return c.getRed() > 170 && c.getGreen() > 170 && c.getBlue() > 170; }

    // Checks each channel separately, so one failure names the channel and prints the whole actual
    // colour in hex. The tolerance absorbs rounding in the blending.
    void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 4)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (false);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (false);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (false);
    }

    // The expected fill of a badge on an unselected even row: 28 % of the badge colour over
    // ground.
    juce::Colour tinted (juce::Colour colour)   { return ground.overlaidWith (colour.withAlpha (0.28f)); }

    /** A pixel just inside the left end of a badge slot whose right edge is given. */
    juce::Colour badgeEdge (const juce::Image& image, int right, int badgeWidth)
    {
        // For right 590 and badgeWidth 26 the slot starts at x 564 and the probe is x 568. The
        // pixel has to lie on the badge's fill and not on its text, or the comparison with tinted
        // fails.
        return image.getPixelAt (right - badgeWidth + 4, height / 2);
    }

    struct Slot { int width; juce::Colour colour; };
    // Listed from right to left, with 3 pixels between slots. Starting at 590, the right edges are
    // 590, 561, 516, 469, 422 and 381. Changing a width or the order here moves every slot after
    // it.
    const Slot slots[] {
        { 26, Palette::accent }, { 42, juce::Colour (0, 190, 170) }, { 44, juce::Colour (46, 204, 113) },
        { 44, juce::Colour (245, 166, 35) }, { 38, juce::Colour (0, 164, 235) }, { 30, juce::Colour (160, 120, 255) },
    };

    // Holds a song list model with its host and list box. The model is built from references to
    // the other two, so it must stay declared after them.
    struct SongRows : ::testing::Test
    {
        FakeListHost host;
        DropListBox list;
        SongListModel model { host, list };

        // Replaces all setlists with a single one, so row i of the model is songs[i] and the
        // setlist index is 0.
        void show (std::vector<SetlistStore::SongEntry> songs)
        {
            host.setSetlists ({ { "Gig", std::move (songs) } });
        }
    };
}

TEST_F (SongRows, TransposeBadgeTakesTheRightmostSlotAndOthersStayEmpty)
{
    auto entry = songEntry ("/m/a.mid", 200.0);
    entry.transpose = -2;
    show ({ entry });

    const auto image = paintRow (model, 0, false);
    int right = width - 10;
    expectNear (badgeEdge (image, right, 26), tinted (Palette::accent));
    EXPECT_GT (countPixels (image, { right - 26, 0, 26, height }, bright), 0);   // the "-2"

    // 29 is the 26 pixels of the transpose slot plus the gap of 3, so the loop starts at 561 with
    // slots[1]. The tolerance of 1 is tighter than for a drawn badge, since an empty slot must
    // show plain ground.
    right -= 29;
    for (int i = 1; i < 6; ++i)
    {
        expectNear (badgeEdge (image, right, slots[i].width), ground, 1);
        right -= slots[i].width + 3;
    }
}

// Gives the song a value for all six badges, then walks the slots from the right edge inwards, so
// a swapped colour or a wrong width fails at the slot where it happens.
TEST_F (SongRows, EverySlotShowsItsColourInOrder)
{
    auto entry = songEntry ("/m/a.mid", 200.0);
    entry.transpose = 3;
    entry.volume = -4;
    entry.chords = entry.lyrics = entry.audio = entry.midi = 1;
    show ({ entry });

    const auto image = paintRow (model, 0, false);
    int right = width - 10;
    for (auto& slot : slots)
    {
        expectNear (badgeEdge (image, right, slot.width), tinted (slot.colour));
        right -= slot.width + 3;
    }

    // On a selected row the badges are white at 25 % over the accent fill.
    const auto selected = paintRow (model, 0, true);
    expectNear (badgeEdge (selected, width - 10, 26), Palette::accent.overlaidWith (juce::Colours::white.withAlpha (0.25f)));
}

TEST_F (SongRows, NameAreaEndsAtTheSameXWhateverBadgesShow)
{
    // 200 characters are far wider than the name area, so the text is bound to reach the right end
    // that the test probes.
    const juce::String longName = juce::String::repeatedString ("Long name ", 20);
    auto midiOnly = songEntry ("/m/a.mid", 60.0);
    midiOnly.name = longName;
    midiOnly.midi = 1;
    show ({ midiOnly });

    const auto image = paintRow (model, 0, false);
    // The MIDI slot is the last one, nearest the name; the five slots to its right stay empty.
    const int nameEnd = width - 10 - (29 + 45 + 47 + 47 + 41 + 33);
    // The slots and gaps add up to 242, so nameEnd is 348 and midiRight is 381. The badge then
    // covers x 351 to 380.
    const int midiRight = nameEnd + 33;
    // A threshold of 30 instead of the default 60 also catches faint text edges, which matters
    // where the areas must be empty.
    auto ink = [] (juce::Colour c) { return differsFrom (c, ground, 30); };

    EXPECT_GT (countPixels (image, { nameEnd - 30, 0, 30, height }, bright), 5);   // the name reaches its end
    // This area is only the two columns 349 and 350, the gap between the name and the MIDI badge.
    // Ink there means the name runs past its end.
    EXPECT_EQ (countPixels (image, { nameEnd + 1, 0, midiRight - 30 - (nameEnd + 1), height }, ink), 0);
    expectNear (badgeEdge (image, midiRight, 30), tinted (juce::Colour (160, 120, 255)));
    EXPECT_EQ (countPixels (image, { midiRight + 1, 0, width - (midiRight + 1), height }, ink), 0);
}

TEST_F (SongRows, MissingFileNameIsRed)
{
    show ({ songEntry ("/nowhere/Lost Song.mid", -1.0, true), songEntry ("/m/Here.mid", 10.0) });

    auto reddish = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 130 && c.getBlue() < 130; };
    // Covers x 186 to 335, inside the name area that ends at 348, so no badge pixel can be counted
    // as part of the name.
    const juce::Rectangle<int> nameArea { 186, 0, 150, height };

    const auto missing = paintRow (model, 0, false);
    EXPECT_GT (countPixels (missing, nameArea, reddish), 10);
    // Together with the check above, this shows that the whole name turned red, with no part left
    // in the normal text colour.
    EXPECT_EQ (countPixels (missing, nameArea, bright), 0);

    const auto present = paintRow (model, 1, false);
    EXPECT_EQ (countPixels (present, nameArea, reddish), 0);
    EXPECT_GT (countPixels (present, nameArea, bright), 10);

    // On a selected row the red is light enough to read on the accent.
    const auto selected = paintRow (model, 0, true);
    // The upper bounds of 215 on green and blue keep white text from passing as light red.
    EXPECT_GT (countPixels (selected, nameArea, [] (juce::Colour c)
                            { return c.getRed() > 230 && c.getGreen() > 150 && c.getGreen() < 215 && c.getBlue() > 150 && c.getBlue() < 215; }), 5);
}

TEST_F (SongRows, UnmeasuredSongShowsDashesForItsLength)
{
    show ({ songEntry ("/m/a.mid"), songEntry ("/m/b.mid", 205.0) });
    const juce::Rectangle<int> lengthArea { 64, 0, 50, height };
    auto ink = [] (juce::Colour c) { return differsFrom (c, ground); };

    // The two rows differ in the length they show. Dashes must have some ink but less than half
    // that of the digits, so a placeholder made of digits would fail.
    const int dashes = countPixels (paintRow (model, 0, false), lengthArea, ink);
    const int digits = countPixels (paintRow (model, 1, false), lengthArea, ink);
    EXPECT_GT (dashes, 0);
    EXPECT_LT (dashes * 2, digits);
}

TEST_F (SongRows, PlayingRowHasTheMarkAndRowsAlternate)
{
    show ({ songEntry ("/m/a.mid", 1.0), songEntry ("/m/b.mid", 1.0) });
    // Both indices are needed to name the playing row: setlist 0 is the one show() created, and
    // row 1 is its second song.
    host.playingSetlist = 0;
    host.playingRow = 1;

    const auto even = paintRow (model, 0, false);
    const auto odd = paintRow (model, 1, false);
    expectNear (even.getPixelAt (52, height / 2), ground, 1);
    expectNear (odd.getPixelAt (52, height / 2), Palette::accent, 30);
    // x 597 lies right of the badges, which end at 590, so this pixel shows the bare row
    // background: well on odd rows, ground on even ones, and accent in place of either when
    // selected.
    expectNear (odd.getPixelAt (width - 3, 1), Palette::well, 1);
    expectNear (even.getPixelAt (width - 3, 1), ground, 1);
    expectNear (paintRow (model, 0, true).getPixelAt (width - 3, 1), Palette::accent, 1);
}

TEST (SetlistRows, CountTotalAndUnmeasuredMark)
{
    FakeListHost host;
    // The first setlist mixes a measured, an unmeasured and a missing song, so it should carry the
    // mark. The second has only a measured song and should leave the mark's area empty.
    host.setSetlists ({ { "Gig", { songEntry ("/m/a.mid", 200.0), songEntry ("/m/b.mid"), songEntry ("/m/gone.mid", -1.0, true) } },
                        { "All measured", { songEntry ("/m/a.mid", 200.0) } } });
    host.playingSetlist = 0;
    DropListBox list;
    SetlistListModel model (host, list);

    auto orangeish = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 190 && c.getBlue() < 90; };
    auto ink = [] (juce::Colour c) { return differsFrom (c, ground); };
    const juce::Rectangle<int> markArea { width - 44, 0, 38, height };

    const auto first = paintRow (model, 0, false);
    EXPECT_GT (countPixels (first, markArea, orangeish), 5);
    EXPECT_GT (countPixels (first, { width - 146, 0, 28, height }, ink), 5);    // the count
    EXPECT_GT (countPixels (first, { width - 112, 0, 62, height }, ink), 20);   // the total
    expectNear (first.getPixelAt (20, height / 2), Palette::accent, 30);        // the play mark

    const auto second = paintRow (model, 1, false);
    EXPECT_EQ (countPixels (second, markArea, ink), 0);
    // Only setlist 0 is playing, so the mark's position in row 1 must show the plain background of
    // an odd row.
    expectNear (second.getPixelAt (20, height / 2), Palette::well, 1);
}

TEST (SetlistRows, FiveDigitCountsFitAndNoTextsOverlap)
{
    for (const int w : { 260, 400, 600 })
    {
        SCOPED_TRACE (w);
        // Tests the layout function by itself, without painting, because overlaps are easier to
        // prove on rectangles than on pixels. At 260 the name is squeezed hardest and must still
        // keep 40 pixels.
        const auto layout = setlistRowLayout (w, height);
        for (auto* count : { "10000", "99999", "88888" })
            EXPECT_LE (regularFont (15.0f).getStringWidthFloat (count), (float) layout.count.getWidth()) << count;

        // Left to right with gaps: name, count, total, the unmeasured mark.
        const juce::Rectangle<int> inOrder[] = { layout.name, layout.count, layout.total, layout.unmeasured };
        // Compares the three neighbouring pairs. getRight() is one past the last column, so boxes
        // that touch still pass.
        for (size_t i = 0; i + 1 < std::size (inOrder); ++i)
            EXPECT_LE (inOrder[i].getRight(), inOrder[i + 1].getX()) << i;
        EXPECT_EQ (layout.name.getX(), 32);                  // clear of the play mark
        EXPECT_LE (layout.unmeasured.getRight(), w);
        EXPECT_GE (layout.name.getWidth(), 40);
        for (auto& box : inOrder)
            EXPECT_EQ (box.getHeight(), height);
    }
}

// Names in scripts the compiled-in faces lack draw from a face of the machine
// (fontconfig's), and every character of them draws a glyph of its own, not
// the missing-glyph box.
TEST (NameRows, EveryScriptDrawsItsOwnGlyphs)
{
    const char* names[] = {
        "\xe5\xa4\x9c\xe3\x81\xae\xe6\xad\x8c",             // Japanese and Chinese: night song
        "\xd0\x9d\xd0\xbe\xd1\x87\xd1\x8c",                 // Russian
        "\xce\x9d\xcf\x8d\xcf\x87\xcf\x84\xce\xb1",         // Greek
        "\xd9\x84\xd9\x8a\xd9\x84",                         // Arabic
        "\xd7\x9c\xd7\x99\xd7\x9c\xd7\x94",                 // Hebrew
    };

    FakeListHost host;
    DropListBox setlistBox, songBox;
    SetlistListModel setlistModel (host, setlistBox);
    SongListModel songModel (host, songBox);

    // One character alone as the name, at the start of the list's name area.
    const auto paintFirstCharacter = [&] (juce::ListBoxModel& model, const juce::String& character)
    {
        auto entry = songEntry ("/m/x.mid", 10.0);
        entry.name = character;
        // The setlist and its only song get the same name, so one call serves both models,
        // whichever of the two names the model draws.
        host.setSetlists ({ { character, { entry } } });
        // The name starts at x 186 in song rows and at x 32 in setlist rows. The clip of 24 pixels
        // from there holds the single character.
        const bool isSongList = &model == &songModel;
        return paintRow (model, 0, false).getClippedImage ({ isSongList ? 186 : 32, 0, 24, height });
    };
    // Both images must have the same size, which paintFirstCharacter ensures. The high threshold
    // of 90 ignores small differences in smoothing.
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += differsFrom (a.getPixelAt (x, y), b.getPixelAt (x, y), 90) ? 1 : 0;
        return n;
    };

    for (auto* model : { static_cast<juce::ListBoxModel*> (&setlistModel), static_cast<juce::ListBoxModel*> (&songModel) })
    {
        // The reference picture of the missing-glyph box is painted anew for each model, since the
        // two rows need not draw names alike.
        const auto box = paintFirstCharacter (*model, juce::String::charToString (0x10fffd));   // in no face
        // Stops the test if no box was drawn. Against a blank reference, any ink at all would pass
        // as a glyph of its own.
        ASSERT_GT (countPixels (box, box.getBounds(), bright), 5);

        for (auto* utf8 : names)
        {
            const juce::String name (juce::CharPointer_UTF8 (utf8), 100);
            // Steps through code points and not bytes: the first name has nine bytes but gives
            // three characters.
            for (auto c = name.getCharPointer(); ! c.isEmpty();)
            {
                const auto character = juce::String::charToString (c.getAndAdvance());
                SCOPED_TRACE ((model == &songModel ? "song " : "setlist ") + character.toStdString());
                const auto image = paintFirstCharacter (*model, character);
                // Both checks are needed. An empty picture would also differ from the box, so the
                // ink check rules out a character that draws nothing.
                EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour p) { return differsFrom (p, ground); }), 4);
                EXPECT_GT (differingPixels (image, box), 10);
            }
        }
    }
}
