/*
 * Drives two list boxes, one of the setlists and one of the selected setlist's songs, through
 * models that read the host's store afresh whenever they paint and hand the user's actions to the
 * host. Drags travel as text: a model writes a "song:" or "setlist:" description, and the model
 * under the mouse parses it, says what to draw and calls the host on the drop. Menus answer later,
 * so each result is tested against the store before a row is touched. Rows are plain indices,
 * which hold only while the store is unchanged.
 */
#include "app/setlists/SetlistLists.h"

#include "app/look/Palette.h"
#include "app/platform/Platform.h"
#include "app/setlists/SetlistStore.h"
#include "app/look/TavroLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
    using SongEntry = SetlistStore::SongEntry;

    const juce::Colour orange { 245, 166, 35 };
    const juce::Colour missingRed { 255, 85, 85 };
    const juce::Colour missingRedSelected { 255, 190, 190 };

    constexpr const char* songPrefix = "song:";
    constexpr const char* setlistPrefix = "setlist:";

    juce::Colour secondaryText (bool selected)
    {
        return selected ? juce::Colours::white.withAlpha (0.85f) : Palette::textDim;
    }

    // Even unselected rows paint nothing, so the list's own background shows through and makes the
    // stripes.
    void fillRowBackground (juce::Graphics& g, int row, bool selected)
    {
        if (selected)
            g.fillAll (Palette::accent);
        else if (row % 2 == 1)
            g.fillAll (Palette::well);
    }

    // x is the left edge of a triangle 8 pixels wide and 10 high, centred on the row's height.
    void drawPlayMark (juce::Graphics& g, float x, int height, bool selected)
    {
        const float mid = (float) height / 2.0f;
        juce::Path triangle;
        triangle.addTriangle (x, mid - 5.0f, x, mid + 5.0f, x + 8.0f, mid);
        g.setColour (selected ? juce::Colours::white : Palette::accent);
        g.fillPath (triangle);
    }

    // right is the badge's right edge, which lets the caller lay badges out from right to left.
    // The text stays on one line and may be squeezed to 80 % of its width to fit.
    void drawBadge (juce::Graphics& g, int right, int width, int height, const juce::String& text,
                    juce::Colour colour, bool selected)
    {
        const int top = (height - 15) / 2;
        g.setColour (selected ? juce::Colours::white.withAlpha (0.25f) : colour.withAlpha (0.28f));
        g.fillRoundedRectangle (juce::Rectangle<int> (right - width, top, width, 15).toFloat(), 7.5f);
        g.setColour (juce::Colours::white);
        g.setFont (regularFont (10.5f));
        g.drawFittedText (text, right - width + 1, top, width - 2, 15, juce::Justification::centred, 1, 0.8f);
    }

    // Only positive values need a sign added: 3 gives "+3", 0 gives "0" and -2 brings its own
    // minus.
    juce::String signedNumber (int value)
    {
        return (value > 0 ? "+" : "") + juce::String (value);
    }

    // The pointer leads into the store's own vector, so use it at once and do not keep it across a
    // call that may change the setlists. An invalid index gives null.
    const std::vector<SongEntry>* songsOf (const SetlistStore& store, int setlist)
    {
        if (! store.isValidSetlist (setlist))
            return nullptr;
        return &store.getSetlists()[(size_t) setlist].songs;
    }

    // row is an index into the selected setlist; the row itself need not be selected in the list.
    // The result points into the store and is null when either index is out of range.
    const SongEntry* selectedEntry (const SetlistStore& store, int row)
    {
        if (! store.isValidRow (store.getSelected(), row))
            return nullptr;
        return &store.getSetlists()[(size_t) store.getSelected()].songs[(size_t) row];
    }

    juce::Array<int> sortedRows (const juce::SparseSet<int>& set)
    {
        juce::Array<int> rows;
        for (int i = 0; i < set.size(); ++i)
            rows.add (set[i]);
        rows.sort();
        return rows;
    }

    /** The number after "setlist:", -1 when it is not a plain number. */
    int parseSetlistDragDescription (const juce::String& description)
    {
        if (! description.startsWith (setlistPrefix))
            return -1;

        const auto number = description.fromFirstOccurrenceOf (":", false, false);
        // Nine digits at most, because 999999999 still fits an int and a ten-digit number may not.
        // The digits-only test also turns away a minus sign, so -1 can only mean failure.
        if (number.isEmpty() || number.length() > 9 || ! number.containsOnly ("0123456789"))
            return -1;

        return number.getIntValue();
    }

    // Returns before the user has chosen, so a callback must capture by value what it needs later.
    // A dismissed menu calls it with 0.
    template <typename Callback>
    void showMenu (juce::PopupMenu menu, Callback&& callback)
    {
        menu.setLookAndFeel (TavroLookAndFeel::get());
        menu.showMenuAsync (juce::PopupMenu::Options(), std::forward<Callback> (callback));
    }
}

