#pragma once

// Not yet built: the list box of the setlist and song lists with its internal
// drag and drop. This stand-in is a plain list box.

#include <juce_gui_basics/juce_gui_basics.h>

/** Not yet built: no drag and drop yet. */
class DropListBox : public juce::ListBox
{
};
