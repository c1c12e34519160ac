#include "app/settings/SettingsXml.h"

#include "song/TextEncoding.h"

namespace SettingsXml
{

bool holdsLaterProcessingInstruction (const juce::String& text)
{
    auto at = text.indexOf ("<?");
    if (at >= 0 && text.substring (0, at).trim().isEmpty())
        at = text.indexOf (at + 2, "<?");
    return at >= 0;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (holdsLaterProcessingInstruction (text))
        return {};
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, largestFile + 1);
    if ((juce::int64) bytes.getSize() > largestFile)
        return {};
    // The framework reads a file's bytes as UTF-8 unchecked, and past the
    // end of them after a lead byte that lacks its continuation bytes.
    if (! isValidUtf8 (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())))
        return {};
    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

} // namespace SettingsXml