//==============================================================================
void SetlistListHost::revealFolder (const juce::File& folder)
{
    Platform::openWithDesktop (folder.getFullPathName().toStdString());
}

//==============================================================================
juce::String formatDuration (double seconds)
{
    // Rounding to whole seconds before splitting lets the carry run through: 59.6 becomes 60 and
    // shows as "01:00", not "00:60". 3725 shows as "1:02:05", with the hours unpadded.
    const auto total = (juce::int64) std::llround (seconds);
    const auto s = (int) (total % 60);
    const auto m = (int) ((total / 60) % 60);
    const auto h = total / 3600;

    if (h == 0)
        return juce::String::formatted ("%02d:%02d", m, s);

    return juce::String (h) + juce::String::formatted (":%02d:%02d", m, s);
}

// Rows 0, 3 and 4 of setlist 2 give "song:2:0,3,4". parseSongDragDescription reads this form back,
// so the two must change together.
juce::String songDragDescription (int setlist, const juce::Array<int>& rows)
{
    if (rows.isEmpty())
        return {};

    juce::StringArray parts;
    for (auto row : rows)
        parts.add (juce::String (row));

    return songPrefix + juce::String (setlist) + ":" + parts.joinIntoString (",");
}

bool parseSongDragDescription (const juce::String& description, int& setlist, juce::Array<int>& rows)
{
    // Cleared first, so rows left from an earlier call cannot pass for a result when parsing
    // fails.
    rows.clearQuick();

    const auto parts = juce::StringArray::fromTokens (description, ":", {});
    if (parts.size() != 3 || parts[0] != "song")
        return false;

    // The numbers are not compared with the store here. Callers check the source against the
    // selected setlist or test the target row themselves.
    setlist = parts[1].getIntValue();

    for (auto& item : juce::StringArray::fromTokens (parts[2], ",", {}))
        if (item.isNotEmpty())
            rows.add (item.getIntValue());

    return ! rows.isEmpty();
}

// Splits a long path into menu lines of at most 40 characters, which joined together give the path
// again.
juce::StringArray pathMenuLines (const juce::String& path)
{
    juce::StringArray lines;
    auto rest = path;

    while (rest.length() > 40)
    {
        const int slash = rest.substring (0, 40).lastIndexOfChar ('/');
        // Breaks after the last slash within the first 40 characters, unless that would leave a
        // line shorter than 14. With 50 characters and a slash at index 30 the lines have 31 and
        // 19; if the only slash is at index 5, they have 40 and 10. Each cut removes at least 14
        // characters, so the loop ends.
        const int cut = slash >= 13 ? slash + 1 : 40;
        lines.add (rest.substring (0, cut));
        rest = rest.substring (cut);
    }

    lines.add (rest);
    return lines;
}

SetlistSummary summariseSetlist (const SetlistStore& store, int setlist)
{
    SetlistSummary summary;

    if (auto* songs = songsOf (store, setlist))
    {
        summary.songs = (int) songs->size();

        for (auto& entry : *songs)
        {
            // A negative length means not measured. A missing file without a length still counts
            // as a song, but not as unmeasured, so it does not raise the "+n?" figure in the row.
            if (entry.length >= 0.0)
                summary.totalSeconds += entry.length;
            else if (! entry.missing)
                ++summary.unmeasured;
        }
    }

    return summary;
}

