// The main window's transport: loading songs and packages into the Mixer,
// play, pause, stop and next, the "Play next" queue, the resume point, the
// end of a song, the transport labels and the SoundFont chooser. Message thread.

#include "app/window/MainComponent.h"

#include "app/setlists/SetlistStore.h"

#include "song/TavroPackage.h"

#include <cmath>
#include <iostream>

namespace
{
    const juce::Colour playColour { 0, 164, 235 };

    // Used where a song brings no label of its own. These texts already contain the strip number,
    // which updateChannelNames puts in front of a song's labels.
    const char* const defaultStripNames[8] = { "1 Drums CH10", "2 Bass", "3 Guitars", "4 Keys",
                                               "5 Strings", "6 Winds", "7 Others", "8 Click" };

    juce::String entryTitle (const MainComponent::SongEntry& entry)
    {
        return SetlistStore::displayTitle (entry);
    }
}

//==============================================================================
int MainComponent::SetlistView::count() const
{
    return (int) owner.setlistStore->getSetlists().size();
}

// This and the two row queries below index without a check, so the setlist and row must be known
// to exist.
int MainComponent::SetlistView::songCount (int setlist) const
{
    return (int) owner.setlistStore->getSetlists()[(size_t) setlist].songs.size();
}

bool MainComponent::SetlistView::isLoadedFile (int setlist, int row) const
{
    return owner.setlistStore->getSetlists()[(size_t) setlist].songs[(size_t) row].file == owner.currentFile;
}

double MainComponent::SetlistView::length (int setlist, int row) const
{
    return owner.setlistStore->getSetlists()[(size_t) setlist].songs[(size_t) row].length;
}

// A snapshot for TransportLogic, with the length of the queued song filled in from queuedEntry. It
// is a copy: changes made to it count only once takeShowState or takeEditedShow brings them back.
TransportLogic::Show MainComponent::showState() const
{
    auto s = currentShow;
    s.queuedLength = queuedEntry.length;
    return s;
}

// Brings back the resume point and nothing else, so the playing and queued fields of currentShow
// keep their values.
void MainComponent::takeShowState (const TransportLogic::Show& s)
{
    currentShow.resumeValid = s.resumeValid;
    currentShow.resumeSetlist = s.resumeSetlist;
    currentShow.resumeRow = s.resumeRow;
}

int MainComponent::selectedSongRow() const
{
    // On a multi-select list the lowest selected row counts.
    const auto rows = songList.getSelectedRows();
    return rows.isEmpty() ? -1 : rows[0];
}

TransportLogic::View MainComponent::viewState() const
{
    return { setlistStore->getSelected(), selectedSongRow() };
}

// The rate songs are read and packages opened at. Until the device is ready, 48000 stands in for
// it. A package opened at a rate other than the device's can be loaded again by
// reopenPackageAtDeviceRate.
double MainComponent::loadRate() const
{
    return deviceReady.load() ? deviceSampleRate : 48000.0;
}

