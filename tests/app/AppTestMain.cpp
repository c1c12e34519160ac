#include "JuceEnvironment.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    // These tests need no display. Without DISPLAY, JUCE would connect to ":0.0",
    // which in a parallel test run is often another program's private Xvfb; when
    // that server stops, Xlib ends this program in the middle of a test. A name
    // that no server answers to keeps every display out of these tests.
    setenv ("DISPLAY", "none", 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
