/*
 * Widgets are painted into off-screen images and judged by reading single pixels back, so no
 * window is needed for them. paintOf makes the picture, expectColourNear compares its red, green
 * and blue, and overBlack gives the value that a translucent colour should reach. Button
 * backgrounds and fonts are asked of the shared look-and-feel directly, and the beat and loading
 * logic is called as static functions with plain numbers. The pixel positions in the tests follow
 * from the size passed to paintOf, so a change of size means working them out again.
 */
#include "app/look/BeatIndicator.h"
#include "app/look/LoadingOverlay.h"
#include "app/look/Palette.h"
#include "app/look/SmallWidgets.h"
#include "app/look/TavroLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // The image starts out fully transparent, so an alpha of 0 in a test means that the widget
    // drew nothing at that pixel. The component is resized here, which replaces bounds set earlier
    // by the caller.
    juce::Image paintOf (juce::Component& component, int width, int height)
    {
        component.setBounds (0, 0, width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    // Alpha is left out of the comparison. A test that cares whether something was drawn at all,
    // or how strongly, has to check the alpha itself.
    void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true).toStdString();
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true).toStdString();
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true).toStdString();
    }

    // Flattens a translucent colour on opaque black. A channel of 160 at alpha 0.28 comes out near
    // 45.
    juce::Colour overBlack (juce::Colour colour, float alpha)
    {
        return juce::Colours::black.overlaidWith (colour.withAlpha (alpha));
    }
}

TEST (LevelMeterPaint, HalfLevelShowsOnlyGreen)
{
    // At width 100 a level of 0.5 fills up to about x = 50, so 45 lies just inside the fill and 75
    // well out in the bare track.
    LevelMeter meter;
    meter.level = 0.5f;
    const auto image = paintOf (meter, 100, 10);

    expectColourNear (image.getPixelAt (10, 5), Palette::meterGreen);
    expectColourNear (image.getPixelAt (45, 5), Palette::meterGreen);
    expectColourNear (image.getPixelAt (75, 5), Palette::meterTrack);
}

TEST (LevelMeterPaint, ColourFollowsThePositionAlongTheMeter)
{
    LevelMeter meter;
    meter.level = 1.0f;
    const auto image = paintOf (meter, 200, 10);

    expectColourNear (image.getPixelAt (100, 5), Palette::meterGreen);
    // 0.85 x 200 = 170, so this pixel sits right on the stop. Its neighbours already blend towards
    // other colours, hence the wider tolerance.
    expectColourNear (image.getPixelAt (170, 5), Palette::meterAmber, 6);   // the 0.85 stop
    const auto nearEnd = image.getPixelAt (194, 5);
    // 194 of 200 is 97 % of the way, between the amber stop and the end, so bounds are checked
    // instead of an exact colour.
    EXPECT_GT (nearEnd.getRed(), 240);
    EXPECT_LT (nearEnd.getGreen(), 140);
}

TEST (LevelMeterPaint, BelowOnePixelNothingIsFilled)
{
    LevelMeter meter;
    // 0.004 x 200 = 0.8 pixels, just under the one pixel from which a fill is drawn.
    meter.level = 0.004f;
    const auto image = paintOf (meter, 200, 10);
    expectColourNear (image.getPixelAt (5, 5), Palette::meterTrack);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);   // outside the rounded corner
}

TEST (SourcePillPaint, PillFitsItsTextAndIsTinted)
{
    SourcePill pill;
    pill.text = "MIDI";
    pill.colour = juce::Colour (160, 120, 255);
    const auto image = paintOf (pill, 120, 21);

    // Inside the pill, away from the text: the colour at alpha 0.28.
    const auto tint = image.getPixelAt (3, 10);
    EXPECT_GT (tint.getAlpha(), 0);
    // The image holds premultiplied colour, and reading it back at a low alpha loses some
    // precision. Flattening both sides on black compares what would be seen, with a tolerance of 4
    // for the rounding.
    expectColourNear (juce::Colours::black.overlaidWith (tint), overBlack (pill.colour, 0.28f), 4);

    // Above and below the 15-pixel pill, and far to its right, nothing is drawn.
    EXPECT_EQ (image.getPixelAt (20, 1).getAlpha(), 0);
    // A 15-pixel pill centred in 21 rows leaves 3 free above and below, so rows 1 and 19 are both
    // outside it.
    EXPECT_EQ (image.getPixelAt (20, 19).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (110, 10).getAlpha(), 0);

    // Some pixel of the text is bright.
    bool bright = false;
    for (int x = 5; x < 60 && ! bright; ++x)
        for (int y = 4; y < 17 && ! bright; ++y)
            bright = image.getPixelAt (x, y).getBrightness() > 0.7f;
    EXPECT_TRUE (bright);
}

