#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Makes a song package from a folder: planFolder decides what goes into the
    package under which name and what looks wrong; build optionally converts
    uncompressed stems to FLAC and writes the archive, every entry stored
    uncompressed at its root. Both run on the caller's worker thread.
*/
class TavroBuilder
{
public:
    struct Plan
    {
        struct Entry
        {
            juce::File source;
            juce::String storedName;    // the entry's name in the archive
            juce::String line;          // one line of the report
            bool convertible = false;   // a WAV or AIFF stem that FLAC converts
        };

        juce::File folder;
        std::vector<Entry> entries;     // the MIDI entry first, then in file order
        juce::StringArray otherFiles;   // files that stay out of the package
        juce::StringArray warnings;     // in the order found
        int stemCount = 0;
        bool hasMidi = false;
        bool hasTempoJson = false;
    };

    struct Result
    {
        bool ok = false;
        bool cancelled = false;
        juce::String message;           // empty on success and on cancel
        juce::int64 sizeBytes = 0;
    };

    /** The zip format used here holds less than 4 GB. */
    static constexpr juce::int64 maxPackageBytes = 4294967295LL;

    /** Looks at the folder and its "stems" subfolder. */
    static Plan planFolder (const juce::File& folder);

    /** Writes the package to target through a ".part" file beside it that
        replaces target only when complete; each entry is copied from its file
        into the archive, none is held in memory. progress gets a fraction
        0..1 and a text and returns false to cancel, also while the archive is
        written. Packages of sizeLimit bytes or more are refused before a byte
        is written (tests lower it). */
    static Result build (const Plan& plan, bool convertToFlac, const juce::File& target,
                         const std::function<bool (float, const juce::String&)>& progress,
                         juce::int64 sizeLimit = maxPackageBytes);

    /** One stem as FLAC: 16 bits from sources of up to 16, else 24. progress
        returning false stops with false and no error. */
    static bool convertToFlac (const juce::File& source, const juce::File& destination,
                               const std::function<bool (float)>& progress, juce::String& error);

    /** Lets the plan store a FLAC file already made from one of its
        convertible stems instead of converting that stem: the entry whose
        source is stem then stores flac under its FLAC name. Nothing changes
        when no entry has that source or flac does not exist. */
    static void useConverted (Plan& plan, const juce::File& stem, const juce::File& flac);

    /** The name an entry gets in the archive: with FLAC a convertible stem's
        name up to its last "." plus ".flac". */
    static juce::String archiveName (const Plan::Entry& entry, bool convertToFlac);
};
