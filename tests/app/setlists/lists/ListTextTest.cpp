/*
 * Checks the pure text and number helpers behind the setlist and song lists: duration text, drag
 * descriptions, the line breaks of long paths, setlist totals and popup menu ids. Most tests feed
 * a helper fixed values and compare exact output, since that text is what the lists show or pass
 * along. Drag descriptions and menu ids are encoded and then decoded again, so both directions
 * have to change together. The summary and time-to-end tests read their songs through the store of
 * a FakeListHost, so no window or display is needed here.
 */
#include "ListTestSupport.h"

#include <set>

TEST (FormatDuration, MinutesBelowAnHourHoursFromThen)
{
    // Seconds are rounded before the layout is chosen: 3599.4 becomes 3599 and stays 59:59, while
    // 3599.6 becomes 3600 and moves to the hour form. The hour has no leading zero, but minutes
    // below an hour do, as in 205 = 3 * 60 + 25, "03:25".
    const std::pair<double, const char*> cases[] {
        { 0.0, "00:00" }, { 0.4, "00:00" }, { 0.6, "00:01" }, { 205.0, "03:25" }, { 3599.4, "59:59" },
        { 3599.6, "1:00:00" }, { 3725.0, "1:02:05" }, { 36000.0, "10:00:00" },
    };
    for (auto& [seconds, text] : cases)
        EXPECT_EQ (formatDuration (seconds), text) << seconds;
}

TEST (SongDragDescription, RoundTripsSetlistAndRowsInAscendingOrder)
{
    const auto description = songDragDescription (2, { 0, 3, 17 });
    EXPECT_EQ (description, "song:2:0,3,17");

    int setlist = -1;
    juce::Array<int> rows;
    ASSERT_TRUE (parseSongDragDescription (description, setlist, rows));
    EXPECT_EQ (setlist, 2);
    EXPECT_EQ (rows, juce::Array<int> ({ 0, 3, 17 }));

    // With no rows there is nothing to drag, so the description is empty instead of "song:0:", a
    // form the parser would refuse.
    EXPECT_TRUE (songDragDescription (0, {}).isEmpty());
}

TEST (SongDragDescription, RejectsOtherForms)
{
    // Each text breaks one part of the form: no rows, an empty row list, another prefix, or a
    // fourth part.
    for (auto* text : { "", "song:1", "song:1:", "setlist:1", "songs:1:2", "song:1:2:3", "tune:1:2" })
    {
        int setlist = -1;
        juce::Array<int> rows;
        EXPECT_FALSE (parseSongDragDescription (text, setlist, rows)) << text;
    }
}

TEST (PathMenuLines, CutsAtForty)
{
    // Without a slash the cuts fall at fixed places: 90 characters give lines of 40, 40 and 10.
    const auto noSlash = juce::String::repeatedString ("a", 90);
    const auto cut = pathMenuLines (noSlash);
    ASSERT_EQ (cut.size(), 3);
    EXPECT_EQ (cut[0], noSlash.substring (0, 40));
    EXPECT_EQ (cut[1], noSlash.substring (40, 80));
    EXPECT_EQ (cut[2], noSlash.substring (80));

    // A slash late in the line ends it; one before index 13 does not.
    const juce::String late = "/home/user/music/setlists/rehearsal/" + juce::String ("song-name-quite-long.mid");
    // The folder part is 36 characters, so its last slash, at index 35, lies within the first 40
    // and ends the line. The remaining 24 characters fit on the second line.
    const auto lines = pathMenuLines (late);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "/home/user/music/setlists/rehearsal/");
    EXPECT_EQ (lines[1], "song-name-quite-long.mid");

    // The slashes at 0 and 2 come too early to break at, so the first line runs to the full 40
    // characters.
    const juce::String early = "/a/" + juce::String::repeatedString ("b", 50);
    EXPECT_EQ (pathMenuLines (early)[0].length(), 40);

    EXPECT_EQ (pathMenuLines ("/short.mid"), juce::StringArray ("/short.mid"));
}