TEST (SourcePillPaint, LongerTextMakesALongerPill)
{
    // Gives the last column of the middle row with something drawn in it, or -1 for an empty row.
    // The 200 pixels must be wider than the longer pill, or its edge would be cut off at 199.
    auto rightEdge = [] (const juce::String& text)
    {
        SourcePill pill;
        pill.text = text;
        pill.colour = juce::Colours::white;
        const auto image = paintOf (pill, 200, 21);
        int edge = -1;
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, 10).getAlpha() > 0)
                edge = x;
        return edge;
    };
    EXPECT_LT (rightEdge ("MIDI"), rightEdge ("AUDIO BUFFER"));
}

TEST (ButtonPaint, FlatButtonDrawsNothingAtRest)
{
    juce::TextButton button;
    button.getProperties().set ("flat", true);
    button.setLookAndFeel (TavroLookAndFeel::get());
    button.setSize (40, 24);

    juce::Image image (juce::Image::ARGB, 40, 24, true);
    juce::Graphics g (image);
    // Calling the look-and-feel directly draws the background without the button's text. The last
    // two arguments are the highlighted and the pressed state.
    TavroLookAndFeel::get()->drawButtonBackground (g, button, juce::Colours::red, false, false);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 24; ++y)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    // The image is still empty after the loop above, so the alpha read next comes from this one
    // call: 0.18 x 255 = 45.9.
    TavroLookAndFeel::get()->drawButtonBackground (g, button, juce::Colours::red, false, true);
    EXPECT_NEAR (image.getPixelAt (20, 12).getAlpha(), 0.18 * 255, 2);
    EXPECT_EQ (image.getPixelAt (1, 12).getAlpha(), 0);   // shrunk by 2 on every side
    button.setLookAndFeel (nullptr);
}

