/*
 * Renders a list of songs on a thread of its own and packs each into a .tavro file. The thread
 * first scans the whole list, then takes each song through a folder for its stems, one pass per
 * family with notes, and the packaging. The first song that fails or is stopped ends the list.
 * Once the thread runs, status is shared with callers and is touched only under lock, while
 * stopFlag is polled between steps to end the work early.
 */
#include "render/RenderJob.h"

#include "engine/Mixer.h"
#include "render/RenderNames.h"
#include "render/RenderScan.h"
#include "render/TavroBuilder.h"
#include "render/WorkFolder.h"

#include <iostream>
#include <thread>

namespace
{
    // The time between two log lines while the destructor waits, not a deadline.
    constexpr int waitLimitMs = 30000;

    struct KeptSong
    {
        juce::File file;
        ScannedSong scanned;
    };

    /** Removes what a pass of the song wrote into a folder the job does not own. */
    void removeRenderedFiles (const juce::File& folder)
    {
        for (int f = 0; f < RenderPlan::familyCount; ++f)
            folder.getChildFile (RenderNames::stemFileName (f)).deleteFile();
        folder.getChildFile ("delay.json").deleteFile();
        folder.getChildFile ("song.mid").deleteFile();
    }

    /** The songs worth rendering, in order; the others are noted as skipped.
        total gets the seconds all their passes take. */
    std::vector<KeptSong> keptSongs (const RenderOptions& options, RenderJob& job, double& total)
    {
        std::vector<KeptSong> songs;
        for (const auto& file : options.files)
        {
            auto scanned = ScannedSong::scan (file, options.demo);
            switch (scanned.outcome)
            {
                // Here continue acts on the for loop, not the switch, so a skipped song adds
                // nothing to songs or total.
                case ScannedSong::Outcome::noNotes:    job.note ("Skipped " + file.getFileName() + ": no notes."); continue;
                case ScannedSong::Outcome::unreadable: job.note ("Skipped " + file.getFileName() + ": cannot be read."); continue;
                case ScannedSong::Outcome::tooLong:    job.note ("Skipped " + file.getFileName() + ": longer than 60 minutes."); continue;
                case ScannedSong::Outcome::render:     break;
            }

            // A song of 120 s with three families counts 3 x 122 = 366 s internally and 3 x 124.6
            // = 373.8 s through hardware.
            const double passSeconds = options.internal ? scanned.plan.durationSeconds + 2.0
                                                        : scanned.plan.durationSeconds + 0.6 + 3.0 + 1.0;
            // Must come before the push_back, which moves scanned away.
            total += passSeconds * scanned.families;
            songs.push_back ({ file, std::move (scanned) });
        }
        return songs;
    }

    /** Where a song's stems are written before they are packed. A kept
        folder may hold the user's own files: only what the job writes is
        replaced or removed there. */
    struct SongFolder
    {
        juce::File folder;        // null when it cannot be made
        bool ownFolder = false;   // made by the job just now
        juce::File flacFolder;    // the passes' FLAC stems beside kept WAV stems

        static SongFolder open (const RenderOptions& options, const juce::String& name, bool passesWriteFlac)
        {
            SongFolder song;
            if (options.keepWav)
            {
                song.folder = options.folder.getChildFile (name + "_wav");
                // The exists test has to come first: createDirectory also succeeds on a folder
                // that is already there, and renderSong may delete an own folder with all its
                // contents.
                song.ownFolder = ! song.folder.exists() && song.folder.createDirectory().wasOk();
            }
            else
            {
                song.folder = WorkFolder::createNew ("Tavro2-render-");
                song.ownFolder = song.folder != juce::File();
            }

            // The internal passes write FLAC stems themselves. Beside kept WAV
            // stems they go to a temporary folder of their own: the kept folder
            // holds what it always did.
            if (passesWriteFlac && options.keepWav && song.folder != juce::File())
                song.flacFolder = WorkFolder::createNew ("Tavro2-render-");
            return song;
        }

