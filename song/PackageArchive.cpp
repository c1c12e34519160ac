#include "song/PackageArchive.h"

#include "song/TextEncoding.h"

#include <algorithm>

struct PackageArchive::Scan
{
    std::vector<juce::int64> patched;   // sorted positions of bytes shown as ':'
    juce::MemoryBlock tail;             // the archive's last bytes, as read at the start
    juce::int64 tailStart = 0;
    juce::int64 size = 0;
    bool hidden = false;                // the archive shows as an empty file
    bool valid = false;
};

namespace
{
    constexpr int maxPatchRounds = 4;

    // JUCE looks for the end record in the last megabyte, 22 bytes at a time,
    // refilling an 8 KB buffer at each step: served from memory, that search
    // costs no file reads. Its directory usually lies there too.
    constexpr juce::int64 tailBytes = 1048576 + 64;

    juce::uint16 shortAt (const char* p)    { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 intAt (const char* p)      { return juce::ByteOrder::littleEndianInt (p); }

    /** The package's bytes (of the size it had when scanned) with the patched
        name bytes shown as ':'. */
    class ArchiveView  : public juce::InputStream
    {
    public:
        ArchiveView (const juce::File& file, std::shared_ptr<const PackageArchive::Scan> s)
            : in (file), scan (std::move (s)) {}

        juce::int64 getTotalLength() override           { return scan->size; }
        bool isExhausted() override                     { return position >= scan->size; }
        juce::int64 getPosition() override              { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, scan->size, newPosition);
            return true;
        }

        int read (void* buffer, int howMany) override
        {
            const auto start = position;
            const int wanted = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, howMany), scan->size - start);
            int got = 0;

            if (start >= scan->tailStart)
            {
                memcpy (buffer, static_cast<const char*> (scan->tail.getData()) + (start - scan->tailStart), (size_t) wanted);
                got = wanted;
            }
            else if (in.setPosition (start))
            {
                got = juce::jmax (0, in.read (buffer, wanted));
            }

            position += got;
            const auto& patched = scan->patched;

            for (auto it = std::lower_bound (patched.begin(), patched.end(), start);
                 it != patched.end() && *it < start + got; ++it)
                static_cast<char*> (buffer)[*it - start] = ':';

            return got;
        }

    private:
        juce::FileInputStream in;
        std::shared_ptr<const PackageArchive::Scan> scan;
        juce::int64 position = 0;
    };

    class ArchiveSource  : public juce::InputSource
    {
    public:
        ArchiveSource (const juce::File& f, std::shared_ptr<const PackageArchive::Scan> s)
            : file (f), scan (std::move (s)) {}

        juce::InputStream* createInputStream() override
        {
            if (scan->hidden)
                return new juce::MemoryInputStream (nullptr, 0, false);

            return new ArchiveView (file, scan);
        }

        juce::InputStream* createInputStreamFor (const juce::String&) override  { return nullptr; }
        juce::int64 hashCode() const override                                 { return file.hashCode64(); }

    private:
        const juce::File file;
        std::shared_ptr<const PackageArchive::Scan> scan;
    };

    struct DirectoryRecord
    {
        juce::int64 nameStart;      // in the archive
        int nameLength;
        juce::int64 localHeader;
        juce::int64 compressedSize;
    };

    // The two functions below follow juce::ZipFile's own reading step by step,
    // so that they see exactly the records (and name bytes) it will see.

    // JUCE reads through an 8 KB buffer; the view answers the same reads alike
    // from memory, without refilling a buffer at every step back.
    juce::int64 findCentralDirectory (juce::InputStream& in, int& numEntries)
    {

        in.setPosition (in.getTotalLength());
        auto pos = in.getPosition();
        const auto lowestPos = juce::jmax ((juce::int64) 0, pos - 1048576);
        char buffer[32] = {};

        while (pos > lowestPos)
        {
            in.setPosition (pos - 22);
            pos = in.getPosition();
            memcpy (buffer + 22, buffer, 4);

            if (in.read (buffer, 22) != 22)
                return 0;

            for (int i = 0; i < 22; ++i)
            {
                if (intAt (buffer + i) == 0x06054b50)
                {
                    in.setPosition (pos + i);
                    in.read (buffer, 22);
                    numEntries = shortAt (buffer + 10);
                    auto offset = (juce::int64) intAt (buffer + 16);

                    if (offset >= 4)
                    {
                        in.setPosition (offset);

                        if (in.readInt() != 0x02014b50)
                        {
                            in.setPosition (offset - 4);

                            if (in.readInt() == 0x02014b50)
                                offset -= 4;
                        }
                    }

                    return offset;
                }
            }
        }

        return 0;
    }

    /** The records juce::ZipFile makes entries of; names whose bytes cannot be a
        String add their bad bytes' positions to badBytes. */
    std::vector<DirectoryRecord> readDirectory (juce::InputStream& in, std::vector<juce::int64>& badBytes)
    {
        std::vector<DirectoryRecord> records;
        int numEntries = 0;
        const auto directory = findCentralDirectory (in, numEntries);

        if (directory < 0 || directory >= in.getTotalLength())
            return records;

        const auto size = (size_t) (in.getTotalLength() - directory);
        in.setPosition (directory);
        juce::MemoryBlock data;

        if (in.readIntoMemoryBlock (data, (ssize_t) size) != size)
            return records;

        size_t pos = 0;

        for (int i = 0; i < numEntries; ++i)
        {
            if (pos + 46 > size)
                break;

            const auto* record = static_cast<const char*> (data.getData()) + pos;
            const auto nameLength = shortAt (record + 28);

            if (pos + 46 + nameLength > size)
                break;

            const auto nameStart = directory + (juce::int64) pos + 46;
            records.push_back ({ nameStart, nameLength, (juce::int64) intAt (record + 42),
                                 (juce::int64) intAt (record + 20) });

            if (! TavroPackage::isUsableNameBytes (record + 46, nameLength))
                for (int k = 0; k < nameLength; ++k)
                    if ((juce::uint8) record[46 + k] >= 0x80 || record[46 + k] == 0)
                        badBytes.push_back (nameStart + k);

            pos += 46u + nameLength + shortAt (record + 30) + shortAt (record + 32);
        }

        return records;
    }

    /** An entry's data (after its local header, as JUCE finds it) ends inside the archive. */
    bool dataFits (juce::InputStream& in, const DirectoryRecord& record)
    {
        char header[30];

        // Without a local header JUCE gives the entry no bytes at all.
        if (! in.setPosition (record.localHeader) || in.read (header, 30) != 30 || intAt (header) != 0x04034b50)
            return true;

        const auto dataStart = record.localHeader + 30 + shortAt (header + 26) + shortAt (header + 28);
        return dataStart + record.compressedSize <= in.getTotalLength();
    }
}

