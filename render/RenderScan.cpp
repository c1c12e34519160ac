/*
 * Reads a MIDI file into a song and a plan and decides whether it can be rendered, then sums the
 * renderable files into an estimate of songs, passes and seconds. An exception while reading
 * becomes an outcome, so one bad file costs the estimate a note and not the whole run.
 */
#include "render/RenderScan.h"

#include "render/RenderJob.h"
#include "song/MidiFileReader.h"

ScannedSong ScannedSong::scan (const juce::File& file, bool demo)
{
    ScannedSong result;
    try
    {
        MidiFileReader reader;
        auto song = std::make_shared<Song> (reader.read (file.getFullPathName().toStdString(), 48000.0));
        result.plan = RenderPlan::fromSong (*song);
        if (demo)
            result.plan.truncate (30.0);
        // Counted after the cut: a demo of a song whose first note comes after 30 seconds has no
        // families and ends as noNotes.
        result.families = result.plan.familiesWithNotes();

        // Without demo a pass holds the whole song, up to its last event, in memory.
        const double end = song->events.empty() ? 0.0 : song->events.back().seconds;
        if (result.families == 0)
            result.outcome = Outcome::noNotes;
        else if (! demo && std::max (end, result.plan.durationSeconds) > RenderJob::maxSongSeconds)
            result.outcome = Outcome::tooLong;
        else
            result.outcome = Outcome::render;

        result.song = std::move (song);
    }
    catch (...)
    {
        // Drops whatever was filled in before the exception, so an unreadable result carries no
        // song and no families.
        result = {};
        result.outcome = Outcome::unreadable;
    }
    return result;
}

RenderEstimate estimateRender (const std::vector<juce::File>& files, bool demo, bool internal)
{
    RenderEstimate estimate;
    for (const auto& file : files)
    {
        const auto scanned = ScannedSong::scan (file, demo);
        const auto k = scanned.families;
        switch (scanned.outcome)
        {
            case ScannedSong::Outcome::render:
                estimate.songs += 1;
                estimate.passes += k;
                // A 180 second song with 5 families gives 182 * 5 / 15, about 61 seconds, for an
                // internal render and 184.6 * 5 = 923 seconds for an external one.
                // renderProgressText divides by the same 15.
                estimate.seconds += internal ? (scanned.plan.durationSeconds + 2.0) * k / 15.0
                                             : (scanned.plan.durationSeconds + 0.6 + 3.0 + 1.0) * k;
                break;
            case ScannedSong::Outcome::noNotes:
                estimate.notes.add (file.getFileName() + " has no notes and is skipped.");
                break;
            case ScannedSong::Outcome::tooLong:
                estimate.notes.add (file.getFileName() + " is longer than 60 minutes and is skipped.");
                break;
            case ScannedSong::Outcome::unreadable:
                estimate.notes.add (file.getFileName() + " cannot be read.");
                break;
        }
    }
    return estimate;
}