        /** After a failed or stopped song: what it wrote goes. */
        void discard (bool keepWav) const
        {
            if (flacFolder != juce::File())
                flacFolder.deleteRecursively();
            if (! keepWav)
            {
                if (ownFolder)
                    folder.deleteRecursively();
                return;
            }
            removeRenderedFiles (folder);
            // Even a folder the job made goes only when it is empty, since other files may have
            // been put there during the render.
            if (ownFolder && folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
                folder.deleteFile();
        }
    };
}

void RenderJob::failPass (const juce::String& name, const juce::String& error)
{
    {
        const juce::ScopedLock sl (lock);
        status.error = error;
    }
    note ("Stopped on " + name + ": " + error);
}

// Returns true only when every family with notes has its stem and no stop was asked for. The first
// failed pass ends the song, and the caller discards what was written.
bool RenderJob::renderPasses (const Song& song, const RenderPlan& plan, const StemFolders& folders, const juce::String& name)
{
    // Only internal passes may run side by side, each with its own Mixer; hardware passes share
    // the one engine. With a single thread the loop below does them in turn.
    if (options.internal && ! song.events.empty())
    {
        const int threads = sideBySidePasses (plan.familiesWithNotes(), std::thread::hardware_concurrency());
        if (threads > 1)
            return renderPassesSideBySide (song, plan, folders, name, threads);
    }

    // Selected once for all internal passes; hardware passes take their events from the plan and
    // leave this empty.
    const auto selection = options.internal ? RenderPlan::selectEvents (song) : RenderPlan::Selection {};
    int count = 0;

    for (int f = 0; f < RenderPlan::familyCount && ! stopFlag.load(); ++f)
    {
        if (plan.noteCounts[f] <= 0)
            continue;

        {
            const juce::ScopedLock sl (lock);
            // Counts only families with notes: with notes in families 0, 3 and 5 the passes show
            // as 1, 2 and 3.
            status.pass = ++count;
            status.passName = RenderNames::familyLabel (f);
            status.phase = options.internal ? "Rendering" : "Recording";
        }

        juce::String error;
        bool ok = false;
        if (options.internal)
        {
            // Caught here, a lack of memory becomes an ordinary failed pass with the family's
            // name, and renderSong still cleans up. Left to run, it would skip the discard.
            try
            {
                // Each pass plays its own part alone: no fader gating can leak another family in.
                ok = renderInternalPass (songOfPart (song, selection, f), plan.durationSeconds, f,
                                         folders.wavOf (f), folders.flacOf (f), error);
            }
            catch (const std::bad_alloc&)
            {
                error = "Not enough memory to render " + RenderNames::familyLabel (f) + ".";
            }
        }
        else
        {
            ok = renderPass (plan, f, folders.wavOf (f), error);
        }

        if (! ok)
        {
            // A stopped pass also returns false, but that is no error to report.
            if (! stopFlag.load())
                failPass (name, error);
            return false;
        }
    }

    // The loop also ends early on a stop, so reaching this line does not prove that all passes
    // ran.
    return ! stopFlag.load();
}

RenderJob::RenderJob (RenderEngine* e, RenderOptions&& o)
    : juce::Thread ("Tavro render"),
      engine (e),
      options (std::move (o))
{
    // Set before the thread starts, so no lock is needed and a caller that asks at once already
    // sees a running job.
    status.running = true;
    startThread (juce::Thread::Priority::high);
}

RenderJob::~RenderJob()
{
    // Raised before the wait, which would otherwise last for the rest of the render.
    stopFlag.exchange (true);

    // The thread uses the Mixer, the folders and the status: it is waited
    // for, never killed.
    while (! waitForThreadToExit (waitLimitMs))
        std::clog << "[RenderJob] the render has not ended after " << waitLimitMs / 1000
                  << " s; still waiting" << std::endl;
}

RenderStatus RenderJob::getStatus() const
{
    const juce::ScopedLock sl (lock);
    return status;
}

void RenderJob::note (const juce::String& line)
{
    const juce::ScopedLock sl (lock);
    status.log.add (line);
}

void RenderJob::run()
{
    try
    {
        renderSongs();
    }
    catch (const std::exception& e)
    {
        // Nothing thrown here may end the process: it ends the job.
        const juce::ScopedLock sl (lock);
        status.error = "The render failed: " + juce::String (e.what());
    }
    catch (...)
    {
        const juce::ScopedLock sl (lock);
        status.error = "The render failed.";
    }

    const juce::ScopedLock sl (lock);
    // finishBeforeStart has already set the final state; going on would turn its "Stopped" into
    // "Done".
    if (status.finished)
        return;

    status.running = false;
    status.finished = true;
    status.stopped = stopFlag.load();
    status.phase = status.stopped ? "Stopped" : "Done";
    // Planned lengths are estimates and progress comes in steps, so the time is brought to the
    // total at the end.
    if (! status.stopped)
        status.doneSeconds = status.totalSeconds;
}

void RenderJob::finishBeforeStart (const juce::String& error)
{
    const juce::ScopedLock sl (lock);
    status.error = error;
    status.running = false;
    status.finished = true;
    status.phase = "Stopped";
}

// Loads the font before any song is scanned, so a bad one ends the job before a folder is made.
// Success is judged by the error text, not by the return values.
bool RenderJob::loadSoundFont()
{
    std::string error;
    try
    {
        mixer = std::make_unique<Mixer>();
        if (mixer->setSampleRate (48000.0, error))
            mixer->loadSoundFont (options.soundFontPath, error);
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }

    if (! error.empty())
    {
        finishBeforeStart ("Cannot load the SoundFont: " + juce::String (error));
        return false;
    }

    mixer->setSynthSettings (options.synth);
    mixer->setNormalize (options.normalize);
    return true;
}

void RenderJob::renderSongs()
{
    // A file in an empty folder path would land in the root folder.
    if (options.folder == juce::File())
        return finishBeforeStart ("There is no output folder.");

    if (options.internal && ! loadSoundFont())
        return;

    double total = 0.0;
    // All songs are scanned before the first is rendered, because songCount and totalSeconds must
    // cover the whole list.
    const auto songs = keptSongs (options, *this, total);
    {
        const juce::ScopedLock sl (lock);
        status.songCount = (int) songs.size();
        status.totalSeconds = total;
    }

    for (size_t i = 0; i < songs.size(); ++i)
        if (stopFlag.load() || ! renderSong (songs[i].file, songs[i].scanned, (int) i + 1))
            return;
}

bool RenderJob::renderSong (const juce::File& file, const ScannedSong& scanned, int number)
{
    const auto& plan = scanned.plan;
    const auto name = renderOutputName (file, options.demo);
    {
        const juce::ScopedLock sl (lock);
        status.song = number;
        status.songName = name;
        status.passCount = scanned.families;
        status.pass = 0;
    }

    const bool passesWriteFlac = options.internal && options.flac;
    const auto song = SongFolder::open (options, name, passesWriteFlac);
    // A missing FLAC folder is a failure only when the passes write FLAC beside kept WAV stems;
    // otherwise it is null by design.
    if (song.folder == juce::File() || (passesWriteFlac && options.keepWav && song.flacFolder == juce::File()))
    {
        if (song.ownFolder)
            song.folder.deleteRecursively();   // made just now: nothing of the user's is in it
        failPass (name, "Cannot write to the temporary folder.");
        return false;
    }

    // A kept folder may hold stems of an earlier render, and packSong plans the package from this
    // folder, so they must go before the passes.
    removeRenderedFiles (song.folder);
    file.copyFileTo (song.folder.getChildFile ("song.mid"));

    StemFolders stems;
    // Three cases follow. Internal FLAC without kept WAV puts only FLAC stems in the song's
    // folder; with kept WAV the WAV stems go there and the FLAC ones to flacFolder; otherwise only
    // WAV stems are written.
    if (! passesWriteFlac || options.keepWav)
        stems.wav = song.folder;
    if (passesWriteFlac)
        stems.flac = options.keepWav ? song.flacFolder : song.folder;

    if (! renderPasses (*scanned.song, plan, stems, name) || stopFlag.load())
    {
        song.discard (options.keepWav);
        return false;
    }

    // Has to be written before packSong, which plans the package from the folder's contents.
    if (! options.internal && options.delayMs != 0.0)
        RenderNames::writeDelayJson (song.folder.getChildFile ("delay.json"), options.delayMs);

    return packSong (song.folder, song.flacFolder, plan, stems, name);
}

bool RenderJob::packSong (const juce::File& folder, const juce::File& flacFolder, const RenderPlan& plan,
                          const StemFolders& stems, const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        status.phase = "Making the .tavro";
    }

