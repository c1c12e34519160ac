// The main window's transpose and volume step buttons, painted as the window
// made them: each minus draws one bar as wide as its plus, never a
// missing-glyph box or the dots of a text that did not fit. Run under Xvfb.

#include "tests/app/JuceEnvironment.h"
#include "tests/app/ScopedEnv.h"
#include "tests/app/look/InkProbe.h"

#include "app/window/MainComponent.h"

using namespace tavro::test;

TEST (MainWindowStepButtons, EachMinusIsABarAsWideAsItsPlus)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display: run under scripts/with-xvfb.sh";

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tavro-step-buttons", "", false);
    ASSERT_TRUE (folder.createDirectory());
    {
        ScopedEnv config ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8());
        ScopedEnv noJack ("JACK_DEFAULT_SERVER", "tavro-tests-no-server");
        ScopedEnv defaultName ("TAVRO_SETTINGS_NAME", nullptr);
        MainComponent window;

        std::vector<juce::TextButton*> steps;
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if ((bool) button->getProperties()["flat"])
                    steps.push_back (button);
        ASSERT_EQ (steps.size(), 4u);

        // In the window's order: transpose minus and plus, volume minus and plus.
        std::sort (steps.begin(), steps.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        for (size_t i = 0; i < steps.size(); i += 2)
        {
            EXPECT_EQ (steps[i]->getButtonText(), minusSign());
            EXPECT_EQ (steps[i + 1]->getButtonText(), "+");
            const auto minus = inkOf (paintedAlone (*steps[i]));
            const auto plus = inkOf (paintedAlone (*steps[i + 1]));
            ASSERT_EQ (minus.blobs.size(), 1u) << "step button " << i;
            EXPECT_LE (minus.bounds.getHeight(), 3) << "step button " << i;
            EXPECT_NEAR (minus.bounds.getWidth(), plus.bounds.getWidth(), 1) << "step button " << i;
            EXPECT_NEAR (minus.bounds.getCentreY(), plus.bounds.getCentreY(), 1) << "step button " << i;
        }
    }
    folder.deleteRecursively();
}
