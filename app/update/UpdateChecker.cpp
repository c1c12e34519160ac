/*
 * Asks a feed for the latest version and tells whether it is newer than the running one. check
 * runs fetchLatest on a thread of its own and posts the result to the message thread. fetchLatest
 * downloads the body within limits of time and size and passes it to resultFromBody, which
 * examines the fields and calls compareVersions. A failed download or an unusable body gives a
 * default Result, not an exception or a message.
 */
#include "app/update/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <limits>

namespace
{
    bool allDigits (const std::string& s)
    {
        // An empty text is not a number: std::all_of alone would say it is.
        return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
    }

    std::string withoutLeadingZeros (const std::string& digits)
    {
        const auto first = digits.find_first_not_of ('0');
        // "007" becomes "7"; "000" and an empty text become "0", so there is at least one digit to
        // compare.
        return first == std::string::npos ? std::string ("0") : digits.substr (first);
    }

    // Two digit strings as numbers of any size: no conversion that could
    // throw or overflow.
    int compareDigitStrings (const std::string& a, const std::string& b)
    {
        const auto x = withoutLeadingZeros (a), y = withoutLeadingZeros (b);
        // Without leading zeros the longer text is the larger number, and at equal length the
        // order of the characters is the order of the numbers: "10" is above "9" by its length,
        // "12" above "10" by its second digit.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        const auto c = x.compare (y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    int32_t saturatedValue (const std::string& digits)
    {
        int64_t value = 0;
        for (auto c : digits)
        {
            value = value * 10 + (c - '0');
            // Tested after each digit, so value stays far below the 64-bit limit however long the
            // text is. The caller must have made sure that there are only digits.
            if (value > std::numeric_limits<int32_t>::max())
                return std::numeric_limits<int32_t>::max();
        }
        return (int32_t) value;
    }

    // Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
    std::vector<std::string> splitAtDots (const std::string& s)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;)
        {
            const auto dot = s.find ('.', start);
            parts.push_back (s.substr (start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                return parts;
            start = dot + 1;
        }
    }

    bool isUrlCharacter (juce::juce_wchar c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;
        // The punctuation a URL may hold, and "%" for escapes. Blanks, control characters, double
        // quotes and non-ASCII letters are not in it.
        return juce::String ("-._~:/?#[]@!$&'()*+,;=%").containsChar (c);
    }

    bool isPrintableVersion (const juce::String& v)
    {
        if (v.length() > UpdateChecker::maxVersionLength)
            return false;
        for (auto p = v.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p > 0x7e)
                return false;
        return true;
    }
}

UpdateChecker::Feed UpdateChecker::Feed::builtIn()
{
    return { "https://tavro.app/update/latest.json", "https://tavro.app/", "https://tavro.app/download/" };
}

// "v1.2-beta.1+77" gives the numbers 1, 2 and 0 and the prerelease parts "beta" and "1"; the text
// after "+" takes no part in a comparison.
UpdateChecker::ParsedVersion UpdateChecker::parseVersion (std::string s)
{
    if (! s.empty() && (s[0] == 'v' || s[0] == 'V'))
        s.erase (0, 1);

    // This comes before the search for a dash, because the text after "+" may hold one: "1.0+a-b"
    // is not a prerelease.
    const auto plus = s.find ('+');
    if (plus != std::string::npos)
        s.resize (plus);

    ParsedVersion parsed;
    const auto dash = s.find ('-');
    const auto core = s.substr (0, dash);

    for (const auto& part : splitAtDots (core))
    {
        const bool digits = allDigits (part);
        // A part that is not a number counts as 0. The value is capped at the largest int32_t, but
        // the text keeps all digits, and compareVersions uses the text, so two huge numbers still
        // differ.
        parsed.numbers.push_back (digits ? saturatedValue (part) : 0);
        parsed.numberTexts.push_back (digits ? part : std::string ("0"));
    }

    while (parsed.numbers.size() < 3)
    {
        parsed.numbers.push_back (0);
        parsed.numberTexts.push_back ("0");
    }

    if (dash != std::string::npos)
    {
        parsed.hasPrerelease = true;
        parsed.prerelease = splitAtDots (s.substr (dash + 1));
    }

    return parsed;
}

// Returns -1, 0 or 1. The numbers decide first, then whether there is a prerelease, then its parts
// from left to right and last their count: 1.0.0-beta, 1.0.0-beta.2, 1.0.0-beta.10 and 1.0.0 are
// in rising order.
int UpdateChecker::compareVersions (const std::string& a, const std::string& b)
{
    const auto x = parseVersion (a), y = parseVersion (b);

    const auto parts = std::max (x.numberTexts.size(), y.numberTexts.size());
    for (size_t i = 0; i < parts; ++i)
    {
        const auto& p = i < x.numberTexts.size() ? x.numberTexts[i] : std::string ("0");
        const auto& q = i < y.numberTexts.size() ? y.numberTexts[i] : std::string ("0");
        if (const auto c = compareDigitStrings (p, q); c != 0)
            return c;
    }

    if (x.hasPrerelease != y.hasPrerelease)
        return x.hasPrerelease ? -1 : 1;

    const auto common = std::min (x.prerelease.size(), y.prerelease.size());
    for (size_t i = 0; i < common; ++i)
    {
        const auto& p = x.prerelease[i];
        const auto& q = y.prerelease[i];
        if (p == q)
            continue;

        const bool pd = allDigits (p), qd = allDigits (q);
        if (pd && qd)
        {
            if (const auto c = compareDigitStrings (p, q); c != 0)
                return c;
            continue;   // "01" and "1"
        }
        // A number ranks below a word: 1.0.0-1 comes before 1.0.0-alpha.
        if (pd != qd)
            return pd ? -1 : 1;

        // Plain character order, in which upper case comes before lower case: "RC" is below
        // "beta".
        return p.compare (q) < 0 ? -1 : 1;
    }

    if (x.prerelease.size() != y.prerelease.size())
        return x.prerelease.size() < y.prerelease.size() ? -1 : 1;
    return 0;
}

bool UpdateChecker::isAcceptedDownloadUrl (const juce::String& url, const juce::String& sitePrefix)
{
    // Every text starts with an empty prefix, so an empty one refuses the URL instead of accepting
    // all.
    if (sitePrefix.isEmpty() || ! url.startsWith (sitePrefix))
        return false;
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isUrlCharacter (*p))
            return false;
    return true;
}