//==============================================================================
void MainComponent::loadMidiFile (const juce::File& file, bool fromSetlist, const SongEntry* entry,
                                  int row, int setlist, bool outOfOrder)
{
    // Tested before anything is cancelled, so a missing file leaves the current song and a running
    // package load as they are.
    if (! file.existsAsFile())
    {
        confirmDialog ("File not found", "This MIDI file can no longer be found:\n" + file.getFullPathName(), "OK", nullptr);
        return;
    }

    // A newer load always supersedes an older one.
    cancelPackageLoad();
    playWhenLoaded = false;

    // The request copies the entry, because a package is applied much later, when the caller's
    // pointer may no longer be valid.
    PendingLoad request;
    request.file = file;
    request.fromSetlist = fromSetlist;
    request.hasEntry = entry != nullptr;
    if (entry != nullptr)
        request.entry = *entry;
    request.row = row;
    request.setlist = setlist;
    request.outOfOrder = outOfOrder;

    // A plain MIDI file is read and applied before this method returns. A package goes to the
    // loader's thread and is applied in handlePackageLoaded.
    if (! TavroPackage::isPackageFile (file))
    {
        applyLoadedSong (request, file, nullptr, true);
        return;
    }

    // The old song is silenced but stays loaded while the package opens, so it is still there if
    // the load fails.
    mixer.pause();
    transportRunning = false;
    setPlayButtonText (false);
    // Set before the loader starts, since handlePackageLoaded takes the request from here.
    pendingLoad = request;

    packageLoader.start (file, loadRate(), [safe = SafePointer<MainComponent> (this)] (int id)
    {
        if (safe != nullptr)
            safe->handlePackageLoaded (id);
    });

    // The overlay starts hidden and with its progress at zero, so nothing is left over from an
    // earlier load. Its own timer runs from here until hideLoadingOverlay stops it.
    if (loadingOverlay != nullptr)
    {
        loadingOverlay->title = entry != nullptr && entry->name.isNotEmpty() ? entry->name
                                                                              : file.getFileNameWithoutExtension();
        loadingOverlay->loader = packageLoader.current();
        loadingOverlay->startTime = juce::Time::getMillisecondCounter();
        loadingOverlay->displayed = 0.0f;
        loadingOverlay->shown = false;
        loadingOverlay->setVisible (false);
        loadingOverlay->startTimerHz (60);
    }
}

// Takes over a finished package load. The id tells whether it is still the wanted one, and the
// outcome decides between dropping it, reporting an error and applying it.
void MainComponent::handlePackageLoaded (int loaderId)
{
    auto loader = packageLoader.takeFinished (loaderId);
    if (loader == nullptr)
        return;   // superseded or cancelled

    // Reached only by the wanted load, so a late call for an older one cannot hide the overlay of
    // its successor.
    hideLoadingOverlay();
    // Result and rate are taken out before reset() gives up the loader that holds them.
    auto result = std::move (loader->result);
    const double openedAt = loader->outputRate;
    loader.reset();

    switch (PackageLoadSlot::outcomeOf (result))
    {
        case PackageLoadSlot::Outcome::cancelled:
            playWhenLoaded = false;
            return;

        case PackageLoadSlot::Outcome::failed:
            playWhenLoaded = false;
            confirmDialog ("Could not load .tavro",
                           result.error.isNotEmpty() ? result.error : juce::String ("The package could not be opened."),
                           "OK", nullptr);
            return;

        case PackageLoadSlot::Outcome::apply:
            break;
    }

    const auto request = pendingLoad;
    // applyLoadedSong sets songOpenRate to 0, so the package's rate has to be stored after it.
    // Zero marks a song that never needs reopening at another rate.
    if (applyLoadedSong (request, result.midiFile, result.stems, result.hasTiming))
        songOpenRate = openedAt;

    // The wish may come from Play pressed during the load or from a caller that loaded and then
    // called togglePlay. It is cleared first, so it cannot start a later song.
    if (playWhenLoaded)
    {
        playWhenLoaded = false;
        togglePlay();
    }
}

