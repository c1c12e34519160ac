#pragma once

#include <juce_core/juce_core.h>

/** The one way Tavro parses XML it reads back: the settings file, the songs
    of a setlist stored in it and a setlist backup, each bounded. The framework's parser
    never returns from a processing instruction ("<?...?>") followed by text
    inside an element, so a text holding one past its start (where only the
    XML declaration belongs, and the only place the framework writes one)
    is no document here. Any thread.
*/
namespace SettingsXml
{
    /** The document element, or none when the text is no document. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** A file larger than this is not read at all. */
    inline constexpr juce::int64 largestFile = 32 * 1024 * 1024;

    /** parse of the file's text; none for a file above largestFile, one
        that is not UTF-8 (the only form the framework writes; it would read
        past the end of some other bytes) or one that cannot be read. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** True when a processing instruction comes after the start of the text. */
    bool holdsLaterProcessingInstruction (const juce::String& text);
}
