#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where every child of the main window stands for a window size: the family
    strips on top, the header with the title, next song, position and
    transport buttons, then the setlist and song lists side by side with the
    channel table under them. A plain function of the size, so tests check it
    without a window. Message thread.
*/
struct MainLayout
{
    using Rect = juce::Rectangle<int>;

    struct Strip
    {
        Rect bounds, button, value, source, fader, meter;
        bool showSource = false;
    };

    std::array<Strip, 8> strips;

    Rect updatePill, title, timeLeft;
    Rect next, beat;
    Rect position, progress, length;
    Rect play, stop, nextButton, settings, panic, lyrics, channels;

    Rect channelTable;              // empty when the table is off
    int familyColumnWidth = 110;

    Rect listArea;
    Rect setlistsHeader, newSetlist, setlistList;
    Rect splitter;
    Rect songsHeader, songList, addSongs, open, search;
    Rect transposeGroup, transposeDown, transposeValue, transposeUp;
    Rect volumeGroup, volumeDown, volumeValue, volumeUp;

    /** The smallest window the layout holds without overlaps: the fourth
        header row needs 3 × 70 + 2 × 6 + 338 pixels plus the margins. */
    static constexpr int minimumWidth = 580;
    static constexpr int minimumHeight = 600;

    /** The layout of a width × height component; splitRatio is the setlist
        side's share, scrollBarWidth the channel table's vertical scroll bar
        while it shows (0 otherwise). */
    static MainLayout compute (int width, int height, bool channelsShown, float splitRatio, int scrollBarWidth);

    /** The split ratio for a splitter dragged to x; the old ratio when the list area is too narrow. */
    static float ratioForDrag (Rect listArea, int x, float oldRatio);
};
