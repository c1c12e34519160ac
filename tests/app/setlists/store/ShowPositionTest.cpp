// Edits during a show keep the playing song, the "Play next" row and the
// resume point on the songs they meant, or forget them when those are gone.

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using storetest::makeStore;

namespace
{
    // The show: playing A1 of setlist 1, the queue on row 3 of setlist 2,
    // resuming after row 2 of setlist 0.
    TransportLogic::Show showInThreeSetlists()
    {
        // Rows count from zero, so over threeSetlists() these positions mean B1 playing, A2 as the
        // resume point and C3 queued. Each sits in a setlist of its own, so erasing or clearing
        // one setlist can cost the show only one of the three.
        TransportLogic::Show show;
        show.playingFromSetlist = true;
        show.playingSetlist = 1;
        show.playingRow = 1;
        show.resumeValid = true;
        show.resumeSetlist = 0;
        show.resumeRow = 2;
        show.queuedValid = true;
        show.queuedIsSetlistRow = true;
        show.queuedSetlist = 2;
        show.queuedRow = 3;
        return show;
    }

    SetlistStore threeSetlists()
    {
        // makeStore titles the songs by setlist and row, A0 to A3, B0 to B3 and C0 to C3, and
        // leaves setlist 0 selected.
        return makeStore ({ { "A", 4 }, { "B", 4 }, { "C", 4 } });
    }

    // The names of the songs each position stands on, "-" for none.
    struct Meant { juce::String playing, resume, queued; };

    // The row check has to come before the lookup, because a forgotten position holds -1, which
    // the cast to size_t would turn into a huge index. A cleared flag and a row outside the store
    // both give "-", so tests that care which one it was look at the fields of the show
    // themselves.
    juce::String songAt (const SetlistStore& store, bool valid, int setlist, int row)
    {
        if (! valid || ! store.isValidRow (setlist, row))
            return "-";
        return SetlistStore::displayTitle (store.getSetlists()[(size_t) setlist].songs[(size_t) row]);
    }

    Meant meant (const SetlistStore& store, const TransportLogic::Show& show)
    {
        // A queue entry counts only while it follows a setlist row; a loose one reads as "-" even
        // when it is valid.
        return { songAt (store, show.playingFromSetlist, show.playingSetlist, show.playingRow),
                 songAt (store, show.resumeValid, show.resumeSetlist, show.resumeRow),
                 songAt (store, show.queuedValid && show.queuedIsSetlistRow, show.queuedSetlist, show.queuedRow) };
    }

    // Compares titles instead of indexes, since an edit may change the index and still be right:
    // when setlist 0 is erased, B1 goes from setlist 1 to setlist 0 and must still read "B1".
    void expectMeant (const SetlistStore& store, const TransportLogic::Show& show, const char* playing, const char* resume, const char* queued)
    {
        const auto m = meant (store, show);
        EXPECT_EQ (m.playing, playing);
        EXPECT_EQ (m.resume, resume);
        EXPECT_EQ (m.queued, queued);
    }

    juce::Array<int> rows (std::initializer_list<int> list) { return juce::Array<int> (list); }
}

