/*
 * Decodes side-file bytes to text and reads typed values from parsed JSON, giving a fallback, a
 * clamped number or null where a value is missing or mistyped.
 */
#include "song/PackageJson.h"

#include <cmath>

namespace TavroPackage
{

juce::String sideFileText (const juce::MemoryBlock& bytes)
{
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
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