SetlistRowLayout setlistRowLayout (int w, int h)
{
    // Five digits of the 15-pixel Regular face take some 32 pixels; the
    // count's right edge and the figures right of it stay where they were.
    constexpr int countWidth = 40, gap = 6;
    // Laid out from the right edge. At w = 300 the unmeasured figure spans 256 to 294, the total
    // 188 to 250, the count 142 to 182, and the name gets 32 to 136. Below w = 196 the name's
    // width would turn negative, hence the max.
    SetlistRowLayout layout;
    layout.unmeasured = { w - 44, 0, 38, h };
    layout.total = { w - 112, 0, 62, h };
    layout.count = { w - 118 - countWidth, 0, countWidth, h };
    layout.name = { 32, 0, std::max (0, layout.count.getX() - gap - 32), h };
    return layout;
}

// Adds up the lengths from this row, itself included, to the last. Lengths 200, unmeasured and 100
// give "~05:00" from row 0, the "~" marking a sum with gaps. Unlike in summariseSetlist, a missing
// file without a length counts as a gap too.
juce::String timeToEndText (const SetlistStore& store, int setlist, int row)
{
    double sum = 0.0;
    bool incomplete = false;

    if (auto* songs = songsOf (store, setlist))
    {
        // A negative row starts at the first song; cast to size_t unclamped, it would become a
        // huge index and skip them all.
        for (size_t i = (size_t) juce::jmax (0, row); i < songs->size(); ++i)
        {
            if ((*songs)[i].length >= 0.0)
                sum += (*songs)[i].length;
            else
                incomplete = true;
        }
    }

    // A sum of zero shows dashes, whether the setlist is empty, the row lies past its end or none
    // of the songs has a length.
    if (sum > 0.0)
        return (incomplete ? "~" : "") + formatDuration (sum);

    return "--:--";
}

//==============================================================================
int SongMenuIds::copyTo (int setlist, int setlistCount) noexcept
{
    juce::ignoreUnused (setlistCount);
    return firstTarget + setlist;
}

// Move ids follow the copy block. With 4 setlists, copying to setlist 2 is firstTarget + 2 and
// moving there is firstTarget + 6.
int SongMenuIds::moveTo (int setlist, int setlistCount) noexcept
{
    return firstTarget + setlistCount + setlist;
}

// The inverse of the id functions, valid only with the setlistCount used to build the menu: offset
// 6 means "move to 2" among 4 setlists but "copy to 6" among 7. Dismissal (0) and the information
// lines (below 0) give an empty choice.
SongMenuIds::Choice SongMenuIds::decode (int result, int setlistCount) noexcept
{
    if (result <= 0)
        return {};

    switch (result)
    {
        case rename:        return { Choice::rename, 0 };
        case restoreNames:  return { Choice::restoreNames, 0 };
        case remove:        return { Choice::remove, 0 };
        case reveal:        return { Choice::reveal, 0 };
        default:            break;
    }

    // These bounds match the loops in buildSongMenu. An item added there beyond them would not be
    // recognised here as a transposition, and the same holds for the volume range below.
    if (result >= transposeZero - 6 && result <= transposeZero + 6)
        return { Choice::transpose, result - transposeZero };

    if (result >= volumeZero - 12 && result <= volumeZero + 6)
        return { Choice::volume, result - volumeZero };

    const int target = result - firstTarget;

    if (target >= 0 && target < setlistCount)
        return { Choice::copy, target };

    if (target >= setlistCount && target < 2 * setlistCount)
        return { Choice::move, target - setlistCount };

    return {};
}

//==============================================================================
DropListModel::DropListModel (DropListBox& l)
    : list (l)
{
}

// Called from the derived constructors, not from the base one: setModel makes the list ask for its
// row count, and that virtual call needs the derived object with its host reference already set.
void DropListModel::attach()
{
    list.setModel (this);
    list.isInterested = [this] (const juce::String& d) { return isInterestedIn (d); };
    list.getVisual = [this] (const juce::String& d, juce::Point<int> p) { return visualFor (d, p); };
    list.onDrop = [this] (const juce::String& d, juce::Point<int> p, bool copy) { drop (d, p, copy); };
}

