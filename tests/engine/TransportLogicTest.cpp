/*
 * These tests check the rules that decide which song follows and how much of a show is left,
 * without audio or files. A Show holds what is playing, queued or to be resumed, a Setlists gives
 * the rows, and a View gives the setlist and row selected on screen. Small builders make the
 * states and can be nested, and two tables run each scenario under its own name. The functions
 * under test get all their input as arguments, so the cases do not depend on their order.
 */
#include "engine/TransportLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TransportLogic;

namespace
{
    // One song of a setlist. A negative length means that it is not yet measured.
    struct Row
    {
        std::string file;
        double length;
    };

    // Setlists held in plain vectors, with one loaded file that is matched by name. The indices
    // are not checked here, so the logic has to compare them with count() and songCount() first.
    // Cases such as setlist 7 or row 5 rely on that.
    class FakeSetlists : public Setlists
    {
    public:
        std::vector<std::vector<Row>> lists;
        std::string loaded;

        int count() const override                          { return (int) lists.size(); }
        int songCount (int s) const override                { return (int) lists[(size_t) s].size(); }
        bool isLoadedFile (int s, int r) const override     { return lists[(size_t) s][(size_t) r].file == loaded; }
        double length (int s, int r) const override         { return lists[(size_t) s][(size_t) r].length; }
    };

    // Setlist 0: a, b, c (60, 120, 180 s); setlist 1: x, y (30 s, not yet measured); setlist 2 empty.
    FakeSetlists show (const std::string& loaded = {})
    {
        FakeSetlists f;
        f.lists = { { { "a", 60 }, { "b", 120 }, { "c", 180 } }, { { "x", 30 }, { "y", -1 } }, {} };
        f.loaded = loaded;
        return f;
    }

    // A song started from a row of a setlist. The row may be out of date: a test can name row 0
    // while the loaded file is found at row 1.
    Show fromSetlist (int s, int r)
    {
        Show state;
        state.playingFromSetlist = true;
        state.playingSetlist = s;
        state.playingRow = r;
        return state;
    }

    // A song played outside the order of the show. The show goes on after the resume row, so row 0
    // leads to row 1, and row -1 leads to the first row.
    Show outOfOrder (int resumeSetlist, int resumeRow)
    {
        Show state;
        state.playingOutOfOrder = true;
        state.resumeValid = true;
        state.resumeSetlist = resumeSetlist;
        state.resumeRow = resumeRow;
        return state;
    }

    // Puts a file that belongs to no setlist row into the queue of any state. A length of -1
    // stands for unknown.
    Show queuedLoose (Show state, double length)
    {
        state.queuedValid = true;
        state.queuedLength = length;
        return state;
    }

    // Queues a row of a setlist, which can be removed before its turn comes, unlike a loose file.
    Show queuedRow (Show state, int s, int r, double length)
    {
        state.queuedValid = true;
        state.queuedIsSetlistRow = true;
        state.queuedSetlist = s;
        state.queuedRow = r;
        state.queuedLength = length;
        return state;
    }

    // One scenario for the Next button. View holds the shown setlist and the selected row, -1 for
    // none, and setlist and row hold the expected target, -1 where there is none.
    struct NextCase
    {
        std::string name;
        Show state;
        std::string loaded;
        View view;
        NextStep::Kind kind;
        int setlist, row;
    };
}

class NextTable : public ::testing::TestWithParam<NextCase> {};

TEST_P (NextTable, LoadsWhatTheShowExpectsAndEnablesNextExactlyThen)
{
    const auto& c = GetParam();
    const auto lists = show (c.loaded);
    const auto next = chooseNext (c.state, lists, c.view);
    EXPECT_EQ (next.kind, c.kind);
    // A loose queued file has no row to compare, so its cases carry -1 and only the kind is
    // checked.
    if (c.kind == NextStep::setlistRow || (c.kind == NextStep::queued && c.setlist >= 0))
    {
        EXPECT_EQ (next.setlist, c.setlist);
        EXPECT_EQ (next.row, c.row);
    }
    // The button must be enabled exactly when a press would load something, so both functions are
    // held to the same table.
    EXPECT_EQ (nextEnabled (c.state, lists, c.view), c.kind != NextStep::nothing);
}

