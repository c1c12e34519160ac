// The store's tests need the framework's message manager (juce::PropertiesFile
// is a timer and a change broadcaster) but no look and feel and no display.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
