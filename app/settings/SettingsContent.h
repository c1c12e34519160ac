#pragma once

#include "app/look/ToolWindow.h"

#include "app/settings/SettingsContext.h"
#include "app/settings/SettingsRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A page laid out by a function of its bounds. */
class SettingsPage : public juce::Component
{
public:
    std::function<void (juce::Rectangle<int>)> layout;
    void resized() override  { if (layout) layout (getLocalBounds()); }
};

/** A page whose content scrolls vertically; layout places the widgets for
    a width and returns the content's height. */
class ScrollPage : public juce::Component
{
public:
    ScrollPage();
    juce::Component content;
    std::function<int (int)> layout;
    void resized() override;

private:
    juce::Viewport viewport;   // last: destroyed first, it only shows the content
};

/** The five pages of the settings window. Message thread; a 300 ms timer
    keeps the pages in step with the main window and the audio device.
*/
class SettingsContent : public juce::Component, private juce::Timer
{
public:
    explicit SettingsContent (const SettingsContext&);
    ~SettingsContent() override;

    void resized() override;

    void refreshOutputChoices();
    void updateInfo();
    void updateWebLabel();
    void syncToggles();

    /** Selects a tab (0 General .. 4 Tools), with notification. */
    void selectTab (int index);
    juce::TabbedComponent& getTabs()  { return tabs; }
    /** One step of the 300 ms refresh, at once (tests). */
    void tick();

    /** Clears the box and fills it with the route items for the output names. */
    static void fillRouteChoices (const juce::StringArray& outputNames, juce::ComboBox&, bool withClickModes,
                                  bool withMainOutput);

    // The widgets, for tests.
    juce::TextEditor keyField;
    juce::Label webLabel, infoLabel, lastControllerLabel;
    std::array<juce::ToggleButton, 4> toggles;
    juce::ToggleButton clickAtStartToggle { "Click track on at startup" };
    juce::ComboBox driverChoice, deviceChoice, rateChoice, bufferChoice, mainRouteChoice, clickRouteChoice;
    std::array<juce::ComboBox, 7> stemRouteChoices;
    juce::Slider clickDelaySlider;
    std::array<juce::Slider, 5> synthSliders;
    std::array<juce::Slider, 8> faderBoxes, enableBoxes;
    std::array<juce::Slider, 4> transportBoxes;
    std::array<juce::ComboBox, 3> midiChoices;
    juce::TextButton resetButton { "Reset to nanoKONTROL2 defaults" }, soundFontButton;
    int rebuilds = 0;   // how often refreshOutputChoices rebuilt the audio choices

private:
    void timerCallback() override;
    // The pages, each built once by the constructor.
    void buildGeneral();
    void buildSoundFont();
    void buildAudio();
    void addAudioRows();
    void wireDeviceChoices();
    void wireRouteChoices();
    void wireClickDelay();
    void buildMidi();
    void wireMidiDeviceChoices();
    void wireAssignmentBox (juce::Slider& box, int row, int column);
    void resetAssignments();
    void buildTools();

    // The labels of the Midi page, which its layout places.
    struct MidiPageLabels
    {
        juce::Label *in = nullptr, *out = nullptr, *led = nullptr, *ledNote = nullptr, *assignHeader = nullptr;
        juce::Label *faderHeader = nullptr, *enableHeader = nullptr, *transportHeader = nullptr;
        std::array<juce::Label*, 8> families {};
        std::array<juce::Label*, 4> transports {};
    };
    int layOutMidiPage (const MidiPageLabels&, int width);

    juce::Label& rowLabel (juce::Component& page, const juce::String& text);
    juce::Label& header (juce::Component& page, const juce::String& text);
    juce::Label& note (juce::Component& page, const juce::String& text);
    juce::TextButton& button (juce::Component& page, const juce::String& text, std::function<void()> onClick);
    void applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);
    juce::StringArray outputNames() const;
    void syncMidiChoices();

    SettingsContext context;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    SettingsPage general;
    ScrollPage soundFontPage, audioPage, toolsPage, midiPage;
    juce::OwnedArray<juce::Component> owned;
    juce::TextButton updateButton { "Check for updates now" };
    juce::String lastDeviceSignature;
    bool updating = false;
    juce::String lastAddress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsContent)
};

/** The "Settings" window: not modal, deleted by its close button and by
    Escape. Message thread. */
class AudioSettingsWindow : public ToolWindow
{
public:
    explicit AudioSettingsWindow (std::unique_ptr<SettingsContent>);
};
