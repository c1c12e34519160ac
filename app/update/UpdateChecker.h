#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** Asks the update feed whether a newer version exists, and compares
    versions by semantic-version precedence.

    check() runs on a worker thread of its own and posts the result to the
    message thread; fetchLatest() blocks and may run on any thread; the
    version functions are pure and run on any thread.
*/
class UpdateChecker
{
public:
    struct Result
    {
        bool ok = false;        // a feed answered with a usable version
        bool newer = false;     // that version is newer than the running one
        juce::String version;   // without leading "v" or "V"
        juce::String url;       // the download address
    };

    struct ParsedVersion
    {
        std::vector<int32_t> numbers;         // at least three; saturated at the int32 limit
        std::vector<std::string> numberTexts; // the same parts as digit strings ("0" for non-digit parts)
        std::vector<std::string> prerelease;  // empty when there is none
        bool hasPrerelease = false;
    };

    /** Where the feed lives: its address, the prefix every accepted download
        address starts with, and the page used otherwise. */
    struct Feed
    {
        juce::String feedUrl;
        juce::String sitePrefix;
        juce::String downloadPage;

        static Feed builtIn();
    };

    /** Starts a worker thread that fetches the feed and posts onResult to the
        message thread. Returns at once; nothing waits for the thread. Any thread. */
    static void check (const juce::String& currentVersion, std::function<void (Result)> onResult,
                       const Feed& feed = Feed::builtIn());

    /** Reads the feed: no redirect followed, at most maxBodyBytes, over within
        overallDeadlineMs even when the server trickles. Blocks; any thread. */
    static Result fetchLatest (const juce::String& currentVersion, const Feed& feed = Feed::builtIn(),
                               int overallDeadlineMs = 15000);

    /** The result of a feed body (already read), for the given feed. */
    static Result resultFromBody (const juce::String& body, const juce::String& currentVersion, const Feed& feed);

    /** True when url starts with the prefix and holds only URL characters. */
    static bool isAcceptedDownloadUrl (const juce::String& url, const juce::String& sitePrefix);

    static ParsedVersion parseVersion (std::string);

    /** -1, 0 or 1. All-digit parts compare as numbers of any length. */
    static int compareVersions (const std::string& a, const std::string& b);

    static constexpr int connectTimeoutMs = 6000;
    static constexpr int maxBodyBytes = 64 * 1024;
    static constexpr int maxVersionLength = 64;
};
