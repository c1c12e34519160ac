/*
 * Draws a rounded capsule with a centred caption, lightens it under the mouse and turns a click
 * into a call of onClick. The constructor hides it, so its owner decides when it appears.
 */
#include "app/update/UpdatePill.h"

UpdatePill::UpdatePill()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setVisible (false);
}

void UpdatePill::paint (juce::Graphics& g)
{
    // Starting at half a pixel puts the one-pixel outline on whole pixels; jmax stops a component
    // of size 0 from giving a negative box.
    const auto box = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1),
                                             (float) juce::jmax (0, getHeight() - 1));
    const auto radius = (float) juce::jmax (0, getHeight() - 1) / 2.0f;

    auto fill = juce::Colour (122, 20, 28);
    if (isMouseOver())
        fill = fill.brighter (0.25f);
    g.setColour (fill);
    g.fillRoundedRectangle (box, radius);

    g.setColour (juce::Colour (255, 120, 120).withAlpha (0.45f));
    g.drawRoundedRectangle (box, radius, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("Update available", getLocalBounds(), juce::Justification::centred, true);
}

void UpdatePill::mouseEnter (const juce::MouseEvent&)  { repaint(); }
void UpdatePill::mouseExit (const juce::MouseEvent&)   { repaint(); }

void UpdatePill::mouseUp (const juce::MouseEvent& e)
{
    // An unset onClick must be skipped, as calling an empty std::function throws.
    if (e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()) && onClick != nullptr)
        onClick();
}
