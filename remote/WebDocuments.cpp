// The JSON documents of the web server, made from copies of the pushed state.

#include "remote/WebServer.h"

#include "remote/Json.h"
#include "remote/SongSearch.h"
#include "song/ChordNames.h"
#include "song/Song.h"

#include <algorithm>
#include <cmath>

namespace
{
    std::string quoted (const std::string& text)
    {
        return "\"" + jsonEscape (text) + "\"";
    }

    const char* boolText (bool value) { return value ? "true" : "false"; }

    // The file name without folders and extension; a leading dot alone stays.
    std::string titleFromPath (const std::string& path)
    {
        // Both separators count. "/a/My.Song.mid" becomes "My.Song": only the last dot cuts.
        const auto slash = path.find_last_of ("/\\");
        std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
        const auto dot = name.rfind ('.');
        if (dot != std::string::npos && dot > 0)
            name.resize (dot);
        return name;
    }

    // Reads only the last entry of each list, so the lists must be in time order. The latest of
    // the three ends wins, since a chord can outlast the last event; a song with none of them
    // gives 0.
    double songDuration (const Song& song)
    {
        double duration = 0.0;
        if (! song.events.empty())
            duration = std::max (duration, song.events.back().seconds);
        if (! song.lyrics.empty())
            duration = std::max (duration, song.lyrics.back().seconds);
        if (! song.chords.empty())
            duration = std::max (duration, song.chords.back().endSeconds);
        return duration;
    }

    int levelPercent (float level)
    {
        // Clamped first: a NaN or huge meter value must not reach the conversion.
        if (! (level > 0.0f))
            return 0;
        // Adding 0.5 rounds to the nearest: 0.126 gives 13.1 and so 13. From 1.0 up the result is
        // 100.
        return (int) (std::min (level, 1.0f) * 100.0f + 0.5f);
    }
}

std::string WebServer::familiesArray() const
{
    // The copy lets the text be built after the lock is released, so a setter waits only for the
    // copying.
    FamilyState copy;
    {
        std::lock_guard<std::mutex> lock (mutex);
        copy = families;
    }

    std::string out = "[";
    for (int i = 0; i < 8; ++i)
    {
        if (i > 0)
            out += ",";
        // Bit i of the mask marks family i as audio and wins over the fixed click of family 7.
        // Mask 5 gives "audio" for 0 and 2, "click" for 7 and "midi" for the rest.
        const char* source = (copy.audioStemMask & (1 << i)) != 0 ? "audio" : i == 7 ? "click" : "midi";
        out += "{\"volume\":" + std::to_string (copy.volumes[i])
             + ",\"enabled\":" + boolText (copy.enabled[i])
             + ",\"level\":" + std::to_string (levelPercent (copy.levels[i]))
             + ",\"name\":" + quoted (copy.names[i])
             + ",\"source\":\"" + source + "\"}";
    }
    return out + "]";
}

std::string WebServer::buildFamiliesJson() const
{
    return "{\"families\":" + familiesArray() + "}";
}

// Takes its snapshot in one lock, so that rev, position and play state belong together.
// familiesArray locks the mutex again and must stay outside that block, because std::mutex is not
// recursive.
std::string WebServer::buildStateJson (bool authorized) const
{
    std::string resumeLabel, next;
    double remaining;
    bool remainingApprox, isPlaying;
    std::shared_ptr<const Song> songCopy;
    int64_t samples;
    uint64_t revCopy, songRevCopy;
    int transposeCopy;
    {
        std::lock_guard<std::mutex> lock (mutex);
        resumeLabel = position.resumeLabel;
        remaining = position.remaining;
        remainingApprox = position.remainingApprox;
        // Sharing the pointer keeps this song alive if setSong replaces it after the unlock.
        songCopy = song;
        samples = positionSamples;
        revCopy = rev;
        songRevCopy = songRev;
        transposeCopy = transpose;
        isPlaying = playing;
        next = nextTitle;
    }

    // Without a song or a positive sample rate, 48000 keeps the division defined: 96000 samples
    // read as 2 seconds.
    const double rate = songCopy != nullptr && songCopy->sampleRate > 0.0 ? songCopy->sampleRate : 48000.0;

    std::string out = "{\"rev\":" + std::to_string (revCopy)
                    + ",\"songRev\":" + std::to_string (songRevCopy)
                    + ",\"position\":" + formatFixed ((double) samples / rate)
                    + ",\"playing\":" + boolText (isPlaying)
                    + ",\"transpose\":" + std::to_string (transposeCopy)
                    + ",\"next\":" + quoted (next);
    // With a negative remaining time both fields are left out.
    if (remaining >= 0.0)
        out += ",\"remaining\":" + formatFixed (remaining) + ",\"remainingApprox\":" + boolText (remainingApprox);
    out += ",\"control\":";
    out += boolText (authorized);
    if (authorized)
        out += ",\"families\":" + familiesArray() + ",\"resume\":" + quoted (resumeLabel);
    return out + "}";
}

