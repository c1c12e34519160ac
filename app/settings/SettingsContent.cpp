/*
 * Builds the five tabs of the settings dialog and keeps them in step with the audio device manager
 * and the main window's own widgets. Each build step creates a page's widgets, wires their
 * handlers and leaves a layout function that places them, so the building comes before the first
 * size is set. A user's change goes to the device manager, to a callback after the dialog's copy
 * of the context is updated, or to a main window widget whose handler does the work. In the other
 * direction a 300 ms timer re-reads the device, the MIDI lists and the status texts. While the
 * dialog refills its own boxes, the updating flag makes their handlers return without acting.
 */
#include "app/settings/SettingsContent.h"

#include "app/look/Palette.h"
#include "app/look/TavroLookAndFeel.h"
#include "app/settings/WebPort.h"
#include "app/shell/BuildDate.h"
#include "app/shell/TavroApplication.h"
#include "remote/WebServer.h"

namespace
{
    // The index is the family's row everywhere: the MIDI page uses all eight, the audio page only
    // the first seven for its stem outputs, since the click (index 7) has its own output row.
    const char* const familyNames[] = { "1 Drums", "2 Bass", "3 Guitars", "4 Keys", "5 Strings", "6 Winds", "7 Others", "8 Click" };
    // Same order as the transport array in assignment() and the defaults in resetAssignments():
    // row 2 is Next in all three. Reordering one alone would put a label beside another button's
    // number.
    const char* const transportNames[] = { "Play / Pause", "Stop", "Next", "Panic" };
    // What the web control key may consist of: letters, digits, "-" and "_", all of which a URL
    // carries without escaping.
    const char* const keyCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";

    // Falls back to the default font at the same height when the application's look and feel does
    // not exist, so the page can be built without it.
    juce::Font medium (float h)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return laf->mediumFont (h);
        return juce::Font (h);
    }

    juce::Font semiBold (float h)
    {
        if (auto* laf = TavroLookAndFeel::get())
            return laf->semiBoldFont (h);
        return juce::Font (h, juce::Font::bold);
    }

    // Whole steps only. Call this before setValue: a new slider's range is 0 to 10, so a stored
    // 120 would be clamped to 10 if the value came first.
    void styleValueSlider (juce::Slider& s, double min, double max)
    {
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 44, 24);
        s.setRange (min, max, 1.0);
    }

    void styleControllerBox (juce::Slider& s)
    {
        s.setSliderStyle (juce::Slider::IncDecButtons);
        s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 46, 26);
        // A MIDI controller number has seven bits, hence 0 to 127.
        s.setRange (0.0, 127.0, 1.0);
    }

    // The stored number behind one box of the assignment table. Column 0 is the fader and column 1
    // the on/off button, both with rows 0 to 7; any other column means the transport buttons, with
    // rows 0 to 3 only. For example row 3, column 2 gives the panic number. The row is not checked
    // here, so callers keep to these ranges. The pointer leads into the caller's assignments and
    // lasts as long as they do.
    std::atomic<int32_t>* assignment (MidiControlAssignments& a, int row, int column)
    {
        if (column == 0) return &a.faders[(size_t) row];
        if (column == 1) return &a.enables[(size_t) row];
        std::atomic<int32_t>* transport[] = { &a.play, &a.stop, &a.next, &a.panic };
        return transport[row];
    }

    juce::String currentAddress()
    {
        // False leaves out IPv6 addresses. The address is looked up at every call, so a change of
        // network shows the next time a text is made.
        return SettingsRules::reachableAddress (juce::IPAddress::getAllAddresses (false));
    }
}

// Turns on the device's outputs from the first one up to the limit of maxOutputs, so that a route
// can name any of them without reopening the device. It does nothing without an open device, which
// is also the state after a device failed to open.
void enableAllOutputs (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    juce::BigInteger all;
    all.setRange (0, std::min (SettingsRules::maxOutputs, device->getOutputChannelNames().size()), true);
    // Setting the setup again can restart the device and interrupt the sound, so a device that
    // already has exactly these channels is left alone.
    if (device->getActiveOutputChannels() == all)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    // With the default flag left on, the device manager would choose the channels itself and
    // ignore the mask set below.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = all;
    // True marks the setup as chosen by the user, so the device manager includes it in the state
    // it hands out for storing.
    deviceManager.setAudioDeviceSetup (setup, true);
}

