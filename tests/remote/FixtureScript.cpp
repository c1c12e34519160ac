/*
 * Turns lines of text into calls on the web server and keeps the state that several lines build up
 * together. apply splits off the first word, parses the rest and either calls a setter at once or
 * adds to a pending song or pending setlists, which "load" and "setlists" hand over. Levels and
 * the stem mask are only stored; pushLevels delivers them. One mutex guards the members, because
 * the host reads lines on one thread and pushes levels from another. Each failing branch returns
 * before it changes a member, so an unreadable line leaves the state as it was.
 */
#include "tests/remote/FixtureScript.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    // The first `count` blank-separated fields, then the rest of the line as it is.
    std::vector<std::string> fields (const std::string& line, size_t count)
    {
        // Holds at most count + 1 entries, and fewer when the blanks run out, so callers check the
        // size. With a count of 1, "12.5 My Song" gives "12.5" and "My Song". Two blanks in a row
        // give an empty field, and even an empty line gives one entry.
        std::vector<std::string> out;
        size_t start = 0;
        while (out.size() < count)
        {
            const auto blank = line.find (' ', start);
            if (blank == std::string::npos)
            {
                out.push_back (line.substr (start));
                return out;
            }
            out.push_back (line.substr (start, blank - start));
            start = blank + 1;
        }
        out.push_back (line.substr (start));
        return out;
    }

    // The whole text must be a number: "12x" fails because the end pointer stops at the x. Empty
    // text needs its own test, since the end pointer then rests on the closing zero as it does
    // after a good number. value is overwritten even on failure.
    bool number (const std::string& text, double& value)
    {
        char* end = nullptr;
        value = std::strtod (text.c_str(), &end);
        return ! text.empty() && end != nullptr && *end == 0;
    }

    bool integer (const std::string& text, long long& value)
    {
        char* end = nullptr;
        value = std::strtoll (text.c_str(), &end, 10);
        return ! text.empty() && end != nullptr && *end == 0;
    }

    // Accepts 0 to 7, the valid indexes of the eight-entry arrays, and writes index only on
    // success.
    bool family (const std::string& text, int& index)
    {
        long long v = 0;
        if (! integer (text, v) || v < 0 || v > 7)
            return false;
        index = (int) v;
        return true;
    }
}

FixtureScript::FixtureScript (WebServer& s) : server (s)
{
    // The same names the host pushes at the start. A "name" line sends all eight again, so without
    // these it would blank the three that it did not mention.
    names[0] = "Drums";
    names[1] = "Bass";
    names[7] = "Click";
}

bool FixtureScript::clockRuns() const
{
    std::lock_guard<std::mutex> g (lock);
    return clockRunning;
}

void FixtureScript::pushLevels()
{
    // The values are copied under the lock and pushed after it is released, so the script's lock
    // is not held during the server call.
    float copy[8];
    int mask = 0;
    {
        std::lock_guard<std::mutex> g (lock);
        std::copy (levels, levels + 8, copy);
        mask = stemMask;
    }
    server.setLevels (copy, mask);
}

