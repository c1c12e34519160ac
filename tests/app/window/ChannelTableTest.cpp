/*
 * Checks the channel table's model without opening a window: the tests ask it for cell text,
 * tooltips, mute states and row colours, or let it paint into small images in memory and read the
 * pixels back. Songs come from SongMaker. A test that needs live values hands the song to a Mixer,
 * starts it and renders some blocks before it asks the model. Where time matters, the model's
 * clock is a lambda over a local variable that the test moves by hand. Rows and channels count
 * from 0, columns from 1.
 */
#include "app/window/ChannelTable.h"
#include "engine/Mixer.h"
#include "tests/engine/SongMaker.h"

#include <gtest/gtest.h>

using namespace tavro::test;

namespace
{
    // Moves the mixer on by blocks times 512 frames on the calling thread and throws the sound
    // away. Four blocks are 2048 frames, enough for the events at the song's start to be handled.
    void render (Mixer& mixer, int blocks)
    {
        std::vector<float> l (512), r (512);
        float* outs[] = { l.data(), r.data() };
        for (int i = 0; i < blocks; ++i)
            mixer.render (outs, 2, 512, nullptr);
    }

    juce::Colour pixelOf (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    // Compares red, green and blue one by one and leaves alpha out. With the default tolerance
    // (46, 204, 113) matches (52, 198, 113) but not (53, 204, 113). Small anti-aliased shapes need
    // a wider tolerance, flat fills a narrow one.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // The wrapper marks the bytes as UTF-8; a juce::String made from a plain char pointer expects
    // ASCII.
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));
}

TEST (ChannelTable, ProgramColumnShowsTheSongsLastProgramOnAFreshMixer)
{
    Mixer mixer;
    ChannelTableModel model (&mixer);
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ (model.cellText (row, 5), "-") << row;

    SongMaker maker;
    // The arguments are time, channel and program, the last two counted from 0. Channel 1 gets two
    // programs, and the later one, 33, has to win although nothing has been played. Channel 9
    // takes its name from the drum kits.
    maker.program (0, 1, 0).program (100, 1, 33).program (0, 9, 0).program (0, 3, 127).endOfTrack (200);
    model.setSong (maker.build());
    // Programs are shown counted from 1, so 33 reads as 34.
    EXPECT_EQ (model.cellText (1, 5), "34 Electric Bass (finger)");
    EXPECT_EQ (model.cellText (9, 5), "1 Standard Kit");
    EXPECT_EQ (model.cellText (3, 5), "128 Gunshot");
    EXPECT_EQ (model.cellText (0, 5), "-");
    EXPECT_EQ (model.cellText (4, 2), "5");

    // A null song is allowed and takes the programs away again.
    model.setSong (nullptr);
    EXPECT_EQ (model.cellText (1, 5), "-");
}

TEST (ChannelTable, DrumKitNames)
{
    // A program with a kit of its own gives the plain name, as 0 and 25 do; one in between takes a
    // kit's name with "(variation)", as 3 does. The value -1 falls back to a general name.
    const std::pair<int, const char*> cases[] = {
        { 0, "Standard Kit" }, { 3, "Standard Kit (variation)" }, { 9, "Room Kit (variation)" },
        { 25, "TR-808 / Analog Kit" }, { 50, "Kick & Snare Kit" }, { 90, "SFX Kit (variation)" },
        { 127, "CM-64/CM-32L Kit" }, { -1, "Drum Kit" },
    };
    for (auto [program, name] : cases)
        EXPECT_EQ (drumKitName (program), name) << program;
}