//==============================================================================
ScrollPage::ScrollPage()
{
    // False: the viewport does not delete the content, which is a member of this page.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

// Runs the page's layout function, which places the widgets for a given width and returns the
// height they need. A page without one counts as height 0 and its content just fills the viewport.
void ScrollPage::resized()
{
    viewport.setBounds (getLocalBounds());
    // Laid out once at the full width to learn the height, then again at the
    // width the scroll bar leaves when the content is taller than the page.
    int width = viewport.getWidth();
    int height = layout ? layout (width) : 0;
    // Example: in a viewport 680 wide and 586 high, a layout that returns 742 is run again at 680
    // less the scroll bar's thickness. One that returns 506 keeps the full 680 and gets no scroll
    // bar.
    if (height > viewport.getHeight())
    {
        width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
        height = layout ? layout (width) : height;
    }
    // At least as high as the viewport, so that the content also covers the space below a short
    // page.
    content.setSize (width, juce::jmax (height, viewport.getHeight()));
}

//==============================================================================
SettingsContent::SettingsContent (const SettingsContext& c) : context (c)
{
    // The context was copied by the initialiser: the handlers change this copy and report the new
    // value through its callbacks, while its pointers still lead to the main window's widgets.
    if (auto* laf = TavroLookAndFeel::get())
        setLookAndFeel (laf);

    // Every builder leaves its layout function behind, so all of them run before setSize below,
    // which triggers the first resized().
    buildGeneral();
    buildSoundFont();
    buildAudio();
    buildMidi();
    buildTools();

    tabs.setTabBarDepth (38);
    tabs.setOutline (0);
    tabs.setIndent (0);
    // False in each addTab: the pages are members and the tab component must not delete them. This
    // order is also the numbering that selectTab takes, 0 for General to 4 for Tools.
    tabs.addTab ("General", Palette::background, &general, false);
    tabs.addTab ("Soundfont", Palette::background, &soundFontPage, false);
    tabs.addTab ("Audio", Palette::background, &audioPage, false);
    tabs.addTab ("Midi", Palette::background, &midiPage, false);
    tabs.addTab ("Tools", Palette::background, &toolsPage, false);
    addAndMakeVisible (tabs);

    // Takes over the main window's toggle states before the dialog is shown.
    syncToggles();
    // At this size the tabs get 640 - 16 = 624 pixels, of which the tab bar takes 38. The 586 left
    // hold the MIDI page (506) but not the audio page (742), which scrolls.
    setSize (700, 640);
    // Started last, so that the first callback finds every widget built.
    startTimer (300);
}

SettingsContent::~SettingsContent()
{
    // No callback may arrive while the members are being destroyed.
    stopTimer();
    // Lets go of the look and feel, which this component uses but does not own.
    setLookAndFeel (nullptr);
}

void SettingsContent::resized()
{
    // The margins are 10 at the sides and 8 above and below. The jmax keeps the size from going
    // negative while the dialog is smaller than its margins.
    tabs.setBounds (10, 8, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 16));
}

void SettingsContent::selectTab (int index)
{
    tabs.setCurrentTabIndex (index, true);
}

// Creates a right-aligned label for the left column. Like the other three makers below, it hands
// the new component to owned and returns a reference, which the page's layout function goes on
// using after the builder has returned.
juce::Label& SettingsContent::rowLabel (juce::Component& page, const juce::String& text)
{
    auto* l = new juce::Label ({}, text);
    owned.add (l);
    l->setJustificationType (juce::Justification::centredRight);
    page.addAndMakeVisible (l);
    return *l;
}

juce::Label& SettingsContent::header (juce::Component& page, const juce::String& text)
{
    auto* l = new juce::Label ({}, text);
    owned.add (l);
    l->setFont (semiBold (16.0f));
    l->setColour (juce::Label::textColourId, juce::Colours::white);
    l->setJustificationType (juce::Justification::centredLeft);
    page.addAndMakeVisible (l);
    return *l;
}

juce::Label& SettingsContent::note (juce::Component& page, const juce::String& text)
{
    auto* l = new juce::Label ({}, text);
    owned.add (l);
    l->setFont (medium (13.0f));
    l->setColour (juce::Label::textColourId, Palette::textDim);
    // Full scale means the text is not squeezed to fit its width but wraps within the height the
    // layout gives it: 40 pixels leave room for three lines of this 13 point font.
    l->setMinimumHorizontalScale (1.0f);
    l->setJustificationType (juce::Justification::topLeft);
    page.addAndMakeVisible (l);
    return *l;
}

juce::TextButton& SettingsContent::button (juce::Component& page, const juce::String& text, std::function<void()> onClick)
{
    auto* b = new juce::TextButton (text);
    owned.add (b);
    // The check lets a caller pass a callback that is not set: the button then shows but a click
    // does nothing.
    b->onClick = [onClick] { if (onClick) onClick(); };
    page.addAndMakeVisible (b);
    return *b;
}

