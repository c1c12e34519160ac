#include "app/shell/BuildDate.h"

juce::String buildDateTextFrom (const char* compilerDate, const char* compilerTime)
{
    // __DATE__ is "Mmm dd yyyy" with the day padded by a blank.
    auto parts = juce::StringArray::fromTokens (juce::String (compilerDate), " ", "");
    parts.removeEmptyStrings();
    if (parts.size() != 3)
        return juce::String (compilerDate) + " " + compilerTime;

    return juce::String (parts[1].getIntValue()) + " " + parts[0] + " " + parts[2] + " " + compilerTime;
}

juce::String buildDateText()
{
    return buildDateTextFrom (__DATE__, __TIME__);
}
