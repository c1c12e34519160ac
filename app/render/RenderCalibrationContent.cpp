/*
 * Plays calibration sounds through the engine's recorder, shows the input peaks and measures how
 * late the sound returns. The timer is the hub: it feeds the meter and the texts, restarts the
 * test sound when a pass completes and ends a measurement. testPlaying and measuring are never
 * both true, because both uses share one recorder and a measurement first stops the test sound. A
 * successful delay leaves through the callback given to the constructor.
 */
#include "app/render/RenderCalibrationContent.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"
#include "render/RenderPrefs.h"

namespace
{
juce::Font semiBold (float h)   { auto* l = TavroLookAndFeel::get(); return l != nullptr ? l->semiBoldFont (h) : juce::Font (h, juce::Font::bold); }
juce::Font medium (float h)     { auto* l = TavroLookAndFeel::get(); return l != nullptr ? l->mediumFont (h) : juce::Font (h); }

juce::Colour toneColour (CalibrationAdvice::Tone t)
{
    using T = CalibrationAdvice::Tone;
    switch (t)
    {
        case T::blue:   return Palette::accent;
        case T::green:  return Palette::meterGreen;
        case T::orange: return Palette::meterAmber;
        case T::red:    return Palette::meterRed;
        // dim leaves the switch and shares the final return.
        case T::dim:    break;
    }
    return Palette::textDim;
}

const juce::Colour resultGreen { 46, 204, 113 }, resultRed { 255, 120, 120 };
constexpr double measurementGraceMs = 5000.0;
}

RenderCalibrationContent::RenderCalibrationContent (RenderEngine& e, bool gm, std::function<void (double)> measured,
                                                    std::function<void()> closed)
    : engine (e), gmReset (gm), onDelayMeasured (std::move (measured)), onClose (std::move (closed))
{
    if (auto* laf = TavroLookAndFeel::get())
        setLookAndFeel (laf);

    auto label = [this] (juce::Label& l, juce::Font f, juce::Colour c, const juce::String& text = {})
    {
        l.setFont (f);
        l.setColour (juce::Label::textColourId, c);
        l.setText (text, juce::dontSendNotification);
        addAndMakeVisible (l);
    };
    label (titleLabel, semiBold (20.0f), Palette::text, "Levels and delay");
    label (instructionsLabel, medium (14.0f), Palette::textDim,
           "1. Press Start and listen: a piano and drums play at the highest velocity.\n"
           "2. Turn the level of your module (or the input gain on your mixer) up or down until the peaks sit in the green zone, "
           "around -6 dB. Not higher: the loudest notes of a song must not clip.\n"
           "3. Press Measure delay: Tavro plays short hits and measures how long the sound takes to come back. "
           "Measure again after changing the audio buffer size.");
    instructionsLabel.setJustificationType (juce::Justification::topLeft);
    label (levelLabel, semiBold (18.0f), Palette::text);
    label (adviceLabel, medium (15.0f), Palette::textDim);
    label (resultLabel, medium (15.0f), Palette::text);
    addAndMakeVisible (meter);

    testButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    testButton.onClick = [this]
    {
        if (testPlaying)
        {
            stopTestSound();
        }
        else if (! measuring)
        {
            // The flag is set before the sound starts; timerCallback repeats the sound for as long
            // as it stays true.
            testPlaying = true;
            testButton.setButtonText ("Stop test sound");
            playTestSound (true);
        }
    };
    measureButton.onClick = [this] { measureDelay(); };
    closeButton.onClick = [this]
    {
        // Deleting the window here would destroy the button whose click is still being handled, so
        // the deletion is posted. The SafePointer covers a window that closes some other way
        // before the message arrives.
        juce::Component::SafePointer<RenderCalibrationContent> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                if (auto* w = self->findParentComponentOfClass<juce::DialogWindow>())
                    delete w;
        });
    };
    for (auto* b : { &testButton, &measureButton, &closeButton })
        addAndMakeVisible (b);

    sampleRate = engine.getDeviceSampleRate();
    channelCount = engine.getInputChannelCount();
    // The last argument is 14 seconds in samples, 672000 at 48000 Hz.
    engine.getRecorder().prepare (sampleRate, channelCount, (int64_t) (sampleRate * 14));

    // setSize runs resized at once, and resized picks the meter's height from channelCount, so the
    // engine is asked for its channels first.
    setSize (620, 520);
    startTimer (1000 / 30);
}

RenderCalibrationContent::~RenderCalibrationContent()
{
    stopTimer();
    // Cancel precedes panic for the same reason as in stopTestSound. onClose comes last, when this
    // object has finished with the engine.
    engine.getRecorder().cancel();
    engine.getSink().panic (-1);
    setLookAndFeel (nullptr);
    if (onClose)
        onClose();
}

void RenderCalibrationContent::stopTestSound()
{
    testPlaying = false;
    testButton.setButtonText ("Start test sound");
    engine.getRecorder().cancel();
    engine.getSink().panic (-1);    // after the cancel: no timed message follows it
}

