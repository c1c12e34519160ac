/*
 * Writes an uncompressed zip archive to a seekable stream: a local header, name and data for each
 * entry, then the directory and the closing record. The copy runs on the caller's thread while
 * ChecksumThreads reads the same files through streams of its own, so a header first goes out with
 * a CRC of zero and is patched by seeking back. What each finished entry turned out to be is kept
 * in entry order, and the directory loop picks it up by index. Offsets in the archive count from
 * the stream's position when write began, not from the stream's own start.
 */
#include "render/StoredZipWriter.h"

#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
    constexpr size_t chunkBytes = 1 << 20;

    // Bytes, not characters, because the zip length fields count bytes. sizeInBytes() includes the
    // terminating null, hence the - 1: "a.wav" gives 5.
    juce::int64 nameBytes (const juce::String& name)
    {
        return (juce::int64) name.toUTF8().sizeInBytes() - 1;
    }

    /** What the local header and the directory entry share, as the framework writes it. */
    bool writeFlagsAndSizes (juce::OutputStream& out, const StoredZipWriter::Entry& e, juce::uint32 crc, juce::int64 size)
    {
        // The date holds the day in its low 5 bits, then the month, then the years since 1980.
        // getMonth() counts from 0, hence the + 1: 5 March 2024 becomes 5 + (3 << 5) + (44 << 9) =
        // 22629.
        const auto& t = e.time;
        // The chain stops at the first write that fails. The size goes out twice, packed and
        // unpacked, as stored data has the same length both ways.
        return out.writeShort (10)                          // version needed
            && out.writeShort ((short) (1 << 11))           // UTF-8 names
            && out.writeShort (0)                           // stored
            && out.writeShort ((short) (t.getSeconds() + (t.getMinutes() << 5) + (t.getHours() << 11)))
            && out.writeShort ((short) (t.getDayOfMonth() + ((t.getMonth() + 1) << 5) + ((t.getYear() - 1980) << 9)))
            && out.writeInt ((int) crc)
            && out.writeInt ((int) (juce::uint32) size)
            && out.writeInt ((int) (juce::uint32) size)
            && out.writeShort ((short) nameBytes (e.name))
            && out.writeShort (0);                          // no extra field
    }

    bool writeName (juce::OutputStream& out, const juce::String& name)
    {
        return out.write (name.toRawUTF8(), (size_t) nameBytes (name));
    }
}

namespace
{
    /** One thread per entry reading its file for its checksum. */
    class ChecksumThreads
    {
    public:
        struct Sum
        {
            juce::uint32 crc = 0;
            juce::int64 bytes = -1;     // -1: the file could not be read
        };

        // sums gets its full size before a thread starts, so it never reallocates while threads
        // fill their own slots.
        explicit ChecksumThreads (const std::vector<StoredZipWriter::Entry>& entries)
            : sums (entries.size())
        {
            for (size_t i = 0; i < entries.size(); ++i)
            {
                // The file is captured by value, so a thread does not depend on the caller's
                // entries.
                auto work = [this, file = entries[i].source, i] { set (i, checksum (file, abandoned)); };
                try
                {
                    threads.emplace_back (work);
                }
                catch (const std::system_error&)
                {
                    work();   // no thread to spare: worked out here
                }
            }
        }

        /** A write that ends early stops the threads. */
        ~ChecksumThreads()
        {
            // The flag has to be set before the joins: a thread tests it between chunks, and
            // without it join would wait until whole files are read.
            abandoned.store (true);
            for (auto& t : threads)
                t.join();
        }

        /** Waits for entry i's checksum. */
        Sum get (size_t i)
        {
            // The predicate also covers a checksum that was stored before this call: the wait then
            // returns at once.
            std::unique_lock<std::mutex> sl (mutex);
            done.wait (sl, [&] { return sums[i].second; });
            return sums[i].first;
        }

    private:
        static Sum checksum (const juce::File& file, const std::atomic<bool>& abandon)
        {
            // A file that does not open keeps bytes at -1, which no copied size can equal, so
            // write reports it as unreadable. An empty file is different: it gives 0 bytes and
            // matches.
            Sum sum;
            juce::FileInputStream in (file);
            if (! in.openedOk())
                return sum;

            juce::HeapBlock<char> buffer (chunkBytes);
            juce::int64 bytes = 0;
            uLong crc = crc32 (0, nullptr, 0);
            // A read that breaks off ends the loop like the end of the file; the short byte count
            // then shows up in write's comparison.
            for (int n; ! abandon.load() && (n = in.read (buffer.get(), (int) chunkBytes)) > 0;)
            {
                crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) n);
                bytes += n;
            }
            sum.crc = (juce::uint32) crc;
            sum.bytes = bytes;
            return sum;
        }

        void set (size_t i, Sum sum)
        {
            {
                // The inner block releases the mutex before the notify, so the woken thread can
                // take it straight away.
                const std::lock_guard<std::mutex> sl (mutex);
                sums[i] = { sum, true };
            }
            done.notify_all();
        }

        std::vector<std::pair<Sum, bool>> sums;
        std::atomic<bool> abandoned { false };
        std::vector<std::thread> threads;
        std::mutex mutex;
        std::condition_variable done;
    };
}

