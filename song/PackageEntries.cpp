/*
 * Brings the names stored in a zip to one normalised form, finds and reads entries through it, and
 * derives stem families and labels from it. A lookup usually runs from findEntryName, which gives
 * the archive's own spelling, through findEntry, which gives the index, to readEntry, which
 * applies the size cap. Names are compared after commonTopFolder's result is cut off, so a package
 * zipped with its enclosing folder resolves like one zipped without. No index is kept between
 * calls: lookups scan the entries again.
 */
#include "song/PackageEntries.h"

#include "song/PackageArchive.h"

namespace TavroPackage
{

namespace
{
    bool isFolderName (const juce::String& slashed)
    {
        return slashed.endsWithChar ('/');
    }

    // Expects "\" already turned into "/"; a folder stored as "stems\" would not be recognised
    // otherwise.
    bool isIgnored (const juce::String& slashed)
    {
        return isMacJunk (slashed) || isFolderName (slashed);
    }

    juce::String lastPathPart (const juce::String& name)
    {
        return name.fromLastOccurrenceOf ("/", false, false);
    }

    bool isLetterOrDigit (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }
}

bool isMacJunk (const juce::String& name)
{
    const auto slashed = name.replaceCharacter ('\\', '/');
    const auto last = lastPathPart (slashed);
    return slashed.startsWith ("__MACOSX/") || last == ".DS_Store" || last.startsWith ("._");
}

// The ".." test covers the whole name, so "a..b.wav" is refused too.
bool isSafeEntryName (const juce::String& name)
{
    return name.isNotEmpty()
        && ! name.contains ("..")
        && ! name.startsWithChar ('/')
        && ! name.startsWithChar ('\\')
        && ! name.containsChar (':');
}

juce::String commonTopFolder (const juce::ZipFile& archive)
{
    juce::String candidate;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto slashed = archive.getEntry (i)->filename.replaceCharacter ('\\', '/');

        // Junk must go first: a "__MACOSX/" entry would count as a second top folder and make the
        // result empty.
        if (isIgnored (slashed))
            continue;

        const int slash = slashed.indexOfChar ('/');

        if (slash < 0)
            return {};

        // The "/" stays on, so that "Song/" and "Song2/" differ and the prefix can be cut off
        // whole.
        const auto top = slashed.substring (0, slash + 1);

        if (candidate.isEmpty())
            candidate = top;
        else if (top != candidate)
            return {};
    }

    return candidate;
}

juce::String normalisedEntryName (const juce::String& name, const juce::String& topFolder)
{
    const auto slashed = name.replaceCharacter ('\\', '/');

    // The returned name contains a "/", which makes stemFamilyFromName and chooseMidiEntry pass
    // over it.
    if (isIgnored (slashed))
        return ignoredEntryName;

    if (topFolder.isNotEmpty() && slashed.startsWith (topFolder))
        return slashed.substring (topFolder.length());

    return slashed;
}

int findEntry (const juce::ZipFile& archive, const juce::String& name)
{
    if (! isSafeEntryName (name))
        return -1;

    const int count = archive.getNumEntries();

    // An exact stored name wins over a normalised one, and a hit here spares the scan for the top
    // folder.
    for (int i = 0; i < count; ++i)
        if (archive.getEntry (i)->filename == name)
            return i;

    const auto top = commonTopFolder (archive);

    for (int i = 0; i < count; ++i)
        if (normalisedEntryName (archive.getEntry (i)->filename, top) == name)
            return i;

    return -1;
}

// Only the entry's side is lower-cased here. The result keeps its case because findEntry compares
// case-sensitively.
juce::String findEntryName (const juce::ZipFile& archive, const juce::String& lowerCaseName)
{
    const auto top = commonTopFolder (archive);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto normalised = normalisedEntryName (archive.getEntry (i)->filename, top);

        if (normalised.toLowerCase() == lowerCaseName)
            return normalised;
    }

    return {};
}

