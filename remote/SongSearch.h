#pragma once

// The word search over song titles that the web API and the search window
// share. Plain functions without state; any thread.

#include "remote/SetlistSnapshot.h"

#include <cstddef>
#include <string>
#include <vector>

/** One title found by searchSongs. */
struct SearchHit
{
    int setlist = 0;
    int row = 0;
    std::string setlistName;
    std::string title;          // as stored, not lower-cased
};

/** The words of a text split at blanks and tabs, empty words dropped. */
std::vector<std::string> splitWords (const std::string& text);

/** Titles holding every word of the query (ASCII letters compared without
    case), ranked: starting with the first word, then holding it after a
    blank, then the rest; equal ranks in setlist and row order; at most cap.
    A query of fewer than 3 bytes (blanks counted) or without words finds
    nothing. onlySetlist -1 searches all setlists. */
std::vector<SearchHit> searchSongs (const std::vector<SetlistSnapshot>& setlists, const std::string& query,
                                    int onlySetlist, size_t cap);
