#pragma once

#include "app/look/BeatIndicator.h"
#include "app/window/DevFrameRecorder.h"
#include "app/setlists/DropListBox.h"
#include "app/look/LoadingOverlay.h"
#include "app/controller/ControllerInput.h"
#include "app/window/ChannelTable.h"
#include "app/window/ControllerWiring.h"
#include "app/window/RemoteWiring.h"
#include "app/window/ResponderWiring.h"
#include "engine/MidiDevices.h"
#include "engine/MidiOutSink.h"
#include "app/setlists/SetlistLists.h"
#include "app/setlists/SetlistModel.h"
#include "app/look/SmallWidgets.h"
#include "engine/SongInfoScanner.h"
#include "app/update/UpdatePill.h"
#include "app/update/UpdateChecker.h"
#include "engine/AudioBlockRenderer.h"
#include "engine/Mixer.h"
#include "engine/PackageLoader.h"
#include "engine/TransportLogic.h"
#include "remote/MdnsResponder.h"
#include "remote/WebServer.h"
#include "render/RenderEngine.h"
#include "render/RenderJob.h"
#include "render/RenderPrefs.h"
#include "render/RenderStatus.h"
#include "song/MidiFileReader.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The content of the main window and the controller of the desktop
    application: it owns the playback engine, the network side, the MIDI
    devices, the setlists, the settings store and the window's worker threads,
    and builds and wires every widget of the main window. The web server's,
    the responder's and the controller's wiring live in helpers it owns.

    Created and deleted on the message thread by the main window; everything
    here runs there unless a comment says otherwise.
*/
class SettingsContent;

