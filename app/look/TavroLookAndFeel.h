#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FallbackTypeface;

/** The one look and feel of every window: the dark palette, the accent colour
    and three Noto Sans faces compiled into the program. Characters those faces
    lack (the minus sign, arrows) come from two more compiled-in faces, Noto
    Sans Math and then DejaVu Sans, and those that these lack too (Chinese,
    say) from a face of the machine, wherever the look and feel draws text.

    The application creates the instance after the framework has started and
    deletes it after the last window; while it exists, get() returns it.
    Message thread.
*/
class TavroLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavroLookAndFeel();
    ~TavroLookAndFeel() override;

    /** The living instance, or null before it is made and after it is gone. */
    static TavroLookAndFeel* get() noexcept;

    /** The embedded faces at a height in pixels. */
    juce::Font regularFontOfHeight (float height) const;
    juce::Font mediumFont (float height) const;
    juce::Font semiBoldFont (float height) const;

    /** The font to draw a text with: the font itself, unless it is one of the
        embedded faces and the text has a character that face lacks; then the
        same face at the same size with the missing characters taken from the
        fallback faces. */
    juce::Font fontFor (const juce::Font& font, const juce::String& text) const;

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;

    /** The label's own font, through fontFor. */
    juce::Font getLabelFont (juce::Label&) override;

private:
    juce::Typeface::Ptr regularTypeface, mediumTypeface, semiBoldTypeface;
    juce::ReferenceCountedObjectPtr<FallbackTypeface> regularWithSymbols, mediumWithSymbols, semiBoldWithSymbols;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavroLookAndFeel)
};

/** The Regular face of the living look and feel (the default face when there is none). */
juce::Font regularFont (float height);

/** The living look and feel's fontFor (the font itself when there is none). */
juce::Font fontForText (const juce::Font& font, const juce::String& text);

/** The drag grip at the left of a setlist or song row. */
void drawRowGrip (juce::Graphics&, int rowHeight, bool highlighted);