bool MainComponent::applyLoadedSong (const PendingLoad& request, const juce::File& midiFile,
                                     std::shared_ptr<StemSet> stems, bool hasTiming)
{
    // The song is read at this rate, and the mixer is set to the same one further down.
    const double rate = loadRate();

    Song song;
    try
    {
        std::lock_guard<std::mutex> lock (songReadMutex);
        song = midiFileReader.read (midiFile.getFullPathName().toStdString(), rate);
    }
    catch (const std::exception& e)
    {
        // Nothing of the old song has been touched yet, so its title, stems and show state all
        // stay in place.
        showWarning ("Could not load MIDI", juce::String::fromUTF8 (e.what()));
        return false;
    }

    song.hasTiming = hasTiming;
    // For a package, request.file is the .tavro itself and midiFile the MIDI file the loader
    // handed over. Chords and lyrics are read from the package.
    const bool isPackage = TavroPackage::isPackageFile (request.file);
    if (isPackage)
        TavroPackage::readChordsAndLyrics (request.file, song);

    // Stop the audio thread's use of the old song and stems before the swap.
    transportRunning = false;
    mixer.pause();

    // Set before setTranspose below, which forces the value to 0 for a song with stems.
    songHasStems = stems != nullptr;
    transposeDown.setEnabled (! songHasStems);
    transposeUp.setEnabled (! songHasStems);
    mixer.setStems (stems);

    updateChannelNames (stems != nullptr ? stems->labels : std::array<std::string, 8> {});

    // Const and shared: the beat indicator, the web server and the mixer all get this one object.
    currentSong = std::make_shared<const Song> (std::move (song));
    songLoaded = true;
    currentFile = request.file;
    songOpenRate = 0.0;

    // Nothing is stored back into a setlist entry at load.
    setTranspose (request.hasEntry ? request.entry.transpose : 0, false);
    setSongVolume (request.hasEntry ? request.entry.volume : 0, false);

    currentTitle = request.hasEntry ? request.entry.name : juce::String();
    currentShow.playingFromSetlist = request.fromSetlist;
    currentShow.playingOutOfOrder = request.outOfOrder;
    // Loading from a setlist puts the show back in order, so the resume point is spent. A song
    // from outside leaves it valid, to return to later.
    if (request.fromSetlist)
        currentShow.resumeValid = false;
    // Outside a setlist both indexes are -1, so a row of an earlier song cannot be taken for the
    // playing one.
    currentShow.playingRow = request.fromSetlist ? request.row : -1;
    currentShow.playingSetlist = request.fromSetlist ? request.setlist : -1;

    const auto shownTitle = currentTitle.isNotEmpty() ? currentTitle : currentFile.getFileNameWithoutExtension();
    beatIndicator.song = currentSong;
    beatIndicator.repaint();
    webServer.setSong (currentSong);
    webServer.setSongTitle (shownTitle.toStdString());

    setPlayButtonText (false);
    std::string error;
    // A refused rate is only logged; the song is still handed over and the load counts as done.
    if (! mixer.setSampleRate (rate, error))
        std::cerr << "[Audio] " << error << std::endl;
    mixer.setSong (currentSong);
    updateChannelTable();

    if (currentFile.existsAsFile())
    {
        titleLabel.setText (shownTitle, juce::dontSendNotification);
        updateNextLabel();
    }

    songList.repaint();
    setlistList.repaint();
    return true;
}

void MainComponent::hideLoadingOverlay()
{
    if (loadingOverlay == nullptr)
        return;
    loadingOverlay->stopTimer();
    loadingOverlay->loader = nullptr;
    loadingOverlay->setVisible (false);
}

void MainComponent::cancelPackageLoad()
{
    // Waits for the loader's thread; the reader's cancel checks keep that short.
    packageLoader.cancel();
    hideLoadingOverlay();
    playWhenLoaded = false;
}

// Loads the current package again when it was opened at a rate other than the device's, for
// example at 48000 with the device now at 44100. Songs with a songOpenRate of 0 are left alone,
// and so is a song whose file is not the one in pendingLoad.
void MainComponent::reopenPackageAtDeviceRate()
{
    if (currentSong == nullptr || packageLoader.isLoading() || songOpenRate <= 0.0
        || songOpenRate == deviceSampleRate || pendingLoad.file != currentFile || ! currentFile.existsAsFile())
        return;

    // A copy, because loadMidiFile assigns pendingLoad while it still uses the entry pointer
    // passed to it.
    const auto request = pendingLoad;
    loadMidiFile (request.file, request.fromSetlist, request.hasEntry ? &request.entry : nullptr,
                  request.row, request.setlist, request.outOfOrder);
}

//==============================================================================
void MainComponent::setPlayButtonText (bool running)
{
    playButton.setButtonText (running ? "Pause" : "Play");
    playButton.setColour (juce::TextButton::buttonColourId, playColour);
}

