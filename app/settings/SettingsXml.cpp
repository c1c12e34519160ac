#include "app/settings/SettingsXml.h"

#include "song/TextEncoding.h"

#include <cctype>
#include <vector>

namespace SettingsXml
{

namespace
{
    bool isBlank (char c)         { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == ':' || c == '-' || c == '.';
    }

    bool isNameStart (char c)     { return isNameChar (c) && c != '-' && c != '.' && ! (c >= '0' && c <= '9'); }

    /** Moves pos past the next occurrence of end; false when there is none. */
    bool skipPast (const std::string& text, size_t& pos, const char* end)
    {
        const auto at = text.find (end, pos);
        if (at == std::string::npos)
            return false;
        pos = at + std::char_traits<char>::length (end);
        return true;
    }

    /** Moves pos past the entity at it ('&'): a named one of the five, or a
        character number. Any other '&' the framework reads in ways that can
        end past a quote or a tag, so it makes no plain document. */
    bool skipEntity (const std::string& text, size_t& pos)
    {
        for (auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (text.compare (pos, std::char_traits<char>::length (name), name) == 0)
            {
                pos += std::char_traits<char>::length (name);
                return true;
            }
        const bool hex = text.compare (pos, 3, "&#x") == 0;
        if (! hex && text.compare (pos, 2, "&#") != 0)
            return false;
        size_t at = pos + (hex ? 3 : 2);
        const size_t first = at;
        while (at < text.size() && (hex ? std::isxdigit ((unsigned char) text[at]) : std::isdigit ((unsigned char) text[at])))
            ++at;
        if (at == first || at - first > (hex ? 8u : 12u) || at >= text.size() || text[at] != ';')
            return false;
        pos = at + 1;
        return true;
    }

    /** Reads a start tag from just after its '<': a name, then attributes
        name="value" or name='value'. selfClosing tells "/>" from ">". */
    bool readStartTag (const std::string& text, size_t& pos, bool& selfClosing)
    {
        if (pos >= text.size() || ! isNameStart (text[pos]))
            return false;
        while (pos < text.size() && isNameChar (text[pos]))
            ++pos;
        for (;;)
        {
            const bool blankBefore = pos < text.size() && isBlank (text[pos]);
            while (pos < text.size() && isBlank (text[pos]))
                ++pos;
            if (pos >= text.size())
                return false;
            if (text.compare (pos, 2, "/>") == 0)
            {
                pos += 2;
                selfClosing = true;
                return true;
            }
            if (text[pos] == '>')
            {
                ++pos;
                selfClosing = false;
                return true;
            }
            if (! blankBefore || ! isNameStart (text[pos]))
                return false;
            while (pos < text.size() && isNameChar (text[pos]))
                ++pos;
            while (pos < text.size() && isBlank (text[pos]))
                ++pos;
            if (pos >= text.size() || text[pos++] != '=')
                return false;
            while (pos < text.size() && isBlank (text[pos]))
                ++pos;
            if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;
            const char quote = text[pos++];
            while (pos < text.size() && text[pos] != quote)
                if (text[pos] != '&')
                    ++pos;
                else if (! skipEntity (text, pos))
                    return false;
            if (pos++ >= text.size())
                return false;
        }
    }
}

bool isPlainDocument (const std::string& text)
{
    if (text.find ('\0') != std::string::npos)
        return false;
    size_t pos = text.compare (0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    while (pos < text.size() && isBlank (text[pos]))
        ++pos;
    if (text.compare (pos, 5, "<?xml") == 0 && ! skipPast (text, pos, "?>"))
        return false;

    // One flag per open element: text came since its last child element.
    std::vector<bool> textSince;
    bool rootSeen = false;
    while (pos < text.size())
    {
        const char c = text[pos];
        if (c != '<')
        {
            if (textSince.empty() && ! isBlank (c))
                return false;   // text outside the root element
            if (! textSince.empty() && ! isBlank (c))
                textSince.back() = true;
            if (c != '&')
                ++pos;
            else if (! skipEntity (text, pos))
                return false;
            continue;
        }
        if (text.compare (pos, 4, "<!--") == 0)
        {
            pos += 4;
            if (! skipPast (text, pos, "-->"))
                return false;
            continue;
        }
        if (text.compare (pos, 9, "<![CDATA[") == 0)
        {
            if (textSince.empty())
                return false;
            pos += 9;
            if (! skipPast (text, pos, "]]>"))
                return false;
            textSince.back() = true;   // even an empty section is text
            continue;
        }
        if (text.compare (pos, 2, "</") == 0)
        {
            if (textSince.empty() || ! skipPast (text, pos, ">"))
                return false;
            textSince.pop_back();
            continue;
        }
        // A start tag: the one root element, or a child that no text precedes.
        if ((textSince.empty() && rootSeen) || (! textSince.empty() && textSince.back()))
            return false;
        ++pos;
        bool selfClosing = false;
        if (! readStartTag (text, pos, selfClosing))
            return false;
        rootSeen = true;
        if (! selfClosing)
        {
            if ((int) textSince.size() >= deepestNesting)
                return false;
            textSince.push_back (false);
        }
    }
    return rootSeen && textSince.empty();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! isPlainDocument (text.toStdString()))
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
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (! isValidUtf8 (text) || ! isPlainDocument (text))
        return {};
    return juce::parseXML (juce::String::createStringFromData (text.data(), (int) text.size()));
}

} // namespace SettingsXml
