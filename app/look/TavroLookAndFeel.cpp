/*
 * Draws the application's controls in its dark palette and supplies their fonts. The constructor
 * loads three weights of the main face, pairs each with a typeface that adds symbols and other
 * scripts, and registers the object as the living instance, through which the free font functions
 * reach it. Drawing code asks for a plain font of some height and passes it with its text through
 * fontFor, which changes the face only when the text needs it. The drawing methods keep no state
 * of their own: they work from their arguments, the component and the palette.
 */
#include "app/look/TavroLookAndFeel.h"

#include "app/look/FallbackTypeface.h"
#include "app/look/MachineFaces.h"
#include "app/look/Palette.h"

#include "BinaryData.h"

#include <algorithm>

namespace
{
    // Not owned: set at the end of the constructor and cleared by the destructor, so it is null
    // before and after the object's life.
    TavroLookAndFeel* livingInstance = nullptr;

    // Without a face the framework's default font is used, so a typeface that failed to load still
    // leaves readable text.
    juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
    {
        if (face == nullptr)
            return juce::Font (height);
        return juce::Font (face).withHeight (height);
    }

    juce::Typeface::Ptr faceFrom (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    // The coverage reads the data in place without a copy, so this suits only data that stays in
    // memory, such as the compiled-in fonts.
    std::shared_ptr<const FaceCoverage> coverageOf (const char* data, int size)
    {
        return std::make_shared<const FaceCoverage> (data, (size_t) size);
    }

    // Swaps the face and carries over the height, horizontal scale, kerning and underline. The new
    // Font starts with defaults, so an attribute not copied here would be lost. Weight and style
    // come from the face itself.
    juce::Font withFace (const juce::Font& font, const juce::Typeface::Ptr& face)
    {
        juce::Font result (face);
        result.setHeight (font.getHeight());
        result.setHorizontalScale (font.getHorizontalScale());
        result.setExtraKerningFactor (font.getExtraKerningFactor());
        result.setUnderline (font.isUnderlined());
        return result;
    }

    // The box whose edges fall on pixel centres, so 1-pixel outlines stay sharp.
    juce::Rectangle<float> halfPixelBox (juce::Rectangle<int> bounds)
    {
        // A component 100 wide at x 0 gives a box from 0.5 to 99.5. The max keeps an empty
        // component from getting a negative size.
        return { (float) bounds.getX() + 0.5f, (float) bounds.getY() + 0.5f,
                 (float) std::max (0, bounds.getWidth() - 1), (float) std::max (0, bounds.getHeight() - 1) };
    }
}

TavroLookAndFeel::TavroLookAndFeel()
{
    // These pointers also serve as identities: fontFor recognises a font by comparing its typeface
    // with them, so the same objects must go into the combined typefaces below.
    regularTypeface  = faceFrom (BinaryData::NotoSansRegular_ttf, BinaryData::NotoSansRegular_ttfSize);
    mediumTypeface   = faceFrom (BinaryData::NotoSansMedium_ttf, BinaryData::NotoSansMedium_ttfSize);
    semiBoldTypeface = faceFrom (BinaryData::NotoSansSemiBold_ttf, BinaryData::NotoSansSemiBold_ttfSize);

    // Noto Sans Math first: its symbols are drawn to Noto Sans's measures (its
    // minus is as wide as the plus). DejaVu Sans covers much of the rest.
    const std::vector<FallbackTypeface::Face> fallbacks {
        { faceFrom (BinaryData::NotoSansMathRegular_ttf, BinaryData::NotoSansMathRegular_ttfSize),
          coverageOf (BinaryData::NotoSansMathRegular_ttf, BinaryData::NotoSansMathRegular_ttfSize) },
        { faceFrom (BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize),
          coverageOf (BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize) }
    };
    // Other scripts (CJK above all) come from the machine's faces. The faces
    // may outlive this object in the framework's font caches.
    const FallbackTypeface::LastResort machine = [faces = std::make_shared<MachineFaces>()] (juce::juce_wchar c)
    {
        // Copies of this function share one MachineFaces, so the three weights use the same caches
        // and a large face file is loaded once for all of them.
        return faces->faceFor (c);
    };
    // The three combined typefaces differ only in their main face; fallback glyphs therefore have
    // the same weight in regular, medium and semi-bold text.
    regularWithSymbols = new FallbackTypeface ({ regularTypeface, coverageOf (BinaryData::NotoSansRegular_ttf,
                                                                              BinaryData::NotoSansRegular_ttfSize) },
                                               fallbacks, machine);
    mediumWithSymbols = new FallbackTypeface ({ mediumTypeface, coverageOf (BinaryData::NotoSansMedium_ttf,
                                                                            BinaryData::NotoSansMedium_ttfSize) },
                                              fallbacks, machine);
    semiBoldWithSymbols = new FallbackTypeface ({ semiBoldTypeface, coverageOf (BinaryData::NotoSansSemiBold_ttf,
                                                                                BinaryData::NotoSansSemiBold_ttfSize) },
                                                fallbacks, machine);

    // These colours serve the parts that the framework draws or that components look up
    // themselves. Several methods below read the palette directly, so changing a colour here alone
    // does not change what they draw.
    setColour (juce::TextButton::buttonColourId, Palette::control);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, Palette::control);
    setColour (juce::ComboBox::textColourId, Palette::text);
    // Transparent, so that no frame shows around the box.
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::arrowColourId, Palette::textDim);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    setColour (juce::Slider::textBoxBackgroundColourId, Palette::control);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, Palette::accent);
    setColour (juce::ScrollBar::thumbColourId, Palette::scrollThumb);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    jassert (livingInstance == nullptr);   // one instance at a time
    livingInstance = this;
}

