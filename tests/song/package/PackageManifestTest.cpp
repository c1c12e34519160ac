/*
 * Tests how the settings of a package come together from manifest.json, the side files tempo.json
 * and delay.json, and the names of the entries. Helpers pack the given texts into a zip, run
 * readManifest and return its success, values and error text in one struct. The tests follow the
 * layers in turn: values of the manifest with their limits, errors that stop the read, side files
 * that override or shift values, and the stem list. The last test passes the manifest on to
 * chooseMidiEntry, which needs both it and the zip.
 */
#include "song/PackageManifest.h"
#include "tests/song/package/PackageTestSupport.h"

#include <gtest/gtest.h>

using namespace tavro::test;
namespace tp = TavroPackage;

namespace
{
    // The manifest keeps its default values where the package sets none; the error text matters
    // when ok is false.
    struct ManifestResult
    {
        bool ok = false;
        tp::PackageManifest manifest;
        juce::String error;
    };

    // The folder and the zip end with this call, so what the tests look at is held by the result
    // itself.
    ManifestResult readManifestOf (const std::vector<Entry>& entries)
    {
        ScratchFolder scratch;
        juce::ZipFile zip (scratch.package (entries));
        ManifestResult result;
        result.ok = tp::readManifest (zip, result.manifest, result.error);
        return result;
    }

    ManifestResult readManifestText (const std::string& manifest, std::vector<Entry> more = {})
    {
        more.insert (more.begin(), { "manifest.json", textBytes (manifest), 0 });
        return readManifestOf (more);
    }
}