// The callbacks capture this, so they must go before the model does. The list has to outlive the
// model, since it is used here.
DropListModel::~DropListModel()
{
    list.isInterested = nullptr;
    list.getVisual = nullptr;
    list.onDrop = nullptr;

    // The model is taken out only if the list still uses this one, so another that has been set
    // meanwhile stays.
    if (list.getModel() == this)
        list.setModel (nullptr);
}

//==============================================================================
SetlistListModel::SetlistListModel (SetlistListHost& h, DropListBox& l)
    : DropListModel (l), host (h)
{
    attach();
}

int SetlistListModel::getNumRows()
{
    return (int) host.getSetlistStore().getSetlists().size();
}

void SetlistListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    auto& store = host.getSetlistStore();
    // A list box can ask for rows the store does not have, for instance before it has caught up
    // with a removal, so the index is tested before it is used.
    if (! store.isValidSetlist (row))
        return;

    fillRowBackground (g, row, selected);
    drawRowGrip (g, h, selected);

    const auto summary = summariseSetlist (store, row);
    const auto layout = setlistRowLayout (w, h);

    g.setColour (secondaryText (selected));
    g.setFont (regularFont (15.0f));
    g.drawText (juce::String (summary.songs), layout.count, juce::Justification::centredRight, true);
    g.drawText (formatDuration (summary.totalSeconds), layout.total, juce::Justification::centredRight, true);

    if (summary.unmeasured > 0)
    {
        g.setColour (selected ? juce::Colours::white.withAlpha (0.85f) : orange);
        g.setFont (regularFont (13.0f));
        g.drawText ("+" + juce::String (summary.unmeasured) + "?", layout.unmeasured, juce::Justification::centredLeft, true);
    }

    // The mark spans x 18 to 26, in the space left of the name, which starts at 32.
    if (host.isPlayingSetlist (row))
        drawPlayMark (g, 18.0f, h, selected);

    g.setColour (juce::Colours::white);
    const auto& setlistName = store.getSetlists()[(size_t) row].name;
    g.setFont (fontForText (regularFont (17.0f), setlistName));
    g.drawText (setlistName, layout.name, juce::Justification::centredLeft, true);
}

void SetlistListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showSetlistMenu (row);
}

void SetlistListModel::backgroundClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showBackgroundMenu();
}

void SetlistListModel::selectedRowsChanged (int lastRowSelected)
{
    // JUCE passes -1 when the selection is cleared, and it goes on to the host as it is.
    host.setlistSelected (lastRowSelected);
}

void SetlistListModel::deleteKeyPressed (int lastRowSelected)
{
    host.removeSetlistAt (lastRowSelected);
}

juce::var SetlistListModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // Setlists are dragged one at a time. An empty var tells the list box not to start a drag.
    if (rows.size() != 1)
        return {};

    return setlistPrefix + juce::String (rows[0]);
}

// The ids are the ones handleSetlistMenu switches on. Deleting needs two setlists or more, so that
// one remains.
juce::PopupMenu SetlistListModel::buildSetlistMenu (const SetlistStore& store, int row)
{
    const auto summary = summariseSetlist (store, row);

    juce::PopupMenu menu;
    menu.addItem (1, "New setlist");
    menu.addItem (2, "Duplicate setlist");
    menu.addItem (3, "Rename...");
    menu.addSeparator();
    menu.addItem (6, "Remove all songs", summary.songs > 0);
    menu.addItem (7, "Delete setlist", store.getSetlists().size() >= 2);
    return menu;
}

void SetlistListModel::showSetlistMenu (int row)
{
    if (! host.getSetlistStore().isValidSetlist (row))
        return;

    // Selects the clicked setlist alone before the menu opens, so the highlighted row is the one
    // the menu acts on.
    list.selectRow (row, false, true);

    // The menu can outlast the model; the weak reference then yields null and the choice is
    // dropped.
    juce::WeakReference<SetlistListModel> self (this);
    showMenu (buildSetlistMenu (host.getSetlistStore(), row), [self, row] (int result)
    {
        if (auto* model = self.get())
            model->handleSetlistMenu (result, row);
    });
}

