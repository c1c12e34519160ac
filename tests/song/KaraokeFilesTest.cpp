// Real karaoke and lyric files from Debian packages (mma 21.09, openttd-openmsx
// 0.4.2), unpacked by scripts/fetch-debian-midi.sh into the folder named by
// TAVRO_DEBIAN_MIDI_DIR. Without that folder the tests skip.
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

class KaraokeFiles : public ::testing::TestWithParam<KaraokeCase>
{
protected:
    fs::path fileOrSkip()
    {
        const char* folder = std::getenv ("TAVRO_DEBIAN_MIDI_DIR");

        if (folder == nullptr || *folder == 0)
            return {};

        return fs::path (folder) / GetParam().path;
    }
};

TEST_P (KaraokeFiles, GiveTheExpectedSyllablesAndLines)
{
    const auto path = fileOrSkip();

    if (path.empty())
        GTEST_SKIP() << "TAVRO_DEBIAN_MIDI_DIR is not set (scripts/fetch-debian-midi.sh unpacks the files)";

    if (! fs::exists (path))
        GTEST_SKIP() << path << " is absent (the Debian packages could not be fetched)";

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
    const char* folder = std::getenv ("TAVRO_DEBIAN_MIDI_DIR");

    if (folder == nullptr || *folder == 0)
        GTEST_SKIP() << "TAVRO_DEBIAN_MIDI_DIR is not set";

    const auto path = fs::path (folder) / "usr/share/doc/mma/examples/lyrics/twinkle-kar.kar";

    if (! fs::exists (path))
        GTEST_SKIP() << path << " is absent";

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
