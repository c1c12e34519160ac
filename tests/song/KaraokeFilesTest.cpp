// Real karaoke and lyric files from Debian packages (mma 21.09, openttd-openmsx
// 0.4.2), unpacked by scripts/fetch-debian-midi.sh into the folder named by
// TAVRO_DEBIAN_MIDI_DIR; ctest runs that download first. The tests skip only
// when the archive could not be reached; a file missing otherwise fails.
//
// The expected counts come from scripts/count-midi-lyrics.sh, which reads
// midicsv's dump of each file (another SMF parser) with awk, applying the
// karaoke conventions on its own. Two were checked by hand as well:
// twinkle.mid sings two verses of six lines, and twinkle-kar.kar adds one
// line before them for its "@I" and "DURATION" texts, which are no header
// tags the reader knows.

#include "song/MidiFileReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

struct KaraokeCase
{
    const char* path;   // inside the unpacked packages
    size_t syllables;
    int lines;
};

void PrintTo (const KaraokeCase& c, std::ostream* out)   { *out << c.path; }

/** Where a file of the unpacked packages lies, and why it cannot be read
    when the package archive was out of reach. */
struct DebianFile
{
    fs::path path;              // empty when TAVRO_DEBIAN_MIDI_DIR is not set
    std::string skipReason;     // "skipped: ..." only when the archive was out of reach
};

DebianFile debianFile (const char* inPackages)
{
    const char* folder = std::getenv ("TAVRO_DEBIAN_MIDI_DIR");

    if (folder == nullptr || *folder == 0)
        return {};

    DebianFile file { fs::path (folder) / inPackages, {} };

    // The download leaves its reason here when it could not reach the archive.
    std::ifstream unreachable (fs::path (folder) / ".unreachable");
    std::string reason;

    if (! fs::exists (file.path) && std::getline (unreachable, reason))
        file.skipReason = "skipped: " + reason;

    return file;
}

const char* const notSet = "TAVRO_DEBIAN_MIDI_DIR is not set (ctest sets it and fetches the files first)";

class KaraokeFiles : public ::testing::TestWithParam<KaraokeCase> {};

TEST_P (KaraokeFiles, GiveTheExpectedSyllablesAndLines)
{
    const auto file = debianFile (GetParam().path);

    if (! file.skipReason.empty())
        GTEST_SKIP() << file.skipReason;

    ASSERT_FALSE (file.path.empty()) << notSet;
    ASSERT_TRUE (fs::exists (file.path)) << file.path << " is absent, though the packages were fetched";
    const auto& path = file.path;

    const auto song = MidiFileReader().read (path.string(), 48000.0);

    ASSERT_EQ (GetParam().syllables, song.lyrics.size());
    EXPECT_EQ (GetParam().lines, song.lyrics.back().line + 1);

    int lineStarts = 0;

    for (size_t i = 0; i < song.lyrics.size(); ++i)
    {
        const auto& lyric = song.lyrics[i];
        const bool newLine = i == 0 || lyric.line != song.lyrics[i - 1].line;
        EXPECT_EQ (newLine, lyric.startsNewLine) << "syllable " << i << " \"" << lyric.text << "\"";
        EXPECT_FALSE (lyric.text.empty());
        lineStarts += newLine ? 1 : 0;

        if (i > 0)
            EXPECT_LE (song.lyrics[i - 1].sample, lyric.sample);
    }

    EXPECT_EQ (GetParam().lines, lineStarts);
}

INSTANTIATE_TEST_SUITE_P (Debian, KaraokeFiles, ::testing::Values (
    KaraokeCase { "usr/share/doc/mma/examples/lyrics/twinkle.mid", 66, 12 },
    KaraokeCase { "usr/share/doc/mma/examples/lyrics/twinkle1.mid", 66, 12 },
    KaraokeCase { "usr/share/doc/mma/examples/lyrics/twinkle2.mid", 66, 12 },
    KaraokeCase { "usr/share/doc/mma/examples/lyrics/twinkle3.mid", 24, 24 },
    KaraokeCase { "usr/share/doc/mma/examples/lyrics/twinkle-kar.kar", 87, 13 },
    KaraokeCase { "usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid", 150, 1 },
    KaraokeCase { "usr/share/games/openttd/baseset/openmsx/5432gone_redfarn.mid", 2, 1 },
    KaraokeCase { "usr/share/games/openttd/baseset/openmsx/moo_redfarn.mid", 24, 1 },
    KaraokeCase { "usr/share/games/openttd/baseset/openmsx/slow_neasy_redfarn.mid", 8, 1 }),
    [] (const auto& info)
    {
        std::string name = fs::path (info.param.path).stem().string();

        for (auto& c : name)
            if (! std::isalnum ((unsigned char) c))
                c = '_';

        return name;
    });

TEST (KaraokeFileText, TwinkleKarOpensItsLinesWithTheSlashes)
{
    const auto file = debianFile ("usr/share/doc/mma/examples/lyrics/twinkle-kar.kar");

    if (! file.skipReason.empty())
        GTEST_SKIP() << file.skipReason;

    ASSERT_FALSE (file.path.empty()) << notSet;
    ASSERT_TRUE (fs::exists (file.path)) << file.path << " is absent, though the packages were fetched";
    const auto& path = file.path;

    const auto song = MidiFileReader().read (path.string(), 48000.0);
    ASSERT_GE (song.lyrics.size(), 12u);

    // "\Twin" "kle, " "Twin" "kle " "lit" "tle " "star; " "/How" ...
    const auto& twin = song.lyrics[3];
    EXPECT_EQ ("Twin", twin.text);
    EXPECT_EQ (1, twin.line);
    EXPECT_TRUE (twin.startsNewLine);
    EXPECT_EQ ("kle,", song.lyrics[4].text);
    EXPECT_TRUE (song.lyrics[4].endsWord);
    EXPECT_EQ ("How", song.lyrics[10].text);
    EXPECT_EQ (2, song.lyrics[10].line);
    EXPECT_EQ (192, twin.tick);
}

} // namespace