    // Packaging only stores the stems: those the passes encoded stand in
    // for the kept WAV stems they were made from.
    auto packagePlan = TavroBuilder::planFolder (folder);
    if (flacFolder != juce::File())
        for (int f = 0; f < RenderPlan::familyCount; ++f)
            if (plan.noteCounts[f] > 0)
                TavroBuilder::useConverted (packagePlan, stems.wavOf (f), stems.flacOf (f));

    const auto target = options.folder.getChildFile (name + ".tavro");
    // The callback turns false once a stop is asked for, which lets the build be cancelled.
    const auto result = TavroBuilder::build (packagePlan, options.flac, target,
                                             [this] (float, const juce::String&) { return ! stopFlag.load(); });
    // The build reads its stems from these folders, so they go only after it, but before the
    // result is tested so that a failed build leaves none behind.
    if (flacFolder != juce::File())
        flacFolder.deleteRecursively();
    if (! options.keepWav)
        folder.deleteRecursively();

    if (! result.ok)
    {
        note ("Could not make " + name + ".tavro: " + (result.cancelled ? juce::String ("stopped") : result.message));
        // Ends the whole list in renderSongs; kept WAV stems stay on disk.
        return false;
    }

    // A size of 5767168 bytes is shown as 5.5 MB.
    note ("Created " + target.getFileName() + " (" + juce::String ((double) result.sizeBytes / 1048576.0, 1) + " MB)");
    return true;
}