std::shared_ptr<const PackageArchive::Scan> PackageArchive::scanFile (const juce::File& package)
{
    auto scan = std::make_shared<Scan>();

    {
        juce::FileInputStream in (package);
        scan->size = in.openedOk() ? juce::jmax ((juce::int64) 0, in.getTotalLength()) : 0;
        scan->tailStart = juce::jmax ((juce::int64) 0, scan->size - tailBytes);

        if (! in.setPosition (scan->tailStart)
             || in.readIntoMemoryBlock (scan->tail, (ssize_t) (scan->size - scan->tailStart)) != (size_t) (scan->size - scan->tailStart))
        {
            scan->hidden = true;
            return scan;
        }
    }

    // A patch could change what the search finds, so the view is read again
    // until it shows no bad name.
    for (int round = 0; round <= maxPatchRounds; ++round)
    {
        ArchiveView view (package, scan);
        std::vector<juce::int64> badBytes;
        const auto records = readDirectory (view, badBytes);

        if (badBytes.empty())
        {
            scan->valid = ! records.empty()
                && std::all_of (records.begin(), records.end(), [&] (const auto& r) { return dataFits (view, r); });
            return scan;
        }

        if (round == maxPatchRounds)
            break;

        auto& patched = scan->patched;
        patched.insert (patched.end(), badBytes.begin(), badBytes.end());
        std::sort (patched.begin(), patched.end());
        patched.erase (std::unique (patched.begin(), patched.end()), patched.end());
    }

    scan->hidden = true;
    scan->valid = false;
    return scan;
}

PackageArchive::PackageArchive (const juce::File& package)
    : PackageArchive (scanFile (package), package)
{
}

PackageArchive::PackageArchive (std::shared_ptr<const Scan> scan, const juce::File& package)
    : juce::ZipFile (new ArchiveSource (package, scan)),
      valid (scan->valid && getNumEntries() > 0)
{
}

namespace TavroPackage
{

namespace
{
    /** Ends at the first short read: a stream that gave less than asked has no more. */
    class EntryStream  : public juce::InputStream
    {
    public:
        explicit EntryStream (juce::InputStream* entry) : in (entry) {}

        juce::int64 getTotalLength() override               { return in->getTotalLength(); }
        juce::int64 getPosition() override                  { return in->getPosition(); }
        bool setPosition (juce::int64 position) override    { return in->setPosition (position); }

        bool isExhausted() override
        {
            return (end >= 0 && in->getPosition() >= end) || in->isExhausted();
        }

        int read (void* buffer, int howMany) override
        {
            if (howMany <= 0)
                return 0;

            const auto start = in->getPosition();

            if (end >= 0 && start >= end)
                return 0;

            const int got = juce::jmax (0, in->read (buffer, howMany));

            if (got < howMany)
                end = start + got;

            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> in;
        juce::int64 end = -1;   // where a short read found the end; -1 until then
    };
}

bool isUsableNameBytes (const char* bytes, size_t size)
{
    const std::string name (bytes, size);
    return name.find ('\0') == std::string::npos && isValidUtf8 (name);
}

std::unique_ptr<juce::InputStream> openEntryStream (juce::ZipFile& archive, int index)
{
    auto* entry = archive.createStreamForEntry (index);

    if (entry == nullptr)
        return nullptr;

    return std::make_unique<EntryStream> (entry);
}

} // namespace TavroPackage
