/*
 * Finds the song titles that hold every word of a query and orders them by where its first word
 * stands. The query is lower-cased and split once; each title in scope is then lower-cased, tested
 * and ranked. Sorting comes before the cap, so a good match late in the lists still gets in.
 */
#include "remote/SongSearch.h"

#include <algorithm>

namespace
{
    std::string lowerAscii (std::string text)
    {
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
        return text;
    }
}

std::vector<std::string> splitWords (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text)
    {
        if (c == ' ' || c == '\t')
        {
            if (! word.empty())
                words.push_back (std::move (word));
            // A moved-from string has unspecified content, so it is emptied before reuse.
            word.clear();
        }
        else
        {
            word += c;
        }
    }
    if (! word.empty())
        words.push_back (std::move (word));
    return words;
}

std::vector<SearchHit> searchSongs (const std::vector<SetlistSnapshot>& setlists, const std::string& query,
                                    int onlySetlist, size_t cap)
{
    const auto words = splitWords (lowerAscii (query));
    if (words.empty() || query.size() < 3)
        return {};

    struct Ranked { int rank; SearchHit hit; };
    std::vector<Ranked> found;

    for (size_t s = 0; s < setlists.size(); ++s)
    {
        // An index past the last setlist matches none and leaves the result empty.
        if (onlySetlist >= 0 && (size_t) onlySetlist != s)
            continue;
        const auto& list = setlists[s];
        for (size_t r = 0; r < list.titles.size(); ++r)
        {
            const auto title = lowerAscii (list.titles[r]);
            const bool all = std::all_of (words.begin(), words.end(),
                                          [&] (const std::string& w) { return title.find (w) != std::string::npos; });
            if (! all)
                continue;
            // For the query "love me", "Love Me Do" gets 0, "Big Love Memo" 1 and "Glove Mender"
            // 2.
            const int rank = title.compare (0, words[0].size(), words[0]) == 0 ? 0
                           : title.find (" " + words[0]) != std::string::npos ? 1 : 2;
            found.push_back ({ rank, { (int) s, (int) r, list.name, list.titles[r] } });
        }
    }

    // A plain sort could shuffle equal ranks; stability keeps the order of the loops.
    std::stable_sort (found.begin(), found.end(), [] (const Ranked& a, const Ranked& b) { return a.rank < b.rank; });

    std::vector<SearchHit> hits;
    for (size_t i = 0; i < found.size() && i < cap; ++i)
        hits.push_back (std::move (found[i].hit));
    return hits;
}