TEST (ShowPositions, SetlistEditsKeepTheSongs)
{
    struct Case
    {
        const char* label;
        std::function<void (SetlistStore&, TransportLogic::Show&)> edit;
        const char* playing;
        const char* resume;
        const char* queued;
    };

    // Erasing setlist 0 takes A2 with it, so the resume point reads "-", while B and C each move
    // up by one. Moving setlist 0 to 3, the slot past the last, gives the order B, C, A, and all
    // three positions must change their setlist index to stay on their songs. Clearing keeps the
    // setlist but not its rows, so the playing position is lost as if it had been erased.
    const Case cases[] {
        { "erase the first",       [] (auto& s, auto& p) { s.eraseSetlist (0, p); },     "B1", "-",  "C3" },
        { "erase the playing one", [] (auto& s, auto& p) { s.eraseSetlist (1, p); },     "-",  "A2", "C3" },
        { "erase the queued one",  [] (auto& s, auto& p) { s.eraseSetlist (2, p); },     "B1", "A2", "-" },
        { "move the last first",   [] (auto& s, auto& p) { s.moveSetlist (2, 0, p); },   "B1", "A2", "C3" },
        { "move the first last",   [] (auto& s, auto& p) { s.moveSetlist (0, 3, p); },   "B1", "A2", "C3" },
        { "move the playing one",  [] (auto& s, auto& p) { s.moveSetlist (1, 0, p); },   "B1", "A2", "C3" },
        { "duplicate the first",   [] (auto& s, auto& p) { s.duplicateSetlist (0, p); }, "B1", "A2", "C3" },
        { "duplicate the playing", [] (auto& s, auto& p) { s.duplicateSetlist (1, p); }, "B1", "A2", "C3" },
        { "duplicate the last",    [] (auto& s, auto& p) { s.duplicateSetlist (2, p); }, "B1", "A2", "C3" },
        { "add one",               [] (auto& s, auto&)   { s.addSetlist(); },            "B1", "A2", "C3" },
        { "clear the playing one", [] (auto& s, auto& p) { s.clearSetlist (1, p); },     "-",  "A2", "C3" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Edits change both the store and the show in place, so each case starts from a fresh
        // pair.
        auto store = threeSetlists();
        auto show = showInThreeSetlists();
        c.edit (store, show);
        expectMeant (store, show, c.playing, c.resume, c.queued);
    }
}

TEST (ShowPositions, ErasingThePlayingSetlistForgetsWhereItPlayed)
{
    auto store = threeSetlists();
    auto show = showInThreeSetlists();
    store.eraseSetlist (1, show);
    // The flag alone would already make songAt() answer "-", so the indexes are checked here too:
    // they must go back to -1 and not keep the old place.
    EXPECT_FALSE (show.playingFromSetlist);
    EXPECT_EQ (show.playingSetlist, -1);
    EXPECT_EQ (show.playingRow, -1);
    EXPECT_EQ (show.queuedSetlist, 1);      // C moved up
}

TEST (ShowPositions, SongEditsKeepTheSongs)
{
    struct Case
    {
        const char* label;
        // The setlist the edit works on. removeSongs, moveSongs and addFile take no setlist
        // argument and act on the selected one; for moveSongsToSetlist it is the source.
        int selected;
        std::function<void (SetlistStore&, TransportLogic::Show&)> edit;
        const char* playing;
        const char* resume;
        const char* queued;
    };

    // Removing rows 0 and 1 of A brings the resume point from row 2 to row 0, still A2. Moving row
    // 1 of B to slot 4, past the last row, gives B0 B2 B3 B1, so the playing row becomes 3. A
    // playing song moved to another setlist is not followed there and reads "-", whereas a copy
    // leaves the source rows where they were.
    const Case cases[] {
        { "remove a row above",        1, [] (auto& s, auto& p) { s.removeSongs (rows ({ 0 }), p); },             "B1", "A2", "C3" },
        { "remove the playing row",    1, [] (auto& s, auto& p) { s.removeSongs (rows ({ 1 }), p); },             "-",  "A2", "C3" },
        { "remove a row below",        1, [] (auto& s, auto& p) { s.removeSongs (rows ({ 3, 2 }), p); },          "B1", "A2", "C3" },
        { "remove the queued row",     2, [] (auto& s, auto& p) { s.removeSongs (rows ({ 3 }), p); },             "B1", "A2", "-" },
        { "remove the resume row",     0, [] (auto& s, auto& p) { s.removeSongs (rows ({ 2 }), p); },             "B1", "-",  "C3" },
        { "remove above the resume",   0, [] (auto& s, auto& p) { s.removeSongs (rows ({ 0, 1 }), p); },          "B1", "A2", "C3" },
        { "move the playing row down", 1, [] (auto& s, auto& p) { s.moveSongs (rows ({ 1 }), 4, p); },            "B1", "A2", "C3" },
        { "move rows over it",         1, [] (auto& s, auto& p) { s.moveSongs (rows ({ 2, 3 }), 0, p); },         "B1", "A2", "C3" },
        { "move the queued row up",    2, [] (auto& s, auto& p) { s.moveSongs (rows ({ 3 }), 0, p); },            "B1", "A2", "C3" },
        { "move songs away",           1, [] (auto& s, auto& p) { s.moveSongsToSetlist (rows ({ 0 }), 2, false, p); }, "B1", "A2", "C3" },
        { "move the playing song away",1, [] (auto& s, auto& p) { s.moveSongsToSetlist (rows ({ 1 }), 2, false, p); }, "-", "A2", "C3" },
        { "copy songs away",           0, [] (auto& s, auto& p) { s.moveSongsToSetlist (rows ({ 0, 2 }), 1, true, p); }, "B1", "A2", "C3" },
        { "add a file at the end",     1, [] (auto& s, auto&)   { s.addFile (juce::File ("/nonexistent.mid")); }, "B1", "A2", "C3" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto store = threeSetlists();
        store.selectSetlist (c.selected);
        auto show = showInThreeSetlists();
        c.edit (store, show);
        expectMeant (store, show, c.playing, c.resume, c.queued);
    }
}

TEST (ShowPositions, ARemovedQueuedRowDropsTheQueueButALooseEntryStays)
{
    auto store = threeSetlists();
    store.selectSetlist (2);

    auto show = showInThreeSetlists();
    store.removeSongs (rows ({ 3 }), show);
    EXPECT_FALSE (show.queuedValid);

    // The removal above cleared the flag, so the queue is set again by hand before the loose case.
    show.queuedValid = true;
    show.queuedIsSetlistRow = false;     // a loose copy of an entry: no row to follow
    store.removeSongs (rows ({ 0 }), show);
    EXPECT_TRUE (show.queuedValid);
}

TEST (ShowPositions, AResumePointBeforeTheFirstRowStays)
{
    auto store = threeSetlists();
    TransportLogic::Show show;
    show.playingOutOfOrder = true;
    show.resumeValid = true;
    show.resumeSetlist = 0;
    // Playing resumes after this row, so -1 is a real position here, with row 0 next. Only
    // resumeValid tells it from a forgotten one, and neither moving nor removing rows may shift or
    // drop it.
    show.resumeRow = -1;
    store.moveSongs (rows ({ 0 }), 3, show);
    store.removeSongs (rows ({ 1 }), show);
    EXPECT_TRUE (show.resumeValid);
    EXPECT_EQ (show.resumeRow, -1);
    EXPECT_TRUE (show.playingOutOfOrder);
}

TEST (ShowPositions, ARestoreForgetsTheShow)
{
    auto store = threeSetlists();
    auto show = showInThreeSetlists();
    // showInThreeSetlists() leaves this and queuedLength alone; they are set here so that the
    // checks below can see the restore reset them.
    show.playingOutOfOrder = true;
    show.queuedLength = 200.0;

    juce::XmlElement backup ("tavrobackup");
    backup.createNewChildElement ("setlist")->setAttribute ("name", "Only");
    juce::PropertySet settings;
    // The restore replaces A, B and C with one setlist without songs, so no old position has a
    // song left to follow and the whole show goes back to its empty state.
    store.applyBackup (backup, settings, show);

    EXPECT_FALSE (show.playingFromSetlist);
    EXPECT_EQ (show.playingSetlist, -1);
    EXPECT_EQ (show.playingRow, -1);
    EXPECT_FALSE (show.playingOutOfOrder);
    EXPECT_FALSE (show.resumeValid);
    EXPECT_EQ (show.resumeSetlist, -1);
    EXPECT_EQ (show.resumeRow, -1);
    EXPECT_FALSE (show.queuedValid);
    EXPECT_FALSE (show.queuedIsSetlistRow);
    EXPECT_EQ (show.queuedSetlist, -1);
    EXPECT_EQ (show.queuedRow, -1);
    EXPECT_EQ (show.queuedLength, -1.0);
    EXPECT_EQ (storetest::setlistNames (store), "Only");
}
