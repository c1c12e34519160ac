#pragma once

#include <juce_core/juce_core.h>

/** Reading the JSON side files of a song package and the values in them.
    Plain functions; any thread.
*/
namespace TavroPackage
{
    /** Text from side-file bytes: a UTF-8 byte-order mark is dropped, UTF-16 is read. */
    juce::String sideFileText (const juce::MemoryBlock& bytes);

    /** Parses side-file bytes as JSON into value; false when they are not JSON. */
    bool parseSideFile (const juce::MemoryBlock& bytes, juce::var& value);

    /** True for a JSON object (juce::var counts arrays as objects too). */
    bool isJsonObject (const juce::var& value);

    /** True for an int, an int64 or a finite double. */
    bool isJsonNumber (const juce::var& value);

    /** The value as a double when it is a number, else fallback. */
    double jsonNumber (const juce::var& value, double fallback);

    /** The value as an integer clamped to lo..hi (0 clamped when it is no number). */
    int jsonInteger (const juce::var& value, int lo, int hi);

    /** The array a side file holds: the value itself, or its member key when that
        is an array; null otherwise. */
    const juce::Array<juce::var>* jsonArrayOrMember (const juce::var& value, const juce::Identifier& key);
}