EntryRead readEntry (juce::ZipFile& archive, int index, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    // Emptied first, so an early return leaves no bytes of an earlier read.
    bytes.reset();
    const auto* entry = archive.getEntry (index);

    if (entry == nullptr)
        return EntryRead::missing;

    // The declared size can lie; the read itself is capped as well.
    if (entry->uncompressedSize > maxBytes)
        return EntryRead::tooLarge;

    auto stream = openEntryStream (archive, index);

    if (stream == nullptr)
        return EntryRead::missing;

    // Asking for one byte more than allowed tells a full entry from an oversized one: with a cap
    // of 100, 100 bytes are ok and 101 are too large. The limit keeps capped + 1 within an int.
    const auto capped = (size_t) juce::jmin (maxBytes, (juce::int64) std::numeric_limits<int>::max() - 1);
    const auto got = stream->readIntoMemoryBlock (bytes, (juce::pointer_sized_int) capped + 1);

    if (got > capped)
    {
        bytes.reset();
        return EntryRead::tooLarge;
    }

    return got > 0 ? EntryRead::ok : EntryRead::missing;
}

bool readEntryBytes (juce::ZipFile& archive, const juce::String& name, juce::MemoryBlock& bytes)
{
    const int index = findEntry (archive, name);

    if (index < 0)
    {
        bytes.reset();
        return false;
    }

    return readEntry (archive, index, maxStemEntryBytes, bytes) == EntryRead::ok;
}

int stemFamilyFromName (const juce::String& name)
{
    auto lower = name.toLowerCase();

    if (lower.startsWith ("stems/"))
        lower = lower.substring (6);

    // Just files directly at the top or in "stems/" count; "stems/old/1.wav" still holds a "/"
    // here and is refused.
    if (lower.containsChar ('/') || lower.startsWithChar ('.') || ! lower.containsChar ('.'))
        return -1;

    const auto extension = lower.fromLastOccurrenceOf (".", false, false);

    if (extension != "wav" && extension != "flac" && extension != "mp3"
         && extension != "aif" && extension != "aiff")
        return -1;

    const auto base = lower.upToLastOccurrenceOf (".", false, false);

    // A lone digit 1 to 8 gives family 0 to 7: "3-piano" gives 2, while "12-piano" goes on to the
    // word test.
    if (base.isNotEmpty() && base[0] >= '1' && base[0] <= '8'
         && (base.length() == 1 || ! isLetterOrDigit (base[1])))
        return (int) (base[0] - '1');

    struct Word { const char* text; int family; };
    static const Word words[] = { { "drums", 0 }, { "bass", 1 }, { "guitars", 2 }, { "guitar", 2 },
                                  { "keys", 3 }, { "strings", 4 }, { "winds", 5 }, { "others", 6 },
                                  { "other", 6 }, { "click", 7 } };

    for (const auto& word : words)
    {
        const juce::String text (word.text);

        if (base == text)
            return word.family;

        // The word may be followed by anything but a letter: "drums2" gives 0, but "bassoon" is
        // not bass. Equality was ruled out above, so base is longer than text and the index is
        // valid.
        if (base.startsWith (text) && ! juce::CharacterFunctions::isLetter (base[text.length()]))
            return word.family;
    }

    return -1;
}

juce::String stemLabelFromName (const juce::String& name)
{
    auto label = lastPathPart (name).upToLastOccurrenceOf (".", false, false).trim();

    if (label.isEmpty() || label[0] < '1' || label[0] > '8')
        return {};

    label = label.substring (1);

    while (label.isNotEmpty() && juce::String (" \t-_.").containsChar (label[0]))
        label = label.substring (1);

    // The cut can leave a blank at the end, hence the second trim: "2-Upright Bass.wav" gives
    // "Upright".
    return label.trim().substring (0, 8).trim();
}

} // namespace TavroPackage