TEST (SetlistSummary, CountsAllTotalsMeasuredAndMarksUnmeasuredPresentSongs)
{
    FakeListHost host;
    host.setSetlists ({ { "Gig", { songEntry ("/m/a.mid", 200.0), songEntry ("/m/b.mid"),
                                   songEntry ("/m/gone.mid", -1.0, true) } } });

    const auto summary = summariseSetlist (host.store, 0);
    // The missing song counts as a song but not as unmeasured, because it cannot be measured while
    // its file is gone. Only b.mid is marked, and the total is the 200 seconds of a.mid.
    EXPECT_EQ (summary.songs, 3);
    EXPECT_EQ (formatDuration (summary.totalSeconds), "03:20");
    EXPECT_EQ (summary.unmeasured, 1);

    // An index past the last setlist gives an empty summary.
    EXPECT_EQ (summariseSetlist (host.store, 5).songs, 0);
}

TEST (TimeToEnd, SumsThisRowAndAfterAndMarksUnmeasured)
{
    FakeListHost host;
    host.setSetlists ({ { "Gig", { songEntry ("/m/a.mid", 100.0), songEntry ("/m/b.mid"),
                                   songEntry ("/m/c.mid", 50.0), songEntry ("/m/d.mid", 0.0) } } });

    // From row 0 the known lengths are 100 + 50 = 150 seconds, and the tilde says that b.mid is
    // not measured. From row 2 on the tilde goes, because the length 0.0 of d.mid counts as
    // measured. Row 3 alone sums to zero, which shows as dashes.
    EXPECT_EQ (timeToEndText (host.store, 0, 0), "~02:30");
    EXPECT_EQ (timeToEndText (host.store, 0, 1), "~00:50");
    EXPECT_EQ (timeToEndText (host.store, 0, 2), "00:50");
    EXPECT_EQ (timeToEndText (host.store, 0, 3), "--:--");
}

TEST (SongMenuIds, UniqueAndDecodedBackForManySetlists)
{
    for (int count : { 1, 2, 99, 100, 101, 300, 1000 })
    {
        // The set collects every id of one menu; insert().second turns false as soon as two
        // entries share an id.
        std::set<int> seen { SongMenuIds::rename, SongMenuIds::restoreNames, SongMenuIds::remove, SongMenuIds::reveal };
        for (int t = -6; t <= 6; ++t)
        {
            EXPECT_TRUE (seen.insert (SongMenuIds::transposeZero + t).second);
            const auto choice = SongMenuIds::decode (SongMenuIds::transposeZero + t, count);
            EXPECT_EQ (choice.kind, SongMenuIds::Choice::transpose);
            EXPECT_EQ (choice.value, t);
        }
        for (int v = -12; v <= 6; ++v)
        {
            EXPECT_TRUE (seen.insert (SongMenuIds::volumeZero + v).second);
            EXPECT_EQ (SongMenuIds::decode (SongMenuIds::volumeZero + v, count).value, v);
        }
        for (int j = 0; j < count; ++j)
        {
            // These ids depend on the setlist count, so building and decoding must use the same
            // count. ASSERT stops at the first clash instead of repeating it for up to 1000
            // setlists.
            ASSERT_TRUE (seen.insert (SongMenuIds::copyTo (j, count)).second) << count << " " << j;
            ASSERT_TRUE (seen.insert (SongMenuIds::moveTo (j, count)).second) << count << " " << j;

            const auto copy = SongMenuIds::decode (SongMenuIds::copyTo (j, count), count);
            const auto move = SongMenuIds::decode (SongMenuIds::moveTo (j, count), count);
            ASSERT_EQ (copy.kind, SongMenuIds::Choice::copy);
            ASSERT_EQ (copy.value, j);
            ASSERT_EQ (move.kind, SongMenuIds::Choice::move);
            ASSERT_EQ (move.value, j);
        }
    }

    // JUCE reports 0 for a menu closed without a choice, so 0 must decode to none. moveTo (3, 3)
    // is one past the last valid index, 2, and must not reach a setlist either.
    EXPECT_EQ (SongMenuIds::decode (0, 3).kind, SongMenuIds::Choice::none);
    EXPECT_EQ (SongMenuIds::decode (-2, 3).kind, SongMenuIds::Choice::none);
    EXPECT_EQ (SongMenuIds::decode (SongMenuIds::moveTo (3, 3), 3).kind, SongMenuIds::Choice::none);
}
