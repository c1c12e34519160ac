/*
 * Turns the text events of a MIDI file into an ordered list of syllables with line numbers. Meta
 * and System Exclusive events are gathered as pointers, decoded into three lists by kind, and one
 * list is chosen, put in time order and parsed text by text. The parser sees one text at a time;
 * the last loop of extractLyricsFromEvents carries line breaks from one event to the next. Event
 * pointers are needed during the call only, since the syllables copy what they take.
 */
#include "song/LyricExtraction.h"

#include <algorithm>

std::string readMetaText (const MidiFileEvent& event)
{
    const auto& bytes = event.bytes;

    // The shortest meta event is FF, a type and one length byte, so byte 2 can be read only from
    // three bytes on.
    if (bytes.size() < 3 || bytes[0] != 0xFF)
        return {};

    // The length: a variable-length quantity of at most four bytes from byte 2.
    size_t position = 2;
    uint64_t length = 0;

    for (int count = 0;; ++count)
    {
        // A fourth byte that still has its top bit set, or an event that ends inside its length,
        // makes the length malformed.
        if (count == 4 || position >= bytes.size())
            return {};

        const uint8_t byte = bytes[position++];
        // Each byte puts its low seven bits below those read before: 81 00 gives (1 << 7) | 0 =
        // 128.
        length = (length << 7) | (byte & 0x7F);

        if ((byte & 0x80) == 0)
            break;
    }

    // The stated length may reach past the event: a length of 10 with 4 bytes left yields 4 bytes.
    const size_t available = bytes.size() - position;
    const size_t taken = (size_t) std::min<uint64_t> (length, available);
    return std::string (bytes.begin() + (std::ptrdiff_t) position,
                        bytes.begin() + (std::ptrdiff_t) (position + taken));
}

std::optional<size_t> findSysExTextHeader (const MidiEventBytes& bytes)
{
    // Adding to i, not subtracting from size(), keeps the test right for fewer than four bytes,
    // where an unsigned subtraction would wrap.
    for (size_t i = 1; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 0x00 && bytes[i + 1] == 0x20 && bytes[i + 2] == 0x24 && bytes[i + 3] == 0x00)
            return i;

    return std::nullopt;
}

bool isLyricMetadata (const std::string& text)
{
    size_t start = 0;

    while (start < text.size())
    {
        const char c = text[start];

        if (c != ' ' && c != '\t' && c != '/' && c != '\\' && c != '\r' && c != '\n')
            break;

        ++start;
    }

    // A text of nothing but blanks, slashes or breaks is not metadata, because a bare line break
    // still has to reach parseLyricSyllable.
    if (start == text.size())
        return false;

    // Tags count only where the text proper starts, while an address further on also marks the
    // whole text as metadata.
    for (const char* tag : { "@K", "@L", "@T", "@V", "(C)", "(c)" })
        if (text.compare (start, std::char_traits<char>::length (tag), tag) == 0)
            return true;

    for (const char* address : { "http://", "https://", "www." })
        if (text.find (address, start) != std::string::npos)
            return true;

    return false;
}

ParsedLyricSyllable parseLyricSyllable (std::string text)
{
    ParsedLyricSyllable result;

    // Bare breaks are settled first: the loop for leading marks would take the backslash of a
    // written-out "\n" and leave "n" as a sung letter.
    if (text == "\r" || text == "\n" || text == "\r\n"
         || text == "\\r" || text == "\\n" || text == "\\r\\n")
    {
        result.breakOnly = true;
        result.startsNewWord = result.startsNewLine = result.endsWord = result.endsLine = true;
        return result;
    }

    const auto isBlank = [] (char c) { return c == ' ' || c == '\t'; };
    const auto isLineBreak = [] (char c) { return c == '\r' || c == '\n'; };

    size_t start = 0, end = text.size();

    // A single leading "\" marks a new line; a letter after it stays text
    // ("\night" is the word "night" on a new line).
    while (start < end && (text[start] == '/' || text[start] == '\\' || isLineBreak (text[start])))
    {
        ++start;
        result.startsNewWord = result.startsNewLine = true;
    }

    while (start < end && isBlank (text[start]))
    {
        ++start;
        result.startsNewWord = true;
    }

    while (end > start && isLineBreak (text[end - 1]))
    {
        --end;
        result.endsLine = true;
    }

    while (end >= start + 2 && text[end - 2] == '\\' && (text[end - 1] == 'r' || text[end - 1] == 'n'))
    {
        end -= 2;
        result.endsLine = true;
    }

    // Blanks are cut after the breaks because they may stand in front of one: "la \r" gives "la"
    // with both endsLine and endsWord.
    while (end > start && isBlank (text[end - 1]))
    {
        --end;
        result.endsWord = true;
    }

    result.text = text.substr (start, end - start);

    if (result.text.empty() && result.endsLine)
        result.breakOnly = true;

    return result;
}

namespace
{
    struct Candidate
    {
        const MidiFileEvent* event = nullptr;
        int32_t track = 0;
        std::string text;
        bool fromSysEx = false;
    };

    // Meta text without NUL bytes and with other control bytes, except tab and
    // line breaks, turned into blanks.
    std::string cleanMetaText (const std::string& raw)
    {
        std::string text;
        text.reserve (raw.size());

        for (char c : raw)
        {
            // char may be signed, and a byte such as E9 would then be negative and pass for a
            // control character; as uint8_t it is 233 and is kept.
            const auto byte = (uint8_t) c;

            if (byte == 0)
                continue;

            if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
                text += ' ';
            else
                text += c;
        }

        return text;
    }

