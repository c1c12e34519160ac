// Saves the settings file in a loop, a new generation each time, until it is
// killed: "tavro_settings_save_loop <settings file> <first generation>".
// Writes one line to standard output once the first save is complete.

#include "SaveLoopSettings.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tavro_settings_save_loop <settings file> <first generation>" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    AtomicSettingsFile::leaveSavingToCaller (options);
    juce::PropertiesFile settings (juce::File (juce::String::fromUTF8 (argv[1])), options);

    const auto first = juce::String (argv[2]).getLargeIntValue();
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;     // never outlive a lost parent

    for (auto generation = first; juce::Time::getMillisecondCounter() < deadline; ++generation)
    {
        saveloop::writeGeneration (settings, generation);
        if (! AtomicSettingsFile::save (settings))
        {
            std::cerr << "save failed" << std::endl;
            return 1;
        }

        if (generation == first)
            std::cout << "saved" << std::endl;
    }
    return 0;
}
