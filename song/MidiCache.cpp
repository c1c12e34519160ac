/*
 * Works out where a package's MIDI file is cached and provides the steps to store it there.
 * cachedMidiFile only computes a path and creates nothing. A caller that writes needs
 * createPrivateFolder on the parent folder first, because writeFileAtomically fails when that
 * folder is absent.
 */
#include "song/MidiCache.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TavroPackage
{

juce::File defaultCacheRoot()
{
    // A relative path is passed over, since its meaning would change with the current directory.
    if (const char* xdg = std::getenv ("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File (juce::String::fromUTF8 (xdg));

    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return juce::File (juce::String::fromUTF8 (home)).getChildFile (".cache");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
}

int64_t modificationTimeMs (const juce::File& file)
{
    // Whole seconds would serve stale MIDI for a package rebuilt within one second.
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    return (int64_t) info.st_mtim.tv_sec * 1000 + (int64_t) (info.st_mtim.tv_nsec / 1000000);
}

uint64_t cacheKey (const juce::String& path, int64_t modifiedMs, int64_t sizeBytes)
{
    const auto text = path + "|" + juce::String (modifiedMs) + "|" + juce::String (sizeBytes);
    uint64_t h = 0;

    // Unsigned arithmetic wraps at 64 bits. The characters "ab" take h to 97 and then to 97 * 101
    // + 98 = 9895.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        h = h * 101u + (uint64_t) *p;

    return h;
}

juce::File cachedMidiFile (const juce::File& package, const juce::File& root)
{
    const auto base = root == juce::File() ? defaultCacheRoot() : root;
    const auto key = cacheKey (package.getFullPathName(), modificationTimeMs (package), package.getSize());

    // Room for the 16 hex digits of a 64-bit key and the closing NUL.
    char hex[17] = {};
    std::snprintf (hex, sizeof (hex), "%llx", (unsigned long long) key);

    return base.getChildFile ("Tavro2-cache").getChildFile (hex).getChildFile ("song.mid");
}

bool createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    // The recursion ends at the first existing folder, or at the root, which is its own parent.
    if (parent != folder && ! createPrivateFolder (parent))
        return false;

    // Another process may create the folder after the test above, so EEXIST is no failure; the
    // final test still turns down a plain file of that name.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    return folder.isDirectory();
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    // Unique per process and call, so concurrent writers never share a temporary file.
    static std::atomic<uint32_t> counter { 0 };
    const auto temporary = target.getSiblingFile (target.getFileName() + ".tmp-" + juce::String ((int) ::getpid())
                                                  + "-" + juce::String ((int) counter.fetch_add (1)));
    const auto temporaryPath = temporary.getFullPathName();
    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        written += (size_t) n;
    }

    // close comes first so that the descriptor is released even after a failed write; rename is
    // then skipped and target keeps its old content.
    const bool ok = ::close (fd) == 0 && written == size
                     && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temporaryPath.toRawUTF8());

    return ok;
}

} // namespace TavroPackage