juce::int64 StoredZipWriter::archiveSize (const std::vector<Entry>& entries)
{
    // 22 bytes for the closing record, and per entry 30 for the local header and 46 for the
    // directory entry, with the name in both. One file "a.wav" of 1000 bytes gives 22 + 76 + 10 +
    // 1000 = 1108. These must follow any change to the fields written below.
    juce::int64 size = 22;
    for (const auto& e : entries)
        size += 30 + 46 + 2 * nameBytes (e.name) + e.source.getSize();
    return size;
}

StoredZipWriter::Outcome StoredZipWriter::write (const std::vector<Entry>& entries, juce::OutputStream& out,
                                                 const std::function<bool (double)>& keepGoing, juce::File& unreadable)
{
    struct Written { juce::int64 headerStart, size; juce::uint32 crc; };
    std::vector<Written> written;

    const auto start = out.getPosition();
    const double total = (double) std::max<juce::int64> (1, archiveSize (entries));
    juce::HeapBlock<char> buffer (chunkBytes);

    // The checksums are worked out beside the copy, each file on a thread of
    // its own; an entry's header gets its checksum once its data is out.
    ChecksumThreads checksums (entries);

    for (const auto& e : entries)
    {
        juce::FileInputStream in (e.source);
        if (! in.openedOk())
        {
            unreadable = e.source;
            return Outcome::unreadable;
        }

        // The CRC is known only once the data is out: the header gets it afterwards.
        const auto headerStart = out.getPosition();
        // The CRC is 0 for now, and the size is what the file has at this moment; the check after
        // the copy makes sure that it held.
        if (! out.writeInt (0x04034b50) || ! writeFlagsAndSizes (out, e, 0, in.getTotalLength()) || ! writeName (out, e.name))
            return Outcome::failed;

        juce::int64 size = 0;
        for (;;)
        {
            const int n = in.read (buffer.get(), (int) chunkBytes);
            if (n <= 0)
                break;

            if (! out.write (buffer.get(), (size_t) n))
                return Outcome::failed;
            size += n;

            // Called after each chunk, so an entry without data passes without a call.
            if (keepGoing != nullptr && ! keepGoing ((double) (out.getPosition() - start) / total))
                return Outcome::cancelled;
        }

        // A source that changed its size since it was planned would break the layout.
        const auto sum = checksums.get (written.size());
        // The copied bytes must match both the length in the header and the count of the checksum
        // thread, or the CRC could belong to other data. With 1000 copied and 990 summed, the
        // source counts as unreadable.
        if (size != in.getTotalLength() || sum.bytes != size)
        {
            unreadable = e.source;
            return Outcome::unreadable;
        }
        const auto crc = sum.crc;

        // The CRC sits 14 bytes into the header, after the 4-byte signature and five 2-byte
        // fields. The position must return to the end, or the next header would overwrite this
        // entry's data.
        const auto end = out.getPosition();
        if (! out.setPosition (headerStart + 14) || ! out.writeInt ((int) crc) || ! out.setPosition (end))
            return Outcome::failed;

        // One push per finished entry: written.size() is therefore the current entry's index when
        // its checksum is fetched.
        written.push_back ({ headerStart - start, size, crc });
    }

    const auto directoryStart = out.getPosition();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        const auto& w = written[i];
        if (! out.writeInt (0x02014b50) || ! out.writeShort (0x0014) || ! writeFlagsAndSizes (out, e, w.crc, w.size)
            || ! out.writeShort (0)         // comment length
            || ! out.writeShort (0)         // start disk
            || ! out.writeShort (0)         // internal attributes
            || ! out.writeInt (0)           // external attributes
            || ! out.writeInt ((int) (juce::uint32) w.headerStart) || ! writeName (out, e.name))
            return Outcome::failed;
    }
    // Taken before the closing record, which states the directory's size without itself.
    const auto directoryEnd = out.getPosition();

    const bool ok = out.writeInt (0x06054b50) && out.writeShort (0) && out.writeShort (0)
                 && out.writeShort ((short) entries.size()) && out.writeShort ((short) entries.size())
                 && out.writeInt ((int) (directoryEnd - directoryStart))
                 && out.writeInt ((int) (directoryStart - start))
                 && out.writeShort (0);
    return ok ? Outcome::written : Outcome::failed;
}
