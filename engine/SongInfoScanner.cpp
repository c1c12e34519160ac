/*
 * Measures song files one at a time on a background thread. enqueue fills a queue guarded by
 * queueMutex, run takes one file from the front, measures it and posts the result together with
 * the file time read beforehand. A second mutex, passed in by the owner, covers the song reading
 * itself and is never held together with queueMutex. Constructing the object does not start the
 * thread. collectStaleSongFiles uses the same file times to choose which entries need measuring
 * again.
 */
#include "engine/SongInfoScanner.h"

#include "song/MidiCache.h"
#include "song/MidiFileReader.h"
#include "song/TavroPackage.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace
{
    constexpr int stopLimitMs = 10000;

    void postToMessageThread (std::function<void()> f)
    {
        juce::MessageManager::callAsync (std::move (f));
    }

    // A note-on with velocity 0 is a note-off in MIDI, so only a non-zero third byte counts. The
    // mask drops the channel: 0x93 matches as well as 0x90.
    bool hasSoundingNote (const Song& song)
    {
        for (auto& e : song.events)
            if (e.bytes.size() >= 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0)
                return true;
        return false;
    }
}

SongInfoScanner::SongInfoScanner (std::mutex& mutex, OnInfo info, Post p, Measure m)
    : juce::Thread ("Tavro song info"), songReadMutex (mutex), onInfo (std::move (info)),
      post (p != nullptr ? std::move (p) : Post (&postToMessageThread)),
      measure (m != nullptr ? std::move (m) : Measure ([&mutex] (const juce::File& f) { return measureFile (f, mutex); }))
{
}

SongInfoScanner::~SongInfoScanner()
{
    // The exit flag is set before the wake-up; the other way round, the thread could wake, find no
    // flag and go back to waiting.
    signalThreadShouldExit();
    wakeEvent.signal();

    // The thread may be inside a read that holds the song mutex: it is waited
    // for, never killed.
    while (! waitForThreadToExit (stopLimitMs))
        std::cerr << "[SongInfoScanner] the scan has not ended after " << stopLimitMs / 1000
                  << " s; still waiting" << std::endl;
}

void SongInfoScanner::enqueue (const std::vector<juce::File>& files)
{
    {
        std::lock_guard<std::mutex> l (queueMutex);
        queue.insert (queue.end(), files.begin(), files.end());
    }
    wakeEvent.signal();
}

void SongInfoScanner::run()
{
    while (! threadShouldExit())
    {
        // An empty file stands for an empty queue. The lock covers only the removal, so enqueue
        // never waits for a measurement.
        juce::File file;
        {
            std::lock_guard<std::mutex> l (queueMutex);
            if (! queue.empty())
            {
                file = queue.front();
                queue.pop_front();
            }
        }
        if (file == juce::File())
        {
            // A signal given between the queue check and this wait is kept by the event, so the
            // wait then returns at once.
            wakeEvent.wait (500);
            continue;
        }

        const int64_t before = fileTimeMs (file);
        Info info;
        try
        {
            info = measure (file);
        }
        catch (const std::exception&)
        {
            // A failed read reports zeros, not negative values. Stored with the file's time, they
            // make isStale false, so a broken file is not tried again until it changes.
            info = {};
        }
        info.fileTime = before;

        // A file rewritten while it was read is measured again; the result
        // carries the earlier time, so it stays stale until then.
        if (fileTimeMs (file) != before)
        {
            std::lock_guard<std::mutex> l (queueMutex);
            queue.push_back (file);
        }

        // The callback, file and result are captured by copy, because the posted function may run
        // after the scanner is gone.
        post ([callback = onInfo, file, info]
        {
            if (callback)
                callback (file, info);
        });
    }
}

SongInfoScanner::Info SongInfoScanner::measureFile (const juce::File& file, std::mutex& mutex)
{
    const bool package = TavroPackage::isPackageFile (file);
    Song song;
    {
        std::lock_guard<std::mutex> l (mutex);
        juce::File midi = file;
        if (package)
        {
            juce::String error;
            midi = TavroPackage::extractMidi (file, error);
            if (error.isNotEmpty() || midi == juce::File())
                throw std::runtime_error (error.toStdString());
        }
        song = MidiFileReader().read (midi.getFullPathName().toStdString(), 48000.0);
        if (package)
            TavroPackage::readChordsAndLyrics (file, song);
    }

    Info info;
    // The length is the latest of three ends: a last event at 180 s, a last lyric at 182.5 s and a
    // last chord ending at 181 s give 182.5.
    if (! song.events.empty())
        info.length = std::max (info.length, song.events.back().seconds);
    if (! song.lyrics.empty())
        info.length = std::max (info.length, song.lyrics.back().seconds);
    if (! song.chords.empty())
        info.length = std::max (info.length, song.chords.back().endSeconds);
    info.lyrics = song.lyrics.empty() ? 0 : 1;
    info.chords = song.chords.empty() ? 0 : 1;
    info.midi = hasSoundingNote (song) ? 1 : 0;
    info.audio = package && TavroPackage::countStems (file) > 0 ? 1 : 0;
    return info;
}

int64_t SongInfoScanner::fileTimeMs (const juce::File& file)
{
    return file.existsAsFile() ? TavroPackage::modificationTimeMs (file) : 0;
}

bool SongInfoScanner::isStale (const EntryState& entry, int64_t currentFileTime)
{
    // Negative values mean unmeasured. Times are compared for inequality, so a file replaced by an
    // older copy is stale too.
    return entry.length < 0.0 || entry.midi < 0 || entry.fileTime != currentFileTime;
}

void SongInfoScanner::collectStaleSongFiles (const std::vector<EntryState>& entries, std::vector<juce::File>& list)
{
    for (auto& entry : entries)
    {
        if (! entry.file.existsAsFile() || ! isStale (entry, fileTimeMs (entry.file)))
            continue;
        // A song used in two setlists is added once; files already in the caller's list count as
        // well.
        if (std::find (list.begin(), list.end(), entry.file) == list.end())
            list.push_back (entry.file);
    }
}
