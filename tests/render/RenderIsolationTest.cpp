// Each family's stem holds that family alone, whatever the channels' program
// changes and volumes, and in a later song of the same job too.

#include "RenderJobTestSupport.h"

using namespace tavro::test;

namespace
{
    constexpr double silence = 1.0e-4;   // -80 dBFS
    constexpr double tail = 2.0;         // release and reverb after a window

    struct Window { double from, to; };

    /** Every stem sounds in its windows and stays below -80 dBFS elsewhere. */
    void expectIsolated (const juce::File& wav, const std::vector<Window>& windows, double songEnd)
    {
        SCOPED_TRACE (wav.getFileName().toStdString());
        ASSERT_TRUE (wav.existsAsFile());
        double quietFrom = 0.0;
        for (const auto& w : windows)
        {
            if (w.from > quietFrom)
            {
                EXPECT_LT (soxPeak (wav, quietFrom, w.from), silence) << "before " << w.from << " s";
            }
            EXPECT_GT (soxPeak (wav, w.from, w.to), 0.01) << "in " << w.from << " s";
            quietFrom = w.to + tail;
        }
        if (songEnd > quietFrom)
        {
            EXPECT_LT (soxPeak (wav, quietFrom, songEnd), silence) << "after " << quietFrom << " s";
        }
    }
}

class Isolation : public RenderScratch {};

TEST_F (Isolation, EachStemHoldsItsFamilyAlone)
{
    Score first;
    first.note (0, 2, 9, 38);                                   // drums: no program change, no volume
    first.note (4, 6, 0, 60);                                   // piano on channel 1, no program change
    first.program (0, 2, 33).note (8, 10, 2, 40);               // bass: no volume after its program change
    first.volume (0, 3, 110).program (0.5, 3, 48).note (12, 14, 3, 67);   // strings: volume before the program change
    first.program (0, 4, 0).note (16, 17, 4, 72);               // keys, then strings on one channel
    first.program (18, 4, 48).note (20, 21, 4, 64);
    const auto song1 = write (first.file (23), "First.mid");

    Score second;
    second.program (0, 0, 40).note (0, 2, 0, 76);               // channel 1 now plays strings
    second.note (4, 6, 4, 60);                                  // the strings channel of the first song, now keys
    const auto song2 = write (second.file (8), "Second.mid");

    auto options = internalOptions (out, { song1, song2 });
    options.keepWav = true;
    const auto s = render (std::move (options));
    ASSERT_EQ (s.songCount, 2);
    ASSERT_EQ (s.error, "");

    const auto a = out.getChildFile ("First_wav");
    expectIsolated (a.getChildFile ("1-drums.wav"), { { 0, 2 } }, 23);
    expectIsolated (a.getChildFile ("4-keys.wav"), { { 4, 6 }, { 16, 17 } }, 23);
    expectIsolated (a.getChildFile ("2-bass.wav"), { { 8, 10 } }, 23);
    expectIsolated (a.getChildFile ("5-strings.wav"), { { 12, 14 }, { 20, 21 } }, 23);

    const auto b = out.getChildFile ("Second_wav");
    expectIsolated (b.getChildFile ("5-strings.wav"), { { 0, 2 } }, 8);
    expectIsolated (b.getChildFile ("4-keys.wav"), { { 4, 6 } }, 8);
    EXPECT_FALSE (b.getChildFile ("1-drums.wav").exists());
}

TEST_F (Isolation, NormalizeRaisesEveryStem)
{
    Score score;
    score.volume (0, 9, 64).note (0.1, 1, 9, 38);
    score.program (0, 2, 33).volume (0.05, 2, 90).note (0.1, 1, 2, 40);
    score.program (0, 0, 0).volume (0.05, 0, 90).note (0.1, 1, 0, 60);
    const auto midi = write (score.file (2), "Song.mid");

    std::map<bool, std::map<juce::String, double>> peaks;
    for (const bool normalize : { false, true })
    {
        const auto folder = out.getChildFile (normalize ? "on" : "off");
        folder.createDirectory();
        auto options = internalOptions (folder, { midi });
        options.keepWav = true;
        options.normalize = normalize;
        ASSERT_EQ (render (std::move (options)).error, "");
        for (auto* name : { "1-drums.wav", "2-bass.wav", "4-keys.wav" })
            peaks[normalize][name] = soxPeak (folder.getChildFile ("Song_wav").getChildFile (name), 0, 3);
    }

    for (auto* name : { "1-drums.wav", "2-bass.wav", "4-keys.wav" })
        EXPECT_GT (peaks[true][name], peaks[false][name] * 1.5) << name;
}

TEST_F (Isolation, NoChannelStateCarriesIntoALaterPartOrSong)
{
    // The first song leaves channel 3 quiet and channel 5 loud at its end;
    // the second sets neither.
    Score first;
    first.program (0, 2, 33).volume (0, 2, 20).note (0.1, 1, 2, 40);
    first.program (0, 4, 0).note (0.1, 1, 4, 60).program (1.5, 4, 48).note (2, 3, 4, 67).volume (3.5, 4, 10);
    Score second;
    second.program (0, 2, 33).note (0.1, 1, 2, 40);
    second.program (0, 4, 48).note (0.1, 1, 4, 67);
    const auto a = write (first.file (4), "A.mid"), b = write (second.file (2), "B.mid");

    const auto peaksOf = [&] (const char* folderName, std::vector<juce::File> files)
    {
        const auto folder = out.getChildFile (folderName);
        folder.createDirectory();
        auto options = internalOptions (folder, std::move (files));
        options.keepWav = true;
        EXPECT_EQ (render (std::move (options)).error, "");
        return std::make_pair (soxPeak (folder.getChildFile ("B_wav/2-bass.wav"), 0, 3),
                               soxPeak (folder.getChildFile ("B_wav/5-strings.wav"), 0, 3));
    };

    const auto alone = peaksOf ("alone", { b });
    const auto after = peaksOf ("after", { a, b });
    EXPECT_GT (alone.first, 0.01);
    EXPECT_NEAR (after.first, alone.first, alone.first * 0.01);
    EXPECT_NEAR (after.second, alone.second, alone.second * 0.01);

    // Within the first song, the strings part starts at the channel's own volume.
    const auto strings = out.getChildFile ("after/A_wav/5-strings.wav");
    EXPECT_GT (soxPeak (strings, 2, 3), 0.01);
}

TEST (SideBySide, EveryPassRunsAtOnceAsFarAsThreadsAllowWhateverTheLength)
{
    struct Case { int families; unsigned threads; int expected; };
    const Case cases[] = {
        { 6, 16, 6 },
        { 6, 4, 4 },
        { 1, 16, 1 },
        { 7, 16, 7 },
        { 7, 15, 7 },
        { 3, 0, 1 },            // the thread count unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ (RenderJob::sideBySidePasses (c.families, c.threads), c.expected) << c.families << " " << c.threads;
}