// The cases show the precedence: the queue first, then the row after the playing song or the
// resume point, then the row after the selection. In stale_row_found_by_file the state says row 0,
// but b is loaded and sits at row 1, so row 2 follows. A song no longer in its setlist falls back
// to the selection. A queued row that is gone does not fall back: row 5 of setlist 1 gives
// nothing, although row 1 of setlist 0 would be next.
INSTANTIATE_TEST_SUITE_P (Scenarios, NextTable, ::testing::ValuesIn (std::vector<NextCase> {
    { "nothing_loaded_nothing_selected_takes_first_row", {}, "", { 0, -1 }, NextStep::setlistRow, 0, 0 },
    { "nothing_loaded_selection_takes_row_after", {}, "", { 0, 1 }, NextStep::setlistRow, 0, 2 },
    { "nothing_loaded_last_row_selected", {}, "", { 0, 2 }, NextStep::nothing, -1, -1 },
    { "empty_setlist_shown", {}, "", { 2, -1 }, NextStep::nothing, -1, -1 },
    { "no_setlist_shown", {}, "", { -1, -1 }, NextStep::nothing, -1, -1 },
    { "playing_row_follows", fromSetlist (0, 0), "a", { 1, 0 }, NextStep::setlistRow, 0, 1 },
    { "stale_row_found_by_file", fromSetlist (0, 0), "b", { 1, 0 }, NextStep::setlistRow, 0, 2 },
    { "last_row_playing", fromSetlist (0, 2), "c", { 0, 0 }, NextStep::nothing, -1, -1 },
    { "removed_song_falls_to_selection_of_shown", fromSetlist (0, 1), "gone", { 0, 0 }, NextStep::setlistRow, 0, 1 },
    { "removed_song_other_setlist_shown_takes_first", fromSetlist (0, 1), "gone", { 1, 1 }, NextStep::setlistRow, 0, 0 },
    { "out_of_order_continues_after_resume_row", outOfOrder (0, 0), "z", { 1, 1 }, NextStep::setlistRow, 0, 1 },
    { "out_of_order_resume_before_first_row", outOfOrder (1, -1), "z", { 0, 2 }, NextStep::setlistRow, 1, 0 },
    { "out_of_order_resume_at_last_row", outOfOrder (1, 1), "z", { 0, 0 }, NextStep::nothing, -1, -1 },
    { "queue_wins_over_setlist", queuedLoose (fromSetlist (0, 2), 10), "c", { 0, 2 }, NextStep::queued, -1, -1 },
    { "queued_row_still_valid", queuedRow (fromSetlist (0, 0), 1, 1, -1), "a", { 0, 0 }, NextStep::queued, 1, 1 },
    { "queued_row_removed_does_nothing", queuedRow (fromSetlist (0, 0), 1, 5, -1), "a", { 0, 0 }, NextStep::nothing, -1, -1 },
}), [] (const auto& info) { return info.param.name; });

TEST (TransportLogic, EndOfSongFollowsTheLocationNotTheSelection)
{
    const auto lists = show ("b");
    EXPECT_EQ (chooseAfterEnd (fromSetlist (0, 1), lists).row, 2);
    // The loaded file has to be c here. With b loaded the location would be found at row 1, and
    // row 2 would follow.
    EXPECT_EQ (chooseAfterEnd (fromSetlist (0, 2), show ("c")).kind, NextStep::nothing);

    // A loose song without a resume point: nothing follows at its end.
    EXPECT_EQ (chooseAfterEnd (Show {}, lists).kind, NextStep::nothing);

    // A song removed from its setlist gives no row, so nothing follows.
    EXPECT_EQ (chooseAfterEnd (fromSetlist (0, 1), show ("gone")).kind, NextStep::nothing);

    // Out of order with the resume point before the first row.
    auto next = chooseAfterEnd (outOfOrder (0, -1), show ("z"));
    EXPECT_EQ (next.kind, NextStep::setlistRow);
    EXPECT_EQ (next.row, 0);

    // The queue also wins at the end of a song, even when nothing else would follow.
    EXPECT_EQ (chooseAfterEnd (queuedLoose ({}, 5), lists).kind, NextStep::queued);
    EXPECT_EQ (upcoming (queuedRow (fromSetlist (0, 0), 1, 0, 30), show ("a")).setlist, 1);
}

