/*
 * Decides which song plays now, which follows and how much time remains, from a Show state and a
 * Setlists view. A valid queue entry goes first; otherwise the answer is the row after the playing
 * location, which is either the playing row or the resume point. Only rememberResumePoint changes
 * the state; the other functions just read it, so the caller must carry out the step and update
 * the queue itself.
 */
#include "engine/TransportLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace TransportLogic
{
// The stored row can be out of date after the setlist is edited. It is preferred while it still
// holds the loaded file, which matters when the same file occurs in several rows.
int findPlayingRow (const Show& show, const Setlists& lists)
{
    if (! show.playingFromSetlist || ! lists.isValidSetlist (show.playingSetlist))
        return -1;
    const int s = show.playingSetlist;
    if (lists.isValidRow (s, show.playingRow) && lists.isLoadedFile (s, show.playingRow))
        return show.playingRow;
    for (int r = 0; r < lists.songCount (s); ++r)
        if (lists.isLoadedFile (s, r))
            return r;
    return -1;
}

Location getPlayingLocation (const Show& show, const Setlists& lists)
{
    if (show.playingFromSetlist && lists.isValidSetlist (show.playingSetlist))
        return { show.playingSetlist, findPlayingRow (show, lists), false };
    if (show.playingOutOfOrder && show.resumeValid && lists.isValidSetlist (show.resumeSetlist))
        return { show.resumeSetlist, show.resumeRow, true };
    return {};
}

void rememberResumePoint (Show& show, const Setlists& lists, const View& view)
{
    // The first interruption wins: a second song out of order must not overwrite the place where
    // the show was left.
    if (show.resumeValid)
        return;
    if (show.playingFromSetlist)
    {
        show.resumeSetlist = show.playingSetlist;
        show.resumeRow = findPlayingRow (show, lists);
    }
    else
    {
        show.resumeSetlist = view.shownSetlist;
        show.resumeRow = view.selectedRow;
    }
    // Only the setlist is checked. A row of -1 is kept and makes the show continue at row 0.
    show.resumeValid = lists.isValidSetlist (show.resumeSetlist);
}

namespace
{
    NextStep queuedStep (const Show& show, const Setlists& lists)
    {
        if (! show.queuedIsSetlistRow)
            return { NextStep::queued, -1, -1 };
        if (lists.isValidRow (show.queuedSetlist, show.queuedRow))
            return { NextStep::queued, show.queuedSetlist, show.queuedRow };
        return {};   // a queued row that no longer exists is dropped
    }

    // Row -1 is allowed and leads to row 0; the last row leads to nothing, so a setlist does not
    // wrap around.
    NextStep rowAfter (const Setlists& lists, int s, int r)
    {
        if (lists.isValidSetlist (s) && r + 1 >= 0 && r + 1 < lists.songCount (s))
            return { NextStep::setlistRow, s, r + 1 };
        return {};
    }

    NextStep afterLocation (const Show& show, const Setlists& lists)
    {
        const auto l = getPlayingLocation (show, lists);
        // A missing row ends the sequence while playing from a setlist, but at a resume point it
        // means the start of the setlist.
        if (l.setlist < 0 || (l.row < 0 && ! l.fromResumePoint))
            return {};
        return rowAfter (lists, l.setlist, l.row);
    }
}

NextStep chooseNext (const Show& show, const Setlists& lists, const View& view)
{
    if (show.queuedValid)
        return queuedStep (show, lists);

    int s, r;
    if (show.playingFromSetlist)
    {
        s = show.playingSetlist;
        r = findPlayingRow (show, lists);
        // When the loaded file is no longer in the playing setlist, the selection stands in, but
        // only if that setlist is the one shown.
        if (r == -1 && s == view.shownSetlist)
            r = view.selectedRow;
    }
    else if (show.playingOutOfOrder && show.resumeValid)
    {
        s = show.resumeSetlist;
        r = show.resumeRow;
    }
    else
    {
        s = view.shownSetlist;
        r = view.selectedRow;
    }
    return rowAfter (lists, s, std::max (-1, r));
}

// Unlike chooseNext, this never falls back to the selection, so a song started outside a setlist
// is not followed by whatever row happens to be selected.
NextStep chooseAfterEnd (const Show& show, const Setlists& lists)
{
    if (show.queuedValid)
        return queuedStep (show, lists);
    return afterLocation (show, lists);
}

// The queue indices are returned as stored, without the row check that queuedStep makes.
NextStep upcoming (const Show& show, const Setlists& lists)
{
    if (show.queuedValid)
        return { NextStep::queued, show.queuedSetlist, show.queuedRow };
    return afterLocation (show, lists);
}

TimeLeft setlistTimeLeft (const Show& show, const Setlists& lists, bool hasSong,
                          int64_t lengthSamples, int64_t positionSamples, double rate)
{
    TimeLeft result;
    const auto l = getPlayingLocation (show, lists);
    if (! hasSong || l.setlist < 0 || (l.row < 0 && ! l.fromResumePoint))
        return result;

    // The negated comparison also catches NaN, which would pass a plain test for rate <= 0.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    // At 48000 Hz, 9600000 samples with the position at 2400000 leave 200 - 50 = 150 s. A position
    // past the end counts as 0.
    double total = std::max (0.0, (double) lengthSamples / rate - (double) positionSamples / rate);

    int after = l.row;
    if (show.queuedValid)
    {
        if (show.queuedLength >= 0.0)
            total += show.queuedLength;
        else
            result.incomplete = true;
        // Counting goes on behind the queued row: with row 2 playing and row 5 queued, rows 3 and
        // 4 are left out, and row 5 is already counted through queuedLength.
        if (show.queuedIsSetlistRow && show.queuedSetlist == l.setlist)
            after = show.queuedRow;
    }

    for (int r = std::max (-1, after) + 1; r < lists.songCount (l.setlist); ++r)
    {
        const double length = lists.length (l.setlist, r);
        if (length >= 0.0)
            total += length;
        else
            result.incomplete = true;
    }
    result.seconds = total;
    return result;
}

namespace
{
    int64_t wholeSeconds (double seconds)
    {
        if (! std::isfinite (seconds) || seconds < 0.0)
            return 0;
        // The cap keeps the conversion to int64 in range. Fractions are dropped, so 59.9 shows as
        // 59.
        return (int64_t) std::floor (std::min (seconds, 1.0e15));
    }
}

std::string formatTime (double seconds)
{
    const auto s = wholeSeconds (seconds);
    char text[48];
    std::snprintf (text, sizeof (text), "%lld:%02d", (long long) (s / 60), (int) (s % 60));
    return text;
}

// 3599 gives "59:59" and 3725 gives "1:02:05", where formatTime would write "62:05".
std::string formatTransportTime (double seconds)
{
    const auto s = wholeSeconds (seconds);
    char text[64];
    if (s >= 3600)
        std::snprintf (text, sizeof (text), "%lld:%02d:%02d", (long long) (s / 3600), (int) ((s / 60) % 60), (int) (s % 60));
    else
        std::snprintf (text, sizeof (text), "%lld:%02d", (long long) (s / 60), (int) (s % 60));
    return text;
}

std::string timeLeftText (const std::string& positionText, const TimeLeft& left)
{
    if (left.seconds < 0.0)
        return positionText;
    std::string text = positionText;
    if (! text.empty())
        text += "   ";
    if (left.incomplete)
        text += "~";
    return text + formatTransportTime (left.seconds) + " left";
}
}