TavroLookAndFeel::~TavroLookAndFeel()
{
    // Clears the pointer only if it is this object's, so that destroying one instance cannot
    // unregister another.
    if (livingInstance == this)
        livingInstance = nullptr;
}

// Null while no instance exists; callers must check, as regularFont and fontForText do.
TavroLookAndFeel* TavroLookAndFeel::get() noexcept
{
    return livingInstance;
}

// These three return the plain faces, without symbols. Text that may hold other characters must go
// through fontFor afterwards.
juce::Font TavroLookAndFeel::regularFontOfHeight (float height) const { return fontOf (regularTypeface, height); }
juce::Font TavroLookAndFeel::mediumFont (float height) const          { return fontOf (mediumTypeface, height); }
juce::Font TavroLookAndFeel::semiBoldFont (float height) const        { return fontOf (semiBoldTypeface, height); }

// Finds which of the three weights the font uses, then moves to that weight's combined typeface
// only if its main face lacks a character of the text. A font with a different typeface comes back
// unchanged, and so does one that already has a combined typeface, so a second call does no harm.
juce::Font TavroLookAndFeel::fontFor (const juce::Font& font, const juce::String& text) const
{
    const auto face = font.getTypefacePtr();
    for (auto* withSymbols : { regularWithSymbols.get(), mediumWithSymbols.get(), semiBoldWithSymbols.get() })
        if (withSymbols != nullptr && face == withSymbols->getMainFace())
            return withSymbols->mainFaceDraws (text) ? font : withFace (font, withSymbols);
    return font;
}

// Works without a living instance too, falling back to the framework's default font.
juce::Font regularFont (float height)
{
    if (auto* laf = TavroLookAndFeel::get())
        return laf->regularFontOfHeight (height);
    return juce::Font (height);
}

// Without a living instance the font is returned as it came.
juce::Font fontForText (const juce::Font& font, const juce::String& text)
{
    if (auto* laf = TavroLookAndFeel::get())
        return laf->fontFor (font, text);
    return font;
}

