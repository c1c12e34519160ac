#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** A package's zip archive opened so that damage cannot reach a reader: the
    central directory is read first, every entry name that is not UTF-8 has its
    offending bytes turned into ":" (an unsafe name) before JUCE makes a String
    of it, and every entry's data range is checked against the archive's size.
    Construct on any thread; then it is an ordinary juce::ZipFile, and several
    threads may read it at once.
*/
class PackageArchive : public juce::ZipFile
{
public:
    explicit PackageArchive (const juce::File& package);

    /** The archive has entries and each entry's data lies inside it. */
    bool isValid() const noexcept       { return valid; }

    struct Scan;

private:
    PackageArchive (std::shared_ptr<const Scan> scan, const juce::File& package);
    static std::shared_ptr<const Scan> scanFile (const juce::File& package);

    bool valid = false;
};

namespace TavroPackage
{
    /** A name's bytes can be made a juce::String: UTF-8 and no NUL. */
    bool isUsableNameBytes (const char* bytes, size_t size);

    /** A stream on entry index that reports its end (isExhausted, and no more
        bytes) where its data ends, also when that is before its declared size,
        so that no decoder can wait for bytes that never come. Null for no entry. */
    std::unique_ptr<juce::InputStream> openEntryStream (juce::ZipFile& archive, int index);
}
