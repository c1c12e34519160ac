#pragma once

#include "app/look/ToolWindow.h"

#include "remote/SongSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** Where a hit's file stands now: its own row when the file is still there,
    else the first row of that setlist, then of any setlist, holding the
    file; none when the file left the setlists. Any thread. */
std::optional<std::pair<int, int>> whereFileStands (const std::vector<std::vector<juce::String>>& files,
                                                    int setlist, int row, const juce::String& file);

/** The song search: a field, the scope, and up to 60 hits with two buttons
    each. Message thread.
*/
class SongSearchContent : public juce::Component,
                          public juce::ListBoxModel,
                          public juce::TextEditor::Listener,
                          public juce::KeyListener,
                          private juce::Timer
{
public:
    std::function<std::vector<SetlistSnapshot>()> getSetlists;
    std::function<int()> getSelectedSetlist;
    std::function<juce::String()> getResumeText;
    std::function<bool()> isPlaying;
    std::function<void (int setlist, int row)> playNow;
    std::function<void (int setlist, int row)> playNext;
    std::function<void()> continueShow;
    std::function<void (bool all)> onScopeChanged;
    std::function<void()> onClose;
    /** Each setlist's files by row: a hit keeps its file and is played where that file now stands. */
    std::function<std::vector<std::vector<juce::String>>()> getFiles;

    struct Hit
    {
        SearchHit hit;
        juce::String file;
    };
    std::vector<Hit> results;

    explicit SongSearchContent (bool searchAll);
    ~SongSearchContent() override;

    class RowButtons : public juce::Component
    {
    public:
        RowButtons (SongSearchContent&, int row, bool playing);
        void resized() override;
        int row;
        const bool playing;
        juce::TextButton playNowButton { "Play now" }, playNextButton;
    };

    void refreshResults();
    void scopeChanged();
    /** Mode 0 (Enter, double-click): next while playing, else now; 1 now; 2 next. */
    void activateResult (int row, int mode);

    void paint (juce::Graphics&) override;
    void resized() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;
    void timerCallback() override;
    void focusSearchField();

    juce::Label titleLabel, statusLabel;
    juce::TextEditor searchField;
    juce::TextButton allButton { "All setlists" }, currentButton { "Current setlist" }, continueButton,
                     cancelButton { "Cancel" };
    bool playingShown = false;
    juce::ListBox list;

private:
    void close()  { if (onClose) onClose(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongSearchContent)
};

/** The "Search songs" window; its close button and Escape delete it. */
class SongSearchWindow : public ToolWindow
{
public:
    SongSearchWindow (std::unique_ptr<SongSearchContent>, juce::Component* owner);

    /** Focus the window takes itself goes on to the search field. */
    void focusGained (FocusChangeType) override;

private:
    juce::Component::SafePointer<juce::Component> owner;
};
