/*
 * Hands the stored host name to the responder and reports the label in use. Call readSetting
 * before start, or the default name is announced.
 */
#include "app/window/ResponderWiring.h"

#include "app/settings/SettingsKeys.h"

ResponderWiring::ResponderWiring (MdnsResponder& r)
    : responder (r)
{
}

void ResponderWiring::readSetting (const juce::PropertySet* settings)
{
    hostName = settings != nullptr ? readStringSetting (*settings, "webHostName")
                                   : juce::String (MdnsResponder::defaultHostLabel);
    settingLabel = hostLabelFor (hostName.toStdString());
}

void ResponderWiring::start()
{
    responder.start (hostName.toStdString());
}

std::string ResponderWiring::hostLabel() const
{
    // The responder's label can differ from settingLabel once it runs.
    return responder.isRunning() ? responder.getLabel() : settingLabel;
}