    // Lyric text in a System Exclusive event: printable ASCII after the header
    // and one more byte, up to a line feed or F7. A 01 after the header marks
    // chord text, which belongs to the chords and is no lyric.
    std::string sysExLyricText (const MidiFileEvent& event)
    {
        const auto& bytes = event.bytes;

        if (bytes.size() <= 7 || bytes[0] != 0xF0)
            return {};

        const auto header = findSysExTextHeader (bytes);

        // With the header at byte 1, the mark is byte 5 and the text starts at byte 6.
        if (! header || *header + 4 >= bytes.size() || bytes[*header + 4] == sysExChordTextMark)
            return {};

        std::string text;

        for (size_t i = *header + 5; i < bytes.size(); ++i)
        {
            const uint8_t byte = bytes[i];

            if (byte == 0x0A || byte == 0xF7)
                break;

            if (byte >= 0x20 && byte <= 0x7E)
                text += (char) byte;
        }

        return text;
    }
}

std::vector<const MidiFileEvent*> collectMetaAndSysExEvents (const MidiFile& file)
{
    std::vector<const MidiFileEvent*> events;

    for (int t = 0; t < file.getTrackCount(); ++t)
    {
        const auto& track = file[t];

        for (int e = 0; e < track.size(); ++e)
        {
            const auto& bytes = track[e].bytes;

            // The addresses point into the file's own tracks, so the file must outlive the list
            // and its events must not move meanwhile.
            if (bytes.size() >= 3 && (bytes[0] == 0xFF || bytes[0] == 0xF0))
                events.push_back (&track[e]);
        }
    }

    return events;
}

std::vector<LyricSyllable> extractLyrics (MidiFile& file)
{
    // Times are filled in before the events are read, because each syllable copies its event's
    // tick and seconds.
    file.toAbsoluteTicks();
    file.computeEventSeconds();
    return extractLyricsFromEvents (collectMetaAndSysExEvents (file));
}

std::vector<LyricSyllable> extractLyricsFromEvents (const std::vector<const MidiFileEvent*>& events)
{
    std::vector<Candidate> lyricEvents, textEvents, sysExEvents;

    for (const auto* eventPointer : events)
    {
        const auto& event = *eventPointer;

        if (event.bytes.size() < 3)
            continue;

        if (event.bytes[0] == 0xFF && (event.bytes[1] == 0x05 || event.bytes[1] == 0x01))
        {
            auto text = cleanMetaText (readMetaText (event));

            // Filtering comes before the choice of a source, so a file whose lyric events hold
            // only tags or addresses falls back to the next kind.
            if (text.empty() || isLyricMetadata (text))
                continue;

            auto& list = event.bytes[1] == 0x05 ? lyricEvents : textEvents;
            list.push_back ({ &event, event.track, std::move (text), false });
        }
        else if (event.bytes[0] == 0xF0)
        {
            auto text = sysExLyricText (event);

            if (! text.empty())
                sysExEvents.push_back ({ &event, event.track, std::move (text), true });
        }
    }

    // The lists are not mixed: a file that carries the same words in two kinds would otherwise
    // give them twice.
    auto& chosen = ! lyricEvents.empty() ? lyricEvents
                 : ! sysExEvents.empty() ? sysExEvents
                                         : textEvents;

    // Events arrive track by track, so lyrics spread over several tracks must be merged by tick.
    std::stable_sort (chosen.begin(), chosen.end(), [] (const Candidate& a, const Candidate& b)
    {
        if (a.event->tick != b.event->tick)  return a.event->tick < b.event->tick;
        if (a.track != b.track)              return a.track < b.track;
        return a.event->sequence < b.event->sequence;
    });

    std::vector<LyricSyllable> syllables;
    syllables.reserve (chosen.size());

    int32_t line = -1;
    bool pendingBreak = false;

    for (auto& candidate : chosen)
    {
        auto parsed = parseLyricSyllable (std::move (candidate.text));

        // Each System Exclusive text is taken as a line of its own, with or without a break mark.
        if (candidate.fromSysEx)
            parsed.startsNewWord = parsed.startsNewLine = true;

        if (parsed.breakOnly)
        {
            pendingBreak = true;
            continue;
        }

        if (parsed.text.empty())
            continue;

        if (line < 0 || pendingBreak || parsed.startsNewLine)
        {
            line = line < 0 ? 0 : line + 1;
            parsed.startsNewWord = parsed.startsNewLine = true;
        }

        LyricSyllable syllable;
        syllable.seconds = candidate.event->seconds;
        syllable.tick = candidate.event->tick;
        syllable.track = candidate.track;
        syllable.line = line;
        syllable.startsNewWord = parsed.startsNewWord;
        syllable.startsNewLine = parsed.startsNewLine;
        syllable.endsWord = parsed.endsWord;
        // A break that was an event of its own shows in the next syllable's startsNewLine, not
        // here.
        syllable.endsLine = parsed.endsLine;
        syllable.text = std::move (parsed.text);
        syllables.push_back (std::move (syllable));

        // Plain assignment also clears a break that this syllable has used up.
        pendingBreak = parsed.endsLine;
    }

    return syllables;
}