TEST (ChannelTable, MuteCycleAndALoadEndingOnlyThisSongsMutes)
{
    ChannelTableModel model (nullptr);
    std::vector<std::pair<int, bool>> calls;
    // Keeps the calls in order, so the tests can check both how many there were and what each one
    // said.
    model.muteCallback = [&] (int channel, bool muted) { calls.push_back ({ channel, muted }); };
    const juce::MouseEvent* none = nullptr;
    auto click = [&] (int row, int column) { model.cellClicked (row, column, *none); };

    EXPECT_EQ (model.getCellTooltip (0, 1), "Channel ON");
    // Clicks on column 1 go round three states: on, off for this song, off, and on again.
    click (0, 1);
    EXPECT_EQ (model.getCellTooltip (0, 1), "Channel OFF (This Song only)");
    click (0, 1);
    EXPECT_EQ (model.getCellTooltip (0, 1), "Channel OFF");
    click (0, 1);
    // Both off states report true, so the second click calls back although the channel was muted
    // already. The two states differ in the model alone.
    EXPECT_EQ (calls, (std::vector<std::pair<int, bool>> { { 0, true }, { 0, true }, { 0, false } }));
    EXPECT_EQ (model.getCellTooltip (0, 2), "");

    click (2, 2);              // other columns do nothing
    // Row 16 is one past the last channel and has to be ignored.
    click (16, 1);
    EXPECT_EQ (calls.size(), 3u);

    calls.clear();
    click (4, 1);              // off for this song
    click (5, 1);
    click (5, 1);              // off
    // Drops the calls made by the clicks, so that what follows comes from endSongMutes alone.
    calls.clear();
    // Channel 4 was clicked once and comes back on, with a callback. Channel 5 was clicked twice,
    // so its mute outlasts the song and nothing is reported for it.
    model.endSongMutes();
    EXPECT_EQ (calls, (std::vector<std::pair<int, bool>> { { 4, false } }));
    EXPECT_EQ (model.getMuteState (4), ChannelTableModel::on);
    EXPECT_EQ (model.getMuteState (5), ChannelTableModel::off);
}

TEST (ChannelTable, LiveColumnsWithoutAMixerShowADash)
{
    ChannelTableModel model (nullptr);
    SongMaker maker;
    maker.program (0, 0, 5).endOfTrack (10);
    model.setSong (maker.build());
    // Columns 3, 4 and 6 need a mixer to read from. The program in column 5 comes from the song,
    // so it is still shown.
    EXPECT_EQ (model.cellText (0, 3), "-");
    EXPECT_EQ (model.cellText (0, 4), "-");
    EXPECT_EQ (model.cellText (0, 6), "-");
    EXPECT_EQ (model.cellText (0, 5), "6 Electric Piano 2");
}

TEST (ChannelTable, VolumeColumnReadsZeroForAFamilyOffOrAtZero)
{
    Mixer mixer;
    SongMaker maker;
    maker.program (0, 0, 33).controller (0, 0, 7, 100).controller (0, 0, 11, 90).note (0, 0, 40, 100, 48000).endOfTrack (96000);
    mixer.setSong (maker.build());
    mixer.play();
    // Controllers 7 and 11 and the program reach the channel through rendering, so this has to
    // come before the model is asked.
    render (mixer, 4);

    int64_t now = 0;
    ChannelTableModel model (&mixer, [&] { return now; });
    // The right-hand figure is taken from the mixer itself: this checks how the cell is put
    // together, not how the volume is worked out.
    EXPECT_EQ (model.cellText (0, 3), "100 " + arrow + " " + juce::String (mixer.getEffectiveChannelVolume (0)));
    EXPECT_EQ (model.cellText (0, 4), "90");
    EXPECT_EQ (model.cellText (0, 6), "2 Bass");
    EXPECT_EQ (model.cellText (1, 6), "-");

    // Families count from 0 here, so 1 is the one the cell shows as "2 Bass".
    mixer.setFamilyEnabled (1, false);
    now += 100;
    // The song's own 100 stays on the left; the family switch changes the effective volume alone.
    EXPECT_EQ (model.cellText (0, 3), "100 " + arrow + " 0");
    // Switched on again first, so the next zero can come from the family's volume and not from the
    // switch.
    mixer.setFamilyEnabled (1, true);
    mixer.setFamilyVolume (1, 0);
    now += 100;
    EXPECT_EQ (model.cellText (0, 3), "100 " + arrow + " 0");
}

TEST (ChannelTable, HeaderColumns)
{
    juce::TableHeaderComponent header;
    ChannelTableModel::addColumns (header);
    ASSERT_EQ (header.getNumColumns (false), 6);
    // The third name is null because it holds the arrow and is checked after the loop.
    const std::pair<const char*, int> expected[] = { { "Active", 55 }, { "CH", 45 }, { nullptr, 110 },
                                                     { "CC11 Expression", 125 }, { "Program", 210 }, { "Family", 110 } };
    for (int i = 0; i < 6; ++i)
    {
        const int id = header.getColumnIdOfIndex (i, false);
        // The ids are the column numbers that cellText, cellClicked and paintCell take, so a
        // changed id would break those calls too.
        EXPECT_EQ (id, i + 1);
        EXPECT_EQ (header.getColumnWidth (id), expected[i].second);
        if (expected[i].first != nullptr)
        {
            EXPECT_EQ (header.getColumnName (id), expected[i].first);
        }
    }
    EXPECT_EQ (header.getColumnName (3), "CC7 " + arrow + " New");
}

