/*
 * Collects chords from five kinds of MIDI event into separate lists and returns only the first
 * list that is not empty. Track names are read beforehand, because they decide whether plain text
 * events count as chords without brackets or a prefix. Each find is normalised and takes its time
 * and position from its event. The chosen list is then sorted, freed of repeats and given end
 * times, in that order, since an end time is the start of the next different chord.
 */
#include "song/ChordExtraction.h"

#include "song/ChordNames.h"
#include "song/LyricExtraction.h"

#include <algorithm>

namespace
{
    // Indexed by the type byte, 0 to 34; parseXfChord checks that range before reading. The empty
    // first entry is a plain major chord, so the root stands alone.
    constexpr const char* xfChordTypes[35] =
    {
        "", "6", "maj7", "maj7#11", "add9", "maj7(9)", "6(9)", "aug", "m", "m6",
        "m7", "m7b5", "m(9)", "m7(9)", "m7(11)", "mMaj7", "mMaj7(9)", "dim", "dim7", "7",
        "7sus4", "7b5", "7(9)", "7#11", "7(13)", "7b9", "7b13", "7#9", "maj7aug", "7aug",
        "1+8", "1+5", "sus4", "1+2+5", "cc"
    };

    // A root or bass byte: letter in the low nibble (1 = C ... 7 = B),
    // accidental in the high nibble (0 = bbb ... 3 = natural ... 6 = ###).
    bool isValidXfNote (uint8_t byte)
    {
        // For example 0x41 has letter 1 and accidental 4, which is C#, while 0x31 is a natural C.
        const int letter = byte & 0x0F, accidental = byte >> 4;
        return byte != 0x7F && letter >= 1 && letter <= 7 && accidental <= 6;
    }

    // Requires a byte that passed isValidXfNote; others could index past the tables.
    std::string xfNoteName (uint8_t byte)
    {
        static constexpr const char* letters[] = { "", "C", "D", "E", "F", "G", "A", "B" };
        static constexpr const char* accidentals[] = { "bbb", "bb", "b", "", "#", "##", "###" };
        return std::string (letters[byte & 0x0F]) + accidentals[byte >> 4];
    }

    bool isChordTrackName (const std::string& name)
    {
        auto text = trimBlanks (name);

        for (auto& c : text)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

        // The first two words may stand anywhere in the name, so "Chords 2" counts, but "harmony"
        // must be the whole name: "Harmony vocals" does not.
        return text.find ("chord") != std::string::npos
            || text.find ("akkoord") != std::string::npos
            || text == "harmony";
    }

    // Whether each track is a chord track, judged by its first track name.
    std::vector<bool> findChordTracks (const std::vector<const MidiFileEvent*>& events)
    {
        // Both are indexed by track number and grow together. The result reaches only as far as
        // the highest named track, so the caller must check the size before indexing.
        std::vector<bool> chordTrack, named;

        for (const auto* event : events)
        {
            const auto& bytes = event->bytes;

            if (event->track < 0 || bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0x03)
                continue;

            const auto track = (size_t) event->track;

            if (track >= named.size())
            {
                named.resize (track + 1, false);
                chordTrack.resize (track + 1, false);
            }

            // Later names in the same track are ignored, even if the first did not mark a chord
            // track.
            if (! named[track])
            {
                named[track] = true;
                chordTrack[track] = isChordTrackName (readMetaText (*event));
            }
        }

        return chordTrack;
    }

    // Chord tokens of a System Exclusive chord text: after the header and its
    // 01 mark, up to a line feed or F7, cut at every byte outside "!" to "~".
    std::vector<std::string> sysExChordTokens (const MidiFileEvent& event)
    {
        const auto& bytes = event.bytes;
        std::vector<std::string> tokens;

        if (bytes.size() <= 7 || bytes[0] != 0xF0)
            return tokens;

        const auto header = findSysExTextHeader (bytes);

        // The mark sits four bytes after the header position and the text starts one byte later;
        // the size check comes first so that the mark can be read.
        if (! header || *header + 4 >= bytes.size() || bytes[*header + 4] != sysExChordTextMark)
            return tokens;

        std::string token;

        // Called at every separator. Empty tokens from consecutive separators and words that are
        // no chord symbols are dropped: "Am  x F" gives Am and F.
        const auto finishToken = [&]
        {
            if (! token.empty() && isChordSymbol (token))
                tokens.push_back (token);

            token.clear();
        };

        for (size_t i = *header + 5; i < bytes.size(); ++i)
        {
            const uint8_t byte = bytes[i];

            if (byte == 0x0A || byte == 0xF7)
                break;

            if (byte >= '!' && byte <= '~')
                token += (char) byte;
            else
                finishToken();
        }

        // The last token usually has no separator behind it.
        finishToken();
        return tokens;
    }
}