void RenderCalibrationContent::playTestSound (bool withSetup)
{
    auto s = calibrationTestSound (sampleRate, gmReset, withSetup);
    engine.getRecorder().start (std::move (s.messages), s.length);
}

void RenderCalibrationContent::measureDelay()
{
    if (measuring)
        return;

    // Runs even when no test sound plays, so a measurement starts from a cancelled recorder and a
    // reset test button.
    stopTestSound();
    auto s = calibrationMeasurement (sampleRate, gmReset);
    // The messages go to the recorder, but the hit positions stay here until finishMeasurement
    // compares the recording with them.
    hitPositions = std::move (s.hitPositions);
    measuring = true;
    measureButton.setEnabled (false);
    testButton.setEnabled (false);
    resultLabel.setColour (juce::Label::textColourId, Palette::textDim);
    resultLabel.setText ("Measuring...", juce::dontSendNotification);
    // The nominal end of the recording in milliseconds: a length of 480000 samples at 48000 Hz
    // would put it 10000 ms from now.
    measureDueMs = juce::Time::getMillisecondCounterHiRes() + (double) s.length / sampleRate * 1000.0;
    engine.getRecorder().start (std::move (s.messages), s.length);
}

void RenderCalibrationContent::finishMeasurement()
{
    measuring = false;
    measureButton.setEnabled (true);
    testButton.setEnabled (true);

    // State 3 is a completed recording. A run that timed out is analysed with empty input instead,
    // so both outcomes share the text and colour code below.
    const auto result = engine.getRecorder().getState() == 3
        ? analyseCalibration (engine.getRecorder().getBuffers(), hitPositions, sampleRate)
        : analyseCalibration ({}, {}, sampleRate);

    resultLabel.setColour (juce::Label::textColourId, result.ok ? resultGreen : resultRed);
    resultLabel.setText (calibrationResultText (result), juce::dontSendNotification);
    // The callback receives the delay clamped to the range of the render preference, while the
    // label is built from the unclamped result.
    if (result.ok && onDelayMeasured)
        onDelayMeasured (clampRenderDelayMs (result.delayMs));
}

void RenderCalibrationContent::timerCallback()
{
    float peaks[2];
    engine.getRecorder().takePeaks (peaks[0], peaks[1]);
    float levels[2], holds[2];
    for (int i = 0; i < 2; ++i)
    {
        meters[i].step (peaks[i]);
        levels[i] = meters[i].level;
        holds[i] = meters[i].holdValue;
    }
    meter.setLevels (levels, holds, channelCount);

    // The louder held peak decides the advice: holds of 0.2 and 0.5 are judged as 0.5, so a quiet
    // channel cannot hide one that is close to clipping.
    const float p = channelCount >= 2 ? std::max (holds[0], holds[1]) : holds[0];
    const double dB = calibrationDb (p);
    levelLabel.setText (calibrationLevelText (dB), juce::dontSendNotification);
    const auto advice = calibrationAdvice (dB, testPlaying);
    adviceLabel.setText (advice.text, juce::dontSendNotification);
    adviceLabel.setColour (juce::Label::textColourId, toneColour (advice.tone));

    const bool complete = engine.getRecorder().getState() == 3;
    if (testPlaying && complete)
    {
        // Repeats leave out the setup that the first pass sent. The restart waits for a tick, so
        // up to about 33 ms can pass between two passes.
        playTestSound (false);
    }
    else if (measuring)
    {
        // A device that stopped delivering blocks would leave the measurement waiting.
        if (complete || juce::Time::getMillisecondCounterHiRes() > measureDueMs + measurementGraceMs)
        {
            // A completed recording needs no cleanup; one given up on is cancelled before the
            // notes are silenced.
            if (! complete)
            {
                engine.getRecorder().cancel();
                engine.getSink().panic (-1);
            }
            finishMeasurement();
        }
    }
}

void RenderCalibrationContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void RenderCalibrationContent::resized()
{
    auto area = getLocalBounds().reduced (22, 18);
    // A copy of the whole area, so Close sits at the bottom right whatever the rows above it use
    // up.
    auto closeArea = area;
    titleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (6);
    instructionsLabel.setBounds (area.removeFromTop (120));
    area.removeFromTop (10);
    // The meter draws its scale down to y = 48 with one channel (26 + 8 + 14) and y = 74 with two,
    // so both heights leave room for it.
    meter.setBounds (area.removeFromTop (channelCount == 1 ? 60 : 88));
    area.removeFromTop (6);
    levelLabel.setBounds (area.removeFromTop (28));
    adviceLabel.setBounds (area.removeFromTop (26));
    area.removeFromTop (14);
    auto row = area.removeFromTop (34);
    testButton.setBounds (row.removeFromLeft (170));
    row.removeFromLeft (12);
    measureButton.setBounds (row.removeFromLeft (150));
    area.removeFromTop (12);
    resultLabel.setBounds (area.removeFromTop (48));
    closeButton.setBounds (closeArea.removeFromBottom (34).removeFromRight (110));
}

RenderCalibrationWindow::RenderCalibrationWindow (RenderCalibrationContent* content)
    : ToolWindow ("Levels and delay", content)
{
}
