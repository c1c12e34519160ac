#pragma once

#include "engine/ChannelTracker.h"
#include "song/Song.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class Mixer;

/** The model of the main window's channel table: the 16 MIDI channels as the
    Mixer plays them (mute state, controller 7 as the song sends it and as the
    Mixer sends it on, controller 11, program and family), a row lighting up
    when its channel carries traffic and fading over two seconds, and a click
    on the first column cycling the channel through on, off for this song and
    off. Message thread.
*/
class ChannelTableModel : public juce::TableListBoxModel
{
public:
    /** Milliseconds of a steady clock; tests drive it. */
    using Clock = std::function<int64_t()>;

    /** mixer may be null: the live columns then show "-". */
    explicit ChannelTableModel (Mixer* mixer, Clock clock = {});

    /** Runs when a click changes a channel's mute state (Mixer::setChannelMuted). */
    std::function<void (int channel, bool muted)> muteCallback;

    enum MuteState { on = 0, offForSong = 1, off = 2 };

    /** The loaded song: its last program change per channel, and every row lit anew. */
    void setSong (std::shared_ptr<const Song> song);

    /** A new song ends every "off for this song" (with its callback). */
    void endSongMutes();

    int getMuteState (int channel) const    { return muteStates[(size_t) channel]; }
    int getSongProgram (int channel) const  { return songPrograms[(size_t) channel]; }

    /** The six columns with their headers and widths. */
    static void addColumns (juce::TableHeaderComponent&);

    /** The text of a cell of columns 2 to 6 from the current snapshot. */
    juce::String cellText (int row, int columnId);

    /** The fill of a row now (the fade after its last activity). */
    juce::Colour rowFill (int row);

    //==============================================================================
    int getNumRows() override   { return 16; }
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    juce::String getCellTooltip (int row, int columnId) override;

private:
    void refreshSnapshot();

    std::shared_ptr<const Song> song;
    std::array<int, 16> muteStates {};
    std::array<int, 16> songPrograms {};
    Mixer* mixer;
    std::array<int64_t, 16> lastCounts {};
    std::array<int64_t, 16> lastActivity {};
    Clock clock;

    // One copy of the Mixer's 16 records per paint, not a lock per cell.
    std::array<ChannelTracker::Channel, 16> live {};
    std::array<int, 16> effectiveVolumes {};
    int64_t snapshotMs = 0;
    bool haveSnapshot = false;
};

/** The name of a General MIDI drum kit program; " (variation)" after the kit
    below it for others, "Drum Kit" for a negative program. */
juce::String drumKitName (int program);

/** "1 Drums" ... "8 Click" for families 0 to 7, "-" otherwise. */
juce::String familyLabel (int family);
