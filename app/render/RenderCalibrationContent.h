#pragma once

#include "app/look/ToolWindow.h"

#include "app/render/CalibrationMeter.h"
#include "render/Calibration.h"
#include "render/RenderEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The levels and delay window's content: a looping test sound with a live
    peak meter and level advice, and the delay measurement from ten hits. It
    works on an open engine; its destruction cancels the recorder, silences
    the module and calls onClose. Message thread.
*/
class RenderCalibrationContent : public juce::Component, private juce::Timer
{
public:
    RenderCalibrationContent (RenderEngine& engine, bool gmReset, std::function<void (double)> onDelayMeasured,
                              std::function<void()> onClose);
    ~RenderCalibrationContent() override;

    void playTestSound (bool withSetup);
    void measureDelay();
    void finishMeasurement();
    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    /** For tests: the buttons and texts. */
    juce::TextButton& getTestButton() noexcept      { return testButton; }
    juce::TextButton& getMeasureButton() noexcept   { return measureButton; }
    juce::String getResultText() const              { return resultLabel.getText(); }
    juce::String getAdviceText() const              { return adviceLabel.getText(); }
    juce::String getLevelText() const               { return levelLabel.getText(); }
    bool isMeasuring() const noexcept               { return measuring; }

private:
    void stopTestSound();

    RenderEngine& engine;
    bool gmReset;
    std::function<void (double)> onDelayMeasured;
    std::function<void()> onClose;
    double sampleRate = 48000.0;
    int channelCount = 2;
    bool testPlaying = false, measuring = false;
    double measureDueMs = 0.0;
    std::vector<int64_t> hitPositions;
    CalibrationMeterChannel meters[2];

    juce::Label titleLabel, instructionsLabel, levelLabel, adviceLabel, resultLabel;
    CalibrationMeter meter;
    juce::TextButton testButton { "Start test sound" }, measureButton { "Measure delay" }, closeButton { "Close" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (RenderCalibrationContent)
    JUCE_DECLARE_NON_COPYABLE (RenderCalibrationContent)
};

/** The levels and delay window; Escape and the close button delete it. */
class RenderCalibrationWindow : public ToolWindow
{
public:
    explicit RenderCalibrationWindow (RenderCalibrationContent* content);
};
