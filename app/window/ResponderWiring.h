#pragma once

#include "remote/MdnsResponder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

/** The main window's side of the multicast-DNS responder: the host name from
    the settings, the start once the web server runs, and the label the
    window title and the settings show. The responder stays a member of the
    window, which stops it before the Mixer goes. Message thread.
*/
class ResponderWiring
{
public:
    explicit ResponderWiring (MdnsResponder&);

    /** Reads "webHostName" (settings may be null: the default name). */
    void readSetting (const juce::PropertySet* settings);
    /** Starts answering for the setting's name. */
    void start();

    /** The host label answered for, a numbered one when another computer
        holds the setting's; the setting's while the responder does not run. */
    std::string hostLabel() const;

private:
    MdnsResponder& responder;
    juce::String hostName { MdnsResponder::defaultHostLabel };   // as stored
    std::string settingLabel { defaultHostLabel };               // the stored name as a label
};
