#pragma once

#include "app/look/ToolWindow.h"
#include "app/render/RenderContent.h"

/** The "Render MIDI files" window. Closing it, by its button or Escape,
    first asks whether to stop a running job; closing never stops a job by
    itself. Message thread.
*/
class RenderWindow : public ToolWindow
{
public:
    /** Takes ownership of content. */
    explicit RenderWindow (RenderContent* content);

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    juce::Component::SafePointer<RenderContent> content;
};