void SetlistListModel::handleSetlistMenu (int result, int row)
{
    // The row is tested again because setlists may have gone while the menu was open.
    if (result == 0 || ! host.getSetlistStore().isValidSetlist (row))
        return;

    switch (result)
    {
        case 1: host.addSetlist(); break;
        case 2: host.duplicateSetlist (row); break;
        case 3: host.renameSetlist (row); break;
        case 6: host.clearSetlist (row); break;
        case 7: host.removeSetlistAt (row); break;
        default: break;
    }
}

void SetlistListModel::showBackgroundMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "New setlist");

    juce::WeakReference<SetlistListModel> self (this);
    showMenu (std::move (menu), [self] (int result)
    {
        if (auto* model = self.get())
            if (result == 1)
                model->host.addSetlist();
    });
}

bool SetlistListModel::isInterestedIn (const juce::String& description) const
{
    return description.startsWith (setlistPrefix) || description.startsWith (songPrefix);
}

// A dragged setlist gets an insertion line, dragged songs a highlighted target row. Over their own
// setlist, or over no row, songs get the empty visual, so nothing suggests a drop.
DropListBox::Visual SetlistListModel::visualFor (const juce::String& description, juce::Point<int> position)
{
    DropListBox::Visual visual;

    if (description.startsWith (setlistPrefix))
    {
        visual.insertIndex = list.getInsertionIndexForPosition (position.x, position.y);
    }
    else
    {
        int source = -1;
        juce::Array<int> rows;
        const int row = list.getRowContainingPosition (position.x, position.y);

        if (parseSongDragDescription (description, source, rows)
             && host.getSetlistStore().isValidSetlist (row) && row != source)
        {
            visual.highlightRow = row;
            visual.canCopy = true;
        }
    }

    return visual;
}

void SetlistListModel::drop (const juce::String& description, juce::Point<int> position, bool copy)
{
    if (description.startsWith (setlistPrefix))
    {
        const int from = parseSetlistDragDescription (description);
        // Counted in the rows as they stand before the move: dropping setlist 0 below the last of
        // three gives 3.
        const int insertBefore = list.getInsertionIndexForPosition (position.x, position.y);

        if (from >= 0 && insertBefore >= 0)
            host.moveSetlist (from, insertBefore);
        return;
    }

    int source = -1;
    juce::Array<int> rows;
    const int row = list.getRowContainingPosition (position.x, position.y);

    // The host is given only row numbers, which refer to the selected setlist. If the selection
    // has changed since the drag began, they would name other songs, so the drop is ignored.
    if (parseSongDragDescription (description, source, rows)
         && source == host.getSetlistStore().getSelected() && row >= 0 && row != source)
        host.moveSongsToSetlist (rows, row, copy);
}

//==============================================================================
SongListModel::SongListModel (SetlistListHost& h, DropListBox& l)
    : DropListModel (l), host (h)
{
    attach();
}

// Reports whether the store took the file but does not tell the host. addDroppedFiles does that
// once for the whole batch.
bool SongListModel::addFiles (const juce::File& file)
{
    return host.getSetlistStore().addFile (file);
}

bool SongListModel::addDroppedFiles (const juce::StringArray& paths)
{
    bool added = false;

    for (auto& path : paths)
        if (juce::File::isAbsolutePath (path))
            added = addFiles (juce::File (path)) || added;

    if (added)
        host.songFilesAdded();

    return added;
}

bool SongListModel::isInterestedInFileDrag (const juce::StringArray& paths)
{
    return SetlistStore::hasSongFileExtension (paths);
}

juce::Array<int> SongListModel::getSelectedSongRows() const
{
    return sortedRows (list.getSelectedRows());
}

int SongListModel::getNumRows()
{
    auto* setlist = host.getSetlistStore().getSelectedSetlist();
    return setlist != nullptr ? (int) setlist->songs.size() : 0;
}

void SongListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    auto& store = host.getSetlistStore();
    auto* entry = selectedEntry (store, row);
    if (entry == nullptr)
        return;

    fillRowBackground (g, row, selected);
    drawRowGrip (g, h, selected);

    g.setColour (secondaryText (selected));
    g.setFont (regularFont (15.0f));
    g.drawText (juce::String (row + 1), 16, 0, 28, h, juce::Justification::centredRight, true);

    if (host.isPlayingSong (row))
        drawPlayMark (g, 50.0f, h, selected);

    g.setColour (secondaryText (selected));
    g.setFont (regularFont (15.0f));
    g.drawText (entry->length >= 0.0 ? formatDuration (entry->length) : juce::String ("--:--"),
                64, 0, 50, h, juce::Justification::centredLeft, true);

    g.setColour (selected ? juce::Colours::white.withAlpha (0.7f) : Palette::textDim.withMultipliedAlpha (0.8f));
    g.setFont (regularFont (13.0f));
    g.drawText (timeToEndText (store, store.getSelected(), row), 116, 0, 66, h, juce::Justification::centredLeft, true);

    // Listed from right to left. The four content flags show a badge only at exactly 1; with any
    // other value the slot stays blank.
    struct Badge { int width; juce::Colour colour; bool shown; juce::String text; };
    const Badge badges[] {
        { 26, Palette::accent,              entry->transpose != 0, signedNumber (entry->transpose) },
        { 42, juce::Colour (0, 190, 170),   entry->volume != 0,    signedNumber (entry->volume) + " dB" },
        { 44, juce::Colour (46, 204, 113),  entry->chords == 1,    "CHORDS" },
        { 44, orange,                       entry->lyrics == 1,    "LYRICS" },
        { 38, juce::Colour (0, 164, 235),   entry->audio == 1,     "AUDIO" },
        { 30, juce::Colour (160, 120, 255), entry->midi == 1,      "MIDI" },
    };

    // Every slot takes its place, shown or not, so that names end at one x.
    int right = w - 10;
    for (auto& badge : badges)
    {
        if (badge.shown)
            drawBadge (g, right, badge.width, h, badge.text, badge.colour, selected);
        right -= badge.width + 3;
    }

    // A given name takes the place of the file name. The slots above use 224 pixels of width and
    // six gaps of 3, so right ends at w - 252: in a row 800 wide the name runs from 186 to 548.
    const auto name = entry->name.isNotEmpty() ? entry->name : entry->file.getFileName();
    g.setColour (entry->missing ? (selected ? missingRedSelected : missingRed) : juce::Colours::white);
    g.setFont (fontForText (regularFont (17.0f), name));
    g.drawText (name, 186, 0, right - 186, h, juce::Justification::centredLeft, true);
}

void SongListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showSongMenu (row);
}

void SongListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (selectedEntry (host.getSetlistStore(), row) != nullptr)
        host.activateSong (row);
}

void SongListModel::deleteKeyPressed (int)
{
    // Acts on the whole selection; the row passed in is only the last one selected.
    host.removeSongs (getSelectedSongRows());
}

juce::var SongListModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // The selected setlist goes into the description as the source, which both drop methods later
    // compare with the selection.
    const auto description = songDragDescription (host.getSetlistStore().getSelected(), sortedRows (rows));
    if (description.isEmpty())
        return {};
    return description;
}

