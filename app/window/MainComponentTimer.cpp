// The main window's 20 Hz timer: the transport display and the end of a song,
// the web server's state, the family meters and source pills, the strips
// following the Mixer, the delayed save and the Next button. Message thread.

#include "app/window/MainComponent.h"

#include "app/setlists/SetlistStore.h"

#include <cmath>

namespace
{
    const juce::Colour bufferColour { 245, 166, 35 }, audioColour { 0, 164, 235 },
                       clickColour { 160, 164, 178 }, midiColour { 160, 120, 255 };
}

float MainComponent::nextShownLevel (float previousShown, float peak)
{
    const float dB = peak > 0.00001f ? 20.0f * std::log10 (peak) : -100.0f;
    const float value = juce::jlimit (0.0f, 1.0f, (dB + 48.0f) / 48.0f);
    float shown = std::max (value, previousShown * 0.82f - 0.01f);
    if (shown < 0.005f)
        shown = 0.0f;
    return shown;
}

void MainComponent::timerCallback()
{
    collectFinishedRenderJob();

    // An internal drag shows whether the pointer now copies or moves.
    DropListBox::updateDragCursor (this);

    updateTransport();
    channelTable.repaint();

    // The web side counts in the song's own rate, so lyrics and chords stay
    // with the music after the device rate changes.
    const int64_t position = mixer.getPositionInSamples();
    const double songRate = currentSong != nullptr ? currentSong->sampleRate : 0.0;
    webServer.setPosition (songRate > 0.0 && deviceSampleRate > 0.0
                               ? (int64_t) std::llround ((double) position * songRate / deviceSampleRate)
                               : position);

    const auto* upcoming = getUpcomingEntry();
    const juce::String nextTitle = upcoming == nullptr ? juce::String()
                                 : upcoming->name.isNotEmpty() ? upcoming->name
                                 : upcoming->file.getFileNameWithoutExtension();
    webServer.setPlayState (mixer.isPlaying(), nextTitle.toStdString());

    const auto states = mixer.getFamilyStates();
    const auto peaks = mixer.takeMeterLevels();
    const int audioMask = mixer.stemFamilyMaskCopy.load();
    const int underruns = mixer.underrunMask.exchange (0);

    float webLevels[8] {};
    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& strip = strips[i];
        strip.shownLevel = nextShownLevel (strip.shownLevel, peaks[i]);
        if (std::abs (strip.shownLevel - strip.lastDrawnLevel) > 0.004f)
        {
            strip.lastDrawnLevel = strip.shownLevel;
            strip.meter.level = strip.shownLevel;
            strip.meter.repaint();
        }
        webLevels[i] = strip.shownLevel;

        const int bit = 1 << (int) i;
        juce::String text;
        juce::Colour colour;
        if ((underruns & bit) != 0)
            text = "BUFFER", colour = bufferColour;
        else if ((audioMask & bit) != 0)
            text = "AUDIO", colour = audioColour;
        else if (i == 7)
            text = "CLICK", colour = clickColour;
        else
            text = "MIDI", colour = midiColour;
        if (strip.source.text != text || strip.source.colour != colour)
        {
            strip.source.text = text;
            strip.source.colour = colour;
            strip.source.repaint();
        }
    }
    webServer.setLevels (webLevels, audioMask);

    SetlistPosition where;
    where.selectedSetlist = setlistStore->getSelected();
    const auto location = getPlayingLocation();
    where.setlist = location.setlist;
    where.row = location.row;
    where.resumeLabel = getResumeText().toStdString();
    where.remaining = getSetlistTimeLeft (&where.remainingApprox);
    webServer.setSetlistPosition (where);

    // Remote and controller changes reach the strips here, without notifications.
    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& strip = strips[i];
        const auto& state = states[i];
        if ((int) std::lround (strip.fader.getValue()) != state.volume)
            strip.fader.setValue (state.volume, juce::dontSendNotification);
        const auto volumeText = juce::String (state.volume);
        if (strip.value.getText() != volumeText)
            strip.value.setText (volumeText, juce::dontSendNotification);
        if (strip.button.getToggleState() != state.enabled)
            strip.button.setToggleState (state.enabled, juce::dontSendNotification);
    }

    pushChannelStateToWeb();
    controller.updateLeds (currentSong != nullptr);

    if (settingsDirty && ++settingsDirtyTicks >= 40)
    {
        settingsDirty = false;
        settingsDirtyTicks = 0;
        saveSettings();
    }

    updateNextButton();
}
