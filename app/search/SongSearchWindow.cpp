/*
 * Runs the song search and starts the chosen hit through callbacks that the owner sets. Text and
 * scope changes rebuild results, and each hit is stored with the file found at its setlist and
 * row. Enter, a double-click and the row buttons all lead to activateResult, which finds that file
 * again before it calls playNow or playNext and closes. A timer polls the resume text and the
 * playing state four times a second, and updates the continue button and row buttons when they
 * change. Callbacks may be unset, so each is tested before it is called.
 */
#include "app/search/SongSearchWindow.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"

namespace
{
    const juce::Colour dim (158, 164, 176);

    // 0 gives the regular face, 1 the medium and any other value the semi-bold one. Without the
    // shared look-and-feel, the default font is used at the same height.
    juce::Font faceOf (int which, float h)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return which == 0 ? laf->regularFontOfHeight (h) : which == 1 ? laf->mediumFont (h) : laf->semiBoldFont (h);
        return juce::Font (h);
    }

    constexpr size_t maxHits = 60;
}

// Example: with files {{a, b}, {c, b}}, setlist 1, row 0 and file b, row 0 now holds c, so setlist
// 1 is scanned and (1, 1) is returned. The copy at (0, 1) is not considered, because the hit's own
// setlist goes first.
std::optional<std::pair<int, int>> whereFileStands (const std::vector<std::vector<juce::String>>& files,
                                                    int setlist, int row, const juce::String& file)
{
    auto inSetlist = [&] (int s) -> std::optional<int>
    {
        if (s < 0 || s >= (int) files.size())
            return std::nullopt;
        const auto& rows = files[(size_t) s];
        // The old row is tried before the scan, so a file listed twice in a setlist keeps the
        // hit's own copy instead of jumping to the first.
        if (row >= 0 && row < (int) rows.size() && rows[(size_t) row] == file)
            return row;
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == file)
                return (int) r;
        return std::nullopt;
    };

    // An empty name means no file was recorded for the hit. It must not match a row whose name is
    // empty too.
    if (file.isEmpty())
        return std::nullopt;
    if (auto r = inSetlist (setlist))
        return std::make_pair (setlist, *r);
    for (int s = 0; s < (int) files.size(); ++s)
        if (auto r = inSetlist (s))
            return std::make_pair (s, *r);
    return std::nullopt;
}

//==============================================================================
SongSearchContent::RowButtons::RowButtons (SongSearchContent& owner, int r, bool isPlaying)
    : row (r), playing (isPlaying)
{
    // The row itself takes the clicks (select, double-click); only the buttons are hit here.
    setInterceptsMouseClicks (false, true);
    // The label is chosen once, at construction, so a change of the playing state needs a new
    // RowButtons; refreshComponentForRow sees to that.
    playNextButton.setButtonText (playing ? "Play next" : "Play next (now)");
    playNextButton.setColour (juce::TextButton::buttonColourId, Palette::accent);
    // The lambdas read row at the moment of the click, not now, so buttons reused for another row
    // act on that row.
    playNowButton.onClick = [this, &owner] { owner.activateResult (row, 1); };
    playNextButton.onClick = [this, &owner] { owner.activateResult (row, 2); };
    addAndMakeVisible (playNowButton);
    addAndMakeVisible (playNextButton);
}

void SongSearchContent::RowButtons::resized()
{
    // The buttons and gaps take 8 + 130 + 8 + 90 = 236 pixels from the right. paintListBoxItem
    // keeps its text clear of that strip, so change both together.
    auto r = getLocalBounds().reduced (0, 7);
    r.removeFromRight (8);
    playNextButton.setBounds (r.removeFromRight (juce::jmin (130, r.getWidth())));
    r.removeFromRight (8);
    playNowButton.setBounds (r.removeFromRight (juce::jmin (90, r.getWidth())));
}