bool parseXfChord (const MidiFileEvent& event, std::string& chord)
{
    const auto data = readMetaText (event);

    if (data.size() < 7)
        return false;

    // The signature 43 7B 01 may stand at any offset. The loop condition guarantees the four bytes
    // after it as well.
    for (size_t i = 0; i + 7 <= data.size(); ++i)
    {
        if ((uint8_t) data[i] != 0x43 || (uint8_t) data[i + 1] != 0x7B || (uint8_t) data[i + 2] != 0x01)
            continue;

        const auto root = (uint8_t) data[i + 3], type = (uint8_t) data[i + 4];
        const auto bass = (uint8_t) data[i + 5], bassType = (uint8_t) data[i + 6];

        // The first signature decides: if its root or type is invalid, no later one is tried, and
        // chord stays untouched.
        if (! isValidXfNote (root) || type > 34)
            return false;

        // Example: root 0x44, type 0x13, bass 0x33, bassType 0. The root is F#, entry 19 is "7"
        // and the bass is E, which gives "F#7/E".
        auto name = xfNoteName (root) + xfChordTypes[type];

        // An invalid bass byte such as 0x7F means there is no bass; the chord itself remains
        // valid.
        if (isValidXfNote (bass))
        {
            name += "/" + xfNoteName (bass);

            // Type 0 would add only the empty text, and a value above 34 lies outside the table,
            // so both leave the bass note alone.
            if (bassType >= 1 && bassType <= 34)
                name += xfChordTypes[bassType];
        }

        chord = name;
        return true;
    }

    return false;
}

// The times must be in place before the events are collected, because the chords copy them. The
// collected pointers refer to events of file, which must outlive the call below.
std::vector<ChordEvent> extractChords (MidiFile& file, double maxSeconds)
{
    file.toAbsoluteTicks();
    file.computeEventSeconds();
    return extractChordsFromEvents (collectMetaAndSysExEvents (file), maxSeconds);
}

std::vector<ChordEvent> extractChordsFromEvents (const std::vector<const MidiFileEvent*>& events, double maxSeconds)
{
    std::vector<ChordEvent> xfChords, sysExChords, markerChords, textChords, lyricChords;
    const auto chordTracks = findChordTracks (events);

    for (const auto* eventPointer : events)
    {
        const auto& event = *eventPointer;
        const auto& bytes = event.bytes;
        // Tracks beyond the last named one have no entry, so the size is checked first.
        const bool chordTrack = event.track >= 0 && (size_t) event.track < chordTracks.size()
                                 && chordTracks[(size_t) event.track];

        const auto add = [&] (std::vector<ChordEvent>& list, const std::string& chordText)
        {
            // Transposing by 0 still respells the root and bass: "Fb" becomes "E". Text that is
            // blank yields no chord.
            auto name = normaliseChordName (chordText, 0);

            if (name.empty())
                return;

            ChordEvent chord;
            chord.startSeconds = event.seconds;
            chord.tick = event.tick;
            chord.track = event.track;
            chord.sequence = event.sequence;
            chord.name = std::move (name);
            list.push_back (std::move (chord));
        };

        std::string chord;

        if (bytes.size() >= 3 && bytes[0] == 0xFF)
        {
            switch (bytes[1])
            {
                case 0x7F:
                    if (parseXfChord (event, chord))
                        add (xfChords, chord);
                    break;

                case 0x06:
                    // Markers may hold a bare symbol such as "Am".
                    if (recogniseChordText (readMetaText (event), true, chord))
                        add (markerChords, chord);
                    break;

                case 0x01:
                    // Bare symbols count only in a chord track; elsewhere the text needs brackets
                    // or a prefix such as "chord:".
                    if (recogniseChordText (readMetaText (event), chordTrack, chord))
                        add (textChords, chord);
                    break;

                case 0x05:
                    // Never bare, even in a chord track: the sung word "a" would otherwise pass as
                    // the chord A.
                    if (recogniseChordText (readMetaText (event), false, chord))
                        add (lyricChords, chord);
                    break;

                default:
                    break;
            }
        }
        else if (! bytes.empty() && bytes[0] == 0xF0)
        {
            for (const auto& token : sysExChordTokens (event))
                add (sysExChords, token);
        }
    }

    std::vector<ChordEvent>* taken = nullptr;

    // The order of this list is the order of preference. Sources are not mixed, so a single XF
    // chord is enough to shut out all markers.
    for (auto* list : { &xfChords, &sysExChords, &markerChords, &textChords, &lyricChords })
    {
        if (! list->empty())
        {
            taken = list;
            break;
        }
    }

    if (taken == nullptr)
        return {};

    // The events arrive track by track, so chords from different tracks have to be merged by tick.
    // Track and sequence settle chords on the same tick.
    std::stable_sort (taken->begin(), taken->end(), [] (const ChordEvent& a, const ChordEvent& b)
    {
        if (a.tick != b.tick)    return a.tick < b.tick;
        if (a.track != b.track)  return a.track < b.track;
        return a.sequence < b.sequence;
    });

    std::vector<ChordEvent> chords;
    chords.reserve (taken->size());

    // Comparing with the last chord kept removes only direct repeats: C, C, G, C becomes C, G, C.
    // As this precedes the end times, C at 0 s and 2 s followed by G at 4 s is one chord from 0 to
    // 4.
    for (auto& chord : *taken)
        if (chords.empty() || chords.back().name != chord.name)
            chords.push_back (std::move (chord));

    for (size_t i = 0; i < chords.size(); ++i)
    {
        const double start = chords[i].startSeconds;

        // A chord lasts at least 0.01 s, also when the next one starts at the same time. The last
        // chord gets the same minimum if maxSeconds does not lie after its start.
        if (i + 1 < chords.size())
            chords[i].endSeconds = std::max (chords[i + 1].startSeconds, start + 0.01);
        else
            chords[i].endSeconds = maxSeconds > start ? maxSeconds : start + 0.01;
    }

    return chords;
}
