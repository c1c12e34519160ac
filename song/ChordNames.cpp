/*
 * Recognises chord symbols in free text and rewrites chord names, optionally transposed.
 * recogniseChordText strips brackets or a prefix and lets the strict matcher matchChordSymbol
 * judge what is left. normaliseChordName instead uses the looser matchChordParts, which splits
 * root, quality and bass, and then sends the notes through a semitone number and back to a name.
 * The matchers work on positions in the text, keep no shared state and return false when the whole
 * text does not fit.
 */
#include "song/ChordNames.h"

#include <cstdint>

// The chord forms are matched by hand rather than with std::regex: its
// backtracking recurses once per character and overflows the stack on texts
// of a few tens of kilobytes. Each matcher gives exactly the result (and the
// captured text) of an ECMAScript whole-text match of its pattern.

namespace
{
    // Changes only A to Z, so the result does not depend on the locale and bytes of multi-byte
    // characters stay as they are.
    char toAsciiLower (char c)  { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; }

    // \s of the C locale.
    bool isPatternSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    bool isLineBreak (char c)       { return c == '\n' || c == '\r'; }
    bool isNoteLetter (char c)      { return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g'); }
    bool isOpenBracket (char c)     { return c == '[' || c == '(' || c == '{'; }
    bool isCloseBracket (char c)    { return c == ']' || c == ')' || c == '}'; }

    // word must be given in lower case, as only the text is converted. A text that ends within the
    // word does not match.
    bool startsWithIgnoringCase (const std::string& text, size_t position, const char* word)
    {
        for (; *word != 0; ++word, ++position)
            if (position >= text.size() || toAsciiLower (text[position]) != *word)
                return false;

        return true;
    }

    //  ^\s*[\[\(\{]\s*([^\]\)\}]+)\s*[\]\)\}]\s*$
    bool matchBracketForm (const std::string& text, std::string& group)
    {
        // Any opening bracket pairs with any closing one, so "[Am)" matches. The group ends at the
        // first closing bracket and may keep blanks before it: "[ Am ]" gives "Am ", which the
        // caller trims.
        const size_t size = text.size();
        size_t i = 0;

        while (i < size && isPatternSpace (text[i]))
            ++i;

        if (i == size || ! isOpenBracket (text[i]))
            return false;

        const size_t inner = ++i;

        while (i < size && ! isCloseBracket (text[i]))
            ++i;

        // Either no closing bracket was found or nothing stands between the two.
        if (i == size || i == inner)
            return false;

        // Only white space may follow the closing bracket, so "[C] [G]" is refused as a whole.
        for (size_t j = i + 1; j < size; ++j)
            if (! isPatternSpace (text[j]))
                return false;

        // The white space before the group is taken greedily but leaves it one character.
        size_t start = inner;

        // "[   ]" therefore still matches, with a single blank as its group.
        while (start + 1 < i && isPatternSpace (text[start]))
            ++start;

        group = text.substr (start, i - start);
        return true;
    }

    //  (what follows [:=])  \s*(.+?)\s*$   where "." is anything but a line break
    bool matchPrefixRest (const std::string& text, size_t from, std::string& group)
    {
        // from is the position after the ":" or "=". White space on both sides is dropped, and a
        // line break within the rest makes the match fail.
        const size_t size = text.size();
        size_t leading = from;

        while (leading < size && isPatternSpace (text[leading]))
            ++leading;

        if (leading < size)
        {
            size_t end = size;

            while (end > leading && isPatternSpace (text[end - 1]))
                --end;

            for (size_t i = leading; i < end; ++i)
                if (isLineBreak (text[i]))
                    return false;

            group = text.substr (leading, end - leading);
            return true;
        }

        // Only white space: the group is its last character that is no line break.
        for (size_t i = size; i > from; --i)
        {
            if (! isLineBreak (text[i - 1]))
            {
                group = text.substr (i - 1, 1);
                return true;
            }
        }

        return false;
    }

    //  ^\s*(?:chord|akkoord|cho|ch)\s*[:=]\s*(.+?)\s*$   ignoring case
    bool matchPrefixForm (const std::string& text, std::string& group)
    {
        const size_t size = text.size();
        size_t i = 0;

        while (i < size && isPatternSpace (text[i]))
            ++i;

        // The order does not decide the result: for "chord: Am" the shorter "cho" and "ch" would
        // find a letter where the ":" must be. "Akkoord = Dm7" gives the group "Dm7".
        for (const char* word : { "chord", "akkoord", "cho", "ch" })
        {
            if (! startsWithIgnoringCase (text, i, word))
                continue;

            size_t j = i + std::char_traits<char>::length (word);

            while (j < size && isPatternSpace (text[j]))
                ++j;

            if (j < size && (text[j] == ':' || text[j] == '=') && matchPrefixRest (text, j + 1, group))
                return true;
        }

        return false;
    }

    // kind must be "#" or a lower-case letter, because only c is converted.
    bool isSymbolAccidental (char c, char kind)   { return toAsciiLower (c) == kind; }

    bool isSymbolTail (char c)
    {
        return (c >= '0' && c <= '9') || c == '+' || c == '#' || toAsciiLower (c) == 'b'
            || c == '(' || c == ')' || c == '-';
    }

    //  ^(?:N\.?C\.?|[A-G](?:#{1,3}|b{1,3}|c{1,3})?(?:(?:maj|min|dim|aug|sus|add|m)?[0-9+#b()\-]*)?
    //     (?:/[A-G](?:#{1,3}|b{1,3}|c{1,3})?)?)$   ignoring case
    bool matchChordSymbol (const std::string& text)
    {
        // Collects every position where the root can end and every position where a closing bass
        // can start, then looks for a quality and tail that join one to the other. Trying all
        // combinations replaces the backtracking of the pattern.
        const size_t size = text.size();

        if (size == 0)
            return false;

        // Accepts "NC", "N.C." and the forms with just one of the dots, in either letter case.
        if (toAsciiLower (text[0]) == 'n')
        {
            size_t i = 1;

            if (i < size && text[i] == '.')
                ++i;

            if (i < size && toAsciiLower (text[i]) == 'c')
            {
                ++i;

                if (i < size && text[i] == '.')
                    ++i;

                return i == size;
            }

            return false;
        }

        if (! isNoteLetter (text[0]))
            return false;

        // Where the root's accidentals may end: none, or 1 to 3 of one kind.
        size_t afterRoot[10];
        // At most ten ends are stored: one without accidentals and three for each of the three
        // kinds.
        size_t rootEnds = 0;
        afterRoot[rootEnds++] = 1;

        // All ends are kept because "b" may also belong to the tail. For "Bbb" they are 1, 2 and
        // 3.
        for (char kind : { '#', 'b', 'c' })
            for (size_t k = 1; k <= 3 && k < size && isSymbolAccidental (text[k], kind); ++k)
                afterRoot[rootEnds++] = 1 + k;

        // A bass "/X" with up to three accidentals of one kind must end the
        // text exactly; where could it start?
        size_t bassStarts[4];
        size_t bassCount = 0;

        // k is the number of accidentals after the bass letter. The test k + 2 <= size keeps the
        // unsigned subtraction below from wrapping round.
        for (size_t k = 0; k <= 3 && k + 2 <= size; ++k)
        {
            // For "C/Bb" with k = 1 this is 4 - 2 - 1 = 1, the position of the "/".
            const size_t start = size - 2 - k;

            if (start < 1 || text[start] != '/' || ! isNoteLetter (text[start + 1]))
                continue;

            bool sameKind = true;

            if (k > 0)
            {
                // The first accidental fixes the kind and the others must agree, so "C/Gbb" passes
                // and "C/Gb#" does not.
                const char kind = toAsciiLower (text[start + 2]);
                sameKind = kind == '#' || kind == 'b' || kind == 'c';

                for (size_t j = start + 2; j < size; ++j)
                    sameKind = sameKind && isSymbolAccidental (text[j], kind);
            }

            if (sameKind)
                bassStarts[bassCount++] = start;
        }

        // Example "F#m7b5/E": the root can end at 2, the quality "m" at 3, and the tail "7b5" runs
        // to 6, where the bass starts, so it matches. "Cm7sus4" fails because no second quality
        // word may follow the tail.
        for (size_t r = 0; r < rootEnds; ++r)
        {
            const size_t p = afterRoot[r];
            size_t qualityEnds[8];
            size_t qualityCount = 0;
            // No quality word is also allowed; with the seven words below that makes up to eight
            // ends.
            qualityEnds[qualityCount++] = p;

            // "min" also matches as "m", but then the "i" stops the tail, so the extra end does no
            // harm.
            for (const char* quality : { "maj", "min", "dim", "aug", "sus", "add", "m" })
                if (startsWithIgnoringCase (text, p, quality))
                    qualityEnds[qualityCount++] = p + std::char_traits<char>::length (quality);

            for (size_t q = 0; q < qualityCount; ++q)
            {
                // The tail may stop anywhere in its run of allowed characters.
                const size_t from = qualityEnds[q];
                size_t to = from;

                while (to < size && isSymbolTail (text[to]))
                    ++to;

                if (to == size)
                    return true;

                // The bass may begin anywhere from the end of the quality to the end of the run,
                // since the tail can be cut short.
                for (size_t b = 0; b < bassCount; ++b)
                    if (bassStarts[b] >= from && bassStarts[b] <= to)
                        return true;
            }
        }

        return false;
    }

    // Case-sensitive, unlike isSymbolAccidental: a capital B or C after the root belongs to the
    // quality.
    bool isPartsAccidental (char c)    { return c == '#' || c == 'b' || c == 'c'; }

    // Filled by matchChordParts. The bass fields mean something only when hasBass is true.
    struct ChordParts
    {
        char root = 0;
        std::string rootAccidentals;
        std::string quality;
        bool hasBass = false;
        char bass = 0;
        std::string bassAccidentals;
    };

    //  ^([A-Ga-g])([#bc]{0,5})(.*?)(?:/([A-Ga-g])([#bc]{0,5}))?$   case-sensitive
    bool matchChordParts (const std::string& text, ChordParts& parts)
    {
        const size_t size = text.size();

        if (size == 0 || ! isNoteLetter (text[0]))
            return false;

        // "." stops at line breaks, and nothing else may hold one.
        for (size_t i = 1; i < size; ++i)
            if (isLineBreak (text[i]))
                return false;

        // Stops at 6, which leaves at most five accidentals. They may be of different kinds here,
        // unlike in matchChordSymbol.
        size_t qualityStart = 1;

        while (qualityStart < size && qualityStart < 6 && isPartsAccidental (text[qualityStart]))
            ++qualityStart;

        parts.root = text[0];
        parts.rootAccidentals = text.substr (1, qualityStart - 1);

        // The quality is as short as it can be: it ends where a bass that
        // reaches the end of the text begins.
        for (size_t p = qualityStart; p + 2 <= size; ++p)
        {
            // Tested in this order so that p + 2 never exceeds the size in the subtraction.
            // "Am7/G" splits into root A, quality "m7" and bass G.
            if (text[p] != '/' || ! isNoteLetter (text[p + 1]) || size - (p + 2) > 5)
                continue;

            bool onlyAccidentals = true;

            for (size_t j = p + 2; j < size; ++j)
                onlyAccidentals = onlyAccidentals && isPartsAccidental (text[j]);

            if (onlyAccidentals)
            {
                parts.quality = text.substr (qualityStart, p - qualityStart);
                parts.hasBass = true;
                parts.bass = text[p + 1];
                parts.bassAccidentals = text.substr (p + 2);
                return true;
            }
        }

        // Without a valid bass everything after the root is quality, a "/" included: "C6/9" keeps
        // "6/9" because 9 is no note letter.
        parts.quality = text.substr (qualityStart);
        return true;
    }
}

std::string trimBlanks (const std::string& text)
{
    // Narrower than isPatternSpace: vertical tab and form feed stay.
    const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t start = 0, end = text.size();

    while (start < end && isBlank (text[start]))
        ++start;

    // The limit at start keeps the two scans from crossing; a text of blanks only becomes empty.
    while (end > start && isBlank (text[end - 1]))
        --end;

    return text.substr (start, end - start);
}

// Gives 0 to 11, or -1 for a letter that is no note. Both "b" and "c" count as one flat, in line
// with the accidentals the matchers accept.
int noteToSemitone (char letter, const std::string& accidentals)
{
    int64_t semitone = 0;

    switch (toAsciiLower (letter))
    {
        case 'c': semitone = 0;  break;
        case 'd': semitone = 2;  break;
        case 'e': semitone = 4;  break;
        case 'f': semitone = 5;  break;
        case 'g': semitone = 7;  break;
        case 'a': semitone = 9;  break;
        case 'b': semitone = 11; break;
        default:  return -1;
    }

    for (char c : accidentals)
    {
        if (c == '#')
            ++semitone;
        else if (c == 'b' || c == 'c')
            --semitone;
    }

    // The remainder of a negative number is negative in C++, hence the added 12: "Cb" is -1 and
    // becomes 11, the number of B.
    return (int) (((semitone % 12) + 12) % 12);
}

std::string semitoneToNoteName (int semitone, bool sharps)
{
    static constexpr const char* sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static constexpr const char* flatNames[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    // Takes any int, negative ones included, so callers can add a transposition without wrapping
    // it first: 12 gives C and -1 gives B.
    const int index = ((semitone % 12) + 12) % 12;
    return sharps ? sharpNames[index] : flatNames[index];
}

bool isChordSymbol (const std::string& text)
{
    return matchChordSymbol (trimBlanks (text));
}

bool recogniseChordText (const std::string& text, bool allowBare, std::string& chord)
{
    const auto trimmed = trimBlanks (text);

    if (trimmed.empty())
        return false;

    std::string candidate;
    std::string group;

    // Brackets are tried before the prefix. Once either form matches, its content must be a chord
    // even if bare text is allowed: "[Verse]" gives the candidate "Verse" and is refused.
    if (matchBracketForm (trimmed, group) || matchPrefixForm (trimmed, group))
        candidate = trimBlanks (group);
    else if (allowBare)
        candidate = trimmed;
    else
        return false;

    if (! isChordSymbol (candidate))
        return false;

    // Set only on success; on false the caller's text is unchanged. The symbol is returned as
    // written, not yet normalised.
    chord = candidate;
    return true;
}

std::string normaliseChordName (const std::string& name, int transpose)
{
    const auto trimmed = trimBlanks (name);

    std::string lowerCase = trimmed;

    for (auto& c : lowerCase)
        c = toAsciiLower (c);

    // "No chord" has no root to transpose, so it is returned as written, without surrounding
    // blanks.
    if (trimmed.empty() || lowerCase == "n.c." || lowerCase == "nc")
        return trimmed;

    ChordParts parts;

    // Names that do not begin with a note letter, or that contain a line break, also come back
    // unchanged apart from the trimming.
    if (! matchChordParts (trimmed, parts))
        return trimmed;

    // Only the transpose modulo an octave matters; reducing it first keeps
    // any int from overflowing.
    const int shift = transpose % 12;
    // The root alone chooses the spelling of both notes: "F#7/Bb" becomes "F#7/A#". A root without
    // a sharp gives flats, so C raised by 1 is Db.
    const bool sharps = parts.rootAccidentals.find ('#') != std::string::npos;

    // The quality is copied untouched: "Dbm7" raised by 2 goes from 1 to 3 and becomes "Ebm7".
    // noteToSemitone cannot return -1 here, because matchChordParts accepts only note letters.
    auto result = semitoneToNoteName (noteToSemitone (parts.root, parts.rootAccidentals) + shift, sharps)
                + parts.quality;

    if (parts.hasBass)
        result += "/" + semitoneToNoteName (noteToSemitone (parts.bass, parts.bassAccidentals) + shift, sharps);

    return result;
}