//==============================================================================
SongSearchContent::SongSearchContent (bool searchAll)
{
    if (auto* laf = TavroLookAndFeel::get())
        setLookAndFeel (laf);

    titleLabel.setText ("Search songs", juce::dontSendNotification);
    titleLabel.setFont (faceOf (2, 20.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);

    statusLabel.setFont (faceOf (1, 14.0f));
    statusLabel.setColour (juce::Label::textColourId, dim);
    addAndMakeVisible (statusLabel);

    searchField.setFont (faceOf (1, 22.0f));
    searchField.setIndents (12, 0);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setTextToShowWhenEmpty ("Type at least 3 letters...", dim);
    searchField.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    searchField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    searchField.addListener (this);
    // Key listeners are asked before the editor handles a key, which lets Up and Down move the
    // list selection while the caret stays in the field.
    searchField.addKeyListener (this);
    addAndMakeVisible (searchField);

    for (auto* b : { &allButton, &currentButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (7001);
        b->setColour (juce::TextButton::buttonOnColourId, Palette::accent);
        // The radio group also reports the button it turned off: act once.
        b->onClick = [this, b] { if (b->getToggleState()) scopeChanged(); };
        addAndMakeVisible (*b);
    }
    // Set without notification, so scopeChanged does not run while the content is still being
    // built.
    allButton.setToggleState (searchAll, juce::dontSendNotification);
    currentButton.setToggleState (! searchAll, juce::dontSendNotification);

    continueButton.setColour (juce::TextButton::buttonColourId, juce::Colour (122, 20, 28));
    // close comes last because onClose may destroy this object together with its window.
    continueButton.onClick = [this] { if (continueShow) continueShow(); close(); };
    // Added hidden; timerCallback shows it once there is a resume text.
    addChildComponent (continueButton);

    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (cancelButton);

    list.setModel (this);
    list.setRowHeight (46);
    list.setColour (juce::ListBox::backgroundColourId, Palette::well);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.addKeyListener (this);
    addAndMakeVisible (list);

    // The field is still empty, so this takes the short-text branch and needs none of the
    // callbacks, which the owner can set only after construction.
    refreshResults();
    setSize (580, 640);
    startTimerHz (4);
}

SongSearchContent::~SongSearchContent()
{
    stopTimer();
    // Detached while this object is still whole, so the list makes no model calls during the
    // destruction of the members.
    list.setModel (nullptr);
    setLookAndFeel (nullptr);
}

void SongSearchContent::focusSearchField()
{
    searchField.grabKeyboardFocus();
}

void SongSearchContent::refreshResults()
{
    results.clear();
    const auto q = searchField.getText().trim();
    // The length is taken after trimming: "ab " counts as 2 and does not search.
    if (q.length() < 3)
    {
        statusLabel.setText ("Type at least 3 letters", juce::dontSendNotification);
    }
    else
    {
        const auto setlists = getSetlists ? getSetlists() : std::vector<SetlistSnapshot>();
        // -1 searches all setlists; otherwise it is the index of the selected one, or 0 when no
        // callback supplies it.
        const int only = allButton.getToggleState() ? -1 : (getSelectedSetlist ? getSelectedSetlist() : 0);
        const auto files = getFiles ? getFiles() : std::vector<std::vector<juce::String>>();
        for (auto& h : searchSongs (setlists, q.toStdString(), only, maxHits))
        {
            juce::String file;
            // Setlists and files come from two separate calls, so a hit's row may lie outside
            // files. Its file then stays empty, and activating it searches again instead of
            // playing.
            if (h.setlist < (int) files.size() && h.row < (int) files[(size_t) h.setlist].size())
                file = files[(size_t) h.setlist][(size_t) h.row];
            results.push_back ({ h, file });
        }

        if (results.empty())
            statusLabel.setText ("No songs found", juce::dontSendNotification);
        else
            statusLabel.setText (juce::String ((int) results.size()) + (results.size() == 1 ? " song" : " songs")
                                     + " (Enter or double-click: play next, or now if nothing plays)",
                                 juce::dontSendNotification);
    }

    // The list must learn the new row count before a row is selected. Selecting row 0 lets Enter
    // play the first hit at once. The repaint matters when two searches give equally many hits,
    // since the titles still differ.
    list.updateContent();
    list.deselectAllRows();
    if (! results.empty())
        list.selectRow (0);
    list.repaint();
}

void SongSearchContent::scopeChanged()
{
    // The owner hears of the new scope before the search runs again. Focus then goes back to the
    // field, as the click took it away.
    if (onScopeChanged)
        onScopeChanged (allButton.getToggleState());
    refreshResults();
    searchField.grabKeyboardFocus();
}

void SongSearchContent::activateResult (int row, int mode)
{
    // Enter passes the list's selected row, which is -1 when nothing is selected.
    if (row < 0 || row >= (int) results.size())
        return;
    if (mode == 0)
        mode = (isPlaying && isPlaying()) ? 2 : 1;

    // A setlist edit or a restore may have moved the rows since the search:
    // play the hit's own file, found again, never whatever took its row.
    const auto& hit = results[(size_t) row];
    const auto files = getFiles ? getFiles() : std::vector<std::vector<juce::String>>();
    // Example: a hit at (0, 4) whose file moved down one row is played as (0, 5). Without getFiles
    // the stored position is used as it is.
    const auto where = getFiles ? whereFileStands (files, hit.hit.setlist, hit.hit.row, hit.file)
                                : std::optional<std::pair<int, int>> (std::make_pair (hit.hit.setlist, hit.hit.row));
    // The file has left the setlists: the window stays open with a fresh search. hit refers into
    // results, so it must not be used after this refresh.
    if (! where.has_value())
    {
        refreshResults();
        return;
    }

    auto& play = mode == 2 ? playNext : playNow;
    if (play)
        play (where->first, where->second);
    close();
}

void SongSearchContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void SongSearchContent::resized()
{
    // At 580 x 640 the inner area is 540 x 608. The fixed rows and gaps take 212 pixels of height
    // and leave 396 for the list; a visible continue button takes 48 more. The list is placed last
    // because it gets whatever remains.
    auto r = getLocalBounds().reduced (20, 16);
    titleLabel.setBounds (r.removeFromTop (30));
    r.removeFromTop (8);
    searchField.setBounds (r.removeFromTop (46));
    r.removeFromTop (10);
    auto scope = r.removeFromTop (34);
    allButton.setBounds (scope.removeFromLeft (scope.getWidth() / 2 - 4));
    scope.removeFromLeft (8);
    currentButton.setBounds (scope);
    r.removeFromTop (10);
    if (continueButton.isVisible())
    {
        continueButton.setBounds (r.removeFromTop (38));
        r.removeFromTop (10);
    }
    auto bottom = r.removeFromBottom (38);
    cancelButton.setBounds (bottom.removeFromRight (juce::jmin (130, bottom.getWidth())));
    r.removeFromBottom (10);
    statusLabel.setBounds (r.removeFromTop (22));
    r.removeFromTop (4);
    list.setBounds (r);
}

int SongSearchContent::getNumRows()
{
    return (int) results.size();
}

void SongSearchContent::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // The list may ask for a row number past the end, so it is checked before results is indexed.
    if (row < 0 || row >= (int) results.size())
        return;
    if (selected)
        g.fillAll (Palette::accent);
    else if (row % 2 == 1)
        g.fillAll (Palette::panel);

    const auto& hit = results[(size_t) row].hit;
    g.setColour (juce::Colours::white);
    g.setFont (faceOf (0, 17.0f));
    // The text starts at 14 and is w - 268 wide, so it ends at w - 254, 18 pixels before the row
    // buttons.
    g.drawText (juce::String::fromUTF8 (hit.title.c_str()), 14, 3, w - 268, h / 2 + 2, juce::Justification::centredLeft, true);
    g.setColour (selected ? juce::Colours::white.withAlpha (0.8f) : dim);
    g.setFont (faceOf (0, 13.0f));
    g.drawText (juce::String::fromUTF8 (hit.setlistName.c_str()) + juce::String::fromUTF8 ("   \xc2\xb7   #") + juce::String (hit.row + 1),
                14, h / 2 + 2, w - 268, h / 2 - 4, juce::Justification::centredLeft, true);
}

// The list hands over ownership of existing: it must be either returned or deleted here. Buttons
// are reused with a new row number as long as their playing state still fits.
juce::Component* SongSearchContent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row < 0 || row >= (int) results.size())
    {
        delete existing;
        return nullptr;
    }
    const bool playing = isPlaying && isPlaying();
    if (auto* buttons = dynamic_cast<RowButtons*> (existing); buttons != nullptr && buttons->playing == playing)
    {
        buttons->row = row;
        return buttons;
    }
    delete existing;
    return new RowButtons (*this, row, playing);
}

