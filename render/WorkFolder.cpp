/*
 * Makes folders with a plain mkdir, which fails on an existing name, and retries with a new random
 * name only in that case.
 */
#include "render/WorkFolder.h"

#include <cerrno>
#include <sys/stat.h>

bool WorkFolder::createExclusive (const juce::File& folder)
{
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0;
}

juce::File WorkFolder::createNew (const juce::String& prefix)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto number = (juce::uint64) juce::Random::getSystemRandom().nextInt64();
        const auto folder = temp.getChildFile (prefix + juce::String::toHexString ((juce::int64) number));

        errno = 0;
        if (createExclusive (folder))
            return folder;
        // Another error, such as missing write permission, would recur under any name.
        if (errno != EEXIST)
            return {};
    }

    return {};
}
