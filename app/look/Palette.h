/*
 * Holds the colours shared by the drawing code as opaque red, green and blue values. The widgets
 * derive their hover, pressed and disabled shades from these with brighter, darker and alpha
 * changes, so a new value here shifts those shades too.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The named colours that every window draws with. */
struct Palette
{
    static inline const juce::Colour background  { 17, 18, 22 };
    static inline const juce::Colour panel       { 27, 29, 34 };
    static inline const juce::Colour well        { 22, 23, 27 };
    static inline const juce::Colour control     { 46, 49, 56 };
    static inline const juce::Colour accent      { 24, 118, 255 };
    static inline const juce::Colour text        { 255, 255, 255 };
    static inline const juce::Colour textDim     { 158, 164, 176 };
    // Equal to panel but independent of it: changing one leaves the other as it was.
    static inline const juce::Colour card        { 27, 29, 34 };
    static inline const juce::Colour cardOutline { 48, 51, 58 };

    // Fixed colours of the drawing code that are not named for users of the palette.
    static inline const juce::Colour line        { 52, 55, 62 };
    static inline const juce::Colour inset       { 38, 41, 47 };
    static inline const juce::Colour mutedText   { 158, 164, 178 };
    static inline const juce::Colour scrollThumb { 84, 88, 98 };
    static inline const juce::Colour meterTrack  { 30, 32, 37 };
    static inline const juce::Colour pillText    { 236, 238, 242 };
    static inline const juce::Colour downbeat    { 255, 176, 32 };
    // LevelMeter blends these three along its width, from green through amber to red.
    static inline const juce::Colour meterGreen  { 46, 204, 113 };
    static inline const juce::Colour meterAmber  { 245, 166, 35 };
    static inline const juce::Colour meterRed    { 255, 85, 85 };
};