// Holds the mutex for the whole build, because the text, rev and the cache must match. Nothing
// called from here may lock the mutex again.
std::string WebServer::buildSongJson()
{
    std::lock_guard<std::mutex> lock (mutex);
    // rev starts at 1 and songJsonRev at 0, so the first call builds. Later ones build again only
    // after a setter has raised rev: song, title or transpose.
    if (songJsonRev == rev && ! songJsonCache.empty())
        return songJsonCache;

    std::string out = "{\"rev\":" + std::to_string (rev) + ",\"songRev\":" + std::to_string (songRev);
    // The document without a song also lacks the ppq, tempo, sigs and sections keys.
    if (song == nullptr)
    {
        out += ",\"song\":\"\",\"duration\":0,\"lyrics\":[],\"chords\":[]}";
    }
    else
    {
        const auto& s = *song;
        out += ",\"song\":" + quoted (songTitle.empty() ? titleFromPath (s.path) : songTitle);
        out += ",\"duration\":" + formatFixed (songDuration (s));
        out += ",\"ppq\":" + std::to_string (s.ticksPerQuarterNote);

        out += ",\"tempo\":[";
        // Each entry is [tick, seconds, bpm], and every one but the first brings its own comma.
        for (size_t i = 0; i < s.tempo.size(); ++i)
            out += (i > 0 ? ",[" : "[") + std::to_string (s.tempo[i].tick) + "," + formatFixed (s.tempo[i].seconds)
                 + "," + formatFixed (s.tempo[i].bpm) + "]";

        out += "],\"sigs\":[";
        // Without hasTiming the array stays empty, though tempo is written in either case.
        if (s.hasTiming)
            for (size_t i = 0; i < s.timeSignatures.size(); ++i)
                out += (i > 0 ? ",[" : "[") + std::to_string (s.timeSignatures[i].tick) + ","
                     + std::to_string (s.timeSignatures[i].numerator) + ","
                     + std::to_string (s.timeSignatures[i].denominator) + "]";

        out += "],\"sections\":[";
        for (size_t i = 0; i < s.markers.size(); ++i)
            out += (i > 0 ? ",{\"time\":" : "{\"time\":") + formatFixed (s.markers[i].seconds)
                 + ",\"name\":" + quoted (s.markers[i].name) + "}";

        out += "],\"lyrics\":[";
        for (size_t i = 0; i < s.lyrics.size(); ++i)
        {
            const auto& l = s.lyrics[i];
            out += (i > 0 ? ",{\"time\":" : "{\"time\":") + formatFixed (l.seconds)
                 + ",\"line\":" + std::to_string (l.line)
                 + ",\"startsNewWord\":" + boolText (l.startsNewWord)
                 + ",\"endsWord\":" + boolText (l.endsWord)
                 + ",\"startsNewLine\":" + boolText (l.startsNewLine)
                 + ",\"endsLine\":" + boolText (l.endsLine)
                 + ",\"text\":" + quoted (l.text) + "}";
        }

        out += "],\"chords\":[";
        for (size_t i = 0; i < s.chords.size(); ++i)
        {
            const auto& c = s.chords[i];
            // Untransposed names go out as stored. Since the label depends on transpose,
            // setTranspose must raise rev or the cache would keep old labels.
            const auto label = transpose != 0 ? normaliseChordName (c.name, transpose) : c.name;
            out += (i > 0 ? ",{\"time\":" : "{\"time\":") + formatFixed (c.startSeconds)
                 + ",\"end\":" + formatFixed (c.endSeconds)
                 + ",\"label\":" + quoted (label) + "}";
        }
        out += "]}";
    }

    // Stored under the lock still held, so the text and its rev cannot drift apart; sharedReply
    // relies on songJsonRev.
    songJsonCache = out;
    songJsonRev = rev;
    return out;
}

std::string WebServer::buildSetlistJson() const
{
    std::vector<SetlistSnapshot> lists;
    SetlistPosition where;
    {
        std::lock_guard<std::mutex> lock (mutex);
        lists = setlists;
        where = position;
    }

    // The setlist of the position goes before the selected one. With setlist -1 and
    // selectedSetlist 2, list 2 is shown and current is -1.
    const int index = where.setlist >= 0 ? where.setlist : where.selectedSetlist;
    // setSetlists and setSetlistPosition push separately, so the index may not fit the lists held
    // now.
    if (index < 0 || index >= (int) lists.size())
        return "{\"ok\":false,\"error\":\"no setlist\"}";

    const auto& list = lists[(size_t) index];
    std::string out = "{\"ok\":true,\"setlist\":" + std::to_string (index)
                    + ",\"name\":" + quoted (list.name)
                    + ",\"current\":" + std::to_string (where.setlist >= 0 ? where.row : -1);
    if (where.remaining >= 0.0)
        out += ",\"remaining\":" + formatFixed (where.remaining) + ",\"remainingApprox\":" + boolText (where.remainingApprox);
    out += ",\"rows\":[";
    // seconds may be shorter than titles; a row without an entry gets -1.0.
    for (size_t i = 0; i < list.titles.size(); ++i)
        out += (i > 0 ? ",{\"title\":" : "{\"title\":") + quoted (list.titles[i])
             + ",\"seconds\":" + formatFixed (i < list.seconds.size() ? list.seconds[i] : -1.0) + "}";
    return out + "]}";
}

std::string WebServer::buildSearchJson (const std::string& query, bool currentScope) const
{
    std::vector<SetlistSnapshot> lists;
    int selected;
    {
        std::lock_guard<std::mutex> lock (mutex);
        lists = setlists;
        selected = position.selectedSetlist;
    }

    // A negative selected index makes the current scope search every setlist, as -1 does.
    const auto hits = searchSongs (lists, query, currentScope ? selected : -1, 60);
    std::string out = "{\"ok\":true,\"results\":[";
    for (size_t i = 0; i < hits.size(); ++i)
        out += (i > 0 ? ",{\"setlist\":" : "{\"setlist\":") + std::to_string (hits[i].setlist)
             + ",\"row\":" + std::to_string (hits[i].row)
             + ",\"setlistName\":" + quoted (hits[i].setlistName)
             + ",\"title\":" + quoted (hits[i].title) + "}";
    return out + "]}";
}
