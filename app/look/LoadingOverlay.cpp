/*
 * Draws a dimmed cover with a centred progress card and animates it from a timer. A tick first
 * waits out the delay and reveals the overlay, then moves the bar towards the loader's progress,
 * advances the shine and repaints; paint reads the stem counts from the loader itself. startTime
 * must be set before the timer runs, and loader must be null or point to a living object at each
 * tick and repaint.
 */
#include "app/look/LoadingOverlay.h"

#include "engine/PackageLoader.h"
#include "app/look/Palette.h"

#include <algorithm>
#include <cmath>

LoadingOverlay::LoadingOverlay()
{
    cancelButton.setWantsKeyboardFocus (false);
    cancelButton.onClick = [this]
    {
        // The click just reports: it neither hides the card nor stops the timer.
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (cancelButton);
    setVisible (false);
}

LoadingOverlay::~LoadingOverlay()
{
    stopTimer();
}

juce::String LoadingOverlay::statusText (bool hasLoader, int stemsDone, int stemsTotal)
{
    if (! hasLoader)
        return {};
    // A total below 1 means the number of stems is not known yet.
    if (stemsTotal < 1)
        return "Opening the file...";
    if (stemsDone < stemsTotal)
        return "Decoding stems: " + juce::String (stemsDone) + " of " + juce::String (stemsTotal) + " done";
    return "Almost ready...";
}

float LoadingOverlay::nextDisplayed (float current, float target)
{
    // Closes 12% of the gap, and a target behind the bar leaves it in place. Below a full target
    // the bar also creeps by 0.0006 a step until it is 0.04 ahead, and is held at 0.97. From 0.5
    // towards 0.75 this gives 0.53, then 0.5306.
    float next = std::max (current, current + (target - current) * 0.12f);
    if (target < 1.0f)
        next = std::min (0.97f, std::max (next, std::min (target + 0.04f, next + 0.0006f)));
    return next;
}

juce::Rectangle<int> LoadingOverlay::cardBounds() const
{
    // Leaves 20 pixels on either side in a narrow window; 88 is half the card's height.
    const int cardWidth = std::min (getWidth() - 40, 460);
    const auto centre = getLocalBounds().getCentre();
    return { centre.x - cardWidth / 2, centre.y - 88, cardWidth, 176 };
}

void LoadingOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.62f));

    const auto card = cardBounds();
    g.setColour (Palette::card);
    g.fillRoundedRectangle (card.toFloat(), 14.0f);
    g.setColour (Palette::line);
    g.drawRoundedRectangle ((float) card.getX() + 0.5f, (float) card.getY() + 0.5f,
                            (float) std::max (0, card.getWidth() - 1), 175.0f, 14.0f, 1.0f);

    const int ix = card.getX() + 26;
    const int iw = std::max (0, card.getWidth() - 52);

    g.setColour (Palette::mutedText);
    g.setFont (juce::Font (13.0f));
    g.drawText ("LOADING", ix, card.getY() + 22, iw, 16, juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (title, ix, card.getY() + 38, iw, 34, juce::Justification::centredLeft, true);

    const float barY = (float) card.getY() + 82.0f;
    // The minimum equals the bar's height, so the rounded ends keep their shape at 0%.
    const float fillWidth = std::max (12.0f, (float) iw * displayed);
    g.setColour (Palette::inset);
    g.fillRoundedRectangle ((float) ix, barY, (float) iw, 12.0f, 6.0f);
    g.setColour (Palette::accent);
    g.fillRoundedRectangle ((float) ix, barY, fillWidth, 12.0f, 6.0f);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path fillShape;
        fillShape.addRoundedRectangle ((float) ix, barY, fillWidth, 12.0f, 6.0f);
        g.reduceClipRegion (fillShape);
        // The 80-pixel shine starts just left of the bar and ends 80 past the fill: with a fill of
        // 200 it runs from ix - 80 to ix + 280. Both ends lie outside the clip, so the jump back
        // is not seen.
        const float sx = (fillWidth + 160.0f) * phase + (float) ix - 80.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), sx, 0.0f,
                                                 juce::Colours::white.withAlpha (0.35f), sx + 40.0f, 0.0f, false));
        g.fillRect (sx, barY, 80.0f, 12.0f);
    }

    int done = 0, total = 0;
    if (loader != nullptr)
    {
        done = loader->progress.stemsDone.load();
        total = loader->progress.stemsTotal.load();
    }
    g.setColour (Palette::mutedText);
    g.setFont (juce::Font (14.0f));
    g.drawText (statusText (loader != nullptr, done, total), ix, card.getY() + 104, iw, 20,
                juce::Justification::centredLeft, true);
    g.drawText (juce::String ((int) std::lround (displayed * 100.0f)) + "%", ix, card.getY() + 104, iw, 20,
                juce::Justification::centredRight, true);
}

void LoadingOverlay::resized()
{
    const auto card = cardBounds();
    cancelButton.setBounds (card.getX() + card.getWidth() - 126, card.getY() + 124, 100, 30);
}

void LoadingOverlay::timerCallback()
{
    if (! shown)
    {
        // Unsigned subtraction survives the counter's wrap: a start at 4294967196 and a reading of
        // 400 give 500.
        if (juce::Time::getMillisecondCounter() - startTime < 500)
            return;
        shown = true;
        setVisible (true);
        toFront (false);
    }

    // Without a loader the bar still creeps, up to 0.04.
    const float target = loader != nullptr ? loader->progress.value.load() : 0.0f;
    displayed = nextDisplayed (displayed, target);

    // One pass of the shine takes about 84 ticks; subtracting 1 keeps the remainder.
    phase += 0.012f;
    if (phase > 1.0f)
        phase -= 1.0f;
    repaint();
}
