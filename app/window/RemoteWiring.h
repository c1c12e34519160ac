#pragma once

#include "engine/Mixer.h"
#include "remote/WebServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

/** The main window's side of the web server: the family and command
    callbacks, the control key, the port and the start. The server stays a
    member of the window, which stops it before the Mixer goes.
    Message thread, except where a function says otherwise.
*/
class RemoteWiring
{
public:
    /** runCommand runs on the message thread, and only while owner exists. */
    RemoteWiring (WebServer&, Mixer&, juce::Component& owner, std::function<void (const std::string&)> runCommand);

    /** Sets the server's callbacks and the stored control key (settings may be null). */
    void connect (const juce::PropertySet* settings);
    /** Starts the server on the port TAVRO_WEB_PORT names; false when it did not start. */
    bool start();

    const juce::String& controlKey() const noexcept  { return key; }
    /** The key the server asks for from now on; the caller stores it. */
    void setControlKey (const juce::String& newKey);

    /** The remote page on this computer, with the control key when asked and set. */
    static juce::String pageAddress (const std::string& portSuffix, const juce::String& controlKey, bool withKey);

private:
    // The web server's accept thread: the Mixer's locked setters, and a post.
    void applyFamilyMix (int family, int volume, bool enabled);
    void postCommand (const std::string& command);

    WebServer& server;
    Mixer& mixer;
    juce::Component& owner;
    std::function<void (const std::string&)> runCommand;
    juce::String key;
};