TEST (TransportLogic, ResumePointIsTakenOnceAndKept)
{
    const auto lists = show ("b");

    auto state = fromSetlist (0, 1);
    // The view shows setlist 1, but a setlist song is playing, so its own place (0, 1) is
    // remembered.
    rememberResumePoint (state, lists, { 1, 0 });
    EXPECT_TRUE (state.resumeValid);
    EXPECT_EQ (state.resumeSetlist, 0);
    EXPECT_EQ (state.resumeRow, 1);

    // A second out-of-order song keeps the first point.
    state.playingFromSetlist = false;
    state.playingOutOfOrder = true;
    // The point is already valid, so the shown (1, 1) must not replace it. Otherwise each further
    // out-of-order song would move the place where the show resumes.
    rememberResumePoint (state, lists, { 1, 1 });
    EXPECT_EQ (state.resumeSetlist, 0);
    EXPECT_EQ (state.resumeRow, 1);

    // Without a setlist song playing, the shown selection is the point.
    Show loose;
    rememberResumePoint (loose, lists, { 1, -1 });
    EXPECT_TRUE (loose.resumeValid);
    EXPECT_EQ (loose.resumeSetlist, 1);
    EXPECT_EQ (loose.resumeRow, -1);

    Show nowhere;
    // Without a shown setlist there is nothing to resume. Row -1 alone is no obstacle, as the case
    // before shows.
    rememberResumePoint (nowhere, lists, { -1, -1 });
    EXPECT_FALSE (nowhere.resumeValid);
}

TEST (TransportLogic, PlayingLocationPrefersTheSetlistRow)
{
    const auto lists = show ("b");
    // The state says row 0, but b is loaded and stands at row 1. The file decides.
    auto l = getPlayingLocation (fromSetlist (0, 0), lists);
    EXPECT_EQ (l.setlist, 0);
    EXPECT_EQ (l.row, 1);
    EXPECT_FALSE (l.fromResumePoint);

    // The loaded file b is not in setlist 1. A resume point is taken without comparing files.
    l = getPlayingLocation (outOfOrder (1, 0), lists);
    EXPECT_EQ (l.setlist, 1);
    EXPECT_TRUE (l.fromResumePoint);

    // There are just three setlists, so the resume point is void and the location is -1.
    l = getPlayingLocation (outOfOrder (7, 0), lists);
    EXPECT_EQ (l.setlist, -1);
}

namespace
{
    // Length and position are in samples at the given rate. Seconds of -1 mean that there is no
    // time to show, and incomplete means that an unknown length was left out of the sum.
    struct TimeCase
    {
        std::string name;
        Show state;
        std::string loaded;
        bool hasSong;
        int64_t length, position;
        double rate;
        double seconds;
        bool incomplete;
    };
}

class TimeLeftTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P (TimeLeftTable, AddsTheRestOfTheShow)
{
    const auto& c = GetParam();
    const auto left = setlistTimeLeft (c.state, show (c.loaded), c.hasSong, c.length, c.position, c.rate);
    EXPECT_DOUBLE_EQ (left.seconds, c.seconds);
    EXPECT_EQ (left.incomplete, c.incomplete);
}

