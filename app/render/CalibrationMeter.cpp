/*
 * Draws one or two horizontal peak bars with hold marks over a green target zone and a dB scale.
 * setLevels copies the values and asks for a repaint; paint turns the linear peaks into decibels
 * and places zone, bars, marks and scale through one mapping, so they line up.
 */
#include "app/render/CalibrationMeter.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"
#include "render/Calibration.h"

void CalibrationMeter::setLevels (const float l[2], const float h[2], int channels)
{
    for (int i = 0; i < 2; ++i)
    {
        levels[i] = l[i];
        holds[i] = h[i];
    }
    // paint indexes the two-element arrays up to this count.
    channelCount = juce::jlimit (1, 2, channels);
    repaint();
}

void CalibrationMeter::paint (juce::Graphics& g)
{
    const float c = (float) getWidth() - 34.0f;
    // Maps -48..0 dB onto the track and clamps outside it: at a width of 576, c is 542 and -24 dB
    // lands at 301.
    auto x = [c] (double dB) { return 30.0f + c * (float) juce::jlimit (0.0, 1.0, (dB + 48.0) / 48.0); };

    g.setColour (Palette::meterGreen.withAlpha (0.16f));
    g.fillRect (juce::Rectangle<float> (x (-9.0), 2.0f, x (-3.0) - x (-9.0), (float) (channelCount * 26 + 4)));

    for (int i = 0; i < channelCount; ++i)
    {
        const float y = 6.0f + 26.0f * (float) i;
        g.setColour (Palette::meterTrack);
        g.fillRoundedRectangle (30.0f, y, c, 22.0f, 4.0f);

        const double dB = calibrationDb (levels[i]);
        const float end = x (dB);
        // A fill of a pixel or less is skipped, so silence leaves the track empty.
        if (end > 31.0f)
        {
            g.setColour (dB > -0.5 ? Palette::meterRed : dB > -3.0 ? Palette::meterAmber
                         : dB > -9.0 ? Palette::meterGreen : Palette::accent);
            g.fillRoundedRectangle (30.0f, y, end - 30.0f, 22.0f, 4.0f);
        }

        g.setColour (Palette::text);
        g.fillRect (x (calibrationDb (holds[i])) - 1.0f, y, 2.0f, 22.0f);

        g.setColour (Palette::textDim);
        g.setFont (regularFont (12.0f));
        g.drawText (channelCount == 1 ? "M" : (i == 0 ? "L" : "R"), juce::Rectangle<float> (0.0f, y, 24.0f, 22.0f),
                    juce::Justification::centredRight);
    }

    g.setColour (Palette::textDim);
    g.setFont (regularFont (11.0f));
    const float scaleY = (float) (channelCount * 26 + 8);
    for (int dB = -48; dB <= 0; dB += 6)
        g.drawText (juce::String (dB), juce::Rectangle<float> (x (dB) - 14.0f, scaleY, 28.0f, 14.0f),
                    juce::Justification::centred);
}
