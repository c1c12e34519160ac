#pragma once

// Not yet built: the pill that offers a newer version. This stand-in is an
// empty hidden component.

#include <juce_gui_basics/juce_gui_basics.h>

/** Not yet built: never shown. */
class UpdatePill : public juce::Component
{
};
