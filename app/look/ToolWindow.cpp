/*
 * Sizes a window to the content it owns; both close paths run delete this, so instances must come
 * from new.
 */
#include "app/look/ToolWindow.h"

#include "app/look/Palette.h"

ToolWindow::ToolWindow (const juce::String& title, juce::Component* content)
    : juce::DialogWindow (title, Palette::background, true, true)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (content, true);
}

void ToolWindow::closeButtonPressed()
{
    delete this;
}

bool ToolWindow::escapeKeyPressed()
{
    delete this;
    return true;
}
