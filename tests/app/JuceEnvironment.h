#pragma once

// Starts the JUCE GUI framework once for a test program and keeps the one look
// and feel alive for its tests; painting into images needs no display.

#include "app/look/TavroLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<TavroLookAndFeel>();
    }

    void TearDown() override
    {
        lookAndFeel.reset();
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<TavroLookAndFeel> lookAndFeel;
};
