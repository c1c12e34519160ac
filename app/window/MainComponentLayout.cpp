// The main window's layout, painting, drag cursor and keys.

#include "app/window/MainComponent.h"

#include "app/window/MainLayout.h"
#include "app/look/Palette.h"

// Places the window's controls, draws the strip cards and handles the window's own keys. A resize
// asks MainLayout for the rectangles in one call and then hands them out, so positions are
// computed there and not here. The strip rectangles are also kept in stripBounds, which paint()
// fills behind the controls and paintOverChildren() outlines on top of them. Key presses end up in
// one handler, whichever of the two overloads receives them.
void MainComponent::resized()
{
    if (loadingOverlay != nullptr)
        loadingOverlay->setBounds (getLocalBounds());

    auto& scrollBar = channelTable.getVerticalScrollBar();
    const bool channelsShown = channelsButton.getToggleState();
    // The split ratio and the scroll bar's width feed the layout; a hidden scroll bar counts as 0,
    // so no room is set aside for it.
    const auto l = MainLayout::compute (getWidth(), getHeight(), channelsShown, splitRatio,
                                        scrollBar.isVisible() ? scrollBar.getWidth() : 0);

    // One index runs through strips, l.strips and stripBounds, so the latter two need at least as
    // many elements as strips.
    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& strip = strips[i];
        const auto& s = l.strips[i];
        stripBounds[i] = s.bounds;
        strip.button.setBounds (s.button);
        strip.value.setBounds (s.value);
        strip.source.setBounds (s.source);
        strip.source.setVisible (s.showSource);
        strip.fader.setBounds (s.fader);
        strip.meter.setBounds (s.meter);
    }

    timeLeftLabel.setBounds (l.timeLeft);
    titleLabel.setBounds (l.title);
    updatePill.setBounds (l.updatePill);
    beatIndicator.setBounds (l.beat);
    nextLabel.setBounds (l.next);
    positionLabel.setBounds (l.position);
    lengthLabel.setBounds (l.length);
    progressSlider.setBounds (l.progress);

    playButton.setBounds (l.play);
    stopButton.setBounds (l.stop);
    nextButton.setBounds (l.nextButton);
    settingsButton.setBounds (l.settings);
    panicButton.setBounds (l.panic);
    lyricsButton.setBounds (l.lyrics);
    channelsButton.setBounds (l.channels);

    channelTable.setBounds (l.channelTable);
    channelTable.setVisible (channelsShown);
    auto& header = channelTable.getHeader();
    // Index 5 is the sixth column, hidden ones counted (false). The check covers a resize that
    // comes before the table has its columns.
    if (header.getNumColumns (false) >= 6)
        header.setColumnWidth (header.getColumnIdOfIndex (5, false), l.familyColumnWidth);

    listArea = l.listArea;
    setlistsHeader.setBounds (l.setlistsHeader);
    newSetlistButton.setBounds (l.newSetlist);
    setlistList.setBounds (l.setlistList);
    listSplitter.setBounds (l.splitter);

    songsHeader.setBounds (l.songsHeader);
    songList.setBounds (l.songList);
    addSongsButton.setBounds (l.addSongs);
    openButton.setBounds (l.open);
    searchButton.setBounds (l.search);

    // Kept in members as well as handed to the backdrops, so the group areas stay available after
    // the layout result is gone.
    transposeGroupBounds = l.transposeGroup;
    volumeGroupBounds = l.volumeGroup;
    transposeBackdrop.setBounds (transposeGroupBounds);
    volumeBackdrop.setBounds (volumeGroupBounds);
    transposeDown.setBounds (l.transposeDown);
    transposeValue.setBounds (l.transposeValue);
    transposeUp.setBounds (l.transposeUp);
    volumeDown.setBounds (l.volumeDown);
    volumeValue.setBounds (l.volumeValue);
    volumeUp.setBounds (l.volumeUp);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::panel);
    // Empty rectangles are skipped, such as those before the first layout.
    for (auto& r : stripBounds)
        if (r.getWidth() > 0 && r.getHeight() > 0)
            g.fillRoundedRectangle (r.toFloat(), 8.0f);
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    g.setColour (Palette::cardOutline);
    // Moving in by half a pixel keeps the 1 px line inside the card: for x from 10 to 110 the path
    // runs from 10.5 to 109.5, and the stroke covers 10 to 11 and 109 to 110.
    for (auto& r : stripBounds)
        if (r.getWidth() > 0 && r.getHeight() > 0)
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 8.0f, 1.0f);
}

juce::MouseCursor MainComponent::getMouseCursor()
{
    // Dropping songs with Ctrl held copies them.
    if (isDragAndDropActive() && getCurrentDragDescription().toString().startsWith ("song:")
        && juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown())
        return juce::MouseCursor::CopyingCursor;
    // Other drags, and song drags without Ctrl, keep the component's usual cursor.
    return juce::Component::getMouseCursor();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // Mouse buttons count as modifiers in JUCE. Without removing them, the exact comparison for
    // the search key would fail while a button is held.
    const auto mods = key.getModifiers().withoutMouseButtons();
    // Shift with space still toggles playback; Command (Ctrl on Windows and Linux) or Alt with
    // space is left to others.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && ! mods.isCommandDown() && ! mods.isAltDown())
    {
        togglePlay();
        return true;
    }
    // The modifiers must match exactly, so adding Shift does not open the search. Upper-casing the
    // key code accepts both 'f' and 'F'.
    if (mods == juce::ModifierKeys (juce::ModifierKeys::commandModifier)
        && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'F')
    {
        showSongSearch();
        return true;
    }
    // Not handled here: false lets JUCE offer the key elsewhere.
    return false;
}

// The KeyListener form, for keys pressed in another component; which one does not matter, so the
// argument is ignored.
bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return keyPressed (key);
}