UpdateChecker::Result UpdateChecker::resultFromBody (const juce::String& body, const juce::String& currentVersion,
                                                     const Feed& feed)
{
    Result result;
    const auto json = juce::JSON::parse (body);
    if (! json.isObject())
        return result;

    // A missing field reads as an empty text and ends in the default Result, as does a version
    // that is too long or not printable.
    const auto v = json.getProperty ("version", {}).toString().trim();
    if (v.isEmpty() || ! isPrintableVersion (v))
        return result;

    auto version = v;
    while (version.startsWithChar ('v') || version.startsWithChar ('V'))
        version = version.substring (1);

    result.ok = true;
    result.version = version;
    const auto url = json.getProperty ("url", {}).toString();
    // A refused or missing URL does not spoil the result: the feed's download page takes its
    // place.
    result.url = isAcceptedDownloadUrl (url, feed.sitePrefix) ? url : feed.downloadPage;
    result.newer = compareVersions (version.toStdString(), currentVersion.toStdString()) > 0;
    return result;
}

UpdateChecker::Result UpdateChecker::fetchLatest (const juce::String& currentVersion, const Feed& feed,
                                                  int overallDeadlineMs)
{
    // Taken before the connection is made, so that the time spent connecting counts too.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + overallDeadlineMs;

    int status = 0;
    // Since no redirect is followed, a reply that redirects keeps its own status and fails the
    // test for 200.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withExtraHeaders ("Accept: application/json\r\nUser-Agent: Tavro/" + currentVersion)
                             .withConnectionTimeoutMs (connectTimeoutMs)
                             .withNumRedirectsToFollow (0)
                             .withStatusCode (&status);

    auto stream = juce::URL (feed.feedUrl).createInputStream (options);
    if (stream == nullptr || status != 200)
        return {};

    juce::MemoryBlock body;
    // Small reads: the stream's read waits until the whole request is filled,
    // so a large one would let a trickling server pass the deadline.
    char buffer[64];
    for (;;)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return {};
        const auto got = stream->read (buffer, (int) sizeof (buffer));
        // The end of the stream and a failed read both stop the loop; whether the body is complete
        // enough is left to the JSON parser.
        if (got <= 0)
            break;
        body.append (buffer, (size_t) got);
        // Tested after each read of at most 64 bytes, so the block passes the limit by no more
        // than that.
        if (body.getSize() > (size_t) maxBodyBytes)
            return {};
    }

    return resultFromBody (body.toString(), currentVersion, feed);
}

void UpdateChecker::check (const juce::String& currentVersion, std::function<void (Result)> onResult,
                           const Feed& feed)
{
    // The version and the feed are captured as copies, because the caller's objects may be gone
    // while the thread still runs.
    juce::Thread::launch ([currentVersion, feed, onResult = std::move (onResult)]
    {
        auto result = fetchLatest (currentVersion, feed);
        juce::MessageManager::callAsync ([onResult, result] { onResult (result); });
    });
}
