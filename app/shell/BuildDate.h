#pragma once

#include <juce_core/juce_core.h>

/** The program's build date and time, e.g. "15 Nov 2026 14:49:50". Any thread. */
juce::String buildDateText();

/** The same text from the compiler's __DATE__ ("Nov 15 2026") and __TIME__. */
juce::String buildDateTextFrom (const char* compilerDate, const char* compilerTime);