//==============================================================================
void SettingsContent::buildGeneral()
{
    auto& keyLabel = rowLabel (general, "Web control key");

    // At most 32 characters; others are refused as they are typed.
    keyField.setInputRestrictions (32, keyCharacters);
    keyField.setFont (medium (17.0f));
    keyField.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    keyField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    keyField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    keyField.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    keyField.setIndents (10, 0);
    keyField.setJustification (juce::Justification::centredLeft);
    // False: filling in the stored key is not an edit and must not report one.
    keyField.setText (context.webControlKey, false);
    keyField.onTextChange = [this]
    {
        // Comes before the early return below, so the label matches the field after every reported
        // change.
        updateWebLabel();
        // A refused character still reports a change: store only a new key.
        if (keyField.getText() == context.webControlKey)
            return;
        context.webControlKey = keyField.getText();
        // The copy in the context is updated first, because the next change is compared with it.
        // An emptied field is passed on like any other text.
        if (context.setWebControlKey)
            context.setWebControlKey (context.webControlKey);
    };
    general.addAndMakeVisible (keyField);

    webLabel.setFont (medium (13.0f));
    webLabel.setColour (juce::Label::textColourId, Palette::textDim);
    webLabel.setMinimumHorizontalScale (1.0f);
    general.addAndMakeVisible (webLabel);
    // Reads the key from the field, so it has to follow keyField.setText above.
    updateWebLabel();

    // In the order of context.toggleButtons: entry i here is the text for the main window's button
    // i.
    const char* toggleTexts[] = { "Doubleclick starts playing", "Normalize based on drumchannel level",
                                  "Auto play next song in setlist", "Check for updates at startup" };
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        toggles[i].setButtonText (toggleTexts[i]);
        toggles[i].onClick = [this, i]
        {
            // The main window's own handler saves and applies the toggle;
            // onClick, not triggerClick, which would toggle it once more.
            if (auto* main = context.toggleButtons[i])
            {
                // The state is copied silently first, because the handler called next reads it
                // from the main window's button. Where the main window supplies no button, the
                // toggle changes only here and nothing is stored.
                main->setToggleState (toggles[i].getToggleState(), juce::dontSendNotification);
                if (main->onClick)
                    main->onClick();
            }
        };
        general.addAndMakeVisible (toggles[i]);
    }

    clickAtStartToggle.setToggleState (context.clickOnAtStart, juce::dontSendNotification);
    clickAtStartToggle.onClick = [this]
    {
        context.clickOnAtStart = clickAtStartToggle.getToggleState();
        if (context.setClickOnAtStart)
            context.setClickOnAtStart (context.clickOnAtStart);
    };
    general.addAndMakeVisible (clickAtStartToggle);

    updateButton.onClick = [this] { if (context.checkForUpdatesNow) context.checkForUpdatesNow(); };
    general.addAndMakeVisible (updateButton);

    infoLabel.setFont (medium (13.0f));
    infoLabel.setColour (juce::Label::textColourId, Palette::textDim);
    infoLabel.setJustificationType (juce::Justification::topLeft);
    infoLabel.setMinimumHorizontalScale (1.0f);
    general.addAndMakeVisible (infoLabel);
    updateInfo();

    // Unlike the other pages, this one is laid out in a plain rectangle and returns no height, so
    // it does not scroll.
    general.layout = [this, &keyLabel] (juce::Rectangle<int> r)
    {
        // A is the left edge of the control column and B its width. Labels end at A - 10, ten
        // pixels before their control. The casts cut off fractions, where the other pages round:
        // at 680 wide, 0.66 gives 448 here, not 449.
        const int W = r.getWidth(), A = (int) (0.3 * W), B = (int) (0.66 * W);
        keyLabel.setBounds (0, 18, A - 10, 28);
        keyField.setBounds (A, 18, B, 28);
        webLabel.setBounds (A, 50, B, 34);
        for (int i = 0; i < 4; ++i)
            toggles[(size_t) i].setBounds (A, 102 + 34 * i, B, 30);
        // Continues the 34 pixel steps of the four toggles above: 102 + 34 * 4 = 238. Another
        // toggle would have to move everything from here down.
        clickAtStartToggle.setBounds (A, 238, B, 30);
        updateButton.setBounds (A, 280, 190, 30);
        infoLabel.setBounds (A, 326, B, 80);
    };
}

void SettingsContent::buildSoundFont()
{
    auto& page = soundFontPage.content;
    auto& sfLabel = rowLabel (page, "SoundFont");
    // Only the first text; timerCallback() copies it again whenever the main window's button
    // changes.
    if (context.soundFontButton != nullptr)
        soundFontButton.setButtonText (context.soundFontButton->getButtonText());
    soundFontButton.onClick = [this]
    {
        // Runs the main window's own handler, so that choosing a SoundFont has one implementation.
        if (context.soundFontButton != nullptr && context.soundFontButton->onClick)
            context.soundFontButton->onClick();
    };
    page.addAndMakeVisible (soundFontButton);

    auto& soundHeader = header (page, "Soundfont player: sound");
    auto& reverbHeader = header (page, "Reverb");
    const char* sliderNames[] = { "Gain", "Room size", "Damping", "Width", "Level" };
    // Pointers to members let one loop wire five sliders: sliderNames[i], fields[i] and
    // synthSliders[i] belong together, so a new setting needs an entry at the same place in each,
    // and in ys below.
    int32_t SynthSettings::* fields[] = { &SynthSettings::gain, &SynthSettings::reverbRoom, &SynthSettings::reverbDamp,
                                          &SynthSettings::reverbWidth, &SynthSettings::reverbLevel };
    std::array<juce::Label*, 5> sliderLabels {};
    for (size_t i = 0; i < 5; ++i)
    {
        sliderLabels[i] = &rowLabel (page, sliderNames[i]);
        auto& s = synthSliders[i];
        styleValueSlider (s, 0.0, 100.0);
        s.setDoubleClickReturnValue (false, 0.0);
        // Set silently and before onValueChange exists, so that opening the dialog does not send
        // the settings out again.
        s.setValue (context.synth.*fields[i], juce::dontSendNotification);
        auto field = fields[i];
        // The slider is captured by reference, which holds because it is a member; the field is
        // captured by value, because the loop variable and the array are gone when the handler
        // runs.
        s.onValueChange = [this, &s, field]
        {
            context.synth.*field = (int32_t) std::lround (s.getValue());
            // The whole settings struct goes out at each change, with the other four values as
            // they stand in the context.
            if (context.setSynthSettings)
                context.setSynthSettings (context.synth);
        };
        page.addAndMakeVisible (s);
    }

    soundFontPage.layout = [this, &sfLabel, &soundHeader, &reverbHeader, sliderLabels] (int W)
    {
        const int A = juce::roundToInt (0.3 * W), B = juce::roundToInt (0.62 * W);
        sfLabel.setBounds (0, 18, A - 10, 28);
        soundFontButton.setBounds (A, 18, B, 28);
        soundHeader.setBounds (A, 66, B, 24);
        reverbHeader.setBounds (A, 134, B, 24);
        // Tops of the five sliders: the gain under the sound header, and the other four, 30 pixels
        // apart, under the reverb header at 134.
        const int ys[] = { 96, 164, 194, 224, 254 };
        for (size_t i = 0; i < 5; ++i)
        {
            sliderLabels[i]->setBounds (0, ys[i], A - 10, 28);
            synthSliders[i].setBounds (A, ys[i], B, 28);
        }
        return 298;
    };
}