class MainComponent : public juce::AudioAppComponent,
                      public juce::FileDragAndDropTarget,
                      public juce::DragAndDropContainer,
                      public juce::KeyListener,
                      public juce::Timer,
                      public SetlistListHost
{
public:
    // The setlist model's types, by the names the window's files use.
    using SongEntry = ::SongEntry;
    using Setlist = ::Setlist;

    MainComponent();
    ~MainComponent() override;

    /** Loads a file named on the command line, not bound to a setlist; it waits for Play. */
    void openFile (const juce::File& file);

    /** A one-button message box without onOk, an OK/Cancel question with it. */
    void confirmDialog (const juce::String& title, const juce::String& message,
                        const juce::String& okText, std::function<void()> onOk);

    /** The backup of all setlists (the settings window and remote commands
        ask for it): a save chooser, then the file written with the extension
        ".backup"; an alert when that failed. */
    void backupSetlists();
    void backupToChosenFile (const juce::File& chosen);
    bool writeBackup (const juce::File& target);
    /** An open chooser, a check that the file is a backup, a question, then
        every setlist replaced by the backup's. */
    void restoreSetlists();
    void restoreFromChosenFile (const juce::File& chosen);
    void applyBackup (const juce::XmlElement& root);

    //==============================================================================
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Audio device thread.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    void timerCallback() override;

    //==============================================================================
    // The setlist and song lists' requests: each asks first where needed, edits
    // the store, then refreshes the lists and saves.
    SetlistStore& getSetlistStore() override;
    bool isPlayingSetlist (int setlist) override;
    bool isPlayingSong (int row) override;
    void setlistSelected (int row) override;
    void addSetlist() override;
    void duplicateSetlist (int index) override;
    void renameSetlist (int index) override;
    void clearSetlist (int index) override;
    void removeSetlistAt (int index) override;
    void moveSetlist (int from, int insertBefore) override;
    void activateSong (int row) override;
    void songFilesAdded() override;
    void moveSongs (const juce::Array<int>& rows, int insertBefore) override;
    void moveSongsToSetlist (const juce::Array<int>& rows, int targetSetlist, bool copy) override;
    void removeSongs (const juce::Array<int>& rows) override;
    void renameSong (int row) override;
    void restoreFileNames (const juce::Array<int>& rows) override;
    void setTransposeForRows (const juce::Array<int>& rows, int semitones) override;
    void setVolumeForRows (const juce::Array<int>& rows, int dB) override;

    //==============================================================================
    /** The text of the SoundFont button for a file name: whole up to 27
        characters, else its first 24 and "...". */
    static juce::String soundFontButtonText (const juce::String& fileName);

    /** One 50 ms step of a family meter: the peak's level from -48 dB (0)
        to 0 dB (1), falling by a factor 0.82 minus 0.01 per tick. */
    static float nextShownLevel (float previousShown, float peak);

    /** The remote page on this computer, with the control key when asked and set. */
    static juce::String remotePageAddress (const std::string& portSuffix, const juce::String& controlKey, bool withKey);

    /** The host label the multicast-DNS responder answers for, a numbered one
        when another computer holds the setting's (the window title and the
        settings show it); the setting's while the responder does not run. */
    std::string getWebHostLabel() const  { return responder.hostLabel(); }

    /** The controller input to open: the stored identifier when the key
        exists (also when empty), else the first device named like "nanokontrol". */
    static juce::String chooseControllerInput (bool keyExists, const juce::String& storedIdentifier,
                                               const std::vector<MidiDevices::Device>& devices);

    //==============================================================================
    // The MIDI controller and devices, for the settings window and tests.

    /** Writes the twenty assignment keys and saves the settings when they changed. */
    void saveControllerSettings();
    /** A device box: choosing in it stores the choice and reopens the device. */
    juce::ComboBox& deviceBox (ControllerInput::Box);
    /** Runs "play", "stop", "next" or "panic" as the controller's buttons do. */
    void runControllerCommand (const juce::String& name);

    //==============================================================================
    // The update check (MainComponentUpdate.cpp), message thread.

    /** The result of a check: message boxes for a manual one, the pill and
        the pending version for a newer one not skipped. */
    void handleUpdateResult (const UpdateChecker::Result&, const juce::String& currentVersion, bool manual);
    /** "Download", "Later" and "Skip this version" for the pending version. */
    void showUpdateDialog();
    const juce::String& pendingUpdateVersion() const  { return updateVersion; }
    UpdatePill& getUpdatePill()                        { return updatePill; }
    /** Where checks ask; tests point it at a server of their own. */
    void setUpdateFeed (const UpdateChecker::Feed& feed)  { updateFeed = feed; }

    /** Opens the package maker, or brings the open one to the front. */
    void showTavroMaker();
    juce::Component* getPackageMakerWindow() const  { return packageMakerWindow.getComponent(); }
    /** Builds of closed maker windows, joined at shut-down. */
    std::vector<std::unique_ptr<juce::Thread>> makerWorkers;
    /** Opens the song search, or brings the open one to the front. */
    void showSongSearch();
    /** Opens the settings window, or brings the open one to the front. */
    void showAudioSettings();
    /** The open settings window's content, null without one. */
    SettingsContent* settingsContent() const;
    juce::Component* getSettingsWindow() const  { return settingsWindow.getComponent(); }
    juce::Component* getSongSearchWindow() const  { return songSearchWindow.getComponent(); }

    // Rendering (MainComponentRenderStart.cpp).

    /** Opens the render window, or brings the open one to the front. */
    void showRenderWindow();
    /** Opens the levels and delay window, or brings it to the front. */
    void showRenderCalibration();
    /** Starts a render job from the window's options; an error text, empty on success. */
    juce::String startRender (const RenderOptions& options);
    /** Writes the ten render keys and saves the settings file. */
    void saveRenderPrefs();
    /** True while the render engine has the audio device switched. */
    bool renderEngineOpen() const noexcept;
    /** The preferences the render window starts from. */
    const RenderPrefs& getRenderPrefs() const noexcept  { return renderPrefs; }
    /** The running job's status, else the last finished job's until the next start. */
    RenderStatus getRenderStatus() const  { return renderJob != nullptr ? renderJob->getStatus() : lastRenderStatus; }
    /** True while a job exists, until the timer has collected the finished one. */
    bool renderJobExists() const noexcept  { return renderJob != nullptr; }

private:
    class CapsuleBackdrop : public juce::Component
    {
    public:
        CapsuleBackdrop() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;
    };

    /** Calls a stored callback when the audio device changes. */
    class DeviceListener : public juce::ChangeListener
    {
    public:
        std::function<void()> onChange;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { if (onChange) onChange(); }
    };

    using SetlistModel = SetlistListModel;
    using SongModel = SongListModel;
    using ChannelModel = ChannelTableModel;

    /** The request of a song being loaded (a package while it opens). */
    struct PendingLoad
    {
        juce::File file;
        bool fromSetlist = false;
        bool hasEntry = false;
        SongEntry entry;
        int row = -1;
        int setlist = -1;
        bool outOfOrder = false;
    };

    /** Where the show stands: a setlist row, or the resume point. */
    using PlayingLocation = TransportLogic::Location;

    /** The setlists as the transport's decisions see them, against the loaded file. */
    class SetlistView : public TransportLogic::Setlists
    {
    public:
        explicit SetlistView (const MainComponent& o) : owner (o) {}
        int count() const override;
        int songCount (int setlist) const override;
        bool isLoadedFile (int setlist, int row) const override;
        double length (int setlist, int row) const override;
    private:
        const MainComponent& owner;
    };

    struct FamilyStrip
    {
        juce::TextButton button;
        juce::Label value;
        SourcePill source;
        LevelMeter meter;
        float shownLevel = 0.0f;
        float lastDrawnLevel = -1.0f;
        juce::Slider fader;
    };

    //==============================================================================
    // The constructor's steps, in their order: settings, network, devices,
    // then the widgets, which are added (and so stacked) in this order.
    juce::PropertiesFile* openSettings();
    void connectNetwork (const juce::PropertySet*);
    void wireDeviceBoxes (const juce::PropertySet*);
    void readPlaybackSettings (const juce::PropertySet*);
    void openMidiDevices();
    void setUpWidgets();
    void showSetlists();
    void connectListControls();
    void setUpChannelTable();
    void listenForKeys();
    void openAudioDevice (const juce::PropertySet*);
    void loadStartupSoundFont (const juce::PropertySet*);
    void setUpStatusWidgets();
    void startBackgroundWork();
    void setUpLoadingOverlay();

    // setUpWidgets' steps.
    void setUpSettingsButtons();
    void setUpStrip (int index);
    void setUpSongDisplay();
    void setUpTransportButtons();
    void setUpStepButtons();
    void setUpToolButtons();
    void setUpListHeaders();
    /** The transpose and volume capsules' backdrops behind their buttons. */
    void layerStepCapsules();
    void setUpListControls();
    void styleButton (juce::Button&, juce::Colour background, juce::Colour onColour);
    void progressDragStarted();
    void progressDragEnded();
    void openRemotePage();
    void enableAllOutputs();
    void audioDeviceChanged();
    void refillMidiDeviceChoices();
    void toggleChanged (juce::ToggleButton& toggle);
    juce::PropertiesFile* store();

    /** The framework's asynchronous alert with a warning icon. */
    static void showWarning (const juce::String& title, const juce::String& text);

    /** Sets one key and saves the store at once when that changed it. */
    void storeSetting (const juce::String& key, const juce::var& value);
    void storeSetting (const juce::String& key, const juce::XmlElement* xml);

    /** Runs a remote command (RemoteCommands.cpp). */
    class RemoteActions;
    void executeRemoteCommand (const std::string& command);

    // Start-up and saving: render preferences, the playback output's box, settings.
    void loadRenderPrefs();
    void fillMidiOutputChoices();
    void pushChannelStateToWeb();
    void loadSettings();
    void saveSettings();
    void refreshSongList();
    void refreshSetlistList();
    /** After an edit of the setlists: shows them again and saves. */
    void setlistsChanged();
    /** Runs an edit of the setlists on where the show stands; when it changed
        something, takes the show's new state, refreshes and saves. */
    bool editSetlists (const std::function<bool (TransportLogic::Show&)>& edit);
    /** Takes where the show stands after a setlist edit moved or forgot rows. */
    void takeEditedShow (const TransportLogic::Show&);
    /** A text question; the trimmed answer goes to onName when accepted. */
    void askForName (const juce::String& title, const juce::String& current,
                     std::function<void (const juce::String&)> onName);
    /** A renamed entry of the loaded song renames the song on show. */
    void updatePlayingTitle (const SongEntry& entry);
    /** The entry at a row of the selected setlist, null when there is none. */
    const SongEntry* selectedEntry (int row) const;
    /** After an edit of song rows: the loaded song's entry among them goes to
        onLoadedSong, then the list repaints and the settings are saved. */
    void rowsEdited (const juce::Array<int>& rows, const std::function<void (const SongEntry&)>& onLoadedSong);
    void scanSongInfo();
    void checkForUpdates (bool userAsked);
    void chooseSongFiles();

    // The playback output and the MIDI device list (MainComponentController.cpp).
    void openMidiOutput();
    /** Closes the devices that left the system, so a refill opens them again. */
    void closeGoneDevices();
    void collectStaleSongFiles (const Setlist& setlist, std::vector<juce::File>& list) const;
    void applySongInfo (const juce::File& file, const SongInfoScanner::Info& info);
    void updateChannelTable();

    //==============================================================================
    // Transport and song loading (the transport's file in engine/).

    /** Loads a song and never starts it; a package opens on the loader thread. */
    void loadMidiFile (const juce::File& file, bool fromSetlist, const SongEntry* entry, int row, int setlist, bool outOfOrder);
    /** False when the MIDI file could not be read: the previous song stays. */
    bool applyLoadedSong (const PendingLoad& request, const juce::File& midiFile, std::shared_ptr<StemSet> stems, bool hasTiming);
    void handlePackageLoaded (int loaderId);
    void cancelPackageLoad();
    void hideLoadingOverlay();
    void togglePlay();
    void stopPlayback();
    void playNext();
    void playQueuedEntry (bool play);
    void playSongAt (int setlist, int row, int mode);
    void playEntry (const SongEntry& entry, bool play);
    void loadSetlistSong (int setlist, int row, bool play);
    void loadRowInOrder (int setlist, int row);
    void rememberResumePoint();
    void restoreResumeSelection();
    juce::String getResumeText() const;
    int findPlayingRow() const;
    PlayingLocation getPlayingLocation() const;
    double getSetlistTimeLeft (bool* incomplete) const;
    const SongEntry* getUpcomingEntry() const;
    void collectFinishedRenderJob();   // timer: keeps a finished job's status, deletes the job
    SongEntry* playingEntry();   // the loaded setlist row's entry, null when none
    TransportLogic::Show showState() const;
    void takeShowState (const TransportLogic::Show&);
    TransportLogic::View viewState() const;
    int selectedSongRow() const;
    void updateTransport();
    void updateNextLabel();
    void updateTimeLeftLabel();
    void updateNextButton();
    void updateChannelNames (const std::array<std::string, 8>& labels);
    void setPlayButtonText (bool running);
    double loadRate() const;
    void reopenPackageAtDeviceRate();
    void loadMidi();
    void selectSoundFont();
    void loadSoundFont (const juce::File& file);

    /** The song's transpose (-12..+12, 0 with stems) and volume (-24..+12 dB),
        stored into the playing setlist entry when asked. */
    void setTranspose (int semitones, bool storeInEntry);
    void setSongVolume (int dB, bool storeInEntry);

    //==============================================================================
    // Members in their order of construction.
    std::unique_ptr<SetlistStore> setlistStore;

    std::array<juce::Rectangle<int>, 8> stripBounds;
    juce::Rectangle<int> transposeGroupBounds, volumeGroupBounds;
    CapsuleBackdrop transposeBackdrop, volumeBackdrop;

    WebServer webServer;
    MdnsResponder mdnsResponder;
    MidiFileReader midiFileReader;
    Mixer mixer;
    RemoteWiring remote { webServer, mixer, *this, [this] (const std::string& command) { executeRemoteCommand (command); } };
    ResponderWiring responder { mdnsResponder };

    std::shared_ptr<const Song> currentSong;
    double deviceSampleRate = 48000.0;

    // Read by the audio thread while the message thread writes them.
    std::atomic<bool> deviceReady { false };
    std::atomic<bool> songLoaded { false };     // currentSong is set

    juce::Label controlInputLabel { {}, "MIDI control in" };
    juce::Label midiOutputLabel { {}, "MIDI Out" };
    juce::ComboBox midiOutputBox;
    juce::Label soundFontLabel { {}, "SoundFont" };
    juce::TextButton soundFontButton { "Select SoundFont..." };
    juce::TextButton settingsButton { "Settings" };
    juce::TooltipWindow tooltipWindow { this, 400 };

    std::array<FamilyStrip, 8> strips;

    juce::Label titleLabel, nextLabel, timeLeftLabel;
    BeatIndicator beatIndicator;
    juce::Label positionLabel, lengthLabel;
    juce::Slider progressSlider;

    juce::TextButton playButton { "Play" }, stopButton { "Stop" }, nextButton { "Next" };
    juce::TextButton transposeDown { juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) };
    juce::Label transposeValue;
    juce::TextButton transposeUp { "+" };
    juce::TextButton volumeDown { juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) };
    juce::Label volumeValue;
    juce::TextButton volumeUp { "+" };
    juce::TextButton panicButton { "Panic" }, lyricsButton { "Lyrics" }, channelsButton { "Channels" };

    juce::Label setlistsHeader, songsHeader;
    DropListBox setlistList, songList;

    juce::TextButton newSetlistButton { "+" };
    juce::ToggleButton directPlayToggle { "Direct Play" }, normalizeToggle { "Normalize" },
                       autoNextToggle { "Auto Next" }, updateCheckToggle;
    juce::TextButton addSongsButton { "+" };
    IconButton searchButton { IconButton::search }, openButton { IconButton::folder };

    juce::TableListBox channelTable;

    std::unique_ptr<SetlistModel> setlistModel;
    std::unique_ptr<SongModel> songModel;
    std::unique_ptr<ChannelModel> channelModel;

    juce::ApplicationProperties settings;

    juce::File currentFile;
    juce::String currentTitle;
    juce::File soundFontFile;

    std::atomic<bool> transportRunning { false };

    std::atomic<int> mainRoute { 200 }, clickRoute { 0 };
    std::array<std::atomic<int>, 7> stemRoutes {};

    AudioBlockRenderer audioBlock;     // the audio thread's mix and click buffers

    DeviceListener deviceListener;

    bool progressWasPlaying = false, progressSeeking = false;

    // Where the show stands: the playing row, the resume point and the queued
    // entry's place; queuedEntry holds the queued song itself.
    TransportLogic::Show currentShow;

    ListSplitter listSplitter;
    float splitRatio = 1.0f / 3.0f;
    juce::Rectangle<int> listArea;

    std::unique_ptr<MidiOutSink> midiOutputSink;
    juce::StringArray midiOutputIds;
    juce::String midiOutputChoice, midiOutputOpenId;
    std::unique_ptr<MidiDevices::Watch> midiDeviceListConnection;

