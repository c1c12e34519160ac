#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Every fixed key of the settings file with its type and default, and typed
    readers that give a key's default when the store lacks it. The setlist keys,
    whose names carry an index and whose defaults depend on it, are not listed.
    Message thread.
*/
struct SettingKey
{
    enum class Type { boolean, integer, real, text, xml };

    juce::String name;
    Type type;
    juce::var defaultValue;     // void for an XML key: none
};

/** The table, indexed keys expanded (midi.fader.0 ... stem.route.6). */
const std::vector<SettingKey>& settingsKeyTable();

/** The entry of a key, null for one that is not in the table. */
const SettingKey* findSettingKey (const juce::String& name);

/** Readers: the stored value, or the table's default when the key is absent. */
bool readBoolSetting (const juce::PropertySet& store, const juce::String& key);
int readIntSetting (const juce::PropertySet& store, const juce::String& key);
double readDoubleSetting (const juce::PropertySet& store, const juce::String& key);
juce::String readStringSetting (const juce::PropertySet& store, const juce::String& key);

/** The name a setlist gets when the store holds none: "Setlist " and index + 1. */
juce::String defaultSetlistName (int index);
