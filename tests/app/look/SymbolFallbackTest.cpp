// Characters the embedded Noto Sans faces lack (the minus sign, arrows) are
// drawn from the fallback faces wherever the look and feel draws text, and
// text those faces have keeps its font untouched.

#include "app/look/FallbackTypeface.h"
#include "app/look/MachineFaces.h"
#include "app/look/TavroLookAndFeel.h"
#include "tests/app/look/InkProbe.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using namespace tavro::test;

namespace
{
    struct EmbeddedFace
    {
        const char* name;
        const char* data;
        int size;
    };

    const EmbeddedFace embeddedFaces[] = {
        { "Noto Sans Regular", BinaryData::NotoSansRegular_ttf, BinaryData::NotoSansRegular_ttfSize },
        { "Noto Sans Medium", BinaryData::NotoSansMedium_ttf, BinaryData::NotoSansMedium_ttfSize },
        { "Noto Sans SemiBold", BinaryData::NotoSansSemiBold_ttf, BinaryData::NotoSansSemiBold_ttfSize },
        { "Noto Sans Math", BinaryData::NotoSansMathRegular_ttf, BinaryData::NotoSansMathRegular_ttfSize },
        { "DejaVu Sans", BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize },
    };

    juce::Image paintedWithTheLook (juce::Component& component, int width, int height)
    {
        component.setLookAndFeel (TavroLookAndFeel::get());
        component.setSize (width, height);
        auto image = paintedAlone (component);
        component.setLookAndFeel (nullptr);
        return image;
    }

    // A flat step button as the main window makes them, drawn at rest.
    juce::Image flatButton (const juce::String& text, int width, int height)
    {
        juce::TextButton button (text);
        button.getProperties().set ("flat", true);
        return paintedWithTheLook (button, width, height);
    }

    std::string describe (const Ink& ink)
    {
        std::string text = std::to_string (ink.blobs.size()) + " blobs:";
        for (auto& b : ink.blobs)
            text += " " + b.toString().toStdString();
        return text;
    }
}

TEST (FaceCoverage, TellsWhichFaceHasWhichCharacter)
{
    struct Case { juce::juce_wchar character; bool noto, math, dejaVu; };
    const Case cases[] = {
        { 'A', true, true, true },
        { 0x00e9, true, false, true },    // e acute
        { 0x2013, true, false, true },    // en dash
        { 0x2212, false, true, true },    // minus sign
        { 0x2192, false, true, true },    // rightwards arrow
        { 0x266f, false, true, true },    // music sharp sign
        { 0x05d0, false, false, true },   // Hebrew alef
        { 0x10fffd, false, false, false },
    };

    for (auto& face : embeddedFaces)
    {
        const FaceCoverage coverage (face.data, (size_t) face.size);
        EXPECT_GT (coverage.emShareOfHeight(), 0.6f) << face.name;
        EXPECT_LT (coverage.emShareOfHeight(), 0.9f) << face.name;
        const bool isMath = juce::String (face.name) == "Noto Sans Math";
        const bool isDejaVu = juce::String (face.name) == "DejaVu Sans";
        for (auto& c : cases)
            EXPECT_EQ (coverage.has (c.character), isDejaVu ? c.dejaVu : isMath ? c.math : c.noto)
                << face.name << " U+" << juce::String::toHexString ((int) c.character).toStdString();
    }

    const char notAFace[] = "not a font";
    EXPECT_FALSE (FaceCoverage (notAFace, sizeof (notAFace)).has ('A'));
}

TEST (SymbolFallback, TextTheFacesHaveKeepsItsFont)
{
    auto& laf = *TavroLookAndFeel::get();
    for (auto font : { regularFont (15.0f), laf.mediumFont (17.0f), laf.semiBoldFont (36.0f) })
        for (auto* text : { "Play", "+", "Caf\xc3\xa9 \xe2\x80\x93 2:30", "" })
        {
            const auto chosen = laf.fontFor (font, juce::String (juce::CharPointer_UTF8 (text)));
            EXPECT_EQ (chosen.getTypefacePtr(), font.getTypefacePtr()) << text;
            EXPECT_EQ (chosen, font) << text;
        }

    // A plain framework font is never replaced.
    const juce::Font plain (14.0f);
    EXPECT_EQ (laf.fontFor (plain, minusSign()), plain);
}

