/*
 * Shows where a drag would land in a list, and hands the drop to onDrop with a flag for copying.
 * Entering and moving ask getVisual for the insertion line, the highlighted row and whether
 * copying is possible; paintOverChildren draws the stored answer. All instances share two
 * variables, the list under the drag and the component whose cursor was changed. A list clears the
 * first only while it still points to itself, as another list may have taken it over.
 */
#include "app/setlists/DropListBox.h"

namespace
{
    // The list a drag is over, and the component whose cursor shows copying.
    DropListBox* listUnderDrag = nullptr;
    // A SafePointer, because the component under the mouse can be deleted during a drag.
    juce::Component::SafePointer<juce::Component> cursorOwner;

    void restoreCursor()
    {
        if (auto* owner = cursorOwner.getComponent())
            owner->setMouseCursor (juce::MouseCursor::NormalCursor);

        cursorOwner = nullptr;
    }

    bool ctrlDown()
    {
        // Asks for the key state at this moment, not that of the last event, so Ctrl counts even
        // if pressed while the mouse rests.
        return juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown();
    }
}

DropListBox::DropListBox()
    : juce::ListBox ({}, nullptr)
{
}

DropListBox::~DropListBox()
{
    // Otherwise updateDragCursor would follow a pointer to a deleted list.
    if (listUnderDrag == this)
        listUnderDrag = nullptr;
}

bool DropListBox::isCopyKeyDown() const
{
    return ctrlDown();
}

int DropListBox::getInsertionIndexForPosition (int x, int y) const noexcept
{
    // The bottom and right edges are outside: in a list 200 pixels high, y = 199 gives an index
    // and y = 200 gives -1.
    if (! getLocalBounds().contains (x, y))
        return -1;

    return juce::ListBox::getInsertionIndexForPosition (x, y);
}

int DropListBox::getRowContainingPosition (int x, int y) const noexcept
{
    // Above the first row, the framework's integer division would still give row 0.
    if (! getLocalBounds().contains (x, y))
        return -1;

    return juce::ListBox::getRowContainingPosition (x, y);
}

//==============================================================================
void DropListBox::updateDragCursor (juce::DragAndDropContainer* container)
{
    bool copying = false;

    if (container != nullptr && container->isDragAndDropActive())
    {
        // Over a list, that list's canCopy decides. Elsewhere only a description starting with
        // "song:" can show copying. Either way Ctrl must be down.
        if (listUnderDrag != nullptr)
            copying = listUnderDrag->visual.canCopy && listUnderDrag->isCopyKeyDown();
        else
            copying = container->getCurrentDragDescription().toString().startsWith ("song:") && ctrlDown();
    }

    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

    if (! copying || under == nullptr)
    {
        restoreCursor();
        return;
    }

    if (cursorOwner.getComponent() != under)
    {
        // The previous component gets its normal cursor back first, so at most one carries the
        // copy cursor.
        restoreCursor();
        cursorOwner = under;
    }

    under->setMouseCursor (juce::MouseCursor::CopyingCursor);
}

juce::MouseCursor DropListBox::getMouseCursor()
{
    if (dragActive)
        return visual.canCopy && isCopyKeyDown() ? juce::MouseCursor::CopyingCursor
                                                 : juce::MouseCursor::NormalCursor;

    return juce::ListBox::getMouseCursor();
}

void DropListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);   // the outline

    if (! dragActive)
        return;

    g.setColour (highlightColour.withAlpha (0.55f));
    g.drawRect (getLocalBounds(), 1);

    // The list starts without a model, which counts as no rows.
    const int rows = getModel() != nullptr ? getModel()->getNumRows() : 0;

    if (visual.insertIndex >= 0)
    {
        int y = 0;

        // With 5 rows, index 2 draws at the top of row 2 and index 5 at the bottom of row 4. An
        // empty list draws at y = 0.
        if (visual.insertIndex < rows)
            y = getRowPosition (visual.insertIndex, true).getY();
        else if (rows > 0)
            y = getRowPosition (rows - 1, true).getBottom();

        g.setColour (highlightColour);
        g.fillRect (6, y - 1, getWidth() - 12, 2);
        g.fillEllipse (2.0f, (float) y - 3.0f, 6.0f, 6.0f);
    }

    if (visual.highlightRow >= 0)
    {
        const auto area = getRowPosition (visual.highlightRow, true).reduced (1).toFloat();
        g.setColour (highlightColour.withAlpha (0.2f));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (highlightColour);
        g.drawRoundedRectangle (area, 4.0f, 2.0f);

        if (visual.canCopy && isCopyKeyDown())
        {
            // The disc is 16 pixels wide and ends 8 before the right edge: an area ending at 199
            // puts it from 175 to 191.
            const juce::Rectangle<float> disc (area.getRight() - 8.0f - 16.0f, area.getCentreY() - 8.0f, 16.0f, 16.0f);
            g.setColour (juce::Colour (46, 204, 113));
            g.fillEllipse (disc);

            const auto c = disc.getCentre();
            g.setColour (juce::Colours::white);
            g.drawLine (c.x - 4.0f, c.y, c.x + 4.0f, c.y, 1.8f);
            g.drawLine (c.x, c.y - 4.0f, c.x, c.y + 4.0f, 1.8f);
        }
    }
}

//==============================================================================
bool DropListBox::isInterestedInDragSource (const SourceDetails& details)
{
    return isInterested != nullptr && isInterested (details.description.toString());
}

void DropListBox::itemDragEnter (const SourceDetails& details)
{
    // Both are set before updateVisual, whose cursor update reads listUnderDrag.
    dragActive = true;
    listUnderDrag = this;
    updateVisual (details);
}

void DropListBox::itemDragMove (const SourceDetails& details)
{
    updateVisual (details);

    if (auto* viewport = getViewport())
    {
        // autoScroll wants the position relative to the viewport. It scrolls within 24 pixels of
        // an edge, at a speed of at most 10.
        const auto p = details.localPosition - viewport->getPosition();
        viewport->autoScroll (p.x, p.y, 24, 10);
    }
}

void DropListBox::itemDragExit (const SourceDetails&)
{
    // Cleared before the cursor update, which then applies the rule for places outside a list.
    visual = {};
    dragActive = false;

    if (listUnderDrag == this)
        listUnderDrag = nullptr;

    repaint();
    updateDragCursor (juce::DragAndDropContainer::findParentDragContainerFor (this));
}

void DropListBox::itemDropped (const SourceDetails& details)
{
    // The key is read first, so the flag reflects the moment of the drop. The drag state is reset
    // before onDrop, so the callback finds the list back to normal.
    const bool copy = isCopyKeyDown();
    visual = {};
    dragActive = false;

    if (listUnderDrag == this)
        listUnderDrag = nullptr;

    repaint();
    restoreCursor();

    if (onDrop != nullptr)
        onDrop (details.description.toString(), details.localPosition, copy);
}

void DropListBox::updateVisual (const SourceDetails& details)
{
    if (getVisual != nullptr)
        visual = getVisual (details.description.toString(), details.localPosition);

    // Repainted on each move even if the visual is unchanged, since the plus sign also depends on
    // the copy key.
    repaint();
    updateDragCursor (juce::DragAndDropContainer::findParentDragContainerFor (this));
}
