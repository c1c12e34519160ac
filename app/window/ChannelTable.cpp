/*
 * Supplies the texts, colours and click handling of a table with one row per MIDI channel.
 * Painting pulls the data: rowFill and cellText both call refreshSnapshot, which copies the
 * Mixer's state into live and effectiveVolumes, and they then read those copies. Clicks travel the
 * other way, from cellClicked through muteStates to muteCallback. setSong supplies the programs
 * that are shown while the Mixer has none for a channel. At the end stand two free functions that
 * turn program and family numbers into names.
 */
#include "app/window/ChannelTable.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"
#include "engine/Mixer.h"

#include <chrono>

namespace
{
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));
    const juce::Colour cellColour { 210, 210, 210 }, rowLine { 40, 43, 49 };
    const juce::Colour onGreen { 46, 204, 113 }, songAmber { 245, 166, 35 }, offRed { 235, 64, 52 };
    constexpr int64_t fadeMs = 2000;
    constexpr int64_t snapshotAgeMs = 25;

    int64_t steadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Noto Sans has no arrow: the arrow alone takes the default face.
    void drawCellText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
    {
        const auto at = text.indexOf (arrow);
        if (at < 0)
        {
            // This branch draws in the colour the caller has set on g, while the attributed string
            // below carries its own.
            g.setFont (regularFont (14.0f));
            g.drawText (text, area, juce::Justification::centredLeft, true);
            return;
        }
        juce::AttributedString parts;
        parts.setJustification (juce::Justification::centredLeft);
        parts.setWordWrap (juce::AttributedString::none);
        parts.append (text.substring (0, at), regularFont (14.0f), cellColour);
        parts.append (arrow, juce::Font (12.0f), cellColour);
        // The arrow is three bytes of UTF-8 but one character of a juce::String, so at + 1 is the
        // first character after it.
        parts.append (text.substring (at + 1), regularFont (14.0f), cellColour);
        parts.draw (g, area.toFloat());
    }
}

// An empty clock is replaced by steadyMs, so clock() can be called without a check. With
// lastActivity at the present time, the rows start fully lit and fade from there.
ChannelTableModel::ChannelTableModel (Mixer* m, Clock c)
    : mixer (m), clock (c != nullptr ? std::move (c) : Clock (&steadyMs))
{
    songPrograms.fill (-1);
    lastActivity.fill (clock());
}

void ChannelTableModel::setSong (std::shared_ptr<const Song> newSong)
{
    song = std::move (newSong);
    // -1 stands for a channel without a program change, because 0 is a real program.
    songPrograms.fill (-1);
    // A later event overwrites an earlier one, so the last in event order remains. The bytes C9 08
    // pass the mask as a program change, on channel index 9 with program 8. The size test protects
    // the read of bytes[1].
    if (song != nullptr)
        for (auto& e : song->events)
            if (e.bytes.size() >= 2 && (e.bytes[0] & 0xF0) == 0xC0)
                songPrograms[(size_t) (e.bytes[0] & 0x0F)] = e.bytes[1] & 0x7F;

    // With the counts at 0, a channel whose message counter stands elsewhere looks active at the
    // next rowFill; the new times light the rows even without traffic.
    lastCounts.fill (0);
    lastActivity.fill (clock());
}

// Channels that are plainly off stay off. The state changes before the callback runs, so a
// callback that asks getMuteState already gets on.
void ChannelTableModel::endSongMutes()
{
    for (int c = 0; c < 16; ++c)
    {
        if (muteStates[(size_t) c] == offForSong)
        {
            muteStates[(size_t) c] = on;
            if (muteCallback)
                muteCallback (c, false);
        }
    }
}

void ChannelTableModel::addColumns (juce::TableHeaderComponent& header)
{
    const int flags = juce::TableHeaderComponent::defaultFlags;
    // The second arguments are the column ids that cellText, paintCell, cellClicked and
    // getCellTooltip test, so they must change together. The -1 leaves a column without a maximum
    // width.
    header.addColumn ("Active", 1, 55, 30, -1, flags);
    header.addColumn ("CH", 2, 45, 30, -1, flags);
    header.addColumn ("CC7 " + arrow + " New", 3, 110, 30, -1, flags);
    header.addColumn ("CC11 Expression", 4, 125, 30, -1, flags);
    header.addColumn ("Program", 5, 210, 30, -1, flags);
    header.addColumn ("Family", 6, 110, 30, -1, flags);
}

void ChannelTableModel::refreshSnapshot()
{
    const auto now = clock();
    // A copy taken at 1000 ms serves calls up to 1024 and is replaced at 1025. The test now >=
    // snapshotMs renews it when the clock has gone back, which would otherwise keep an old copy in
    // use.
    if (mixer == nullptr || (haveSnapshot && now - snapshotMs < snapshotAgeMs && now >= snapshotMs))
        return;
    for (int c = 0; c < 16; ++c)
    {
        live[(size_t) c] = mixer->getChannelState (c);
        effectiveVolumes[(size_t) c] = mixer->getEffectiveChannelVolume (c);
    }
    snapshotMs = now;
    haveSnapshot = true;
}

