#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The one way Tavro parses XML it reads back: the settings file, the songs
    of a setlist stored in it and a setlist backup, each bounded. The
    framework's parser never returns from a processing instruction followed
    by text inside an element, recurses once per level of nesting, and its
    store crashes writing a value again whose XML has an element after text;
    so only plain documents, the form the framework writes, reach it. Any
    thread.
*/
namespace SettingsXml
{
    /** A file larger than this is not read at all. */
    inline constexpr juce::int64 largestFile = 32 * 1024 * 1024;

    /** Elements nested deeper than this make no plain document. */
    inline constexpr int deepestNesting = 64;

    /** The document element, or none when the text is no plain document. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** parse of the file's text; none for a file above largestFile, one
        that is not UTF-8 (the only form the framework writes; it would read
        past the end of some other bytes) or one that cannot be read. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** True for UTF-8 text (an optional byte order mark first) holding one
        element, nested at most deepestNesting deep, with attributes in
        quotes, entities only of the five names or by number, and no text
        before an element in the same parent; comments and
        CDATA anywhere in content, an XML declaration only at the start, no
        document type, no zero byte. */
    bool isPlainDocument (const std::string& text);
}
