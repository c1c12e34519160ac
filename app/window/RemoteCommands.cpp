// The remote commands on the message thread: the main window's side of the
// command interface, and the family state it pushes to the web server.

#include "app/window/MainComponent.h"
#include "app/settings/SettingsContent.h"
#include "app/settings/SettingsXml.h"

#include "app/setlists/SetlistStore.h"
#include "app/window/RemoteCommandParser.h"

#include <cmath>

namespace
{
    constexpr int pngStreamBuffer = 32768;

    // Paths come as the command gave them; a relative one is taken from the working folder.
    juce::File fileAt (const std::string& path)
    {
        // getChildFile returns an absolute path unchanged, so both kinds go through the same call.
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    // Written beside the target and moved into place, so whoever waits for the
    // file never reads half a picture.
    void writePng (const juce::Image& image, const juce::File& file)
    {
        if (! image.isValid())
            return;
        // The temporary file is deleted when temp goes out of scope, so each early return below
        // leaves an existing target as it was.
        juce::TemporaryFile temp (file);
        {
            // The inner block closes the stream before the move; Windows would refuse to move a
            // file that is still open.
            juce::FileOutputStream out (temp.getFile(), pngStreamBuffer);
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
                return;
            // Up to 32768 bytes can still sit in the buffer, so a full disk may only show in the
            // status after this flush.
            out.flush();
            if (out.getStatus().failed())
                return;
        }
        temp.overwriteTargetFileWithTemporary();
    }
}

// Carries out parsed commands on the window's own methods. It is nested in MainComponent to reach
// its private members, holds nothing but a reference, and is built anew for each command. Setlist,
// row and strip numbers are used as indexes without a check here, so runRemoteCommand has to drop
// the ones out of range first.
class MainComponent::RemoteActions : public RemoteCommandTarget
{
public:
    explicit RemoteActions (MainComponent& o) : owner (o) {}

    int setlistCount() const override           { return SetlistView (owner).count(); }
    int songCount (int setlist) const override  { return SetlistView (owner).songCount (setlist); }
    bool isPlaying() const override             { return owner.mixer.isPlaying(); }

    double deviceSampleRate() const override
    {
        auto* device = owner.deviceManager.getCurrentAudioDevice();
        return device != nullptr ? device->getCurrentSampleRate() : 0.0;
    }

    void togglePlay() override                  { owner.togglePlay(); }
    void stopPlayback() override                { owner.stopPlayback(); }
    void playNext() override                    { owner.playNext(); }
    void restoreResumeSelection() override      { owner.restoreResumeSelection(); }

    void loadOutOfOrder (int setlist, int row, bool play) override
    {
        if (play)
        {
            // The last argument picks the mode: 1 plays the entry now, 2 in queueEntry lines it up
            // behind the current song.
            owner.playSongAt (setlist, row, 1);
            return;
        }
        // A copy, so the pointer handed to loadMidiFile does not point into the setlist store,
        // whose rows could change during the load.
        const auto entry = entryAt (setlist, row);
        owner.currentShow.queuedValid = false;
        // Must come before loadMidiFile, which replaces the song the resume point is taken from.
        owner.rememberResumePoint();
        owner.loadMidiFile (entry.file, false, &entry, -1, -1, true);
    }

    void queueEntry (int setlist, int row) override     { owner.playSongAt (setlist, row, 2); }
    void jumpTo (int setlist, int row) override         { owner.loadSetlistSong (setlist, row, true); }

    void queueSetlistRow (int setlist, int row) override
    {
        // The entry is copied while the setlist and row are kept as numbers. All the queue fields
        // are set before updateNextLabel, so the label is not built from a half-filled queue.
        owner.queuedEntry = entryAt (setlist, row);
        owner.currentShow.queuedValid = true;
        owner.currentShow.queuedIsSetlistRow = true;
        owner.currentShow.queuedSetlist = setlist;
        owner.currentShow.queuedRow = row;
        owner.updateNextLabel();
    }

    void seekToSample (int64_t sample) override { owner.mixer.seek (sample); }

    // The new recorder is constructed before the assignment destroys the previous one, so for a
    // moment both exist.
    void startRecording (const std::string& folder, int fps, float scale) override
    {
        // The one before writes its CSV as it goes.
        owner.devFrameRecorder = std::make_unique<DevFrameRecorder> (owner, fileAt (folder), fps, scale);
    }

    void stopRecording() override               { owner.devFrameRecorder.reset(); }

    void clickStrip (int family) override
    {
        // triggerClick posts the click rather than running it here, so the button's state has not
        // changed yet when this returns.
        owner.strips[(size_t) family].button.triggerClick();
    }

    void backupTo (const std::string& path) override    { owner.writeBackup (fileAt (path)); }

    void restoreFrom (const std::string& path) override
    {
        // A file that cannot be parsed gives null, and the current settings stay untouched.
        if (auto root = SettingsXml::parseFile (fileAt (path)))
            owner.applyBackup (*root);
    }

    void snapshotTo (const std::string& path) override
    {
        writePng (owner.createComponentSnapshot (owner.getLocalBounds(), true, 1.0f), fileAt (path));
    }

    void settingsSnapshot (int page, const std::string& path) override
    {
        // The page can only be drawn from live content, so the window is opened first and the
        // content pointer tested afterwards.
        owner.showAudioSettings();
        if (auto* content = owner.settingsContent())
        {
            content->selectTab (page);
            writePng (content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f), fileAt (path));
        }
        // Deleted even when there was no content to draw, so the command leaves no settings window
        // behind.
        if (owner.settingsWindow != nullptr)
            delete owner.settingsWindow.getComponent();
    }

private:
    SongEntry entryAt (int setlist, int row) const
    {
        // Returns by value, so callers keep a valid entry whatever happens to the list. Both
        // indexes must exist.
        return owner.setlistStore->getSetlists()[(size_t) setlist].songs[(size_t) row];
    }

    MainComponent& owner;
};

// actions lives on the stack for this one call, so nothing may keep a reference to it after
// runRemoteCommand returns.
void MainComponent::executeRemoteCommand (const std::string& command)
{
    RemoteActions actions (*this);
    runRemoteCommand (command, actions);
}

// Reads the strips, not the Mixer. timerCallback copies the Mixer's state into the strips just
// before calling this, so the order there keeps the web page current. The arrays hold 8 entries,
// one for each strip.
void MainComponent::pushChannelStateToWeb()
{
    int volumes[8];
    bool enabled[8];
    for (size_t i = 0; i < strips.size(); ++i)
    {
        // Rounded to the nearest whole number: a fader at 63.5 is sent as 64.
        volumes[i] = (int) std::lround (strips[i].fader.getValue());
        enabled[i] = strips[i].button.getToggleState();
    }
    webServer.setFamilyMix (volumes, enabled);
}