void MainComponent::togglePlay()
{
    if (packageLoader.isLoading())
    {
        // There is nothing to start yet. The press is remembered, and a second one during the load
        // does not take it back.
        playWhenLoaded = true;
        return;
    }
    if (currentSong == nullptr || ! deviceReady.load())
        return;

    if (mixer.isPlaying())
    {
        mixer.pause();
        transportRunning = false;
    }
    else
    {
        mixer.play();
        // Asked from the mixer instead of assumed, so the button shows "Pause" only if playing has
        // really begun.
        transportRunning = mixer.isPlaying();
    }
    setPlayButtonText (transportRunning.load());
    updateTransport();
}

void MainComponent::stopPlayback()
{
    playWhenLoaded = false;   // a running package load continues
    mixer.pause();
    // Going back to 0 also keeps updateTransport from taking this stop for the end of the song,
    // which needs a position at or past the length.
    mixer.seek (0);
    transportRunning = false;
    setPlayButtonText (false);
    updateTransport();
}

// Loads a row as the regular song of its setlist. Both indexes must be valid, as they are used
// unchecked.
void MainComponent::loadRowInOrder (int setlist, int row)
{
    const auto entry = setlistStore->getSetlists()[(size_t) setlist].songs[(size_t) row];
    loadMidiFile (entry.file, true, &entry, row, setlist, false);
    // The song list shows the selected setlist only; in any other, this row number would mark the
    // wrong song.
    if (setlist == setlistStore->getSelected())
        songList.selectRow (row);
}

// The queue comes first, then whatever TransportLogic picks from the show and the selection. The
// next song starts only if one was playing; otherwise it is just loaded.
void MainComponent::playNext()
{
    // Read before the load, which pauses the mixer.
    const bool wasPlaying = mixer.isPlaying();
    if (currentShow.queuedValid)
    {
        playQueuedEntry (wasPlaying);
        return;
    }

    const SetlistView view (*this);
    const auto next = TransportLogic::chooseNext (showState(), view, viewState());
    if (next.kind != TransportLogic::NextStep::setlistRow)
        return;

    loadRowInOrder (next.setlist, next.row);
    if (wasPlaying)
        togglePlay();   // for a package: once it has loaded
}

void MainComponent::playQueuedEntry (bool play)
{
    // Everything needed is copied out first. The queue is then cleared before the load, so the
    // Next label written during it no longer counts this song as waiting.
    const bool isRow = currentShow.queuedIsSetlistRow;
    const int s = currentShow.queuedSetlist, r = currentShow.queuedRow;
    const auto entry = queuedEntry;
    currentShow.queuedValid = false;

    if (! isRow)
    {
        playEntry (entry, play);
        return;
    }

    if (! SetlistView (*this).isValidRow (s, r))
        return;   // the row went away: the queue is dropped
    currentShow.resumeValid = false;
    loadRowInOrder (s, r);
    if (play)
        togglePlay();
}

// Plays a song outside the setlist order. It is loaded without a row, and the resume point keeps
// the place to return to.
void MainComponent::playEntry (const SongEntry& entry, bool play)
{
    const auto copy = entry;
    // Has to come before the load, which overwrites the playing setlist and row with -1.
    rememberResumePoint();
    loadMidiFile (copy.file, false, &copy, -1, -1, true);
    if (play)
        togglePlay();
}

void MainComponent::playSongAt (int setlist, int row, int mode)
{
    if (! SetlistView (*this).isValidRow (setlist, row))
        return;
    const auto entry = setlistStore->getSetlists()[(size_t) setlist].songs[(size_t) row];

    // Queueing makes sense only behind a playing song. With the mixer stopped, mode 2 falls
    // through and plays at once, like mode 1.
    if (mode == 2 && mixer.isPlaying())
    {
        rememberResumePoint();
        currentShow.queuedValid = true;
        // Queued as a loose entry, not as a setlist row, so playQueuedEntry hands it to playEntry
        // and it runs out of order. The indexes of -1 match that.
        currentShow.queuedIsSetlistRow = false;
        queuedEntry = entry;
        currentShow.queuedSetlist = -1;
        currentShow.queuedRow = -1;
        updateNextLabel();
        return;
    }

    currentShow.queuedValid = false;
    rememberResumePoint();
    loadMidiFile (entry.file, false, &entry, -1, -1, true);
    togglePlay();
}

