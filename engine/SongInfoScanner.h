#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

/** The thread ("Tavro song info") that measures the songs of the setlists one
    file at a time: length and the marks for lyrics, chords, MIDI notes and
    audio stems. Each result is posted to the message thread; the scanner
    never touches the setlists itself. Reading takes the main window's song
    reading mutex, so it never overlaps the window's own reads.

    enqueue: any thread (the message thread). Destroying it waits for the
    file being read and never kills the thread.
*/
class SongInfoScanner : public juce::Thread
{
public:
    struct Info
    {
        double length = 0.0;      // seconds
        int lyrics = 0, chords = 0, midi = 0, audio = 0;
        int64_t fileTime = 0;     // the file's time (ms) taken before it was read
    };

    using OnInfo = std::function<void (const juce::File&, const Info&)>;
    /** Runs a function on the message thread. */
    using Post = std::function<void (std::function<void()>)>;
    /** Reads one file's marks; throws std::exception when it cannot. */
    using Measure = std::function<Info (const juce::File&)>;

    /** post defaults to the message manager, measure to measureFile under songReadMutex. */
    SongInfoScanner (std::mutex& songReadMutex, OnInfo onInfo, Post post = {}, Measure measure = {});
    ~SongInfoScanner() override;

    /** Appends files to the end of the queue and wakes the thread. */
    void enqueue (const std::vector<juce::File>& files);

    void run() override;

    /** The real read of a MIDI file or a package at 48000 Hz; the mutex is held
        from the extraction of a package's MIDI part to its chords and lyrics.
        Throws std::exception when the file cannot be read. */
    static Info measureFile (const juce::File& file, std::mutex& songReadMutex);

    /** A file's modification time in milliseconds, 0 when it does not exist. */
    static int64_t fileTimeMs (const juce::File& file);

    /** What the stale rule needs of one setlist entry. */
    struct EntryState
    {
        juce::File file;
        double length = -1.0;
        int midi = -1;
        int64_t fileTime = 0;
    };

    /** Stale: unmeasured, or measured at another time than the file's now. */
    static bool isStale (const EntryState& entry, int64_t currentFileTime);

    /** Adds the existing files of stale entries that the list does not hold yet. */
    static void collectStaleSongFiles (const std::vector<EntryState>& entries, std::vector<juce::File>& list);

private:
    std::mutex& songReadMutex;
    OnInfo onInfo;
    Post post;
    Measure measure;
    std::mutex queueMutex;
    std::deque<juce::File> queue;
    juce::WaitableEvent wakeEvent;

    JUCE_DECLARE_NON_COPYABLE (SongInfoScanner)
};