//==============================================================================
TEST (ChannelTablePaint, MuteIconsInTheirColours)
{
    ChannelTableModel model (nullptr);
    const juce::MouseEvent* none = nullptr;
    // Row 0 stays on, row 1 gets one click and is off for this song, row 2 gets two and is off.
    model.cellClicked (1, 1, *none);
    model.cellClicked (2, 1, *none);
    model.cellClicked (2, 1, *none);

    for (int row = 0; row < 3; ++row)
    {
        juce::Image image (juce::Image::RGB, 55, 14, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (22, 23, 27));
            model.paintCell (g, row, 1, 55, 14, false);
        }
        // y0 = 1: the icon's centre is at (13, 7).
        if (row == 0)
        {
            EXPECT_TRUE (near (pixelOf (image, 13, 7), juce::Colour (46, 204, 113))) << pixelOf (image, 13, 7).toString();
        }
        else if (row == 1)
        {
            EXPECT_TRUE (near (pixelOf (image, 13, 7), juce::Colour (245, 166, 35), 40)) << "dot";
            EXPECT_TRUE (near (pixelOf (image, 8, 7), juce::Colour (245, 166, 35), 60)) << "ring";
            // The gap between dot and ring must show the background, which tells this icon from a
            // filled disc.
            EXPECT_TRUE (near (pixelOf (image, 10, 4), juce::Colour (22, 23, 27), 20)) << "ring's inside";
        }
        else
        {
            // The line runs from (9.2, 10.8) to (16.8, 3.2): through the centre of pixel (13, 6).
            EXPECT_TRUE (near (pixelOf (image, 13, 6), juce::Colour (235, 64, 52), 60)) << "cross line";
            EXPECT_TRUE (near (pixelOf (image, 8, 7), juce::Colour (235, 64, 52), 60)) << "ring";
        }
        EXPECT_TRUE (near (pixelOf (image, 40, 7), juce::Colour (22, 23, 27), 2)) << row;
    }
}

TEST (ChannelTablePaint, RowFadesFromTheAccentOverTwoSeconds)
{
    Mixer mixer;
    SongMaker maker;
    maker.note (0, 2, 60, 100, 100).endOfTrack (96000);
    mixer.setSong (maker.build());

    int64_t now = 10000;
    ChannelTableModel model (&mixer, [&] { return now; });
    model.setSong (nullptr);
    now = 20000;                                     // the load's flash is over
    EXPECT_EQ (model.rowFill (2), juce::Colour (22, 23, 27));

    mixer.play();
    render (mixer, 2);                               // channel 3 carries traffic
    // The fade is linear: halfway between (22, 23, 27) and (24, 118, 255) lies about (23, 70,
    // 141).
    const std::pair<int64_t, juce::Colour> steps[] = {
        { 0, juce::Colour (24, 118, 255) },
        { 1000, juce::Colour (22, 23, 27).interpolatedWith (juce::Colour (24, 118, 255), 0.5f) },
        { 2000, juce::Colour (22, 23, 27) },
    };
    // The fade counts from the paint that first sees the traffic, at 20030. Counted from the
    // rendering at 20000 it would be 1.5 percent gone by then, about 3 steps of blue, which is
    // more than the tolerance of 1.
    const int64_t start = now + 30;
    for (auto [after, colour] : steps)
    {
        now = start + after;
        juce::Image image (juce::Image::RGB, 100, 14, true);
        {
            juce::Graphics g (image);
            model.paintRowBackground (g, 2, 100, 14, false);
        }
        EXPECT_TRUE (near (pixelOf (image, 50, 5), colour, 1)) << after << ": " << pixelOf (image, 50, 5).toString();
        EXPECT_EQ (pixelOf (image, 50, 13), juce::Colour (40, 43, 49)) << "bottom line";
    }
    EXPECT_EQ (model.rowFill (3), juce::Colour (22, 23, 27));   // no traffic there
}

TEST (ChannelTablePaint, CellTextWithItsRightEdgeLine)
{
    ChannelTableModel model (nullptr);
    juce::Image image (juce::Image::RGB, 45, 14, true);
    {
        juce::Graphics g (image);
        model.paintCell (g, 11, 2, 45, 14, false);
    }
    EXPECT_EQ (pixelOf (image, 44, 5), juce::Colour (40, 43, 49));
    // Which pixels a glyph covers depends on the font, so one bright pixel is enough. The search
    // stops at x 29, well short of the edge line at 44.
    bool inked = false;
    for (int x = 6; x < 30; ++x)
        for (int y = 0; y < 14; ++y)
            inked = inked || pixelOf (image, x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (inked) << "the channel number is drawn";
}
