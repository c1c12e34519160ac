/*
 * Connects the web server to the Mixer and to the window's command runner. Family changes go
 * straight to the Mixer on the server's thread, while commands are posted to the message thread.
 * Call connect before start, so the callbacks and the control key are in place when the first
 * request arrives.
 */
#include "app/window/RemoteWiring.h"

#include "app/settings/SettingsKeys.h"
#include "app/settings/WebPort.h"

#include <cstdlib>

RemoteWiring::RemoteWiring (WebServer& s, Mixer& m, juce::Component& o, std::function<void (const std::string&)> run)
    : server (s), mixer (m), owner (o), runCommand (std::move (run))
{
}

void RemoteWiring::connect (const juce::PropertySet* settings)
{
    server.setFamilyCallback ([this] (int family, int volume, bool enabled) { applyFamilyMix (family, volume, enabled); });
    server.setCommandCallback ([this] (const std::string& command) { postCommand (command); });

    // Without settings the key keeps its present value, empty at first, and is still handed to the
    // server.
    if (settings != nullptr)
        key = readStringSetting (*settings, "webControlKey");
    server.setControlKey (key.toStdString());
}

bool RemoteWiring::start()
{
    return server.start (webPortFromEnvironment (std::getenv ("TAVRO_WEB_PORT")));
}

void RemoteWiring::setControlKey (const juce::String& newKey)
{
    key = newKey;
    server.setControlKey (key.toStdString());
}

juce::String RemoteWiring::pageAddress (const std::string& portSuffix, const juce::String& controlKey, bool withKey)
{
    juce::String address = "http://localhost" + juce::String (portSuffix) + "/";
    if (withKey && controlKey.isNotEmpty())
        address << "?key=" << juce::URL::addEscapeChars (controlKey, true);
    return address;
}

void RemoteWiring::applyFamilyMix (int family, int volume, bool enabled)
{
    // The strips are not touched from this thread; the window's timer picks the change up from the
    // Mixer.
    mixer.setFamilyVolume (family, volume);
    mixer.setFamilyEnabled (family, enabled);
}

void RemoteWiring::postCommand (const std::string& command)
{
    // This object lives as long as its owner, so the owner's pointer guards both.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&owner), this, copy = command]
    {
        if (safe != nullptr)
            runCommand (copy);
    });
}
