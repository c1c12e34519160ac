/*
 * Builds the options that place the settings file, with one name, taken from the environment or
 * the default, serving as both folder and file name, so that another name gives a separate store.
 */
#include "app/settings/SettingsStore.h"

#include "app/settings/AtomicSettingsFile.h"
#include "app/platform/Platform.h"

#include <cstdlib>
#include <iostream>

namespace SettingsStore
{

juce::String chooseName (const char* environmentValue)
{
    // A variable that is set but empty counts as unset.
    if (environmentValue == nullptr || environmentValue[0] == 0)
        return defaultName;

    const auto value = juce::String::fromUTF8 (environmentValue);

    // The name becomes a folder and a file: anything that walks elsewhere is refused.
    if (value.containsChar ('/') || value.contains (".."))
    {
        std::clog << "[Settings] TAVRO_SETTINGS_NAME \"" << environmentValue
                  << "\" is not a plain name; using \"" << defaultName << "\"" << std::endl;
        return defaultName;
    }
    return value;
}

juce::PropertiesFile::Options makeOptions (const juce::String& name, const juce::String& configFolder)
{
    juce::PropertiesFile::Options options;
    // With the name "Test" and the configuration folder "/home/u/.config", the file is
    // "/home/u/.config/Test/Test.settings".
    options.applicationName = name;
    // An absolute folder name replaces JUCE's own "~/<folder>" on Linux.
    options.folderName = juce::File (configFolder).getChildFile (name).getFullPathName();
    options.filenameSuffix = ".settings";
    // JUCE uses this on macOS only; the Linux path comes from folderName.
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    AtomicSettingsFile::leaveSavingToCaller (options);
    return options;
}

juce::PropertiesFile::Options makeOptions()
{
    return makeOptions (chooseName (std::getenv ("TAVRO_SETTINGS_NAME")),
                        juce::String::fromUTF8 (Platform::userConfigFolder().c_str()));
}

} // namespace SettingsStore