void SongSearchContent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    activateResult (row, 0);
}

void SongSearchContent::textEditorTextChanged (juce::TextEditor&)        { refreshResults(); }
void SongSearchContent::textEditorReturnKeyPressed (juce::TextEditor&)   { activateResult (list.getSelectedRow(), 0); }
void SongSearchContent::textEditorEscapeKeyPressed (juce::TextEditor&)   { close(); }

bool SongSearchContent::keyPressed (const juce::KeyPress& key, juce::Component* from)
{
    // Escape in the search field arrives through textEditorEscapeKeyPressed; this branch serves
    // the list when it has the focus.
    if (key == juce::KeyPress::escapeKey && from == &list)
    {
        close();
        return true;
    }
    if (from != &searchField || results.empty())
        return false;
    // Both moves stop at the ends: with 5 hits, Down on row 4 stays on 4 and Up on row 0 stays on
    // 0. With no selection either key picks row 0.
    const int last = (int) results.size() - 1, selected = list.getSelectedRow();
    if (key == juce::KeyPress::downKey)
    {
        list.selectRow (selected < 0 ? 0 : juce::jmin (last, selected + 1));
        return true;
    }
    if (key == juce::KeyPress::upKey)
    {
        list.selectRow (juce::jmax (0, selected - 1));
        return true;
    }
    return false;
}

