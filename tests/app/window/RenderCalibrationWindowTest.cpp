// The levels and delay window on a real main component whose device manager
// plays the loopback test device: the meter and advice during the test
// sound, a measured delay stored in the settings, Escape deleting the window
// and closing the engine. Real windows: run under Xvfb.

#include "app/render/RenderCalibrationContent.h"
#include "tests/app/window/LoopbackMainComponent.h"

using namespace tavro::test;

namespace
{
class RenderCalibrationWindowTest : public LoopbackMainComponentTest {};
} // namespace

TEST_F (RenderCalibrationWindowTest, MeasuresStoresAndClosesOnEscape)
{
    main->showRenderCalibration();
    runMessages (200);
    auto* window = findWindow<RenderCalibrationWindow> ("Levels and delay");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (main->renderEngineOpen());
    auto* content = dynamic_cast<RenderCalibrationContent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getAdviceText(), "Press Start to play the test sound.");
    writeScreenshot (*content, "calibration-idle");

    // No render starts while the window is open, and nothing is paused for it.
    RenderOptions options;
    options.internal = false;
    options.midiOut = "test:loopback";
    options.inputDevice = "Loopback";
    options.input = 2000;
    EXPECT_EQ (main->startRender (options), "Close the levels and delay window first.");

    // A second call only brings it to the front.
    main->showRenderCalibration();
    EXPECT_EQ (findWindow<RenderCalibrationWindow> ("Levels and delay"), window);

    module->fixedGain = 0.1f;   // five notes at once: half scale together
    content->getTestButton().triggerClick();
    runMessages (1500);
    EXPECT_EQ (content->getTestButton().getButtonText(), "Stop test sound");
    EXPECT_TRUE (content->getLevelText().startsWith ("Peak ")) << content->getLevelText();
    EXPECT_EQ (content->getAdviceText(), "Good. This is the right level.");   
    writeScreenshot (*content, "calibration-test-sound");

    // Measuring during the test sound hands the recorder over safely.
    content->getMeasureButton().triggerClick();
    runMessages (30);
    EXPECT_TRUE (content->isMeasuring());
    EXPECT_EQ (content->getTestButton().getButtonText(), "Start test sound");
    EXPECT_FALSE (content->getMeasureButton().isEnabled());
    for (int i = 0; i < 150 && content->isMeasuring(); ++i)
        runMessages (100);
    EXPECT_FALSE (content->isMeasuring());
    EXPECT_TRUE (content->getResultText().startsWith ("Delay: ")) << content->getResultText();
    writeScreenshot (*content, "calibration-measured");

    juce::PropertiesFile file (SettingsStore::makeOptions());
    EXPECT_NEAR (file.getDoubleValue ("render.delayMs"), 20.0 + 1024 / 48.0, 2.0);
    EXPECT_NEAR (main->getRenderPrefs().delayMs, 20.0 + 1024 / 48.0, 2.0);

    // Escape deletes the window, and with it the engine is closed.
    EXPECT_TRUE (static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runMessages (100);
    EXPECT_EQ (findWindow<RenderCalibrationWindow> ("Levels and delay"), nullptr);
    EXPECT_FALSE (main->renderEngineOpen());
    EXPECT_EQ (main->deviceManager.getAudioDeviceSetup().inputDeviceName, juce::String());
}