void SettingsContent::buildAudio()
{
    // The rows come first and the contents last: refreshOutputChoices() fills the boxes and
    // selects what the device and the stored routes say, with updating set so that the handlers
    // wired in between stay quiet.
    addAudioRows();
    wireDeviceChoices();
    wireRouteChoices();
    wireClickDelay();
    refreshOutputChoices();
}

// The page's widgets in rows of a label and a control, and its layout.
void SettingsContent::addAudioRows()
{
    auto& audio = audioPage.content;
    struct Row { int y; juce::Label* label; juce::Component* control; int h; };
    std::vector<Row> rows;
    // Adds one row. An empty label text makes no label, which is how headers and notes go into the
    // same list as controls.
    auto add = [&] (int y, const juce::String& label, juce::Component& control, int h = 28)
    {
        rows.push_back ({ y, label.isEmpty() ? nullptr : &rowLabel (audio, label), &control, h });
        audio.addAndMakeVisible (control);
    };

    add (18, {}, header (audio, "Audio device"), 24);
    add (48, "Driver", driverChoice);
    add (82, "Output device", deviceChoice);
    add (116, "Sample rate", rateChoice);
    add (150, "Buffer size", bufferChoice);
    add (194, {}, header (audio, "Main output"), 24);
    add (224, "Main output", mainRouteChoice);
    add (268, {}, header (audio, "Click track (family 8)"), 24);
    add (298, "Click output", clickRouteChoice);
    add (332, "Click delay (ms)", clickDelaySlider);
    add (366, {}, note (audio, "Volume and on/off of the click: fader and R button 8. The delay only matters when playing to an external MIDI device."), 40);
    add (420, {}, header (audio, "Audio stems (.tavro): output per family"), 24);
    // The last of these rows starts at 450 + 34 * 6 = 654 and ends at 682, just above the note at
    // 688.
    for (int i = 0; i < 7; ++i)
        add (450 + 34 * i, familyNames[i], stemRouteChoices[(size_t) i]);
    add (688, {}, note (audio, "Only for audio stems; MIDI always plays through the SoundFont (or the MIDI out). A mono output plays left and right together."), 40);

    // The rows are captured by value, since the local vector is gone when the page is laid out.
    // The labels and controls they point to live as long as the dialog.
    audioPage.layout = [rows] (int W)
    {
        const int A = juce::roundToInt (0.3 * W), B = juce::roundToInt (0.62 * W);
        for (auto& r : rows)
        {
            if (r.label != nullptr)
                r.label->setBounds (0, r.y, A - 10, 28);
            r.control->setBounds (A, r.y, B, r.h);
        }
        return 742;
    };
}

// The driver, the device, the sample rate and the buffer size change the
// device manager's setup.
void SettingsContent::wireDeviceChoices()
{
    driverChoice.onChange = [this]
    {
        if (updating)
            return;
        context.deviceManager.setCurrentAudioDeviceType (driverChoice.getText(), true);
        // The new driver opens its device with channels of its own choosing, so all outputs are
        // turned on again before the route lists are built from them.
        enableAllOutputs (context.deviceManager);
        refreshOutputChoices();
    };
    deviceChoice.onChange = [this]
    {
        if (updating)
            return;
        applySetup ([this] (auto& setup)
        {
            setup.outputDeviceName = deviceChoice.getText();
            // Playback needs no input, so none is opened together with the new output.
            setup.inputDeviceName = {};
            // The channel mask in the setup belongs to the device being left and may not fit the
            // new one. The new one therefore opens with its default channels, and applySetup()
            // then turns on the rest.
            setup.useDefaultOutputChannels = true;
        });
        refreshOutputChoices();
    };
    rateChoice.onChange = [this]
    {
        // No refresh here: the next timer callback sees the new rate in the device signature and
        // selects what the device really runs at, which may differ from the choice.
        if (! updating)
            applySetup ([this] (auto& setup) { setup.sampleRate = rateChoice.getText().getDoubleValue(); });
    };
    bufferChoice.onChange = [this]
    {
        if (! updating)
            applySetup ([this] (auto& setup) { setup.bufferSize = bufferChoice.getText().getIntValue(); });
    };
}

