#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A text button that draws one of three icons in place of its text. */
class IconButton : public juce::TextButton
{
public:
    enum Icon { play = 0, folder = 1, search = 2 };

    explicit IconButton (Icon iconToDraw) : icon (iconToDraw) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const Icon icon;
};

/** The grip between the setlist list and the song list; reports drags to its parent's layout. */
class ListSplitter : public juce::Component
{
public:
    ListSplitter();

    /** Called while dragging with the mouse x in the parent's coordinates. */
    std::function<void (int)> onDrag;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    bool hover = false;
    bool dragging = false;
};

/** A family's level, 0 to 1, as a bar whose colour follows its position. */
class LevelMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    float level = 0.0f;
};

/** A small rounded label naming where a family's sound comes from. */
class SourcePill : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    juce::String text;
    juce::Colour colour;
};
