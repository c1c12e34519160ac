// Chords and lyrics from a package's "chords.json" and "lyrics.json".

#include "song/TavroPackage.h"

#include "song/PackageArchive.h"
#include "song/PackageJson.h"
#include "song/Song.h"

#include <algorithm>
#include <cmath>

namespace TavroPackage
{

namespace
{
    // Looks the entry up without regard to case, so name must be lower case. True means
    // jsonArrayOrMember on parsed is not null, which is why the callers dereference it unchecked;
    // that array lives inside parsed, so parsed must outlive the loop over it.
    bool readSideFileArray (juce::ZipFile& archive, const juce::String& name, const juce::Identifier& member,
                            juce::var& parsed)
    {
        const auto entryName = findEntryName (archive, name);
        const int index = entryName.isEmpty() ? -1 : findEntry (archive, entryName);
        juce::MemoryBlock bytes;

        if (index < 0 || readEntry (archive, index, maxSideFileBytes, bytes) != EntryRead::ok)
            return false;

        return parseSideFile (bytes, parsed)
                && jsonArrayOrMember (parsed, member) != nullptr;
    }

    // Needs the song's tempo, events and sampleRate filled in beforehand, because ticks, samples
    // and the last chord's end come from them.
    void readChords (juce::ZipFile& archive, Song& song)
    {
        juce::var parsed;

        if (! readSideFileArray (archive, "chords.json", "chords", parsed))
            return;

        std::vector<SongChord> chords;

        for (const auto& element : *jsonArrayOrMember (parsed, "chords"))
        {
            const double time = jsonNumber (element["time"], 0.0);
            // A "chord" property wins over "label" even when it is empty, and the element is then
            // skipped.
            const auto text = element.hasProperty ("chord") ? element["chord"].toString()
                                                            : element["label"].toString();

            // Times past any song's length are as meaningless as negative ones.
            if (text.isEmpty() || time < 0.0 || time > maxDurationSeconds)
                continue;

            SongChord chord;
            chord.tick = song.secondsToTicks (time);
            chord.startSeconds = time;
            // The nearest sample: 1.5 s at 48000 Hz gives 72000.
            chord.sample = (int64_t) std::llround (time * song.sampleRate);
            chord.track = 0;
            chord.name = text.toStdString();
            chords.push_back (std::move (chord));
        }

        // Without a usable chord the song keeps the chords it had.
        if (chords.empty())
            return;

        // The ends below are taken from the next chord, so the order must be settled first. Chords
        // at the same time stay in file order, and the earlier one gets zero length.
        std::stable_sort (chords.begin(), chords.end(),
                          [] (const SongChord& a, const SongChord& b) { return a.startSeconds < b.startSeconds; });

        const double lastEvent = song.events.empty() ? 0.0 : song.events.back().seconds;

        // A chord lasts until the next one starts; the last lasts at least 4 seconds, or to the
        // last event if that is later. Starts 0, 2 and 6 with a last event at 8 give ends 2, 6 and
        // 10; a last event at 20 gives 20.
        for (size_t i = 0; i < chords.size(); ++i)
            chords[i].endSeconds = i + 1 < chords.size() ? chords[i + 1].startSeconds
                                                         : std::max (chords[i].startSeconds + 4.0, lastEvent);

        song.chords = std::move (chords);
    }

    // Expects a time already limited by lyricTime. Each text counts as a whole word; startsNewLine
    // and endsLine stay false for the caller to set.
    SongLyric makeLyric (const Song& song, double time, int line, const juce::String& text)
    {
        SongLyric lyric;
        lyric.tick = song.secondsToTicks (time);
        lyric.seconds = time;
        lyric.sample = (int64_t) std::llround (time * song.sampleRate);
        lyric.track = 0;
        lyric.line = line;
        lyric.startsNewWord = true;
        lyric.endsWord = true;
        lyric.text = text.toStdString();
        return lyric;
    }

    // Clamps where readChords skips, so the text is kept: -3 becomes 0.
    double lyricTime (const juce::var& value, double fallback)
    {
        // A song's time line starts at 0; out-of-range times would overflow the sample.
        return juce::jlimit (0.0, maxDurationSeconds, jsonNumber (value, fallback));
    }

    void readLyrics (juce::ZipFile& archive, Song& song)
    {
        juce::var parsed;

        if (! readSideFileArray (archive, "lyrics.json", "lyrics", parsed))
            return;

        std::vector<SongLyric> lyrics;
        int line = 0;

        for (const auto& element : *jsonArrayOrMember (parsed, "lyrics"))
        {
            const double lineTime = lyricTime (element["time"], 0.0);
            const auto* words = element["words"].getArray();

            // A non-empty "words" array takes precedence over "text"; an empty one falls through
            // to it.
            if (words != nullptr && ! words->isEmpty())
            {
                for (int w = 0; w < words->size(); ++w)
                {
                    const auto& word = words->getReference (w);
                    // A word without a numeric time takes the time of its line.
                    auto lyric = makeLyric (song, lyricTime (word["time"], lineTime), line, word["text"].toString());
                    // The word of a one-word line gets both flags.
                    lyric.startsNewLine = w == 0;
                    lyric.endsLine = w == words->size() - 1;
                    lyrics.push_back (std::move (lyric));
                }

                // Counted just for elements that added lyrics, so skipped ones leave no gap in the
                // line numbers.
                ++line;
            }
            else if (const auto text = element["text"].toString(); text.isNotEmpty())
            {
                auto lyric = makeLyric (song, lineTime, line, text);
                lyric.startsNewLine = true;
                lyric.endsLine = true;
                lyrics.push_back (std::move (lyric));
                ++line;
            }
        }

        if (lyrics.empty())
            return;

        // Everything downstream walks lyrics in time order, as for a MIDI file.
        std::stable_sort (lyrics.begin(), lyrics.end(),
                          [] (const SongLyric& a, const SongLyric& b) { return a.sample < b.sample; });

        song.lyrics = std::move (lyrics);
    }
}

// Call this once the song's timing and events are in place. An archive that cannot be opened
// leaves the song as it was, and a bad chord file does not keep the lyrics from being read.
void readChordsAndLyrics (const juce::File& package, Song& song)
{
    PackageArchive archive (package);

    if (! archive.isValid())
        return;

    readChords (archive, song);
    readLyrics (archive, song);
}

} // namespace TavroPackage
