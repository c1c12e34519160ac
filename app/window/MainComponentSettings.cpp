// The settings window: the record it receives and the work behind each of
// its callbacks.

#include "app/window/MainComponent.h"
#include "app/settings/AtomicSettingsFile.h"
#include "app/settings/SettingsContent.h"

// Opens the settings window and connects it to the main window. A SettingsContext carries the
// current values, pointers to controls that live in the main window, and callbacks for changes. A
// setter typically applies its value to the running program first and then stores it, so a change
// is heard without a restart. One settings window exists at a time, and a second request brings it
// to the front.
void MainComponent::showAudioSettings()
{
    if (settingsWindow != nullptr)
    {
        settingsWindow->toFront (true);
        return;
    }

    // Captured by the callbacks below in place of this: once the main window is gone they do
    // nothing or return an empty value.
    auto safe = SafePointer<MainComponent> (this);
    SettingsContext c { deviceManager };
    // These are the main window's own controls, not copies, so they must outlive the settings
    // content that shows them.
    c.midiInputChoice = &controller.inputBox();
    c.midiOutputChoice = &midiOutputBox;
    c.ledOutputChoice = &controller.ledBox();
    c.soundFontButton = &soundFontButton;
    c.toggleButtons = { &directPlayToggle, &normalizeToggle, &autoNextToggle, &updateCheckToggle };
    c.checkForUpdatesNow = [safe] { if (safe != nullptr) safe->checkForUpdates (true); };
    c.lastControllerText = [safe]
    {
        return safe != nullptr ? SettingsRules::lastControllerText (safe->lastControllerNumber.load(),
                                                                    safe->lastControllerValue.load())
                               : juce::String();
    };
    c.webControlKey = remote.controlKey();
    c.setWebControlKey = [safe] (const juce::String& key)
    {
        if (safe == nullptr)
            return;
        safe->remote.setControlKey (key);
        safe->storeSetting ("webControlKey", key);
    };
    c.controlAssignments = &controlAssignments;
    c.saveControllerSettings = [safe] { if (safe != nullptr) safe->saveControllerSettings(); };
    // A snapshot for the initial display; changes come back through setSynthSettings.
    c.synth = mixer.getSynthSettings();
    c.setSynthSettings = [safe] (const SynthSettings& s)
    {
        if (safe == nullptr)
            return;
        safe->mixer.setSynthSettings (s);
        // The Mixer already has the new settings, so without a store they still hold for this
        // session. The five values are set together and saved once.
        if (auto* props = safe->store())
        {
            props->setValue ("synth.gain", s.gain);
            props->setValue ("synth.reverbRoom", s.reverbRoom);
            props->setValue ("synth.reverbDamp", s.reverbDamp);
            props->setValue ("synth.reverbWidth", s.reverbWidth);
            props->setValue ("synth.reverbLevel", s.reverbLevel);
            AtomicSettingsFile::saveIfNeeded (*props);
        }
    };
    c.mainRoute = mainRoute.load();
    c.setMainRoute = [safe] (int code)
    {
        if (safe == nullptr)
            return;
        // The audio callback loads this atomic for each block, so the new route takes effect at
        // the next block without a lock.
        safe->mainRoute = code;
        safe->storeSetting ("main.route", code);
    };
    c.clickRoute = clickRoute.load();
    c.clickOffsetMs = clickDelayMs;
    c.setClickRoute = [safe] (int code, int offsetMs)
    {
        if (safe == nullptr)
            return;
        // Route and offset arrive together but go different ways: the audio callback reads the
        // route, while the Mixer has to be told the offset.
        safe->clickDelayMs = offsetMs;
        safe->clickRoute = code;
        safe->mixer.setClickDelayMs (offsetMs);
        if (auto* props = safe->store())
        {
            props->setValue ("click.route", code);
            props->setValue ("click.offsetMs", offsetMs);
            AtomicSettingsFile::saveIfNeeded (*props);
        }
    };
    for (size_t i = 0; i < c.stemRoutes.size(); ++i)
        c.stemRoutes[i] = stemRoutes[i].load();
    c.setStemRoute = [safe] (int family, int code)
    {
        // Families run from 0 to 6. The check must precede the cast below, which would turn -1
        // into a huge index.
        if (safe == nullptr || family < 0 || family >= 7)
            return;
        safe->stemRoutes[(size_t) family] = code;
        // Each family has its own key: family 3 is stored as "stem.route.3".
        safe->storeSetting ("stem.route." + juce::String (family), code);
    };
    c.openPackageMaker = [safe] { if (safe != nullptr) safe->showTavroMaker(); };
    c.openRenderWindow = [safe] { if (safe != nullptr) safe->showRenderWindow(); };
    c.clickOnAtStart = clickOnAtStart;
    c.setClickOnAtStart = [safe] (bool on)
    {
        if (safe == nullptr)
            return;
        safe->clickOnAtStart = on;
        safe->storeSetting ("click.onAtStart", on);
    };
    c.backupSetlists = [safe] { if (safe != nullptr) safe->backupSetlists(); };
    c.restoreSetlists = [safe] { if (safe != nullptr) safe->restoreSetlists(); };
    c.renderEngineOpen = [safe] { return safe != nullptr && safe->renderEngineOpen(); };
    c.hostLabel = juce::String (getWebHostLabel());

    auto content = std::make_unique<SettingsContent> (c);
    // Taken before the content moves into the window, because content is empty after std::move.
    auto weak = juce::Component::SafePointer<SettingsContent> (content.get());
    // Stays set after the window closes; the weak pointer is null by then and the call does
    // nothing. The next opening replaces it.
    onTogglesChanged = [weak]
    {
        if (weak != nullptr)
            weak->syncToggles();
    };

    auto* window = new AudioSettingsWindow (std::move (content));
    window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    window->setVisible (true);
    settingsWindow = window;
}

// Finds the content through the open window. Both casts give null on a mismatch, so a closed
// window or one with other content yields nullptr, which callers must check.
SettingsContent* MainComponent::settingsContent() const
{
    if (auto* window = dynamic_cast<juce::DialogWindow*> (settingsWindow.getComponent()))
        return dynamic_cast<SettingsContent*> (window->getContentComponent());
    return nullptr;
}