// The boxes hold item ids, while the context and the callbacks use route codes. SettingsRules
// converts between them, and the kind passed here has to be the one refreshOutputChoices() fills
// the box with.
void SettingsContent::wireRouteChoices()
{
    mainRouteChoice.onChange = [this]
    {
        if (updating)
            return;
        context.mainRoute = SettingsRules::itemToCode (SettingsRules::RouteKind::main, mainRouteChoice.getSelectedId());
        if (context.setMainRoute)
            context.setMainRoute (context.mainRoute);
    };
    clickRouteChoice.onChange = [this]
    {
        if (updating)
            return;
        context.clickRoute = SettingsRules::itemToCode (SettingsRules::RouteKind::click, clickRouteChoice.getSelectedId());
        // Route and delay of the click share one callback, so each handler sends the other's
        // current value along; wireClickDelay() does the same.
        if (context.setClickRoute)
            context.setClickRoute (context.clickRoute, context.clickOffsetMs);
    };
    for (int i = 0; i < 7; ++i)
    {
        auto& choice = stemRouteChoices[(size_t) i];
        choice.onChange = [this, i, &choice]
        {
            if (updating)
                return;
            const int code = SettingsRules::itemToCode (SettingsRules::RouteKind::stem, choice.getSelectedId());
            context.stemRoutes[(size_t) i] = code;
            // i is the family counted from 0, so "1 Drums" is reported as 0 and "7 Others" as 6.
            if (context.setStemRoute)
                context.setStemRoute (i, code);
        };
    }
}

void SettingsContent::wireClickDelay()
{
    styleValueSlider (clickDelaySlider, -50.0, 300.0);
    // A double click on the slider returns the delay to 0 ms.
    clickDelaySlider.setDoubleClickReturnValue (true, 0.0);
    clickDelaySlider.setValue (context.clickOffsetMs, juce::dontSendNotification);
    clickDelaySlider.onValueChange = [this]
    {
        context.clickOffsetMs = (int) std::lround (clickDelaySlider.getValue());
        if (context.setClickRoute)
            context.setClickRoute (context.clickRoute, context.clickOffsetMs);
    };
}

void SettingsContent::buildMidi()
{
    auto& page = midiPage.content;
    // Collects pointers to the labels for the layout function, which captures the struct by value
    // because this local ends with the method.
    MidiPageLabels labels;
    labels.in = &rowLabel (page, "MIDI control in");
    labels.out = &rowLabel (page, "MIDI out");
    labels.led = &rowLabel (page, "Controller LEDs");
    wireMidiDeviceChoices();

    lastControllerLabel.setFont (medium (13.0f));
    lastControllerLabel.setColour (juce::Label::textColourId, Palette::textDim);
    lastControllerLabel.setJustificationType (juce::Justification::centredRight);
    page.addAndMakeVisible (lastControllerLabel);

    labels.ledNote = &note (page, "LEDs: set the nanoKONTROL2 LED mode to \"External\" in the Korg Kontrol Editor.");
    labels.assignHeader = &header (page, "Controller assignments (CC numbers)");
    auto columnHeader = [&] (const juce::String& text)
    {
        auto& l = note (page, text);
        l.setJustificationType (juce::Justification::centred);
        return &l;
    };
    labels.faderHeader = columnHeader ("Fader (volume)");
    labels.enableHeader = columnHeader ("R button (on/off)");
    labels.transportHeader = columnHeader ("Transport buttons");

    // Each family gets two boxes that differ only in the column, 0 for its fader and 1 for its
    // button.
    for (int i = 0; i < 8; ++i)
    {
        labels.families[(size_t) i] = &rowLabel (page, familyNames[i]);
        labels.families[(size_t) i]->setJustificationType (juce::Justification::centredLeft);
        wireAssignmentBox (faderBoxes[(size_t) i], i, 0);
        wireAssignmentBox (enableBoxes[(size_t) i], i, 1);
    }
    for (int i = 0; i < 4; ++i)
    {
        labels.transports[(size_t) i] = &rowLabel (page, transportNames[i]);
        labels.transports[(size_t) i]->setJustificationType (juce::Justification::centredLeft);
        wireAssignmentBox (transportBoxes[(size_t) i], i, 2);
    }

    resetButton.onClick = [this] { resetAssignments(); };
    page.addAndMakeVisible (resetButton);

    midiPage.layout = [this, labels] (int W) { return layOutMidiPage (labels, W); };
}

// The MIDI input, output and LED output choices, which follow the main window's.
void SettingsContent::wireMidiDeviceChoices()
{
    auto& page = midiPage.content;
    // Input, output, LEDs: the same order as midiChoices and as the array in syncMidiChoices().
    juce::ComboBox* mains[] = { context.midiInputChoice, context.midiOutputChoice, context.ledOutputChoice };
    for (size_t i = 0; i < 3; ++i)
    {
        auto* main = mains[i];
        midiChoices[i].onChange = [this, i, main]
        {
            // The main window's own handler opens the device and stores the choice.
            if (! updating && main != nullptr && main->getSelectedId() != midiChoices[i].getSelectedId())
                main->setSelectedId (midiChoices[i].getSelectedId(), juce::sendNotificationSync);
        };
        page.addAndMakeVisible (midiChoices[i]);
    }
    // Fills the three boxes for the first time.
    syncMidiChoices();
}