// Numbers out of range are pulled to the nearest limit: tempo to 20 or 999, the time signature to
// 1 and 32, the duration to 0 or 14400 s, the offset to -600 s. Values of the wrong kind leave the
// default: text, a tempo of 1e999 that is too large for a double, or a signature with one number.
// A fraction is cut off, so 3.9 gives 3. A "midi" outside "timing" has no effect.
TEST (PackageManifest, ValuesOfTheManifest)
{
    struct Case
    {
        const char* json;
        bool hasTempo; double bpm; int numerator; int denominator; double duration; double offset;
        const char* midi;
    };
    const Case cases[] = {
        { "{}", false, 120, 4, 4, 0, 0, "" },
        { R"({"bpm": 96.5})", true, 96.5, 4, 4, 0, 0, "" },
        { R"({"bpm": 10})", true, 20, 4, 4, 0, 0, "" },
        { R"({"bpm": 1e9})", true, 999, 4, 4, 0, 0, "" },
        { R"({"bpm": "fast"})", false, 120, 4, 4, 0, 0, "" },
        { R"({"bpm": 1e999})", false, 120, 4, 4, 0, 0, "" },
        { R"({"timeSignature": [6, 8]})", false, 120, 6, 8, 0, 0, "" },
        { R"({"timeSignature": [0, 64]})", false, 120, 1, 32, 0, 0, "" },
        { R"({"timeSignature": [7]})", false, 120, 4, 4, 0, 0, "" },
        { R"({"timeSignature": [3.9, 4, 1]})", false, 120, 3, 4, 0, 0, "" },
        { R"({"durationSeconds": 187.25})", false, 120, 4, 4, 187.25, 0, "" },
        { R"({"durationSeconds": -5})", false, 120, 4, 4, 0, 0, "" },
        { R"({"durationSeconds": 1e300})", false, 120, 4, 4, 14400, 0, "" },
        { R"({"timing": {"audioOffsetSeconds": 1.5, "midi": "parts/x.mid"}})", false, 120, 4, 4, 0, 1.5, "parts/x.mid" },
        { R"({"timing": {"audioOffsetSeconds": -1e12}})", false, 120, 4, 4, 0, -600, "" },
        { R"({"midi": "top.mid"})", false, 120, 4, 4, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto r = readManifestText (c.json);
        ASSERT_TRUE (r.ok) << c.json << ": " << r.error;
        // Tells a tempo that was given from the default of 120; a time signature alone does not
        // set it.
        EXPECT_EQ (r.manifest.hasTempo, c.hasTempo) << c.json;
        EXPECT_DOUBLE_EQ (r.manifest.bpm, c.bpm) << c.json;
        EXPECT_EQ (r.manifest.numerator, c.numerator) << c.json;
        EXPECT_EQ (r.manifest.denominator, c.denominator) << c.json;
        EXPECT_DOUBLE_EQ (r.manifest.durationSeconds, c.duration) << c.json;
        EXPECT_DOUBLE_EQ (r.manifest.audioOffsetSeconds, c.offset) << c.json;
        EXPECT_EQ (r.manifest.midi, juce::String (c.midi)) << c.json;
    }
}

// Unlike a number out of range, a bad stem fails the whole manifest. A missing family reads as 0
// and a missing file as an empty name, so both end in the same messages as wrong values. An array
// is valid JSON but gets the JSON error too, since the top level must be an object.
TEST (PackageManifest, ErrorTexts)
{
    struct Case { const char* json; const char* error; };
    const Case cases[] = {
        { "{ not json", "manifest.json is not valid JSON." },
        { "[1, 2]", "manifest.json is not valid JSON." },
        { R"({"stems": [{"file": "a.wav"}]})", "A stem has family 0; use 1 to 8." },
        { R"({"stems": [{"family": 9, "file": "a.wav"}]})", "A stem has family 9; use 1 to 8." },
        { R"({"stems": [{"family": -2, "file": "a.wav"}]})", "A stem has family -2; use 1 to 8." },
        { R"({"stems": [{"family": 2, "file": "../a.wav"}]})", "Invalid stem file name: ../a.wav" },
        { R"({"stems": [{"family": 2, "file": "C:/a.wav"}]})", "Invalid stem file name: C:/a.wav" },
        { R"({"stems": [{"family": 2}]})", "Invalid stem file name: " },
    };

    for (const auto& c : cases)
    {
        const auto r = readManifestText (c.json);
        EXPECT_FALSE (r.ok) << c.json;
        EXPECT_EQ (r.error, juce::String (c.error)) << c.json;
    }
}

TEST (PackageManifest, ManifestWithByteOrderMarkOrInUtf16IsRead)
{
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_TRUE (readManifestText (bom + R"({"bpm": 90})").manifest.hasTempo);

    // UTF-16 little endian with its mark.
    const std::string text = R"({"bpm": 91})";
    // The two bytes of the mark in little endian order. Each ASCII character then becomes two
    // bytes, its own code and a zero, which is correct for this text because it has nothing beyond
    // ASCII.
    std::string utf16 = "\xFF\xFE";

    for (char c : text)
    {
        utf16 += c;
        utf16 += '\0';
    }

    const auto r = readManifestText (utf16);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_DOUBLE_EQ (r.manifest.bpm, 91.0);

    // Side files with a mark count too.
    const auto tempo = readManifestOf ({ { "tempo.json", textBytes (bom + R"({"bpm": 77})"), 0 } });
    EXPECT_DOUBLE_EQ (tempo.manifest.bpm, 77.0);
}

// The entry "Manifest.JSON" holds broken text, so reading it would give an error; success shows
// that it was passed over. It also shows that a package without a manifest can take its tempo and
// time signature from the side file.
TEST (PackageManifest, ManifestMustMatchItsNameExactlyWhileSideFilesIgnoreCase)
{
    const auto r = readManifestOf ({ { "Manifest.JSON", textBytes ("broken"), 0 },
                                     { "TEMPO.json", textBytes (R"({"bpm": 100, "timeSignature": [3, 4]})"), 0 } });
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_TRUE (r.manifest.hasTempo);
    EXPECT_DOUBLE_EQ (r.manifest.bpm, 100.0);
    EXPECT_EQ (r.manifest.numerator, 3);
}

TEST (PackageManifest, TempoFileWinsOverTheManifestAndBrokenSideFilesAreIgnored)
{
    const auto r = readManifestText (R"({"bpm": 140, "timeSignature": [6, 8]})",
                                     { { "tempo.json", textBytes (R"({"bpm": 70})"), 0 },
                                       { "delay.json", textBytes ("{{{"), 0 } });
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_DOUBLE_EQ (r.manifest.bpm, 70.0);
    // The tempo file has no time signature, so the one from the manifest stays: values are
    // overridden one by one, not as a block.
    EXPECT_EQ (r.manifest.numerator, 6);
    EXPECT_DOUBLE_EQ (r.manifest.audioOffsetSeconds, 0.0);
}

// The delay is taken off the offset in seconds: 1 - 250 / 1000 = 0.75, and a negative delay adds.
// From 5000 ms on, in either direction, it is ignored rather than limited, so 4999 shifts by
// almost 5 s and 5000 by nothing. A number written as text is not converted.
TEST (PackageManifest, RecordingDelayMovesTheStemsEarlier)
{
    struct Case { const char* delay; double offset; };
    const Case cases[] = {
        { R"({"audioDelayMs": 250})", 0.75 },
        { R"({"audioDelayMs": -250})", 1.25 },
        { R"({"audioDelayMs": 4999})", 1.0 - 4.999 },
        { R"({"audioDelayMs": 5000})", 1.0 },
        { R"({"audioDelayMs": -7000})", 1.0 },
        { R"({"audioDelayMs": "250"})", 1.0 },
        { R"({})", 1.0 },
        { R"([250])", 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto r = readManifestText (R"({"timing": {"audioOffsetSeconds": 1}})",
                                         { { "Delay.json", textBytes (c.delay), 0 } });
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_NEAR (r.manifest.audioOffsetSeconds, c.offset, 1e-12) << c.delay;
    }
}

// Entries come first in package order, then stems named just in the manifest. The manifest changes
// 3-Piano.flac in place, from family 2 by its name to 5 - 1 = 4, and the label from the name
// stays. Junk and names without a family add nothing, which leaves 3 + 2 = 5 stems.
TEST (PackageManifest, StemsFromEntriesThenTheManifest)
{
    const auto r = readManifestText (
        R"({"stems": [{"family": 5, "file": "3-Piano.flac", "gainDb": -6},
                      {"family": 2, "file": "extra/bass.wav", "gainDb": 1e9},
                      {"family": 8, "file": "beat.wav"}]})",
        { { "1-drums.wav", textBytes ("x"), 0 },
          { "3-Piano.flac", textBytes ("x"), 0 },
          { "__MACOSX/2-bass.wav", textBytes ("x"), 0 },
          { "vocals.wav", textBytes ("x"), 0 },
          { "stems/8 Click.wav", textBytes ("x"), 0 } });

    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.manifest.stems.size(), 5u);

    struct Expected { int family; const char* file; const char* label; float gain; };
    // Gain is 10^(dB / 20), so -6 dB gives about 0.501 and the limit of +24 dB about 15.85. The
    // two stems at the end have no entry in the zip, are listed all the same and get no label.
    const Expected expected[] = {
        { 0, "1-drums.wav", "drums", 1.0f },
        { 4, "3-Piano.flac", "Piano", 0.50118723f },
        { 7, "stems/8 Click.wav", "Click", 1.0f },
        { 1, "extra/bass.wav", "", 15.848932f },     // +24 dB at most
        { 7, "beat.wav", "", 1.0f },
    };

    for (size_t i = 0; i < 5; ++i)
    {
        const auto& s = r.manifest.stems[i];
        EXPECT_EQ (s.family, expected[i].family) << i;
        EXPECT_EQ (s.file, juce::String (expected[i].file)) << i;
        EXPECT_EQ (s.label, juce::String (expected[i].label)) << i;
        EXPECT_NEAR (s.gain, expected[i].gain, 1e-5) << i;
    }
}

