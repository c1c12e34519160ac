#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PackageLoader;

/** The card that covers the main window while a package opens: its title, a
    progress bar that creeps ahead of slow progress, the stems decoded and a
    Cancel button. It shows itself only after 500 ms. Message thread.
*/
class LoadingOverlay : public juce::Component,
                       public juce::Timer
{
public:
    LoadingOverlay();
    ~LoadingOverlay() override;

    /** The status line for a progress record; empty without a loader. */
    static juce::String statusText (bool hasLoader, int stemsDone, int stemsTotal);

    /** One step of the bar towards target (the reported progress). */
    static float nextDisplayed (float displayed, float target);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    std::function<void()> onCancel;
    juce::uint32 startTime = 0;
    bool shown = false;
    PackageLoader* loader = nullptr;
    juce::String title;
    float displayed = 0.0f;
    float phase = 0.0f;
    juce::TextButton cancelButton { "Cancel" };

private:
    juce::Rectangle<int> cardBounds() const;
};
