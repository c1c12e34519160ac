/*
 * Keeps the fixed settings keys and their defaults in one table, built on first use and then
 * shared by all lookups. A typed reader first fetches the key's default through defaultOf, then
 * hands it to the property set, which returns it only when nothing is stored. Changing a default
 * in the table therefore changes what users without a stored value get. Nothing here writes to the
 * store.
 */
#include "app/settings/SettingsKeys.h"

#include "remote/MdnsResponder.h"

namespace
{
    std::vector<SettingKey> buildTable()
    {
        using T = SettingKey::Type;
        // The readers convert defaultValue without looking at the type, so the default given here
        // must suit the reader its key is used with.
        std::vector<SettingKey> table {
            { "doubleClickPlays",  T::boolean, false },
            { "normalize",         T::boolean, false },
            { "continuousPlay",    T::boolean, false },
            { "checkForUpdates",   T::boolean, true },
            { "selectedSetlist",   T::integer, 0 },
            { "setlistCount",      T::integer, 0 },
            { "midi.play",         T::integer, 41 },
            { "midi.stop",         T::integer, 42 },
            { "midi.next",         T::integer, 44 },
            { "midi.panic",        T::integer, 45 },
            // Absent means "the first nanoKONTROL"; the constructor tells absent from empty.
            { "midiInIdentifier",  T::text,    juce::String() },
            { "midiOutIdentifier", T::text,    juce::String() },
            { "ledOutChoice",      T::text,    "auto" },
            { "synth.gain",        T::integer, 50 },
            { "synth.reverbRoom",  T::integer, 50 },
            { "synth.reverbDamp",  T::integer, 50 },
            { "synth.reverbWidth", T::integer, 50 },
            { "synth.reverbLevel", T::integer, 10 },
            { "main.route",        T::integer, 200 },
            { "click.route",       T::integer, 0 },
            { "click.offsetMs",    T::integer, 0 },
            { "click.onAtStart",   T::boolean, true },
            { "soundFontPath",     T::text,    juce::String() },
            { "audioDeviceState",  T::xml,     juce::var() },
            { "webControlKey",     T::text,    juce::String() },
            { "webHostName",       T::text,    juce::String (MdnsResponder::defaultHostLabel) },
            { "update.skipped",    T::text,    juce::String() },
            { "search.all",        T::boolean, true },
            { "render.midiOut",     T::text,    juce::String() },
            { "render.inputDevice", T::text,    juce::String() },
            { "render.input",       T::integer, 0 },
            { "render.delayMs",     T::real,    0.0 },
            { "render.folder",      T::text,    juce::String() },
            { "render.keepWav",     T::boolean, false },
            { "render.flac",        T::boolean, true },
            { "render.gmReset",     T::boolean, false },
            { "render.demo",        T::boolean, false },
            { "render.internal",    T::boolean, false },
        };

        // A negative firstDefault gives each key 0; otherwise the default counts up with the
        // index, so midi.enable.3 gets 64 + 3 = 67 while stem.route.3 gets 0.
        auto addIndexed = [&] (const char* prefix, int count, int firstDefault)
        {
            for (int n = 0; n < count; ++n)
                table.push_back ({ juce::String (prefix) + juce::String (n), T::integer,
                                   firstDefault < 0 ? 0 : firstDefault + n });
        };
        addIndexed ("midi.fader.", 8, 0);
        addIndexed ("midi.enable.", 8, 64);
        addIndexed ("stem.route.", 7, -1);
        return table;
    }
}

// The static is filled by the first call and never modified afterwards, so references to it and
// pointers to its entries stay valid until the program's static objects are destroyed.
const std::vector<SettingKey>& settingsKeyTable()
{
    static const std::vector<SettingKey> table = buildTable();
    return table;
}

// Scans the table in order with an exact, case-sensitive comparison. The returned pointer refers
// into the shared table and must not be deleted.
const SettingKey* findSettingKey (const juce::String& name)
{
    for (auto& key : settingsKeyTable())
        if (name == key.name)
            return &key;
    return nullptr;
}

namespace
{
    // An unlisted key stops a debug build at the assertion. In a release build it yields a void
    // var, which the readers turn into false, 0, 0.0 or an empty string.
    juce::var defaultOf (const juce::String& key)
    {
        const auto* entry = findSettingKey (key);
        jassert (entry != nullptr);   // a key missing from the table is a programming error
        return entry != nullptr ? entry->defaultValue : juce::var();
    }
}

// The default is looked up before the store is asked, so an unlisted key asserts even when the
// store holds a value for it. The other readers work the same way.
bool readBoolSetting (const juce::PropertySet& store, const juce::String& key)
{
    return store.getBoolValue (key, static_cast<bool> (defaultOf (key)));
}

int readIntSetting (const juce::PropertySet& store, const juce::String& key)
{
    return store.getIntValue (key, static_cast<int> (defaultOf (key)));
}

double readDoubleSetting (const juce::PropertySet& store, const juce::String& key)
{
    return store.getDoubleValue (key, static_cast<double> (defaultOf (key)));
}

// A key whose default is void, such as audioDeviceState, reads as an empty string when absent.
juce::String readStringSetting (const juce::PropertySet& store, const juce::String& key)
{
    return store.getValue (key, defaultOf (key).toString());
}

// The index counts from zero while the name counts from one: index 0 gives "Setlist 1".
juce::String defaultSetlistName (int index)
{
    return "Setlist " + juce::String (index + 1);
}