// Builds the menu for these rows of the selected setlist, working on copies of their entries. Rows
// that do not exist are left out, and if none remains the menu is empty.
juce::PopupMenu SongListModel::buildSongMenu (const SetlistStore& store, const juce::Array<int>& rows)
{
    std::vector<SongEntry> entries;
    for (auto row : rows)
        if (auto* entry = selectedEntry (store, row))
            entries.push_back (*entry);

    juce::PopupMenu menu;
    if (entries.empty())
        return menu;

    const auto& setlists = store.getSetlists();
    const int setlistCount = (int) setlists.size();

    // A transposition or volume is ticked only when all the songs share it. Restoring names needs
    // one song with a given name, and Transpose is disabled only when every song is a .tavro file,
    // so a mixed selection can still use it.
    bool sameTranspose = true, sameVolume = true, named = false, allPackages = true;
    for (auto& entry : entries)
    {
        sameTranspose = sameTranspose && entry.transpose == entries.front().transpose;
        sameVolume = sameVolume && entry.volume == entries.front().volume;
        named = named || entry.name.isNotEmpty();
        allPackages = allPackages && entry.file.hasFileExtension (".tavro");
    }

    juce::PopupMenu transpose;
    // Runs downwards so that the highest value stands at the top. The value is carried in the id
    // itself: transposeZero - 2 decodes to -2.
    for (int t = 6; t >= -6; --t)
        transpose.addItem (SongMenuIds::transposeZero + t,
                           t == 0 ? juce::String ("0  (original key)") : signedNumber (t),
                           true, sameTranspose && entries.front().transpose == t);

    juce::PopupMenu volume;
    for (int v = 6; v >= -12; --v)
        volume.addItem (SongMenuIds::volumeZero + v,
                        v == 0 ? juce::String ("0 dB  (original)") : signedNumber (v) + " dB",
                        true, sameVolume && entries.front().volume == v);

    juce::PopupMenu copyTo, moveTo;
    for (int j = 0; j < setlistCount; ++j)
    {
        // The current setlist is left out, but the ids keep the store's index, so no renumbering
        // is needed. With setlist 1 of 3 selected, the copy offsets are 0 and 2 and the move
        // offsets 3 and 5.
        if (j == store.getSelected())
            continue;
        copyTo.addItem (SongMenuIds::copyTo (j, setlistCount), setlists[(size_t) j].name);
        moveTo.addItem (SongMenuIds::moveTo (j, setlistCount), setlists[(size_t) j].name);
    }

    const auto& first = entries.front();
    const bool single = entries.size() == 1;
    // The handler opens the parent folder, so the item stays usable for a missing file whose
    // folder still exists. With several songs the first decides.
    const bool canReveal = first.file.existsAsFile() || first.file.getParentDirectory().isDirectory();

    menu.addSubMenu ("Transpose", transpose, ! allPackages);
    menu.addSubMenu ("Volume", volume);
    menu.addItem (SongMenuIds::rename, "Rename...", single);
    menu.addItem (SongMenuIds::restoreNames, "Restore file name", named);
    menu.addSeparator();
    menu.addSubMenu ("Copy to setlist", copyTo, setlistCount >= 2);
    menu.addSubMenu ("Move to setlist", moveTo, setlistCount >= 2);
    menu.addSeparator();
    menu.addItem (SongMenuIds::reveal, "Show in Finder", canReveal);
    menu.addSeparator();
    menu.addItem (SongMenuIds::remove, single ? juce::String ("Delete")
                                              : "Delete " + juce::String ((int) entries.size()) + " songs");
    menu.addSeparator();

    // Information only: disabled, with ids below 0 that no result acts on.
    int infoId = 0;
    // Decremented before use, so the first id is -1 and never 0, which JUCE reserves for a menu
    // closed without a choice.
    auto addInfo = [&menu, &infoId] (const juce::String& text) { menu.addItem (--infoId, text, false); };

    if (! single)
    {
        double total = 0.0;
        for (auto& entry : entries)
            if (entry.length >= 0.0)
                total += entry.length;

        addInfo (juce::String ((int) entries.size()) + " songs selected");
        addInfo ("Total length " + formatDuration (total));
    }
    else
    {
        // A file that is there but has no length falls through both branches and shows only its
        // path.
        if (first.missing)
        {
            addInfo ("File not found");
        }
        else if (first.length >= 0.0)
        {
            addInfo ("Length " + formatDuration (first.length));
            addInfo (juce::String ("Contains: ") + (first.midi == 1 ? "MIDI " : "") + (first.audio == 1 ? "audio stems" : ""));
            addInfo (juce::String ("Lyrics: ") + (first.lyrics == 1 ? "yes" : "no")
                       + "   Chords: " + (first.chords == 1 ? "yes" : "no"));
        }

        for (auto& line : pathMenuLines (first.file.getFullPathName()))
            addInfo (line);
    }

    return menu;
}