juce::String ChannelTableModel::cellText (int row, int columnId)
{
    if (row < 0 || row >= 16)
        return {};
    refreshSnapshot();
    const auto& ch = live[(size_t) row];

    switch (columnId)
    {
        case 2: return juce::String (row + 1);
        case 3: return mixer == nullptr ? "-" : juce::String (ch.volume) + " " + arrow + " " + juce::String (effectiveVolumes[(size_t) row]);
        case 4: return mixer == nullptr ? "-" : juce::String (ch.expression);
        case 5:
        {
            // The Mixer's program wins, and the song's stands in while it is negative. Numbers are
            // shown from 1: on row 9, the General MIDI drum channel 10, program 25 reads "26
            // TR-808 / Analog Kit".
            const int program = mixer != nullptr && ch.program >= 0 ? ch.program : songPrograms[(size_t) row];
            if (program < 0 || program > 127)
                return "-";
            return juce::String (program + 1) + " "
                 + (row == 9 ? drumKitName (program) : juce::String (juce::MidiMessage::getGMInstrumentName (program)));
        }
        case 6: return mixer == nullptr ? "-" : familyLabel (ch.family);
        default: return {};
    }
}

juce::Colour ChannelTableModel::rowFill (int row)
{
    if (row < 0 || row >= 16)
        return Palette::well;
    const auto now = clock();
    if (mixer != nullptr)
    {
        refreshSnapshot();
        // Activity is a message counter that differs from the one seen at the previous call, so
        // the fade starts when a paint notices the traffic, not when it happened. Calling rowFill
        // therefore changes state.
        if (live[(size_t) row].messages != lastCounts[(size_t) row])
        {
            lastCounts[(size_t) row] = live[(size_t) row].messages;
            lastActivity[(size_t) row] = now;
        }
    }
    const auto elapsed = now - lastActivity[(size_t) row];
    // The share of the accent colour falls in a straight line: after 500 ms it is 1 - 500 / 2000 =
    // 0.75, and from 2000 ms on it is gone. A negative time would give a share above 1, so it
    // counts as faded.
    if (elapsed < 0 || elapsed >= fadeMs)
        return Palette::well;
    return Palette::well.interpolatedWith (Palette::accent, 1.0f - (float) elapsed / (float) fadeMs);
}

void ChannelTableModel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool)
{
    g.fillAll (rowFill (row));
    g.setColour (rowLine);
    g.fillRect (0, height - 1, width, 1);
}

void ChannelTableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= 16)
        return;

    if (columnId == 1)
    {
        // Centres the 12-pixel symbol: a row 14 pixels high gives y0 = 1.
        const float y0 = (float) (height - 12) / 2.0f;
        switch (muteStates[(size_t) row])
        {
            case on:
                g.setColour (onGreen);
                g.fillEllipse (7.0f, y0, 12.0f, 12.0f);
                break;
            case offForSong:
                g.setColour (songAmber);
                g.drawEllipse (8.0f, y0 + 1.0f, 10.0f, 10.0f, 1.6f);
                g.fillEllipse (11.0f, y0 + 4.0f, 4.0f, 4.0f);
                break;
            default:
                g.setColour (offRed);
                g.drawEllipse (8.0f, y0 + 1.0f, 10.0f, 10.0f, 1.6f);
                g.drawLine (9.2f, y0 + 9.8f, 16.8f, y0 + 2.2f, 1.6f);
                break;
        }
        return;
    }

    g.setColour (cellColour);
    drawCellText (g, cellText (row, columnId), { 6, 0, width - 12, height });
    g.setColour (rowLine);
    g.fillRect (width - 1, 0, 1, height);
}

void ChannelTableModel::cellClicked (int row, int columnId, const juce::MouseEvent&)
{
    if (columnId != 1 || row < 0 || row >= 16)
        return;
    auto& state = muteStates[(size_t) row];
    // Relies on the enum values 0, 1 and 2 being in click order. From on, three clicks report
    // muted, muted again and then not muted, so the callback can get the same value twice running.
    state = (state + 1) % 3;
    if (muteCallback)
        muteCallback (row, state != on);
}

juce::String ChannelTableModel::getCellTooltip (int row, int columnId)
{
    if (columnId != 1 || row < 0 || row >= 16)
        return {};
    switch (muteStates[(size_t) row])
    {
        case on:         return "Channel ON";
        case offForSong: return "Channel OFF (This Song only)";
        default:         return "Channel OFF";
    }
}

//==============================================================================
juce::String drumKitName (int program)
{
    if (program < 0)
        return "Drum Kit";

    static const std::pair<int, const char*> kits[] = {
        { 0, "Standard Kit" }, { 1, "Standard Kit 2" }, { 2, "Standard Kit 3" }, { 8, "Room Kit" },
        { 16, "Power Kit" }, { 24, "Electronic Kit" }, { 25, "TR-808 / Analog Kit" }, { 26, "Dance Kit" },
        { 27, "CR-78 Kit" }, { 28, "TR-606 Kit" }, { 29, "TR-707 Kit" }, { 30, "TR-909 Kit" },
        { 32, "Jazz Kit" }, { 40, "Brush Kit" }, { 48, "Orchestra Kit" }, { 49, "Ethnic Kit" },
        { 50, "Kick & Snare Kit" }, { 56, "SFX Kit" }, { 127, "CM-64/CM-32L Kit" },
    };
    for (auto& [number, name] : kits)
        if (number == program)
            return name;

    // The list must ascend, as the last base not above the program wins. Program 42 has no entry
    // of its own, so base becomes 40 and the result is "Brush Kit (variation)". The bases are all
    // in kits, so the recursion ends after one step.
    int base = 0;
    for (int b : { 0, 8, 16, 24, 32, 40, 48, 56 })
        if (b <= program)
            base = b;
    return drumKitName (base) + " (variation)";
}

juce::String familyLabel (int family)
{
    static const char* const labels[8] = { "1 Drums", "2 Bass", "3 Guitars", "4 Keys",
                                           "5 Strings", "6 Winds", "7 Others", "8 Click" };
    return family >= 0 && family < 8 ? juce::String (labels[family]) : juce::String ("-");
}