// The time left is the rest of the playing song, plus the queue, plus the rows that follow. In
// middle_row_half_played 60 of 120 s remain and c adds 180, which makes 240. In
// queued_row_of_other_setlist the sum is 30 + 180 and complete: the show goes on with c after the
// queued x, since going on with the unmeasured y would mark it incomplete.
INSTANTIATE_TEST_SUITE_P (Scenarios, TimeLeftTable, ::testing::ValuesIn (std::vector<TimeCase> {
    { "no_song", fromSetlist (0, 0), "a", false, 48000, 0, 48000, -1, false },
    { "loose_song_has_no_time_left", {}, "z", true, 48000, 0, 48000, -1, false },
    { "first_row_at_start", fromSetlist (0, 0), "a", true, 60 * 48000, 0, 48000, 60 + 120 + 180, false },
    { "middle_row_half_played", fromSetlist (0, 1), "b", true, 120 * 44100, 60 * 44100, 44100, 60 + 180, false },
    { "zero_rate_counts_as_48000", fromSetlist (0, 2), "c", true, 96000, 48000, 0, 1, false },
    { "past_the_end_is_not_negative", fromSetlist (0, 2), "c", true, 48000, 96000, 48000, 0, false },
    { "unmeasured_row_marks_incomplete", fromSetlist (1, 0), "x", true, 30 * 48000, 0, 48000, 30, true },
    { "loose_queue_adds_its_length", queuedLoose (fromSetlist (0, 1), 45), "b", true, 0, 0, 48000, 45 + 180, false },
    { "unknown_queue_marks_incomplete", queuedLoose (fromSetlist (0, 2), -1), "c", true, 0, 0, 48000, 0, true },
    { "queued_row_of_same_setlist_continues_after_it", queuedRow (fromSetlist (0, 0), 0, 1, 120), "a", true, 0, 0, 48000, 120 + 180, false },
    { "queued_row_of_other_setlist", queuedRow (fromSetlist (0, 1), 1, 0, 30), "b", true, 0, 0, 48000, 30 + 180, false },
    { "out_of_order_counts_after_resume_row", outOfOrder (0, 0), "z", true, 10 * 48000, 0, 48000, 10 + 120 + 180, false },
    { "out_of_order_before_first_row", outOfOrder (0, -1), "z", true, 0, 0, 48000, 60 + 120 + 180, false },
}), [] (const auto& info) { return info.param.name; });

TEST (TransportLogic, TimeFormats)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Minutes do not roll over into hours: 3725 s are 62 minutes and 5 seconds. Fractions are cut
    // off, not rounded. Negative, infinite and NaN values give 0:00, and the last two have no
    // integer value to convert to.
    const std::pair<double, const char*> plain[] = {
        { 59.9, "0:59" }, { 600, "10:00" }, { 3725, "62:05" }, { 0, "0:00" }, { -3, "0:00" },
        { std::nan (""), "0:00" }, { inf, "0:00" }, { -inf, "0:00" }, { 61.5, "1:01" },
    };
    for (auto& [seconds, text] : plain)
        EXPECT_EQ (formatTime (seconds), text) << seconds;

    // From 3600 s on an hour field appears and the minutes get two digits: 3725 s become 1:02:05.
    // 3599.9 stays below, because the fraction is cut off.
    const std::pair<double, const char*> transport[] = {
        { 3725, "1:02:05" }, { 3599.9, "59:59" }, { 3600, "1:00:00" }, { 59.9, "0:59" }, { -1, "0:00" },
        { std::nan (""), "0:00" }, { inf, "0:00" }, { 36000 + 61, "10:01:01" },
    };
    for (auto& [seconds, text] : transport)
        EXPECT_EQ (formatTransportTime (seconds), text) << seconds;
}

TEST (TransportLogic, TimeLeftText)
{
    EXPECT_EQ (timeLeftText ("2/3", { 3725, false }), "2/3   1:02:05 left");
    // The ~ marks a sum with unknown lengths. Negative seconds drop the time altogether, the mark
    // included, and leave just the count.
    EXPECT_EQ (timeLeftText ("", { 59.9, true }), "~0:59 left");
    EXPECT_EQ (timeLeftText ("1/5", { -1, false }), "1/5");
    EXPECT_EQ (timeLeftText ("", { -1, true }), "");
}
