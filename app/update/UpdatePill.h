#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The red "Update available" pill in the main window's header. Created
    hidden; a click (not a drag) calls onClick. Message thread.
*/
class UpdatePill : public juce::Component
{
public:
    UpdatePill();

    std::function<void()> onClick;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePill)
};
