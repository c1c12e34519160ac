#pragma once

#include "app/setlists/DropListBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SetlistStore;

/** What the setlist list and the song list need of the main window: the
    setlists to show, where the show stands, and the window's operations on
    setlists and songs (which ask the user first where that is needed, save and
    refresh the lists). Rows are rows of the selected setlist.

    Message thread only.
*/
class SetlistListHost
{
public:
    virtual ~SetlistListHost() = default;

    virtual SetlistStore& getSetlistStore() = 0;

    /** A song loaded from this setlist is the current one. */
    virtual bool isPlayingSetlist (int setlist) = 0;
    /** This row of the selected setlist holds the current song. */
    virtual bool isPlayingSong (int row) = 0;

    // Setlists.
    virtual void setlistSelected (int row) = 0;
    virtual void addSetlist() = 0;
    virtual void duplicateSetlist (int index) = 0;
    virtual void renameSetlist (int index) = 0;           // asks for the name
    virtual void clearSetlist (int index) = 0;            // asks first
    virtual void removeSetlistAt (int index) = 0;         // asks first when it holds songs
    virtual void moveSetlist (int from, int insertBefore) = 0;

    // Songs.
    virtual void activateSong (int row) = 0;              // load it; start it with "Direct Play"
    virtual void songFilesAdded() = 0;                    // refresh, save and measure after files were appended
    virtual void moveSongs (const juce::Array<int>& rows, int insertBefore) = 0;
    virtual void moveSongsToSetlist (const juce::Array<int>& rows, int targetSetlist, bool copy) = 0;
    virtual void removeSongs (const juce::Array<int>& rows) = 0;
    virtual void renameSong (int row) = 0;                // asks for the name
    virtual void restoreFileNames (const juce::Array<int>& rows) = 0;
    virtual void setTransposeForRows (const juce::Array<int>& rows, int semitones) = 0;
    virtual void setVolumeForRows (const juce::Array<int>& rows, int dB) = 0;

    /** Opens a folder in the desktop's file manager; by default through the
        shell-free desktop opener. */
    virtual void revealFolder (const juce::File& folder);
};

//==============================================================================
/** A list model that takes the internal drags of its list box: while it exists
    it is the list's model and answers the list's three drag callbacks. */
class DropListModel : public juce::ListBoxModel
{
public:
    ~DropListModel() override;

    /** Whether a drag description is one this list takes. */
    virtual bool isInterestedIn (const juce::String& description) const = 0;
    /** What a drop at a position in the list's coordinates would do, and the drop itself. */
    virtual DropListBox::Visual visualFor (const juce::String& description, juce::Point<int> position) = 0;
    virtual void drop (const juce::String& description, juce::Point<int> position, bool copy) = 0;

protected:
    explicit DropListModel (DropListBox& list);

    /** Becomes the list's model and takes its callbacks; the last step of a
        derived constructor, once the rows can be counted. */
    void attach();

    DropListBox& list;

    JUCE_DECLARE_NON_COPYABLE (DropListModel)
};

//==============================================================================
/** The setlist list: one row per setlist with its song count, total time and
    a mark for songs not yet measured; its context menus; setlists dragged to
    another place, and songs dropped on a setlist. Message thread only.
*/
class SetlistListModel : public DropListModel
{
public:
    /** Becomes the list's model and takes its drag callbacks. */
    SetlistListModel (SetlistListHost&, DropListBox& list);

    void showSetlistMenu (int row);
    void handleSetlistMenu (int result, int row);
    void showBackgroundMenu();

    /** The menu of a setlist row; its ids are handled by handleSetlistMenu. */
    static juce::PopupMenu buildSetlistMenu (const SetlistStore&, int row);

    /** Setlists dragged to another place, songs dropped on a setlist. */
    bool isInterestedIn (const juce::String& description) const override;
    DropListBox::Visual visualFor (const juce::String& description, juce::Point<int> position) override;
    void drop (const juce::String& description, juce::Point<int> position, bool copy) override;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

private:
    SetlistListHost& host;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SetlistListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetlistListModel)
};

