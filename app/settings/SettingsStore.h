#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the settings file lives and how it is opened: one XML PropertiesFile
    named "Tavro2.settings" in the folder "Tavro2" of the user's configuration
    folder, or TAVRO_SETTINGS_NAME in place of both names. Message thread.
*/
namespace SettingsStore
{
    /** The built-in name of the file and of its folder. */
    inline constexpr const char* defaultName = "Tavro2";

    /** The name to use for a value of TAVRO_SETTINGS_NAME (null when unset):
        the value when it is a plain name, else the default. A value holding
        "/" or ".." is refused with a warning on the log stream. */
    juce::String chooseName (const char* environmentValue);

    /** The options for the store, from the environment and the configuration folder. */
    juce::PropertiesFile::Options makeOptions();

    /** The same options for a given name and configuration folder. */
    juce::PropertiesFile::Options makeOptions (const juce::String& name, const juce::String& configFolder);
}