// Loads a row as the new place in the show, unlike playSongAt: both the queue and the resume point
// are dropped.
void MainComponent::loadSetlistSong (int setlist, int row, bool play)
{
    if (! SetlistView (*this).isValidRow (setlist, row))
        return;
    currentShow.queuedValid = false;
    currentShow.resumeValid = false;
    loadRowInOrder (setlist, row);
    if (play)
        togglePlay();
}

void MainComponent::rememberResumePoint()
{
    auto show = showState();
    TransportLogic::rememberResumePoint (show, SetlistView (*this), viewState());
    takeShowState (show);
}

void MainComponent::restoreResumeSelection()
{
    const SetlistView view (*this);
    if (! currentShow.resumeValid || ! view.isValidSetlist (currentShow.resumeSetlist))
        return;
    // Only the flag is cleared; the setlist and row stay readable for the lines below.
    currentShow.resumeValid = false;
    // The store changes first, so when the list reports the selection, setlistSelected finds
    // nothing new. The song list is then refreshed here, before one of its rows is selected.
    setlistStore->selectSetlist (currentShow.resumeSetlist);
    setlistList.selectRow (currentShow.resumeSetlist);
    refreshSongList();
    // If the row has been removed since, only the setlist is selected.
    if (view.isValidRow (currentShow.resumeSetlist, currentShow.resumeRow))
        songList.selectRow (currentShow.resumeRow);
}

juce::String MainComponent::getResumeText() const
{
    if (! currentShow.resumeValid || ! SetlistView (*this).isValidSetlist (currentShow.resumeSetlist))
        return {};
    const auto& name = setlistStore->getSetlists()[(size_t) currentShow.resumeSetlist].name;
    if (currentShow.resumeRow < 0)
        return name;
    // Rows count from 0 and the text from 1: row 4 of "Friday" gives "Friday (after #5)". A
    // negative row gives the setlist's name alone.
    return name + " (after #" + juce::String (currentShow.resumeRow + 1) + ")";
}

int MainComponent::findPlayingRow() const
{
    return TransportLogic::findPlayingRow (showState(), SetlistView (*this));
}

MainComponent::PlayingLocation MainComponent::getPlayingLocation() const
{
    return TransportLogic::getPlayingLocation (showState(), SetlistView (*this));
}

double MainComponent::getSetlistTimeLeft (bool* incomplete) const
{
    const auto left = TransportLogic::setlistTimeLeft (showState(), SetlistView (*this), currentSong != nullptr,
                                                       mixer.getLengthInSamples(), mixer.getPositionInSamples(),
                                                       deviceSampleRate);
    if (incomplete != nullptr)
        *incomplete = left.incomplete;
    return left.seconds;
}

// Returns the queued song, the next setlist row, or null if nothing follows. The pointer leads
// into queuedEntry or the store, so it holds only until one of them changes.
const MainComponent::SongEntry* MainComponent::getUpcomingEntry() const
{
    const auto next = TransportLogic::upcoming (showState(), SetlistView (*this));
    if (next.kind == TransportLogic::NextStep::queued)
        return &queuedEntry;
    if (next.kind == TransportLogic::NextStep::setlistRow)
        return &setlistStore->getSetlists()[(size_t) next.setlist].songs[(size_t) next.row];
    return nullptr;
}