// Sixty-four is still accepted and one more fails. The limit is on the total, not on each family,
// as the first 64 share family 0.
TEST (PackageManifest, MoreThanSixtyFourStemsFailTheManifest)
{
    std::vector<Entry> entries;

    for (int i = 0; i < 64; ++i)
        entries.push_back ({ "stems/1-drums " + juce::String (i) + ".wav", textBytes ("x"), 0 });

    EXPECT_TRUE (readManifestOf (entries).ok);

    entries.push_back ({ "stems/2-bass.wav", textBytes ("x"), 0 });
    const auto r = readManifestOf (entries);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "This .tavro file has more than 64 stems.");
}

// A name in the manifest wins even when the zip has no such entry. Next comes song.mid in any
// case, then another MIDI file at the top level: x/a.mid is passed over for b.KAR, and the hidden
// file for d.midi. The answer is the normalised name without Top, or empty if nothing fits.
TEST (PackageManifest, ChooseMidiEntry)
{
    struct Case { const char* manifestName; std::vector<juce::String> names; const char* manifest; const char* chosen; };
    const Case cases[] = {
        { "manifest.json", { "SONG.MID", "other.mid" }, "{}", "SONG.MID" },
        { "manifest.json", { "song.mid" }, R"({"timing": {"midi": "parts/lead.mid"}})", "parts/lead.mid" },
        { "Top/manifest.json", { "Top/x/a.mid", "Top/b.KAR", "Top/c.mid" }, "{}", "b.KAR" },
        { "manifest.json", { ".hidden.mid", "d.midi" }, "{}", "d.midi" },
        { "manifest.json", { "1-drums.wav" }, "{}", "" },
    };

    for (const auto& c : cases)
    {
        std::vector<Entry> entries { { c.manifestName, textBytes (c.manifest), 0 } };

        // The entries besides the manifest have the same four bytes, so their content can't
        // influence the choice.
        for (const auto& name : c.names)
            entries.push_back ({ name, textBytes ("MThd"), 0 });

        ScratchFolder scratch;
        juce::ZipFile zip (scratch.package (entries));
        tp::PackageManifest manifest;
        juce::String error;
        ASSERT_TRUE (tp::readManifest (zip, manifest, error));
        EXPECT_EQ (tp::chooseMidiEntry (zip, manifest), juce::String (c.chosen)) << c.chosen;
    }
}