public:
    // Read by the settings window's MIDI page to learn a controller; the MIDI input thread writes them.
    std::atomic<int> lastControllerNumber { -1 }, lastControllerValue { 0 };
    MidiControlAssignments controlAssignments;
private:

    ControllerWiring controller { mixer, controlAssignments, lastControllerNumber, lastControllerValue,
                                  midiOutputOpenId, *this };

    int songTranspose = 0;
    bool clickOnAtStart = true;
    int songVolumeDb = 0;
    bool songHasStems = false;

    std::function<void()> onTogglesChanged;

    juce::Component::SafePointer<juce::Component> settingsWindow, packageMakerWindow, songSearchWindow;

    bool searchAll = true;

    SongEntry queuedEntry;

    std::unique_ptr<RenderEngine> renderEngine;
    std::unique_ptr<RenderJob> renderJob;
    RenderStatus lastRenderStatus;
    RenderPrefs renderPrefs;

    juce::Component::SafePointer<juce::Component> calibrationWindow, renderWindow;

    PackageLoadSlot packageLoader;     // the running package load and the load ids
    std::unique_ptr<LoadingOverlay> loadingOverlay;
    PendingLoad pendingLoad;
    bool playWhenLoaded = false;
    double songOpenRate = 0.0;         // the rate the loaded package's stems were opened at

    UpdatePill updatePill;
    juce::String updateUrl, updateVersion, updateCurrentVersion;   // updateVersion empty: none pending
    UpdateChecker::Feed updateFeed = UpdateChecker::Feed::builtIn();

    std::mutex songReadMutex;

    std::unique_ptr<SongInfoScanner> songInfoScanner;

    bool settingsDirty = false;
    int settingsDirtyTicks = 0;

    std::shared_ptr<juce::FileChooser> backupChooser;

    std::unique_ptr<DevFrameRecorder> devFrameRecorder;

    // The Mixer's playing state at the previous transport update, and the
    // click offset (click.offsetMs) that the settings page edits.
    bool lastSeenPlaying = false;
    int clickDelayMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