//==============================================================================
/** The song list: the songs of the selected setlist with number, length, time
    to the end of the setlist, content badges and name; its context menu; songs
    dragged within the list; files dropped from outside. Message thread only.
*/
class SongListModel : public DropListModel
{
public:
    /** Becomes the list's model and takes its drag callbacks. */
    SongListModel (SetlistListHost&, DropListBox& list);

    /** Appends a song file to the selected setlist (an existing ".mid", ".midi",
        ".kar" or ".tavro" file); true when added. */
    bool addFiles (const juce::File& file);

    /** Files dropped from outside: those a setlist accepts go to the end of the
        selected setlist; then the host refreshes. True when any was added. */
    bool addDroppedFiles (const juce::StringArray& paths);
    static bool isInterestedInFileDrag (const juce::StringArray& paths);

    /** The song list's selected rows, ascending. */
    juce::Array<int> getSelectedSongRows() const;

    void showSongMenu (int row);

    /** The menu for rows of the selected setlist. */
    static juce::PopupMenu buildSongMenu (const SetlistStore&, const juce::Array<int>& rows);

    /** Carries out a result of that menu, opened on rows whose files were those
        given while setlistCount setlists existed; nothing when the rows changed. */
    void handleSongMenu (int result, const juce::Array<int>& rows,
                         const juce::Array<juce::File>& files, int setlistCount);

    /** Songs dragged within the list. */
    bool isInterestedIn (const juce::String& description) const override;
    DropListBox::Visual visualFor (const juce::String& description, juce::Point<int> position) override;
    void drop (const juce::String& description, juce::Point<int> position, bool copy) override;

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

private:
    SetlistListHost& host;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongListModel)
};

//==============================================================================
/** The ids of the song menu. Copy and move targets are numbered after the
    fixed items and after each other, so that no two items share an id however
    many setlists exist. */
namespace SongMenuIds
{
    enum : int
    {
        rename = 1,
        restoreNames = 2,
        remove = 3,
        reveal = 4,
        transposeZero = 106,   // 100..112: transpose -6..+6
        volumeZero = 612,      // 600..618: volume -12..+6 dB
        firstTarget = 1000
    };

    int copyTo (int setlist, int setlistCount) noexcept;
    int moveTo (int setlist, int setlistCount) noexcept;

    struct Choice
    {
        enum Kind { none, transpose, volume, rename, restoreNames, remove, reveal, copy, move };
        Kind kind = none;
        int value = 0;   // semitones, dB or the target setlist
    };

    /** What a result means for a menu built while setlistCount setlists existed. */
    Choice decode (int result, int setlistCount) noexcept;
}

/** Whole seconds as "03:25", or from one hour on "1:02:05". */
juce::String formatDuration (double seconds);

/** "song:" with the setlist and the rows ascending ("song:2:0,3"); empty without rows. */
juce::String songDragDescription (int setlist, const juce::Array<int>& rows);

/** Reads a songs drag description; true when at least one row results. */
bool parseSongDragDescription (const juce::String& description, int& setlist, juce::Array<int>& rows);

/** A path cut into the lines of the song menu: at most 40 characters each,
    after a "/" where one stands late enough in the line. */
juce::StringArray pathMenuLines (const juce::String& path);

/** The figures of a setlist row: the songs, the total of the measured lengths,
    and the songs not yet measured whose file is present. */
struct SetlistSummary
{
    int songs = 0;
    double totalSeconds = 0.0;
    int unmeasured = 0;
};
SetlistSummary summariseSetlist (const SetlistStore&, int setlist);

/** Where a setlist row of this size draws its texts. The count holds five
    digits; the name takes what the figures leave. */
struct SetlistRowLayout
{
    juce::Rectangle<int> name, count, total, unmeasured;
};
SetlistRowLayout setlistRowLayout (int width, int height);

/** The time from a row to the end of its setlist: "~" in front when a song in
    it is not measured, "--:--" when nothing is measured. */
juce::String timeToEndText (const SetlistStore&, int setlist, int row);
