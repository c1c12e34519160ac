/*
 * Decides whether a marker text names a song section and returns the name in display form.
 * sectionNameFromMarker trims the text, takes off a number prefix, trailing punctuation and
 * whatever follows a colon, checks the rest against a word list unless it was numbered, and hands
 * it to prettifySectionName. The letter tests are plain ASCII ranges, so the result does not
 * depend on the locale, and bytes outside ASCII count as neither letters nor digits.
 */
#include "song/SectionNames.h"

namespace
{
    bool isAsciiLetter (char c)  { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isAsciiDigit (char c)   { return c >= '0' && c <= '9'; }
    bool isAsciiUpper (char c)   { return c >= 'A' && c <= 'Z'; }
    bool isAsciiLower (char c)   { return c >= 'a' && c <= 'z'; }
    char toAsciiLower (char c)   { return isAsciiUpper (c) ? (char) (c - 'A' + 'a') : c; }
    char toAsciiUpper (char c)   { return isAsciiLower (c) ? (char) (c - 'a' + 'A') : c; }

    bool isCWhitespace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    constexpr const char* sectionWords[] =
    {
        "intro", "verse", "vers", "couplet", "strofe", "strophe", "chorus", "refrain",
        "koor", "bridge", "brug", "solo", "interlude", "tussenspel", "instrumental",
        "instr", "outro", "ending", "coda", "fine", "pre-chorus", "prechorus",
        "pre chorus", "thema", "theme", "break", "part", "middle", "hook", "tag",
        "turnaround", "vamp", "end", "slot", "einde", "refrein", "opening", "reprise"
    };

    // The word must be the whole text or be followed by a non-letter:
    // "verse2" and "Chorus A" qualify, "versed" does not.
    bool beginsWithSectionWord (const std::string& lowerCase)
    {
        // The text must already be in lower case. The letter check makes the order of the list
        // irrelevant: "ending" cannot be taken for "end".
        for (const std::string word : sectionWords)
        {
            if (lowerCase.compare (0, word.size(), word) != 0)
                continue;

            if (lowerCase.size() == word.size() || ! isAsciiLetter (lowerCase[word.size()]))
                return true;
        }

        return false;
    }
}

std::string trimWhitespace (const std::string& text)
{
    size_t start = 0, end = text.size();

    while (start < end && isCWhitespace (text[start]))
        ++start;

    while (end > start && isCWhitespace (text[end - 1]))
        --end;

    return text.substr (start, end - start);
}

std::string prettifySectionName (const std::string& text)
{
    std::string result = text;

    // The bounds keep both neighbours inside the string. "pre-chorus" keeps its hyphen because a
    // letter follows it.
    for (size_t i = 1; i + 1 < result.size(); ++i)
        if (result[i] == '-' && isAsciiLetter (result[i - 1]) && isAsciiDigit (result[i + 1]))
            result[i] = ' ';

    bool hasUpper = false, hasLower = false;

    for (char c : result)
    {
        hasUpper = hasUpper || isAsciiUpper (c);
        hasLower = hasLower || isAsciiLower (c);
    }

    if (hasUpper && ! hasLower)
    {
        for (size_t i = 0; i < result.size(); ++i)
        {
            if (! isAsciiLetter (result[i]))
                continue;

            // A letter after a digit continues the word: "VERSE 2B" becomes "Verse 2b", while
            // "PRE-CHORUS" becomes "Pre-Chorus". The neighbour may already have been rewritten,
            // but a change of case leaves it a letter.
            const bool startsWord = i == 0 || ! (isAsciiLetter (result[i - 1]) || isAsciiDigit (result[i - 1]));
            result[i] = startsWord ? toAsciiUpper (result[i]) : toAsciiLower (result[i]);
        }
    }

    return result;
}

std::optional<std::string> sectionNameFromMarker (const std::string& markerText)
{
    std::string text = trimWhitespace (markerText);

    if (text.empty())
        return std::nullopt;

    // "12@Name": a numbered section whose name is taken as it is.
    bool numbered = false;
    size_t digits = 0;

    while (digits < text.size() && isAsciiDigit (text[digits]))
        ++digits;

    // Digits without the "@" stay in the text, so "2 verse" later fails the word check.
    if (digits > 0 && digits < text.size() && text[digits] == '@')
    {
        text = trimWhitespace (text.substr (digits + 1));
        numbered = true;
    }

    while (! text.empty() && (text.back() == ':' || text.back() == '.' || isCWhitespace (text.back())))
        text.pop_back();

    // "Verse: quiet" keeps "Verse". A text that starts with a colon ends up empty and fails the
    // letter test.
    const auto colon = text.find (':');

    if (colon != std::string::npos)
        text = trimWhitespace (text.substr (0, colon));

    bool hasLetter = false;

    for (char c : text)
        hasLetter = hasLetter || isAsciiLetter (c);

    if (! hasLetter)
        return std::nullopt;

    // A numbered text skips the word list but still needs a letter and has to fit the length
    // limit.
    if (! numbered)
    {
        std::string lowerCase = text;

        for (auto& c : lowerCase)
            c = toAsciiLower (c);

        if (! beginsWithSectionWord (lowerCase))
            return std::nullopt;
    }

    // The limit counts bytes left after the cuts above, so a long remark behind a colon does not
    // matter.
    if (text.size() > 30)
        return std::nullopt;

    // "3@HOOK-2." arrives here as "HOOK-2" and leaves as "Hook 2".
    return prettifySectionName (text);
}
