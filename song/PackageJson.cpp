#include "song/PackageJson.h"

#include "song/TextEncoding.h"

#include <cmath>

namespace TavroPackage
{

juce::String sideFileText (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();

    // UTF-16 after its byte-order mark: JUCE writes whole sequences of what it reads.
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        return juce::String::createStringFromData (data, (int) size);

    // JUCE steps over a UTF-8 sequence by its lead byte alone, past the end of
    // a cut-off one: only whole sequences may reach a String.
    auto text = withInvalidUtf8Replaced (std::string (reinterpret_cast<const char*> (data), size));

    if (text.rfind ("\xEF\xBB\xBF", 0) == 0)
        text.erase (0, 3);

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool parseSideFile (const juce::MemoryBlock& bytes, juce::var& value)
{
    const auto text = sideFileText (bytes);

    // JUCE's parser reads the character after a minus sign as a digit without
    // a look, past the end of a text that stops there; no JSON ends so.
    if (text.trimEnd().endsWithChar ('-'))
        return false;

    return juce::JSON::parse (text, value).wasOk();
}

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

bool isJsonNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || (value.isDouble() && std::isfinite ((double) value));
}

double jsonNumber (const juce::var& value, double fallback)
{
    return isJsonNumber (value) ? (double) value : fallback;
}

int jsonInteger (const juce::var& value, int lo, int hi)
{
    const double number = isJsonNumber (value) ? (double) value : 0.0;
    // Clamping is done on the double, before the cast, so 1e300 with hi 32 gives 32 instead of
    // overflowing.
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (number));
}

// The array belongs to value, so the pointer must not outlive it.
const juce::Array<juce::var>* jsonArrayOrMember (const juce::var& value, const juce::Identifier& key)
{
    if (value.isArray())
        return value.getArray();

    if (isJsonObject (value) && value[key].isArray())
        return value[key].getArray();

    return nullptr;
}

} // namespace TavroPackage