//==============================================================================
void MainComponent::updateTransport()
{
    if (currentSong == nullptr)
    {
        positionLabel.setText ("00:00", juce::dontSendNotification);
        lengthLabel.setText ("00:00", juce::dontSendNotification);
        progressSlider.setValue (0.0, juce::dontSendNotification);
        transportRunning = false;
        playButton.setButtonText ("Play");
        return;
    }

    const int64_t length = mixer.getLengthInSamples();
    const int64_t position = mixer.getPositionInSamples();
    // Keeps the divisions below valid while no device rate is known.
    const double rate = deviceSampleRate > 0.0 ? deviceSampleRate : 48000.0;
    positionLabel.setText (TransportLogic::formatTime ((double) position / rate), juce::dontSendNotification);
    lengthLabel.setText (TransportLogic::formatTime ((double) length / rate), juce::dontSendNotification);

    // While progressSeeking is set, the slider keeps its value and the playback does not pull it
    // back. A song of length 0 shows 0 instead of dividing by it.
    if (! progressSeeking)
        progressSlider.setValue (length > 0 ? juce::jlimit (0.0, 1.0, (double) position / (double) length) : 0.0,
                                 juce::dontSendNotification);

    const bool playing = mixer.isPlaying();
    // The end is a change from playing to stopped at or past the last sample. With a length of
    // 5000000, a pause at 3000000 is no end, and neither is a later tick with the song still
    // stopped.
    const bool ended = lastSeenPlaying && ! playing && length > 0 && position >= length;
    // Updated before anything below loads a song, because a load gets back here through
    // updateNextLabel and would otherwise see the same end again.
    lastSeenPlaying = playing;

    // The mixer can stop without togglePlay, as at the end of a song; the button then follows it
    // here.
    if (playing != transportRunning.load())
    {
        transportRunning = playing;
        setPlayButtonText (playing);
    }

    updateTimeLeftLabel();

    if (! ended)
        return;

    // This toggle decides only whether the next song starts. With it off, the song is still loaded
    // and waits for Play.
    const bool autoNext = autoNextToggle.getToggleState();
    if (currentShow.queuedValid)
    {
        playQueuedEntry (autoNext);
        return;
    }

    const SetlistView view (*this);
    const auto next = TransportLogic::chooseAfterEnd (showState(), view);
    if (next.kind != TransportLogic::NextStep::setlistRow)
        return;
    // A missing next file leaves the transport at the end of the song.
    if (! setlistStore->getSetlists()[(size_t) next.setlist].songs[(size_t) next.row].file.existsAsFile())
        return;
    loadRowInOrder (next.setlist, next.row);
    if (autoNext)
        togglePlay();
}

void MainComponent::updateNextLabel()
{
    if (currentSong == nullptr || ! currentFile.existsAsFile())
        return;

    titleLabel.setText (currentTitle.isNotEmpty() ? currentTitle : currentFile.getFileNameWithoutExtension(),
                        juce::dontSendNotification);
    const auto* next = getUpcomingEntry();
    nextLabel.setText ("Next: " + (next != nullptr ? entryTitle (*next) : juce::String ("-")), juce::dontSendNotification);

    updateTimeLeftLabel();
    updateTransport();
}

// Shows the place in the setlist and the time left, with "3/12" for row 2 of 12 songs. The place
// stays empty for a song from outside the setlists or a row that is no longer found.
void MainComponent::updateTimeLeftLabel()
{
    juce::String position;
    if (currentShow.playingFromSetlist && SetlistView (*this).isValidSetlist (currentShow.playingSetlist))
        if (const int row = findPlayingRow(); row >= 0)
            position << (row + 1) << "/" << (int) setlistStore->getSetlists()[(size_t) currentShow.playingSetlist].songs.size();

    TransportLogic::TimeLeft left;
    left.seconds = getSetlistTimeLeft (&left.incomplete);
    const auto text = juce::String (TransportLogic::timeLeftText (position.toStdString(), left));
    // This runs on every timer tick, so the label is touched only when its text differs.
    if (timeLeftLabel.getText() != text)
        timeLeftLabel.setText (text, juce::dontSendNotification);
}

void MainComponent::updateNextButton()
{
    // Enabled exactly when Next would load something.
    const bool enabled = TransportLogic::nextEnabled (showState(), SetlistView (*this), viewState());
    if (nextButton.isEnabled() != enabled)
        nextButton.setEnabled (enabled);
}

void MainComponent::updateChannelNames (const std::array<std::string, 8>& labels)
{
    std::string names[8];
    for (size_t i = 0; i < 8; ++i)
    {
        const auto label = juce::String::fromUTF8 (labels[i].c_str());
        // A label "Piano" on the fourth strip reads "4 Piano"; without a label it reads "4 Keys".
        // The web server gets the bare labels, including empty ones.
        strips[i].button.setButtonText (label.isNotEmpty() ? juce::String ((int) i + 1) + " " + label
                                                           : juce::String (defaultStripNames[i]));
        names[i] = labels[i];
    }
    webServer.setFamilyNames (names);
}