// A box of the controller assignments: row and column pick the number it shows and stores.
void SettingsContent::wireAssignmentBox (juce::Slider& box, int row, int column)
{
    styleControllerBox (box);
    // Read once, when the box is built: later changes to the assignments from elsewhere do not
    // move it. Without assignments the box stays at 0 and its edits go nowhere.
    if (context.controlAssignments != nullptr)
        box.setValue (assignment (*context.controlAssignments, row, column)->load(), juce::dontSendNotification);
    box.onValueChange = [this, &box, row, column]
    {
        if (context.controlAssignments == nullptr)
            return;
        // The numbers are atomics, so another thread can read one while it is being changed here
        // without a lock.
        assignment (*context.controlAssignments, row, column)->store ((int32_t) std::lround (box.getValue()));
        if (context.saveControllerSettings)
            context.saveControllerSettings();
    };
    midiPage.content.addAndMakeVisible (box);
}

void SettingsContent::resetAssignments()
{
    // In the order play, stop, next, panic; the same numbers are stored once more at the end of
    // this method.
    const int transport[] = { 41, 42, 44, 45 };
    for (int i = 0; i < 8; ++i)
    {
        // Synchronous, so each box that really changes has stored and saved its number through its
        // own handler before the next is set. Fader defaults run from 0 to 7, button defaults from
        // 64 to 71.
        faderBoxes[(size_t) i].setValue (i, juce::sendNotificationSync);
        enableBoxes[(size_t) i].setValue (64 + i, juce::sendNotificationSync);
    }
    for (int i = 0; i < 4; ++i)
        transportBoxes[(size_t) i].setValue (transport[i], juce::sendNotificationSync);

    // A box already at its default sends no change: store them all.
    if (auto* a = context.controlAssignments)
    {
        // This matters when the stored number was changed elsewhere: a box showing 3 over a stored
        // 20 ignores setValue (3), and only this loop brings the 20 back to 3.
        for (int i = 0; i < 8; ++i)
        {
            a->faders[(size_t) i] = i;
            a->enables[(size_t) i] = 64 + i;
        }
        a->play = 41; a->stop = 42; a->next = 44; a->panic = 45;
        if (context.saveControllerSettings)
            context.saveControllerSettings();
    }
}

int SettingsContent::layOutMidiPage (const MidiPageLabels& labels, int W)
{
    const int A = juce::roundToInt (0.3 * W), B = juce::roundToInt (0.62 * W);
    labels.in->setBounds (0, 18, A - 10, 28);
    labels.out->setBounds (0, 52, A - 10, 28);
    labels.led->setBounds (0, 86, A - 10, 28);
    // The input box is 84 narrower than the others to leave room for the controller text. At a
    // width of 680, A is 204 and B is 422: the box ends at 542 and the text runs from 546 to 626.
    midiChoices[0].setBounds (A, 18, B - 84, 28);
    lastControllerLabel.setBounds (A + B - 80, 18, 80, 28);
    midiChoices[1].setBounds (A, 52, B, 28);
    midiChoices[2].setBounds (A, 86, B, 28);
    labels.ledNote->setBounds (A, 116, B + 20, 20);
    labels.assignHeader->setBounds (A - 70, 154, B + 70, 24);
    // From here down the table has fixed columns that do not follow the width; it reaches to 460 +
    // 104 = 564.
    labels.faderHeader->setBounds (94, 186, 124, 18);
    labels.enableHeader->setBounds (220, 186, 124, 18);
    labels.transportHeader->setBounds (360, 186, 204, 18);
    for (int i = 0; i < 8; ++i)
    {
        const int y = 208 + 30 * i;
        labels.families[(size_t) i]->setBounds (0, y, 92, 28);
        faderBoxes[(size_t) i].setBounds (104, y, 104, 26);
        enableBoxes[(size_t) i].setBounds (230, y, 104, 26);
        // The four transport rows share the height of families 1 to 4, so they add nothing to the
        // page.
        if (i < 4)
        {
            labels.transports[(size_t) i]->setBounds (360, y, 92, 28);
            transportBoxes[(size_t) i].setBounds (460, y, 104, 26);
        }
    }
    resetButton.setBounds (104, 460, 250, 28);
    // The height ScrollPage compares with its viewport. It must stay below the last widget, here
    // the button ending at 488.
    return 506;
}

