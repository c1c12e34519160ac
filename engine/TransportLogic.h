#pragma once

#include <cstdint>
#include <string>

/** Where the show stands and where it goes next: the playing setlist row, the
    "Play next" queue of one entry, the resume point of a show interrupted by
    songs played out of order, and the time left in the setlist. Plain
    decisions over plain data, so they are tested without a window; the main
    component keeps the state and acts on the answers. Message thread.
*/
namespace TransportLogic
{
    /** The setlists as the decisions see them. */
    class Setlists
    {
    public:
        virtual ~Setlists() = default;
        virtual int count() const = 0;
        virtual int songCount (int setlist) const = 0;
        /** Whether the row's file is the loaded file. */
        virtual bool isLoadedFile (int setlist, int row) const = 0;
        /** Seconds, below 0 while not yet measured. */
        virtual double length (int setlist, int row) const = 0;

        bool isValidSetlist (int s) const       { return s >= 0 && s < count(); }
        bool isValidRow (int s, int r) const    { return isValidSetlist (s) && r >= 0 && r < songCount (s); }
    };

    /** The transport's show state (the main component's members of the same names). */
    struct Show
    {
        bool playingFromSetlist = false;
        int playingSetlist = -1, playingRow = -1;
        bool playingOutOfOrder = false;

        bool resumeValid = false;
        int resumeSetlist = -1, resumeRow = -1;

        bool queuedValid = false;
        bool queuedIsSetlistRow = false;
        int queuedSetlist = -1, queuedRow = -1;
        double queuedLength = -1.0;     // the queued entry's length in seconds
    };

    /** What the window shows: the setlist in the list and its lowest selected row (-1 none). */
    struct View
    {
        int shownSetlist = -1;
        int selectedRow = -1;
    };

    struct Location
    {
        int setlist = -1;
        int row = -1;
        bool fromResumePoint = false;
    };

    /** The playing row: the stored row when it still holds the loaded file,
        else the first row of that setlist that does, else -1. */
    int findPlayingRow (const Show&, const Setlists&);

    /** The playing setlist row, or the resume point while a song out of order plays. */
    Location getPlayingLocation (const Show&, const Setlists&);

    /** Sets the resume point unless one is set: the playing row, else the shown selection. */
    void rememberResumePoint (Show&, const Setlists&, const View&);

    /** What "Next" (and the end of a song) would load. */
    struct NextStep
    {
        enum Kind { nothing, queued, setlistRow } kind = nothing;
        int setlist = -1, row = -1;     // for setlistRow (and a queued setlist row)
    };

    /** What "Next" loads: the queue (a queued setlist row only while it is
        still a row), else the row after the playing one (or the selection,
        or the resume point). */
    NextStep chooseNext (const Show&, const Setlists&, const View&);

    /** What the end of a song loads: the queue, else the row after the
        playing location (nothing without one). */
    NextStep chooseAfterEnd (const Show&, const Setlists&);

    /** The row the next label and the web announce: the queue, else the row after the location. */
    NextStep upcoming (const Show&, const Setlists&);

    /** "Next" is enabled exactly when it would load something. */
    inline bool nextEnabled (const Show& s, const Setlists& l, const View& v) { return chooseNext (s, l, v).kind != NextStep::nothing; }

    struct TimeLeft
    {
        double seconds = -1.0;     // below 0: no time to show
        bool incomplete = false;   // a length is not yet known
    };

    /** The playing song's rest plus the queue plus the setlist's remaining rows. */
    TimeLeft setlistTimeLeft (const Show&, const Setlists&, bool hasSong,
                              int64_t lengthSamples, int64_t positionSamples, double rate);

    /** "m:ss"; negative, infinite and NaN count as 0. */
    std::string formatTime (double seconds);

    /** "h:mm:ss" from an hour on, else "m:ss". */
    std::string formatTransportTime (double seconds);

    /** The time-left label: "3/12   ~1:02:05 left", or only the position. */
    std::string timeLeftText (const std::string& positionText, const TimeLeft&);
}
