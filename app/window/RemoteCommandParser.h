#pragma once

// Reading a remote-control command and calling what it asks for, over a
// small interface that the main window implements and tests fake.

#include <cstdint>
#include <string>

/** What the remote commands act on. Message thread. */
class RemoteCommandTarget
{
public:
    virtual ~RemoteCommandTarget() = default;

    virtual int setlistCount() const = 0;
    virtual int songCount (int setlist) const = 0;
    virtual bool isPlaying() const = 0;
    /** The open audio device's rate, 0 when none is open. */
    virtual double deviceSampleRate() const = 0;

    virtual void togglePlay() = 0;
    virtual void stopPlayback() = 0;
    virtual void playNext() = 0;
    virtual void restoreResumeSelection() = 0;
    /** Loads a copy of the row's entry out of setlist order, remembering where the show was. */
    virtual void loadOutOfOrder (int setlist, int row, bool play) = 0;
    /** While playing: the row's entry plays next, then the show returns. */
    virtual void queueEntry (int setlist, int row) = 0;
    /** Loads the row bound to its setlist and plays it. */
    virtual void jumpTo (int setlist, int row) = 0;
    /** While playing: the setlist continues from the row after this song. */
    virtual void queueSetlistRow (int setlist, int row) = 0;

    virtual void seekToSample (int64_t sample) = 0;
    virtual void startRecording (const std::string& folder, int fps, float scale) = 0;
    virtual void stopRecording() = 0;
    virtual void clickStrip (int family) = 0;
    virtual void backupTo (const std::string& path) = 0;
    virtual void restoreFrom (const std::string& path) = 0;
    virtual void snapshotTo (const std::string& path) = 0;
    virtual void settingsSnapshot (int page, const std::string& path) = 0;
};

/** The folder, frames per second (1 to 60) and scale (0.1 to 4) of "record:". */
struct RecordRequest
{
    std::string folder;
    int fps = 20;
    float scale = 1.0f;
};

/** "folder[:fps[:scale]]", split at every ':'; out-of-range values are clamped
    (a 0 x 0 or a huge frame crashes the JPEG writer). */
RecordRequest parseRecordArgument (const std::string& argument);

/** Runs one command text; unknown texts, malformed or missing setlists and
    rows and out-of-range strips do nothing. */
void runRemoteCommand (const std::string& command, RemoteCommandTarget& target);