void SongSearchContent::timerCallback()
{
    const auto resume = getResumeText ? getResumeText() : juce::String();
    if (resume.isNotEmpty())
    {
        const auto text = "Continue: " + resume;
        if (continueButton.getButtonText() != text)
            continueButton.setButtonText (text);
        // The layout is redone only when the button appears or goes, since that is what moves the
        // list.
        if (! continueButton.isVisible())
        {
            continueButton.setVisible (true);
            resized();
        }
    }
    else if (continueButton.isVisible())
    {
        continueButton.setVisible (false);
        resized();
    }

    const bool playing = isPlaying && isPlaying();
    if (playing != playingShown)
    {
        playingShown = playing;
        // Makes the list call refreshComponentForRow again, which replaces buttons whose label no
        // longer fits the playing state.
        list.updateContent();
    }
}

//==============================================================================
SongSearchWindow::SongSearchWindow (std::unique_ptr<SongSearchContent> content, juce::Component* o)
    : ToolWindow ("Search songs", content.release()), owner (o)
{
    // Focus is requested after a short delay. The SafePointer turns null if the window is deleted
    // within those 80 ms.
    juce::Timer::callAfterDelay (80, [safe = juce::Component::SafePointer<SongSearchWindow> (this)]
    {
        if (safe != nullptr)
            if (auto* c = dynamic_cast<SongSearchContent*> (safe->getContentComponent()))
                c->focusSearchField();
    });
}

void SongSearchWindow::focusGained (FocusChangeType)
{
    // When the window system's focus arrives after the field took the focus,
    // JUCE hands it to the window itself, and typed letters would go nowhere.
    if (auto* c = dynamic_cast<SongSearchContent*> (getContentComponent()))
        c->focusSearchField();
}
