/*
 * Covers the rules for names inside a package: which top folder is stripped, which entries are
 * ignored or refused, how an entry is found and read, and what a stem's file name says about its
 * family and label. The first helper writes a real zip from a list of names, and the tests then
 * ask about it by index or by name. The tests for stems and safe names work on plain strings and
 * need no zip.
 */
#include "song/PackageEntries.h"
#include "tests/song/package/PackageTestSupport.h"

#include <gtest/gtest.h>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    // The content is a single byte because just the names matter here. Entries keep the order of
    // the list, so the tests can use list positions as zip indexes. The zip lies in the caller's
    // scratch folder, which must last as long as it is used.
    std::unique_ptr<juce::ZipFile> zipOf (const ScratchFolder& scratch, const std::vector<juce::String>& names)
    {
        std::vector<Entry> entries;

        for (const auto& name : names)
            entries.push_back ({ name, textBytes ("x"), 0 });

        return std::make_unique<juce::ZipFile> (scratch.package (entries, "entries.zip"));
    }

    std::vector<juce::String> normalisedNames (const juce::ZipFile& zip)
    {
        std::vector<juce::String> names;
        // The common folder depends on the whole zip, so it is worked out once before any name is
        // normalised.
        const auto top = tp::commonTopFolder (zip);

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.push_back (tp::normalisedEntryName (zip.getEntry (i)->filename, top));

        return names;
    }
}

// A backslash counts as a folder separator, so "Song\\song.mid" also belongs to Song. Junk has no
// say in what is shared, and both junk and the bare folder entry turn into "__ignored__/", which
// keeps the list as long as the zip.
TEST (PackageEntries, TopFolderIsStrippedWhenEveryRealEntrySharesIt)
{
    ScratchFolder scratch;
    auto zip = zipOf (scratch, { "Song/", "Song/1-drums.wav", "__MACOSX/Song/._1-drums.wav", "Song\\song.mid",
                                 ".DS_Store", "Song/sub/._x" });

    EXPECT_EQ (tp::commonTopFolder (*zip), "Song/");
    EXPECT_EQ (normalisedNames (*zip),
               (std::vector<juce::String> { "__ignored__/", "1-drums.wav", "__ignored__/", "song.mid",
                                            "__ignored__/", "__ignored__/" }));
}

TEST (PackageEntries, OneRootFileOrTwoTopFoldersTurnStrippingOff)
{
    ScratchFolder scratch;
    EXPECT_EQ (tp::commonTopFolder (*zipOf (scratch, { "Song/1-drums.wav", "song.mid" })), "");
    EXPECT_EQ (tp::commonTopFolder (*zipOf (scratch, { "A/1-drums.wav", "B/song.mid" })), "");
    // The junk folder does not count as a second top folder, and a deeper folder such as A/b does
    // no harm.
    EXPECT_EQ (tp::commonTopFolder (*zipOf (scratch, { "__MACOSX/x", "A/1-drums.wav", "A/b/song.mid" })), "A/");
}

// The two answers are independent: junk names still count as safe. The safety rule is stricter
// than looking for a parent folder step, as "a/..b" is refused too, along with the empty name,
// leading slashes of either kind and drive letters.
TEST (PackageEntries, MacJunkAndSafeNames)
{
    struct Case { const char* name; bool junk; bool safe; };
    const Case cases[] = {
        { "__MACOSX/1-drums.wav", true, true },
        { "a/.DS_Store", true, true },
        { ".DS_Store", true, true },
        { "a/._1-drums.wav", true, true },
        { "a\\._1-drums.wav", true, true },
        { "a/_.wav", false, true },
        { "", false, false },
        { "../song.mid", false, false },
        { "a/..b", false, false },
        { "/etc/passwd", false, false },
        { "\\song.mid", false, false },
        { "C:song.mid", false, false },
        { "stems/1-drums.wav", false, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tp::isMacJunk (c.name), c.junk) << c.name;
        EXPECT_EQ (tp::isSafeEntryName (c.name), c.safe) << c.name;
    }
}