void SongListModel::showSongMenu (int row)
{
    auto& store = host.getSetlistStore();
    if (selectedEntry (store, row) == nullptr)
        return;

    // A click inside a multiple selection keeps it, and one outside selects that row alone. This
    // must come before the rows are read, or the menu would act on the old selection.
    if (! list.isRowSelected (row))
        list.selectRow (row, false, true);

    const auto rows = getSelectedSongRows();
    // The files are kept beside the rows so that handleSongMenu can tell whether each row still
    // holds the same song.
    juce::Array<juce::File> files;
    for (auto r : rows)
        if (auto* entry = selectedEntry (store, r))
            files.add (entry->file);

    const int setlistCount = (int) store.getSetlists().size();

    juce::WeakReference<SongListModel> self (this);
    showMenu (buildSongMenu (store, rows), [self, rows, files, setlistCount] (int result)
    {
        if (auto* model = self.get())
            model->handleSongMenu (result, rows, files, setlistCount);
    });
}

void SongListModel::handleSongMenu (int result, const juce::Array<int>& rows,
                                    const juce::Array<juce::File>& files, int setlistCount)
{
    auto& store = host.getSetlistStore();

    // The copy and move ids count the setlists the menu was built with.
    if (result <= 0 || store.getSelectedSetlist() == nullptr || rows.isEmpty()
         || rows.size() != files.size() || setlistCount != (int) store.getSetlists().size())
        return;

    // If a song above was removed while the menu was open, row 3 may now hold what was row 4.
    // Comparing files catches such shifts, and one mismatch drops the whole action before any song
    // is changed.
    for (int i = 0; i < rows.size(); ++i)
    {
        auto* entry = selectedEntry (store, rows[i]);
        if (entry == nullptr || entry->file != files[i])
            return;
    }

    const auto choice = SongMenuIds::decode (result, setlistCount);

    switch (choice.kind)
    {
        case SongMenuIds::Choice::transpose:    host.setTransposeForRows (rows, choice.value); break;
        case SongMenuIds::Choice::volume:       host.setVolumeForRows (rows, choice.value); break;
        // Renaming takes the first row only, which is enough because the menu enables it for a
        // single song.
        case SongMenuIds::Choice::rename:       host.renameSong (rows[0]); break;
        case SongMenuIds::Choice::restoreNames: host.restoreFileNames (rows); break;
        case SongMenuIds::Choice::remove:       host.removeSongs (rows); break;
        case SongMenuIds::Choice::reveal:       host.revealFolder (files[0].getParentDirectory()); break;
        // Copy and move share one host call; the last argument, true for a copy, tells them apart.
        case SongMenuIds::Choice::copy:         host.moveSongsToSetlist (rows, choice.value, true); break;
        case SongMenuIds::Choice::move:         host.moveSongsToSetlist (rows, choice.value, false); break;
        case SongMenuIds::Choice::none:         break;
    }
}

bool SongListModel::isInterestedIn (const juce::String& description) const
{
    return description.startsWith (songPrefix);
}

// canCopy stays false because a drop here only reorders songs within the setlist. For the same
// reason drop ignores its copy flag.
DropListBox::Visual SongListModel::visualFor (const juce::String&, juce::Point<int> position)
{
    DropListBox::Visual visual;
    visual.insertIndex = list.getInsertionIndexForPosition (position.x, position.y);
    return visual;
}

void SongListModel::drop (const juce::String& description, juce::Point<int> position, bool)
{
    int source = -1;
    juce::Array<int> rows;
    const int insertBefore = list.getInsertionIndexForPosition (position.x, position.y);

    // The rows must come from the setlist on show, and -1 means the mouse was outside the list.
    // insertBefore counts the songs before any has moved.
    if (parseSongDragDescription (description, source, rows)
         && source == host.getSetlistStore().getSelected() && insertBefore >= 0)
        host.moveSongs (rows, insertBefore);
}