TEST (ButtonPaint, IgnoresTheButtonsOwnColour)
{
    juce::TextButton button;
    button.setSize (60, 30);

    juce::Image image (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (image);
    // Red is passed as the button's own colour in the calls below and must not show up. They all
    // paint into the same image, so a tolerance of 1 holds only while the new background fully
    // covers the last one.
    auto& laf = *TavroLookAndFeel::get();

    laf.drawButtonBackground (g, button, juce::Colours::red, false, false);
    expectColourNear (image.getPixelAt (30, 15), Palette::control, 1);

    button.setToggleState (true, juce::dontSendNotification);
    laf.drawButtonBackground (g, button, juce::Colours::red, false, false);
    expectColourNear (image.getPixelAt (30, 15), Palette::accent, 1);

    laf.drawButtonBackground (g, button, juce::Colours::red, false, true);
    expectColourNear (image.getPixelAt (30, 15), Palette::accent.darker (0.15f), 1);
}

TEST (Fonts, EmbeddedFacesAreUsed)
{
    auto& laf = *TavroLookAndFeel::get();
    EXPECT_EQ (laf.mediumFont (17.0f).getHeight(), 17.0f);
    // The two weights share one family name, so the style checks below are what tells them apart.
    EXPECT_EQ (laf.semiBoldFont (36.0f).getTypefaceName(), laf.mediumFont (10.0f).getTypefaceName());
    EXPECT_TRUE (regularFont (12.0f).getTypefaceName().containsIgnoreCase ("Noto"));
    EXPECT_TRUE (laf.semiBoldFont (12.0f).getTypefaceStyle().containsIgnoreCase ("SemiBold"));
    EXPECT_TRUE (laf.mediumFont (12.0f).getTypefaceStyle().containsIgnoreCase ("Medium"));

    // The step buttons' minus sign is missing from Debian's Noto face: a face with the symbols draws it.
    juce::TextButton minus (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")));
    juce::TextButton plus ("+");
    // The minus is the character U+2212, three bytes in UTF-8, and not the ASCII hyphen. The plus
    // goes through the same call and keeps the usual face, so the switch depends on the text.
    EXPECT_NE (laf.getTextButtonFont (minus, 30).getTypefaceName(), laf.mediumFont (20.0f).getTypefaceName());
    EXPECT_EQ (laf.getTextButtonFont (plus, 30).getTypefaceName(), laf.mediumFont (20.0f).getTypefaceName());
    // A height of 10 gives 0.85 of it. The same ratio at 40 would give 34, but large buttons stay
    // at 20.
    EXPECT_EQ (laf.getTextButtonFont (plus, 10).getHeight(), 8.5f);
    EXPECT_EQ (laf.getTextButtonFont (plus, 40).getHeight(), 20.0f);
}

//==============================================================================
namespace
{
    // The ticks in the cases below count on 480 per quarter note. An empty tempo list is allowed
    // and stands for a song without tempo points.
    std::shared_ptr<Song> songWith (std::vector<TempoPoint> tempo, std::vector<TimeSignature> signatures)
    {
        auto song = std::make_shared<Song>();
        song->ticksPerQuarterNote = 480;
        song->tempo = std::move (tempo);
        song->timeSignatures = std::move (signatures);
        return song;
    }

    TimeSignature signature (int64_t tick, int numerator, int denominator)
    {
        TimeSignature s;
        s.tick = tick;
        s.numerator = numerator;
        s.denominator = denominator;
        return s;
    }
}

TEST (BeatIndicatorSignature, Cases)
{
    const auto plain = songWith ({}, { signature (0, 4, 4) });
    // A 3/4 bar is 3 x 480 = 1440 ticks, so the change falls on a bar line. At 240 BPM that is
    // 0.75 s, and an eighth of 240 ticks lasts 0.125 s.
    const auto fast = songWith ({ { 0, 0.0, 240.0 } }, { signature (0, 3, 4), signature (1440, 13, 8) });
    // The first point says tick 960 is at 1.0 s with 60 BPM. Time 0 is one second earlier, which
    // is one quarter or 480 ticks back, so it lands on tick 480 and beat 1.
    const auto late = songWith ({ { 960, 1.0, 60.0 } }, { signature (0, 4, 4) });

    // Beats count from 0, and -1 means that none is lit. The flash is 1 on the beat and fades
    // until the next: 2.25 s at 120 BPM is 4.5 beats, so half of beat 0 has gone and about 0.6 is
    // left.
    struct Case { const Song* song; bool hasPosition; double seconds; int num, den, beat; float flash; };
    const Case cases[] = {
        { nullptr, true, 1.0, 4, 4, -1, 0.0f },
        { plain.get(), false, 0.0, 4, 4, -1, 0.0f },
        { plain.get(), true, -1.0, 4, 4, -1, 0.0f },     // stopped
        { plain.get(), true, 0.0, 4, 4, 0, 1.0f },       // 120 BPM without tempo points
        { plain.get(), true, 0.5, 4, 4, 1, 1.0f },
        { plain.get(), true, 2.25, 4, 4, 0, 1.0f - (float) std::pow (0.5, 0.7) * 0.65f },
        { fast.get(), true, 0.25, 3, 4, 1, 1.0f },       // 240 BPM: a beat every 0.25 s
        { fast.get(), true, 0.75, 13, 8, 0, 1.0f },      // the 13/8 bar starts at tick 1440
        { fast.get(), true, 0.875, 13, 8, 1, 1.0f },     // eighths of 0.125 s
        { fast.get(), true, 1.0, 13, 8, 2, 1.0f },
        { late.get(), true, 0.0, 4, 4, 1, 1.0f },        // before the first point: its tempo
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[i];
        const auto state = BeatIndicator::signatureAt (c.song, c.hasPosition, c.seconds);
        EXPECT_EQ (state.numerator, c.num);
        EXPECT_EQ (state.denominator, c.den);
        EXPECT_EQ (state.beat, c.beat);
        EXPECT_NEAR (state.flash, c.flash, 1e-4);
    }
}

TEST (BeatIndicatorPaint, NineBeatsUseSmallDotsAndNoTimingShowsNothing)
{
    BeatIndicator indicator;
    auto song = songWith ({}, { signature (0, 9, 8) });
    indicator.song = song;
    const auto image = paintOf (indicator, 300, 30);

    // Twelve-pixel dots with six-pixel gaps, right-aligned: the last dot spans 288..300.
    EXPECT_GT (image.getPixelAt (294, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (285, 15).getAlpha(), 0);   // a gap
    // Eight gaps and nine dots take 48 + 108 = 156 pixels, so the first dot starts at 144 and its
    // middle is at 150.
    const int firstDot = 300 - (8 * 6 + 9 * 12);
    EXPECT_GT (image.getPixelAt (firstDot + 6, 15).getAlpha(), 0);

    // The indicator shares this song object, so the next paint sees the change without setting the
    // song again.
    song->hasTiming = false;
    const auto blank = paintOf (indicator, 300, 30);
    for (int x = 0; x < 300; x += 3)
        ASSERT_EQ (blank.getPixelAt (x, 15).getAlpha(), 0);
}

//==============================================================================
TEST (LoadingOverlayLogic, StatusText)
{
    EXPECT_EQ (LoadingOverlay::statusText (false, 0, 0), "");
    // 0 of 0 also has as many done as there are in total, yet it must read as opening and not as
    // almost ready.
    EXPECT_EQ (LoadingOverlay::statusText (true, 0, 0), "Opening the file...");
    EXPECT_EQ (LoadingOverlay::statusText (true, 2, 5), "Decoding stems: 2 of 5 done");
    EXPECT_EQ (LoadingOverlay::statusText (true, 5, 5), "Almost ready...");
}

TEST (LoadingOverlayLogic, BarCreepsButNeverPassesNinetySevenPercentEarly)
{
    float displayed = 0.0f;
    // So many steps bring the bar to rest, which shows where it stops and not just how fast it
    // moves. For a target of 0.5 it may creep at most 0.04 ahead.
    for (int i = 0; i < 100000; ++i)
        displayed = LoadingOverlay::nextDisplayed (displayed, 0.5f);
    EXPECT_LE (displayed, 0.54f + 1e-5f);

    displayed = 0.0f;
    for (int i = 0; i < 100000; ++i)
        displayed = LoadingOverlay::nextDisplayed (displayed, 0.99f);
    // 0.04 ahead of 0.99 would be 1.03, so here the limit of 0.97 decides, even below the target
    // itself.
    EXPECT_NEAR (displayed, 0.97f, 1e-5f);

    // A step forward at least 0.0006 while the target stays ahead.
    EXPECT_GE (LoadingOverlay::nextDisplayed (0.2f, 0.2f), 0.2006f - 1e-6f);

    // A target of 1.0 lifts the limit. 200 of the smallest steps would add just 0.12 and end at
    // 0.62, so the bar has to move faster when it is far behind.
    displayed = 0.5f;
    for (int i = 0; i < 200; ++i)
        displayed = LoadingOverlay::nextDisplayed (displayed, 1.0f);
    EXPECT_GT (displayed, 0.99f);
}

TEST (LoadingOverlayPaint, BarShowsAtLeastTwelvePixels)
{
    LoadingOverlay overlay;
    overlay.setVisible (true);
    overlay.title = "Song";
    overlay.displayed = 0.0f;
    const auto image = paintOf (overlay, 900, 810);

    // The card is centred in 900 x 810, with half its width being 230 and half its height 88. This
    // gives cardX = 220 and barY = 405, and the bar starts at 246.
    const int cardX = 450 - 230, barY = 405 - 88 + 82 + 6;
    const int ix = cardX + 26;
    // With nothing displayed yet the fill is still 12 pixels wide. Its middle is at 6, and 30 is
    // well past it.
    expectColourNear (image.getPixelAt (ix + 6, barY), Palette::accent, 4);
    expectColourNear (image.getPixelAt (ix + 30, barY), Palette::inset, 4);
    expectColourNear (image.getPixelAt (5, 5), overBlack (juce::Colours::black, 0.62f), 2);
    // expectColourNear leaves out the alpha, so the strength of the dark veil is checked here:
    // 0.62 x 255 is about 158.
    EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 0.62 * 255, 2);
}