void SettingsContent::buildTools()
{
    // The callbacks are taken from the context as they are now: each button keeps its own copy, so
    // one set later would not reach it.
    auto& page = toolsPage.content;
    auto& h1 = header (page, "Create a .tavro file");
    auto& b1 = button (page, "Create a .tavro file from a folder...", context.openPackageMaker);
    auto& n1 = note (page, "Choose a folder with stems (1-drums.wav, ...), optionally with a MIDI file. Tavro shows what it found and saves a .tavro without compression.");
    auto& h2 = header (page, "Render MIDI files");
    auto& b2 = button (page, "Render MIDI files...", context.openRenderWindow);
    auto& n2 = note (page, "Turns MIDI files into audio, one family at a time, and saves a .tavro per song: with Tavro's own SoundFont, or by recording a hardware sound module or a software synth.");
    auto& h3 = header (page, "Backup");
    auto& b3 = button (page, "Back up all setlists...", context.backupSetlists);
    auto& b4 = button (page, "Restore from a backup...", context.restoreSetlists);
    auto& n3 = note (page, "Saves all setlists and songs (with names, transpose and volume) in one file, tavro.backup. The MIDI and .tavro files themselves are not in it: keep them in the same folders. Restoring replaces everything; songs that cannot be found are shown in red.");

    toolsPage.layout = [&] (int W)
    {
        const int A = juce::roundToInt (0.3 * W), B = juce::roundToInt (0.66 * W);
        h1.setBounds (A, 18, B, 24);
        b1.setBounds (A, 48, 320, 30);
        n1.setBounds (A, 86, B, 40);
        h2.setBounds (A, 150, B, 24);
        b2.setBounds (A, 180, 320, 30);
        n2.setBounds (A, 218, B, 40);
        h3.setBounds (A, 282, B, 24);
        b3.setBounds (A, 312, 190, 30);
        b4.setBounds (A + 200, 312, 190, 30);
        n3.setBounds (A, 350, B, 70);
        return 430;
    };
}

//==============================================================================
juce::StringArray SettingsContent::outputNames() const
{
    // With no open device the list is empty, and the route boxes are then built from no channel
    // names.
    if (auto* device = context.deviceManager.getCurrentAudioDevice())
        return device->getOutputChannelNames();
    return {};
}

// Changes one part of the setup and leaves the others as they are: the current setup is read,
// altered by the caller's function and set again. Outputs are turned on afterwards, because the
// device may have reopened with fewer channels.
void SettingsContent::applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    auto setup = context.deviceManager.getAudioDeviceSetup();
    change (setup);
    context.deviceManager.setAudioDeviceSetup (setup, true);   // an error shows in the next refresh
    enableAllOutputs (context.deviceManager);
}

// Empties and refills one route box without selecting anything; the caller sets the selection
// afterwards.
void SettingsContent::fillRouteChoices (const juce::StringArray& names, juce::ComboBox& box, bool withClickModes,
                                        bool withMainOutput)
{
    box.clear (juce::dontSendNotification);
    for (const auto& item : SettingsRules::routeItems (names, withClickModes, withMainOutput))
        box.addItem (item.text, item.id);
}

// Rebuilds the driver, device, rate, buffer and route boxes from the device manager and the stored
// routes. It runs at every timer callback as well as after a change, so it also picks up what was
// changed outside this dialog.
void SettingsContent::refreshOutputChoices()
{
    auto& dm = context.deviceManager;
    auto* device = dm.getCurrentAudioDevice();
    const auto setup = dm.getAudioDeviceSetup();
    const auto names = outputNames();

    const auto signature = SettingsRules::deviceSignature (dm.getCurrentAudioDeviceType(), setup.outputDeviceName,
                                                           device != nullptr ? device->getCurrentSampleRate() : 0.0,
                                                           device != nullptr ? device->getCurrentBufferSizeSamples() : 0,
                                                           names, context.mainRoute, context.clickRoute, context.stemRoutes);
    // Refilling a box empties it first, which would disturb a user who is just choosing from it,
    // so nothing happens while the signature is the same. Anything new that these boxes should
    // follow has to go into the signature, or its change would not show.
    if (signature == lastDeviceSignature)
        return;
    lastDeviceSignature = signature;
    // Counts the real rebuilds, not the calls.
    ++rebuilds;

    // Set until the method returns, on every way out, and then put back to its earlier value.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const auto none = juce::dontSendNotification;

    driverChoice.clear (none);
    const auto& types = dm.getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i)
    {
        // Ids start at 1 because a ComboBox uses id 0 for "nothing selected".
        driverChoice.addItem (types[i]->getTypeName(), i + 1);
        if (types[i]->getTypeName() == dm.getCurrentAudioDeviceType())
            driverChoice.setSelectedId (i + 1, none);
    }
    // With a single driver there is nothing to choose.
    driverChoice.setEnabled (types.size() > 1);

    deviceChoice.clear (none);
    if (auto* type = dm.getCurrentDeviceTypeObject())
    {
        // False asks for the output devices, not the inputs.
        const auto outputs = type->getDeviceNames (false);
        for (int i = 0; i < outputs.size(); ++i)
        {
            deviceChoice.addItem (outputs[i], i + 1);
            if (outputs[i] == setup.outputDeviceName)
                deviceChoice.setSelectedId (i + 1, none);
        }
    }

    rateChoice.clear (none);
    bufferChoice.clear (none);
    if (device != nullptr)
    {
        const auto rates = device->getAvailableSampleRates();
        for (int i = 0; i < rates.size(); ++i)
        {
            rateChoice.addItem (juce::String (juce::roundToInt (rates[i])), i + 1);
            // Both sides are rounded as the shown text is: a device reporting 44099.99 still
            // selects the entry "44100". An exact comparison of doubles could leave the box blank.
            if (juce::roundToInt (rates[i]) == juce::roundToInt (device->getCurrentSampleRate()))
                rateChoice.setSelectedId (i + 1, none);
        }
        const auto sizes = device->getAvailableBufferSizes();
        for (int i = 0; i < sizes.size(); ++i)
        {
            bufferChoice.addItem (juce::String (sizes[i]), i + 1);
            if (sizes[i] == device->getCurrentBufferSizeSamples())
                bufferChoice.setSelectedId (i + 1, none);
        }
    }

    using SettingsRules::RouteKind;
    // Fills one route box and selects the item for its stored code. Only the click gets the click
    // modes and only the stems get the main output as a choice. The flags have to agree with
    // routeItemsFor() for the same kind, or codeToItem() could return an id the box does not hold.
    auto show = [&] (juce::ComboBox& box, RouteKind kind, int code)
    {
        const auto items = SettingsRules::routeItemsFor (kind, names);
        fillRouteChoices (names, box, kind == RouteKind::click, kind == RouteKind::stem);
        box.setSelectedId (SettingsRules::codeToItem (kind, code, items), none);
    };
    show (mainRouteChoice, RouteKind::main, context.mainRoute);
    show (clickRouteChoice, RouteKind::click, context.clickRoute);
    for (size_t i = 0; i < stemRouteChoices.size(); ++i)
        show (stemRouteChoices[i], RouteKind::stem, context.stemRoutes[i]);
}

