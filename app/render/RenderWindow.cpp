#include "app/render/RenderWindow.h"

RenderWindow::RenderWindow (RenderContent* c)
    : ToolWindow ("Render MIDI files", c), content (c)
{
}

void RenderWindow::closeButtonPressed()
{
    // A running job goes on after the window unless the user stops it here.
    if (content != nullptr && content->isJobRunning())
    {
        content->askToStop (this, [safe = juce::Component::SafePointer<RenderWindow> (this)]
        {
            if (safe != nullptr)
                delete safe.getComponent();
        });
        return;
    }

    delete this;
}

bool RenderWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}
