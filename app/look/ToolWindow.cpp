#include "app/look/ToolWindow.h"

#include "app/look/Palette.h"

ToolWindow::ToolWindow (const juce::String& title, juce::Component* content)
    : juce::DialogWindow (title, Palette::background, true, true)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentOwned (content, true);
    if (content != nullptr)
        watch (*content);
}

ToolWindow::~ToolWindow()
{
    // The content outlives this part of the window: it must not call back.
    if (auto* content = getContentComponent())
        unwatch (*content);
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

void ToolWindow::watch (juce::Component& c)
{
    // Both lists ignore a listener that is already there.
    c.addKeyListener (this);
    c.addComponentListener (this);
    for (auto* child : c.getChildren())
        watch (*child);
}

void ToolWindow::unwatch (juce::Component& c)
{
    c.removeKeyListener (this);
    c.removeComponentListener (this);
    for (auto* child : c.getChildren())
        unwatch (*child);
}

bool ToolWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // The focused component's listeners run before its own keyPressed.
    if (key == juce::KeyPress::escapeKey)
        return escapeKeyPressed();
    return false;
}

void ToolWindow::componentChildrenChanged (juce::Component& c)
{
    for (auto* child : c.getChildren())
        watch (*child);
}

void ToolWindow::componentBeingDeleted (juce::Component& c)
{
    c.removeKeyListener (this);
    c.removeComponentListener (this);
}