void SettingsContent::updateWebLabel()
{
    // Uses the text in the field, not the stored key, so the label follows the typing.
    webLabel.setText (SettingsRules::webLabelText (keyField.getText(), context.hostLabel, webPortSuffix(), currentAddress()),
                      juce::dontSendNotification);
}

void SettingsContent::updateInfo()
{
    // Address, port and memory use are read afresh at each timer callback, so the text follows
    // them while the dialog is open. The port is an atomic, read with load().
    const auto text = SettingsRules::infoText (TavroApplication::version, buildDateText(), currentAddress(),
                                               publishedWebPort.load(),
                                               SettingsRules::memoryText (SettingsRules::privateMemoryBytes()));
    if (infoLabel.getText() != text)
        infoLabel.setText (text, juce::dontSendNotification);
}

// Copies from the main window to the dialog, the opposite of the toggles' onClick. It sends no
// notification, so the main window's handlers do not run again.
void SettingsContent::syncToggles()
{
    for (size_t i = 0; i < toggles.size(); ++i)
        if (auto* main = context.toggleButtons[i])
            toggles[i].setToggleState (main->getToggleState(), juce::dontSendNotification);
}

void SettingsContent::syncMidiChoices()
{
    juce::ComboBox* mains[] = { context.midiInputChoice, context.midiOutputChoice, context.ledOutputChoice };
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    for (size_t i = 0; i < 3; ++i)
    {
        auto* main = mains[i];
        if (main == nullptr)
            continue;
        auto& copy = midiChoices[i];
        // Compares number, texts and ids, and refills only on a difference, since this runs at
        // every timer callback and clearing a box would lose its selection each time.
        bool same = copy.getNumItems() == main->getNumItems();
        for (int k = 0; same && k < main->getNumItems(); ++k)
            same = copy.getItemText (k) == main->getItemText (k) && copy.getItemId (k) == main->getItemId (k);
        if (! same)
        {
            copy.clear (juce::dontSendNotification);
            for (int k = 0; k < main->getNumItems(); ++k)
                copy.addItem (main->getItemText (k), main->getItemId (k));
        }
        // After the refill, because clear() has removed the selection. With nothing selected in
        // the main window the id is 0, which clears the selection here too.
        if (copy.getSelectedId() != main->getSelectedId())
            copy.setSelectedId (main->getSelectedId(), juce::dontSendNotification);
    }
}

void SettingsContent::timerCallback()
{
    // Before the enabling below: a rebuild enables the driver box by the number of drivers alone,
    // and the loop then has the last word while a render holds the device.
    refreshOutputChoices();
    updateInfo();

    // A hardware render or calibration holds the device: a change here would
    // empty its input, and closing it would undo the change.
    const bool engineOpen = context.renderEngineOpen && context.renderEngineOpen();
    // All four boxes are off while the engine is open. Otherwise the device, rate and buffer boxes
    // are on, and the driver box only when there is more than one driver.
    for (auto* c : { &driverChoice, &deviceChoice, &rateChoice, &bufferChoice })
        c->setEnabled (! engineOpen && (c != &driverChoice || context.deviceManager.getAvailableDeviceTypes().size() > 1));

    if (context.lastControllerText)
    {
        const auto text = context.lastControllerText();
        if (lastControllerLabel.getText() != text)
            lastControllerLabel.setText (text, juce::dontSendNotification);
    }

    if (context.soundFontButton != nullptr && soundFontButton.getButtonText() != context.soundFontButton->getButtonText())
        soundFontButton.setButtonText (context.soundFontButton->getButtonText());

    syncMidiChoices();
}

// Does the timer's work at once, for a caller that cannot wait up to 300 ms for the next callback.
void SettingsContent::tick()
{
    timerCallback();
}

//==============================================================================
AudioSettingsWindow::AudioSettingsWindow (std::unique_ptr<SettingsContent> content)
    : ToolWindow ("Settings", content.release())
{
}
