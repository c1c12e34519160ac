#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The loader posts its completions to the message thread: the test thread is it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