// Two names that differ just in case are told apart, giving 0 and 1. The last entry is in the zip
// under exactly the name asked for, yet it is not found, because an unsafe name is refused before
// or despite a match.
TEST (PackageEntries, FindEntryPrefersStoredNameThenNormalisedName)
{
    ScratchFolder scratch;
    auto zip = zipOf (scratch, { "Top/song.mid", "Top/Song.MID", "Top\\stems\\1-drums.wav", "Top/../x" });

    EXPECT_EQ (tp::findEntry (*zip, "Top/song.mid"), 0);
    EXPECT_EQ (tp::findEntry (*zip, "song.mid"), 0);
    EXPECT_EQ (tp::findEntry (*zip, "Song.MID"), 1);
    EXPECT_EQ (tp::findEntry (*zip, "stems/1-drums.wav"), 2);
    EXPECT_EQ (tp::findEntry (*zip, "../x"), -1);
    EXPECT_EQ (tp::findEntry (*zip, "Top/../x"), -1);
    EXPECT_EQ (tp::findEntry (*zip, "missing.wav"), -1);

    EXPECT_EQ (tp::findEntryName (*zip, "song.mid"), "song.mid");
    // The answer is the normalised name, with the top folder gone and forward slashes, not the
    // name stored in the zip.
    EXPECT_EQ (tp::findEntryName (*zip, "stems/1-drums.wav"), "stems/1-drums.wav");
    EXPECT_EQ (tp::findEntryName (*zip, "tempo.json"), "");
}

// The cap is inclusive: 1000 bytes pass a cap of 1000 but not one of 999. An index past the end
// gives the same answer as an empty entry, so callers have one case to handle.
TEST (PackageEntries, ReadEntryRefusesMoreThanTheCapAndCountsEmptyAsMissing)
{
    ScratchFolder scratch;
    juce::ZipFile zip (scratch.package ({ { "big.json", textBytes (std::string (1000, 'x')), 6 },
                                          { "empty.json", {}, 0 } }));
    juce::MemoryBlock bytes;

    EXPECT_EQ (tp::readEntry (zip, 0, 999, bytes), tp::EntryRead::tooLarge);
    EXPECT_EQ (tp::readEntry (zip, 0, 1000, bytes), tp::EntryRead::ok);
    EXPECT_EQ (bytes.getSize(), 1000u);
    EXPECT_EQ (tp::readEntry (zip, 1, 1000, bytes), tp::EntryRead::missing);
    EXPECT_EQ (tp::readEntry (zip, 7, 1000, bytes), tp::EntryRead::missing);
    EXPECT_FALSE (tp::readEntryBytes (zip, "empty.json", bytes));
    EXPECT_TRUE (tp::readEntryBytes (zip, "big.json", bytes));
}

// A leading number from 1 to 8 gives the family minus one, but needs a separator after it:
// "1-drums" is 0, "1a" is -1. Without a number the word decides, and it may be followed by a digit
// or a sign but not by more letters, so "drums2" fits and "drumsticks" does not. One folder called
// stems is accepted, deeper or other folders are not.
TEST (PackageEntries, StemFamilies)
{
    struct Case { const char* name; int family; };
    const Case cases[] = {
        { "1-drums.flac", 0 }, { "8 click.wav", 7 }, { "3.flac", 2 }, { "12-x.wav", -1 },
        { "9-x.wav", -1 }, { "0-x.wav", -1 }, { "1a.wav", -1 }, { "2_bass.aif", 1 }, { "4.Keys.aiff", 3 },
        { "Drums.WAV", 0 }, { "stems/2-Bass.flac", 1 }, { "drums2.wav", 0 }, { "bass-di.wav", 1 },
        { "drumsticks.wav", -1 }, { "1-drums.ogg", -1 }, { "stems/sub/1-drums.wav", -1 },
        { ".1-drums.wav", -1 }, { "guitars.mp3", 2 }, { "guitar_lead.wav", 2 }, { "keys.wav", 3 },
        { "strings.wav", 4 }, { "winds.wav", 5 }, { "others.wav", 6 }, { "other.wav", 6 },
        { "click.wav", 7 }, { "clicks.wav", -1 }, { "vocals.wav", -1 }, { "song.mid", -1 },
        { "wav", -1 }, { ".wav", -1 }, { "x/1-drums.wav", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tp::stemFamilyFromName (c.name), c.family) << c.name;
}

// A label needs a valid leading number, so "drums.wav" and "9-x.wav" have none. The separators
// after the number are skipped, then the text is cut to 8 characters and trimmed: "strings
// section" becomes "strings " and then "strings".
TEST (PackageEntries, StemLabels)
{
    struct Case { const char* name; const char* label; };
    const Case cases[] = {
        { "3-Piano.flac", "Piano" }, { "4 - Synth Pads.wav", "Synth Pa" }, { "1-drums.flac", "drums" },
        { "stems/2_ Bass DI .wav", "Bass DI" }, { "drums.wav", "" }, { "9-x.wav", "" }, { "5.wav", "" },
        { "6-.-_strings section.flac", "strings" }, { "  7 winds  .wav", "winds" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tp::stemLabelFromName (c.name), juce::String (c.label)) << c.name;
}
