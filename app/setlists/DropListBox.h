#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The list box of the setlist list and the song list. It takes internal drags
    (rows dragged from either list) through three callbacks: whether a drag
    description interests it, what to draw for a position, and the drop itself;
    while a drag is over it, it draws an insertion line or a highlighted target row.

    Message thread only.
*/
class DropListBox : public juce::ListBox,
                    public juce::DragAndDropTarget
{
public:
    /** What a drag at some position would do. */
    struct Visual
    {
        int insertIndex = -1;    // insertion line before this row (the row count: after the last); -1 none
        int highlightRow = -1;   // this row is the drop target; -1 none
        bool canCopy = false;    // the drop puts songs into another setlist: Ctrl copies instead of moving
    };

    /** An empty name and no model: the owner gives both lists their model and callbacks. */
    DropListBox();
    ~DropListBox() override;

    std::function<bool (const juce::String& description)> isInterested;
    std::function<Visual (const juce::String& description, juce::Point<int> position)> getVisual;
    std::function<void (const juce::String& description, juce::Point<int> position, bool copy)> onDrop;

    juce::Colour highlightColour { 24, 118, 255 };

    /** The insertion index for a position in this component, or -1 when the
        position lies outside the list: that is no drop, never the first row. */
    int getInsertionIndexForPosition (int x, int y) const noexcept;

    /** The row containing a position in this component, -1 when none. */
    int getRowContainingPosition (int x, int y) const noexcept;

    bool isDragActive() const noexcept          { return dragActive; }
    Visual getCurrentVisual() const noexcept    { return visual; }

    /** Shows the copying cursor while an internal drag that would copy is under
        way, and puts the normal cursor back once it is over. The framework keeps
        the drag source's row as the component under the mouse during a drag, so
        no list is asked for its cursor: the drag callbacks here and the owner's
        timer call this with the drag container. */
    static void updateDragCursor (juce::DragAndDropContainer* container);

    //==============================================================================
    juce::MouseCursor getMouseCursor() override;
    void paintOverChildren (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

protected:
    /** Ctrl, read at the moment of asking. */
    virtual bool isCopyKeyDown() const;

private:
    void updateVisual (const SourceDetails&);

    bool dragActive = false;
    Visual visual;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropListBox)
};