//==============================================================================
void TavroLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int, int, int width, int height,
                                      bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                      bool isMouseOver, bool isMouseDown)
{
    // A thumb without length has nothing to draw.
    if (thumbSize <= 0)
        return;

    // The thumb is 5 pixels thick and keeps 2 pixels from the outer edge: at the default thickness
    // of 10 it covers 3 to 8. The thumb's start and size run along the bar's long side.
    const auto thumb = isScrollbarVertical
        ? juce::Rectangle<float> ((float) width - 7.0f, (float) thumbStartPosition, 5.0f, (float) thumbSize)
        : juce::Rectangle<float> ((float) thumbStartPosition, (float) height - 7.0f, (float) thumbSize, 5.0f);

    auto colour = Palette::scrollThumb;
    // Pressed is tested first, because the mouse is normally over the thumb as well while it is
    // held.
    if (isMouseDown)
        colour = Palette::accent;
    else if (isMouseOver)
        colour = colour.brighter (0.25f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, 2.5f);
}

int TavroLookAndFeel::getDefaultScrollbarWidth() { return 10; }

void TavroLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto box = halfPixelBox (button.getLocalBounds());

    // The property is set on the button by whoever creates it; an absent one converts to false and
    // gives the normal filled look. A flat button shows no background until the mouse is over it
    // or presses it.
    if ((bool) button.getProperties()["flat"])
    {
        if (! down && ! highlighted)
            return;

        // The inset is 2 pixels a side, but at most half the box, so a tiny button cannot turn the
        // rectangle inside out.
        const auto inner = box.reduced (std::min (2.0f, box.getWidth() / 2.0f), std::min (2.0f, box.getHeight() / 2.0f));
        // Half the inner height, which rounds the ends fully: for a button 30 high the box is 29,
        // the inner box 25 and the radius 29 / 2 - 2 = 12.5.
        const float radius = std::max (0.0f, (float) std::max (0, button.getHeight() - 1) / 2.0f - 2.0f);
        g.setColour (juce::Colours::white.withAlpha (down ? 0.18f : 0.09f));
        g.fillRoundedRectangle (inner, radius);
        return;
    }

    // The toggle state picks the base colour, and the colour passed in by the framework is
    // ignored. Pressed wins over highlighted, and the fade for a disabled button comes last so
    // that it applies to whichever colour was chosen.
    auto fill = button.getToggleState() ? Palette::accent : Palette::control;
    if (down)
        fill = fill.darker (0.15f);
    else if (highlighted)
        fill = fill.brighter (0.1f);
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.45f);

    g.setColour (fill);
    g.fillRoundedRectangle (box, 6.0f);
}

juce::Font TavroLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The text grows with the button up to a height of 20: a button 20 high gets 17, one 24 high
    // would get 20.4 and is held at 20.
    return fontFor (mediumFont (std::min (0.85f * (float) buttonHeight, 20.0f)), button.getButtonText());
}

void TavroLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto bounds = button.getLocalBounds();
    // Centres the 22-pixel box in the height: a button 30 high puts it at 4.
    const float top = ((float) bounds.getHeight() - 22.0f) / 2.0f;

    auto colour = button.getToggleState() ? Palette::accent : Palette::control;
    if (highlighted)
        colour = colour.brighter (0.08f);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.fillRoundedRectangle (2.0f, top, 22.0f, 22.0f, 5.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        // The tick's points lie at 0.24, 0.44 and 0.76 of the box's width and 0.5, 0.7 and 0.3 of
        // its height, offset by the box's left edge of 2. They are written out as numbers, so
        // another box size needs new ones.
        tick.startNewSubPath (7.28f, top + 11.0f);
        tick.lineTo (11.68f, top + 15.4f);
        tick.lineTo (18.72f, top + 6.6f);
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colours::white);
    g.setFont (fontFor (mediumFont (17.0f), button.getButtonText()));
    // The box ends at 24, so text from 34 leaves a gap of 10. Text that does not fit is cut with
    // an ellipsis.
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (bounds.getX() + 34, bounds.getY(), std::max (0, bounds.getWidth() - 34), bounds.getHeight()),
                juce::Justification::centredLeft, true);
}

void TavroLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The fill comes first, as it would otherwise cover the outline.
    g.fillAll (Palette::panel);
    g.setColour (Palette::cardOutline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font TavroLookAndFeel::getPopupMenuFont() { return mediumFont (16.0f); }

void TavroLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    auto fill = Palette::control;
    // An open popup takes precedence over the mouse. Passing true counts child components as well,
    // which matters because the text label covers most of the box.
    if (box.isPopupActive())
        fill = fill.brighter (0.1f);
    else if (box.isMouseOver (true))
        fill = fill.brighter (0.06f);
    if (! box.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    // One pixel less than the size, matched by the half-pixel offset below, as in halfPixelBox.
    const float w = (float) std::max (0, width - 1), h = (float) std::max (0, height - 1);
    g.setColour (fill);
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, 7.0f);

    const float arrowArea = std::min (w, 30.0f);
    // The chevron sits in the middle of the last 30 pixels: for a width of 200, w is 199 and cx is
    // 199.5 - 30 + 15 = 184.5. In a box narrower than that, the arrow area shrinks to the box and
    // the chevron is centred.
    const float cx = w + 0.5f - arrowArea + arrowArea / 2.0f;
    const float cy = h / 2.0f + 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.5f, cy - 2.5f);
    chevron.lineTo (cx, cy + 2.5f);
    chevron.lineTo (cx + 4.5f, cy - 2.5f);
    g.setColour (Palette::textDim);
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font TavroLookAndFeel::getComboBoxFont (juce::ComboBox&) { return mediumFont (18.0f); }

void TavroLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 40 pixels taken off are the left margin of 10 and the 30 that drawComboBox keeps for the
    // arrow; the two methods must change together.
    label.setBounds (10, 1, box.getWidth() - 40, box.getHeight() - 2);
    // The plain face is enough here, since getLabelFont picks the right one for the label's text
    // when it is drawn.
    label.setFont (mediumFont (18.0f));
}

void TavroLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float minSliderPos, float maxSliderPos,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal slider has its own look; other styles go to the base class
    // unchanged.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const float cy = (float) y + (float) height / 2.0f;
    // Turns the pixel position back into a share of the width. The divisor is at least 1, so a
    // slider without width does not divide by zero, and the limit keeps the thumb on the track.
    const float fraction = juce::jlimit (0.0f, 1.0f, (sliderPos - (float) x) / (float) std::max (width, 1));
    // The track is shortened by the thumb's radius of 7 at each end so that the thumb stays
    // inside. With x 0 and width 214 the track runs from 7 to 207, and at the far end the thumb
    // reaches exactly 214.
    const float left = (float) x + 7.0f;
    const float length = (float) width - 14.0f;
    const float tx = left + length * fraction;

    g.setColour (Palette::line);
    g.fillRoundedRectangle (left, cy - 2.0f, length, 4.0f, 2.0f);
    g.setColour (Palette::accent);
    // Drawn over the full track, from its left end to the thumb's centre; the thumb, drawn next,
    // hides the rounded end.
    g.fillRoundedRectangle (left, cy - 2.0f, tx - left, 4.0f, 2.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (tx - 7.0f, cy - 7.0f, 14.0f, 14.0f);

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (Palette::accent.withAlpha (0.35f));
        // The 2-pixel stroke covers radii 8 to 10, leaving a gap of one pixel around the thumb.
        g.drawEllipse (tx - 9.0f, cy - 9.0f, 18.0f, 18.0f, 2.0f);
    }
}

// Fixed whatever the tab's name; drawTabButton shortens a name that does not fit.
int TavroLookAndFeel::getTabButtonBestWidth (juce::TabBarButton&, int) { return 120; }

void TavroLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto bounds = button.getLocalBounds();
    const bool front = button.isFrontTab();
    // The front tab starts 3 pixels higher than the others, so it stands out from the row.
    const float top = (float) bounds.getY() + (front ? 3.0f : 6.0f);
    const float bottom = (float) bounds.getBottom();
    const float left = (float) bounds.getX() + 1.0f;
    const float tabWidth = (float) std::max (0, bounds.getWidth() - 2);
    const float tabHeight = std::max (0.0f, bottom - top);

    juce::Graphics::ScopedSaveState clip (g);
    // The shape below reaches 8 pixels under the tab, and this clip hides that part with its
    // bottom outline. The saved state restores the old clip on return.
    g.reduceClipRegion (bounds);

    juce::Path shape;
    // Only the two top corners are rounded; the bottom edge lies outside the clip.
    shape.addRoundedRectangle (left, top, tabWidth, tabHeight + 8.0f, 8.0f, 8.0f, true, true, false, false);

    auto fill = front ? Palette::background : Palette::well;
    // The front tab does not react to the mouse, since it is already selected.
    if (! front && isMouseOver)
        fill = fill.brighter (0.1f);
    g.setColour (fill);
    g.fillPath (shape);
    g.setColour (Palette::line);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    if (front)
    {
        g.setColour (Palette::accent);
        g.fillRect (left + 6.0f, top, tabWidth - 12.0f, 2.0f);
        g.setColour (Palette::background);
        // Paints the last row in the page's background colour between the tab's side edges, so the
        // front tab opens into the page without a line. It must come after the outline.
        g.fillRect (left + 1.0f, bottom - 1.0f, tabWidth - 2.0f, 1.0f);
    }

    g.setColour (front ? juce::Colours::white : Palette::textDim);
    g.setFont (fontFor (mediumFont (17.0f), button.getButtonText()));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (left, top, tabWidth, tabHeight),
                juce::Justification::centred, true);
}

void TavroLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics& g, int w, int h)
{
    g.setColour (Palette::line);
    // A line along the bottom of the bar; the front tab is drawn over it, which breaks the line at
    // that tab.
    g.fillRect (0, h - 1, w, 1);
}

void TavroLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (Palette::inset);
    g.fillRect (header.getLocalBounds());
}

void TavroLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                              const juce::String& columnName, int, int width, int height,
                                              bool, bool, int)
{
    // Each column paints its own background before its separator and name, in the same colour as
    // the header behind it.
    g.setColour (Palette::inset);
    g.fillRect (0, 0, width, height);
    g.setColour (Palette::line);
    // The separator takes the column's last pixel, inside the 6-pixel margin that the name keeps
    // on the right.
    g.fillRect (width - 1, 0, 1, height);
    g.setColour (juce::Colours::white);
    g.setFont (fontFor (mediumFont (15.0f), columnName));
    g.drawText (columnName, juce::Rectangle<int> (6, 0, width - 12, height), juce::Justification::centredLeft, true);
}

juce::Font TavroLookAndFeel::getLabelFont (juce::Label& label)
{
    // Takes the label's own font, so its height and weight stay, and changes the face only if the
    // current text needs it.
    return fontFor (label.getFont(), label.getText());
}

//==============================================================================
void drawRowGrip (juce::Graphics& g, int rowHeight, bool highlighted)
{
    g.setColour ((highlighted ? juce::Colours::white : Palette::textDim).withAlpha (0.45f));
    // Centres the grip on a nominal height of 10. In a row 40 high the dots start at 15, 19.5 and
    // 24, in two columns at x 6 and 10.5, so the grip ends just before x 13 and row content should
    // start after that.
    const float top = (float) (rowHeight - 10) / 2.0f;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            g.fillEllipse (6.0f + 4.5f * (float) i, top + 4.5f * (float) j, 2.2f, 2.2f);
}