TEST (SymbolFallback, AMissingCharacterKeepsTheFaceSizeAndStyle)
{
    auto& laf = *TavroLookAndFeel::get();
    const auto medium = laf.mediumFont (17.0f);
    const auto chosen = laf.fontFor (medium, "Song A " + rightArrow() + " Song B");

    EXPECT_NE (chosen.getTypefacePtr(), medium.getTypefacePtr());
    EXPECT_NE (chosen, medium);   // glyph images cached for one are never taken for the other
    EXPECT_EQ (chosen.getHeight(), 17.0f);
    EXPECT_EQ (chosen.getTypefaceStyle(), medium.getTypefaceStyle());
    EXPECT_TRUE (chosen.getTypefaceName().startsWith (medium.getTypefaceName()));

    // The Noto letters of such a text are Noto's own, at Noto's widths.
    EXPECT_FLOAT_EQ (chosen.getStringWidthFloat ("Song A"), medium.getStringWidthFloat ("Song A"));
    // The fallback minus is drawn to Noto's measures: as wide as Noto's plus.
    EXPECT_NEAR (chosen.getStringWidthFloat (minusSign()), medium.getStringWidthFloat ("+"), 0.05f);
}

TEST (SymbolFallback, StepButtonsDrawAMinusBarAsWideAsThePlusBar)
{
    for (int size : { 20, 40 })
    {
        const auto minus = inkOf (flatButton (minusSign(), size, size));
        const auto plus = inkOf (flatButton ("+", size, size));

        // One flat bar: no dots of an ellipsis, no missing-glyph box.
        ASSERT_EQ (minus.blobs.size(), 1u) << size << ": " << describe (minus);
        EXPECT_LE (minus.bounds.getHeight(), 3) << size << ": " << describe (minus);
        EXPECT_GE (minus.bounds.getWidth(), 4) << size << ": " << describe (minus);

        // Matches the plus sign's bar: the same width, at the same height.
        ASSERT_EQ (plus.blobs.size(), 1u) << size << ": " << describe (plus);
        EXPECT_NEAR (minus.bounds.getWidth(), plus.bounds.getWidth(), 1) << size;
        EXPECT_NEAR (minus.bounds.getCentreY(), plus.bounds.getCentreY(), 1) << size;
        EXPECT_NEAR (minus.bounds.getCentreX(), plus.bounds.getCentreX(), 1) << size;
    }
}

TEST (SymbolFallback, LabelsTogglesTabsAndTableHeadersDrawTheMissingCharacters)
{
    auto& laf = *TavroLookAndFeel::get();

    // Each drawer, given one character, paints it alone on a dark or empty ground.
    const std::function<juce::Image (const juce::String&)> drawers[] = {
        [&] (const juce::String& text)
        {
            juce::Label label ({}, text);
            label.setFont (laf.mediumFont (18.0f));
            label.setColour (juce::Label::textColourId, juce::Colours::white);
            label.setJustificationType (juce::Justification::centred);
            return paintedWithTheLook (label, 60, 30);
        },
        [&] (const juce::String& text) { return flatButton (text, 60, 30); },
        [&] (const juce::String& text)
        {
            juce::ToggleButton toggle (text);
            return paintedWithTheLook (toggle, 90, 30).getClippedImage ({ 34, 0, 56, 30 });   // the label beside the box
        },
        [&] (const juce::String& text)
        {
            juce::Image image (juce::Image::ARGB, 60, 20, true);
            juce::Graphics g (image);
            juce::TableHeaderComponent header;
            laf.drawTableHeaderColumn (g, header, text, 1, 60, 20, false, false, 0);
            return image.getClippedImage ({ 0, 0, 58, 20 });   // without the column separator
        },
        [&] (const juce::String& text)
        {
            juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
            juce::TabBarButton tab (text, bar);
            tab.setSize (120, 30);
            juce::Image image (juce::Image::ARGB, 120, 30, true);
            juce::Graphics g (image);
            laf.drawTabButton (tab, g, false, false);
            return image.getClippedImage ({ 12, 10, 96, 18 });   // inside the tab's outline
        },
    };

    int drawer = 0;
    for (auto& draw : drawers)
    {
        for (auto& text : { minusSign(), rightArrow() })
        {
            const auto ink = inkOf (draw (text));
            // A missing-glyph box would be taller than wide and hollow.
            ASSERT_EQ (ink.blobs.size(), 1u) << "drawer " << drawer << ": " << describe (ink);
            EXPECT_GT (ink.bounds.getWidth(), ink.bounds.getHeight()) << "drawer " << drawer << ": " << describe (ink);
        }
        ++drawer;
    }
}

TEST (MachineFaces, FontconfigNamesAFaceThatHasTheCharacter)
{
    // The test machine has a CJK face installed (scripts/install-deps.sh).
    const juce::juce_wchar night = 0x591c;
    const auto file = machineFaceFileFor (night);
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_TRUE (FaceCoverage (bytes.getData(), bytes.getSize()).has (night)) << file.getFullPathName();

    MachineFaces faces;
    const auto face = faces.faceFor (night);
    ASSERT_NE (face.typeface, nullptr);
    EXPECT_TRUE (face.coverage->has (night));
    EXPECT_EQ (faces.faceFor (0x4e00).typeface, face.typeface);   // one face file, read once

    EXPECT_FALSE (machineFaceFileFor (0x10fffd).exists());
    EXPECT_EQ (faces.faceFor (0x10fffd).typeface, nullptr);
}