bool FixtureScript::apply (const std::string& line, std::string& error)
{
    // A line without a blank is all word and has an empty rest, so "key" alone sets an empty key.
    // Only one blank is removed; further ones belong to the text.
    const auto word = line.substr (0, line.find (' '));
    const auto rest = word.size() < line.size() ? line.substr (word.size() + 1) : std::string();
    std::lock_guard<std::mutex> g (lock);
    double d = 0, d2 = 0, d3 = 0;
    long long n = 0, n2 = 0, n3 = 0;
    int f = 0;

    // Returns false itself, so a branch can report the reason and leave in one statement.
    auto fail = [&error, &line] { error = "cannot read: " + line; return false; };

    if (word == "title")          server.setSongTitle (rest);
    else if (word == "transpose") { if (! integer (rest, n)) return fail(); server.setTranspose ((int) n); }
    else if (word == "position")
    {
        if (! number (rest, d)) return fail();
        // Stops the host's ticker from moving the position away again on one of its next rounds.
        // No line starts the clock again.
        clockRunning = false;
        // Adding 0.5 before the cast rounds a position of zero or more to the nearest sample. The
        // rate is that of the pending song, and no line changes it.
        server.setPosition ((int64_t) (d * pendingSong.sampleRate + 0.5));
    }
    else if (word == "play")      { playing = rest == "1"; server.setPlayState (playing, nextTitle); }
    else if (word == "next")      { nextTitle = rest; server.setPlayState (playing, nextTitle); }
    else if (word == "key")       server.setControlKey (rest);
    else if (word == "setlist")   pendingSetlists.push_back ({ rest, {}, {} });
    else if (word == "row")
    {
        const auto p = fields (rest, 1);
        // A row needs a setlist begun by an earlier "setlist" line. Title and length are added
        // together, so that the same index fits both lists.
        if (p.size() < 2 || ! number (p[0], d) || pendingSetlists.empty()) return fail();
        pendingSetlists.back().titles.push_back (p[1]);
        pendingSetlists.back().seconds.push_back (d);
    }
    else if (word == "setlists")  { server.setSetlists (std::move (pendingSetlists)); pendingSetlists.clear(); }
    else if (word == "where")
    {
        const auto p = fields (rest, 5);
        SetlistPosition where;
        if (p.size() < 5 || ! integer (p[0], n) || ! integer (p[1], n2) || ! integer (p[2], n3) || ! number (p[3], d))
            return fail();
        where.selectedSetlist = (int) n;
        where.setlist = (int) n2;
        where.row = (int) n3;
        where.remaining = d;
        where.remainingApprox = p[4] == "1";
        // The label is optional and may contain blanks: "where 0 0 2 125.5 1 Main (after #2)"
        // leaves "Main (after #2)" as the sixth entry.
        if (p.size() > 5)
            where.resumeLabel = p[5];
        server.setSetlistPosition (where);
    }
    else if (word == "family")
    {
        const auto p = fields (rest, 3);
        if (p.size() < 3 || ! family (p[0], f) || ! integer (p[1], n) || ! integer (p[2], n2)) return fail();
        // Stored as given, without a range check here; the server takes the whole mix of eight
        // families each time.
        volumes[f] = (int) n;
        enabled[f] = n2 != 0;
        server.setFamilyMix (volumes, enabled);
    }
    else if (word == "name")
    {
        const auto p = fields (rest, 1);
        // Reading p[0] needs no size check, because fields returns at least one entry. An index
        // without text clears the name.
        if (! family (p[0], f)) return fail();
        names[f] = p.size() > 1 ? p[1] : std::string();
        server.setFamilyNames (names);
    }
    else if (word == "level")
    {
        const auto p = fields (rest, 2);
        if (p.size() < 2 || ! family (p[0], f) || ! number (p[1], d)) return fail();
        levels[f] = (float) d;
    }
    else if (word == "mask")      { if (! integer (rest, n)) return fail(); stemMask = (int) n; }
    else if (word == "song")
    {
        // Starts over with an empty song. "load" copies it and does not clear it, so lines after a
        // "load" still add to the same song until the next "song".
        pendingSong = Song();
        pendingSong.path = "/songs/Fixture.mid";
        pendingSong.tempo.clear();
        pendingSong.timeSignatures.clear();
    }
    else if (word == "ppq")       { if (! integer (rest, n)) return fail(); pendingSong.ticksPerQuarterNote = (int) n; }
    else if (word == "timing")    pendingSong.hasTiming = rest == "1";
    else if (word == "tempo")
    {
        const auto p = fields (rest, 3);
        if (p.size() < 3 || ! integer (p[0], n) || ! number (p[1], d) || ! number (p[2], d2)) return fail();
        pendingSong.tempo.push_back ({ n, d, d2 });
    }
    else if (word == "sig")
    {
        const auto p = fields (rest, 3);
        if (p.size() < 3 || ! integer (p[0], n) || ! integer (p[1], n2) || ! integer (p[2], n3)) return fail();
        TimeSignature s;
        s.tick = n;
        s.numerator = (int32_t) n2;
        s.denominator = (int32_t) n3;
        pendingSong.timeSignatures.push_back (s);
    }
    else if (word == "section")
    {
        const auto p = fields (rest, 1);
        if (p.size() < 2 || ! number (p[0], d)) return fail();
        SectionMarker m;
        m.seconds = d;
        m.name = p[1];
        pendingSong.markers.push_back (m);
    }
    else if (word == "chord")
    {
        const auto p = fields (rest, 2);
        if (p.size() < 3 || ! number (p[0], d) || ! number (p[1], d2)) return fail();
        SongChord c;
        c.startSeconds = d;
        c.endSeconds = d2;
        c.name = p[2];
        pendingSong.chords.push_back (c);
    }
    else if (word == "lyric")
    {
        const auto p = fields (rest, 3);
        // The flags must be exactly four characters, and anything but '1' counts as off. "1010"
        // sets startsNewWord and startsNewLine.
        if (p.size() < 4 || ! number (p[0], d) || ! integer (p[1], n) || p[2].size() != 4) return fail();
        SongLyric l;
        l.seconds = d;
        l.line = (int32_t) n;
        l.startsNewWord = p[2][0] == '1';
        l.endsWord = p[2][1] == '1';
        l.startsNewLine = p[2][2] == '1';
        l.endsLine = p[2][3] == '1';
        l.text = p[3];
        pendingSong.lyrics.push_back (l);
    }
    else if (word == "end")
    {
        if (! number (rest, d3)) return fail();
        SongEvent e;
        e.seconds = d3;
        // The sample is worked out from the seconds, so the two cannot disagree; the cast drops
        // the fraction.
        e.sample = (int64_t) (d3 * pendingSong.sampleRate);
        e.bytes = { 0xFF, 0x2F, 0x00 };
        pendingSong.events.push_back (e);
    }
    else if (word == "load")      server.setSong (std::make_shared<const Song> (pendingSong));
    else
        return fail();
    return true;
}