//==============================================================================
MainComponent::SongEntry* MainComponent::playingEntry()
{
    if (! currentShow.playingFromSetlist)
        return nullptr;
    const int r = findPlayingRow();
    if (! SetlistView (*this).isValidRow (currentShow.playingSetlist, r))
        return nullptr;
    return &setlistStore->getSetlists()[(size_t) currentShow.playingSetlist].songs[(size_t) r];
}

void MainComponent::setTranspose (int semitones, bool storeInEntry)
{
    // Limited to an octave either way, so 15 becomes 12. With stems it is 0 whatever was asked
    // for.
    const int t = songHasStems ? 0 : juce::jlimit (-12, 12, semitones);
    songTranspose = t;

    if (storeInEntry)
        if (auto* entry = playingEntry())
        {
            entry->transpose = t;
            // Leaves the save to the timer, so a quick series of steps ends in few writes instead
            // of one for each step.
            settingsDirty = true;
            songList.repaint();
        }

    transposeValue.setText (t > 0 ? "+" + juce::String (t) : juce::String (t), juce::dontSendNotification);
    mixer.setTranspose (t);
    webServer.setTranspose (t);
}

void MainComponent::setSongVolume (int dB, bool storeInEntry)
{
    // Limited before it is shown, applied or stored: a request of 20 becomes 12 and reads "+12
    // dB".
    const int v = juce::jlimit (-24, 12, dB);
    songVolumeDb = v;
    volumeValue.setText (v == 0 ? juce::String ("0 dB") : (v > 0 ? "+" : "") + juce::String (v) + " dB",
                         juce::dontSendNotification);
    mixer.setMasterGainDb ((float) v);

    if (storeInEntry)
        if (auto* entry = playingEntry())
        {
            entry->volume = v;
            settingsDirty = true;
            songList.repaint();
        }
}

//==============================================================================
void MainComponent::loadMidi()
{
    const auto start = currentFile.existsAsFile() ? currentFile.getParentDirectory() : juce::File();
    auto chooser = std::make_shared<juce::FileChooser> ("Select MIDI file", start,
                                                        "*.mid;*.midi;*.MID;*.MIDI;*.kar;*.KAR;*.tavro;*.TAVRO", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer<MainComponent> (this), chooser] (const juce::FileChooser& fc)
    {
        const auto file = fc.getResult();
        // Loaded with no entry and no row, so transpose and volume start at 0 and an existing
        // resume point is kept.
        if (safe != nullptr && file.existsAsFile())
            safe->loadMidiFile (file, false, nullptr, -1, -1, false);
    });
}

void MainComponent::selectSoundFont()
{
    const auto start = soundFontFile.existsAsFile() ? soundFontFile.getParentDirectory() : juce::File();
    auto chooser = std::make_shared<juce::FileChooser> ("Select SoundFont", start, "*.sf2;*.SF2", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer<MainComponent> (this), chooser] (const juce::FileChooser& fc)
    {
        if (safe != nullptr)
            safe->loadSoundFont (fc.getResult());
    });
}

void MainComponent::loadSoundFont (const juce::File& file)
{
    // Also ends a cancelled choice, whose empty File does not exist.
    if (! file.existsAsFile())
        return;

    std::string error;
    if (! mixer.loadSoundFont (file.getFullPathName().toStdString(), error))
    {
        showWarning ("Could not load SoundFont", juce::String::fromUTF8 (error.c_str()));
        return;
    }

    // Reached only after the mixer has accepted the file, so a SoundFont that fails to load
    // replaces neither the stored path nor the button's text.
    soundFontFile = file;
    storeSetting ("soundFontPath", file.getFullPathName());
    soundFontButton.setButtonText (soundFontButtonText (file.getFileName()));
}
