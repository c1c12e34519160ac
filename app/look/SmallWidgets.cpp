/*
 * Paints small controls by hand, from their current size and public fields. The splitter's mouse
 * handlers set the flags that its paint reads, and a drag is passed on through onDrag while the
 * splitter itself moves nothing. The meter and the pill do not notice changes to their fields, so
 * code that sets level, text or colour must also call repaint.
 */
#include "app/look/SmallWidgets.h"

#include "app/look/Palette.h"

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (buttonColourId), highlighted, down);

    const auto centre = getLocalBounds().toFloat().getCentre();
    const float cx = centre.x, cy = centre.y;
    g.setColour (findColour (textColourOffId));

    juce::Path path;
    switch (icon)
    {
        case play:
            // Reaching 4 left and 6 right brings the triangle's centre of mass closer to the
            // button's centre than centring its box would.
            path.addTriangle (cx - 4.0f, cy - 5.5f, cx - 4.0f, cy + 5.5f, cx + 6.0f, cy);
            g.fillPath (path);
            break;

        case folder:
            // The tab overlaps the body by one pixel; the path's non-zero winding keeps the
            // overlap filled.
            path.addRoundedRectangle (cx - 7.5f, cy - 5.0f, 6.5f, 3.0f, 1.0f);
            path.addRoundedRectangle (cx - 7.5f, cy - 3.0f, 15.0f, 8.5f, 1.5f);
            g.fillPath (path);
            break;

        case search:
            g.drawEllipse (cx - 6.0f, cy - 6.5f, 10.5f, 10.5f, 1.8f);
            g.drawLine (cx + 2.0f, cy + 2.2f, cx + 6.5f, cy + 6.8f, 2.2f);
            break;
    }
}

//==============================================================================
ListSplitter::ListSplitter()
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void ListSplitter::paint (juce::Graphics& g)
{
    g.setColour (Palette::mutedText.withAlpha (hover || dragging ? 0.95f : 0.45f));
    const float w = (float) getWidth(), h = (float) getHeight();
    // The dots are 7 pixels apart: at a height of 100 they start at 41, 48 and 55.
    for (int i = 0; i < 3; ++i)
        g.fillEllipse (w / 2.0f - 1.5f, h / 2.0f - 9.0f + 7.0f * (float) i, 3.0f, 3.0f);
}

void ListSplitter::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void ListSplitter::mouseExit (const juce::MouseEvent&)  { hover = false; repaint(); }
void ListSplitter::mouseDown (const juce::MouseEvent&)  { dragging = true; repaint(); }
void ListSplitter::mouseUp (const juce::MouseEvent&)    { dragging = false; repaint(); }

void ListSplitter::mouseDrag (const juce::MouseEvent& e)
{
    // The parent's coordinates stay put while the layout moves the splitter under the mouse; its
    // own x would shift with it.
    if (dragging && onDrag && getParentComponent() != nullptr)
        onDrag (e.getEventRelativeTo (getParentComponent()).getPosition().x);
}

//==============================================================================
void LevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float radius = bounds.getHeight() / 2.0f;
    g.setColour (Palette::meterTrack);
    g.fillRoundedRectangle (bounds, radius);

    const float fillWidth = bounds.getWidth() * level;
    if (fillWidth < 1.0f)
        return;

    // The gradient spans the whole bar, not the fill, so a spot has the same colour at any level.
    // On a bar 200 wide, green lasts to 140, amber peaks at 170 and red is reached at 200.
    juce::ColourGradient gradient (Palette::meterGreen, bounds.getX(), 0.0f,
                                   Palette::meterRed, bounds.getRight(), 0.0f, false);
    gradient.addColour (0.7, Palette::meterGreen);
    gradient.addColour (0.85, Palette::meterAmber);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (bounds.withWidth (fillWidth), radius);
}

//==============================================================================
void SourcePill::paint (juce::Graphics& g)
{
    const juce::Font font (11.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in all glyphs, and true counts spaces. The pill adds 7 pixels on either
    // side.
    const float textWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

    const juce::Rectangle<float> pill (0.0f, ((float) getHeight() - 15.0f) / 2.0f, textWidth + 14.0f, 15.0f);
    g.setColour (colour.withAlpha (0.28f));
    g.fillRoundedRectangle (pill, 7.5f);

    g.setColour (Palette::pillText);
    g.setFont (font);
    g.drawText (text, pill.toNearestInt(), juce::Justification::centred, true);
}
