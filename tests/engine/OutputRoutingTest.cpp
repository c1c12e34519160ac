/*
 * Sends constant-valued sources through OutputRouting::route and compares each output channel with
 * the exact sum it should hold. A table of destination codes covers devices with one, two, four
 * and eight channels. For each row, run builds the buffers, routes one block and reduces every
 * channel to a single value, which the parameterized test compares with the row. Separate tests
 * cover a device without channels and the limit on written frames.
 */
#include "engine/OutputRouting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Every source is a distinct power of two, so each output sample tells
    // exactly which sources reached it (halves mark a mono average).
    constexpr float mixL = 1, mixR = 2;
    // The sums stay small whole numbers or halves, which float holds exactly, so the tests can
    // compare with plain equality.
    constexpr float stem0L = 4, stem0R = 8, stem1L = 16, stem1R = 32;
    constexpr float absentL = 64, absentR = 128;   // family 2: a buffer, but no mask bit
    constexpr float click = 256;
    constexpr int frames = 5;

    // Code 100 + n means channel n alone, fed with the average of left and right, and 200 + n
    // means the pair n and n + 1, counted from 0. A stem with code 0, or with a destination the
    // device lacks, goes with the main output. A main code that does not fit falls back to the
    // first pair, or to the single channel of a mono device.
    struct Case
    {
        std::string name;
        int channels;
        int main;
        int stem0, stem1;
        // For the click, 0 takes the first free pair, or the main output when none is free, and 1
        // always joins the main mix. 2 splits the main pair into click on its first channel and a
        // mono mix on its second; with a mono main the click just joins it. Other values work like
        // the stem codes.
        int clickCode;
        bool withClick;
        std::vector<float> expected;   // one value per channel
    };

    std::vector<float> run (const Case& c)
    {
        std::vector<float> left (frames, mixL), right (frames, mixR), clickBuffer (frames, click);
        std::vector<std::vector<float>> stems = { std::vector<float> (frames, stem0L), std::vector<float> (frames, stem0R),
                                                  std::vector<float> (frames, stem1L), std::vector<float> (frames, stem1R),
                                                  std::vector<float> (frames, absentL), std::vector<float> (frames, absentR) };
        OutputRouting::Sources sources;
        sources.mixLeft = left.data();
        sources.mixRight = right.data();
        for (size_t f = 0; f < 3; ++f)
        {
            // Buffers alternate left and right, so family 1 uses entries 2 and 3.
            sources.stemLeft[f] = stems[2 * f].data();
            sources.stemRight[f] = stems[2 * f + 1].data();
        }
        sources.stemMask = 0b11;
        sources.click = c.withClick ? clickBuffer.data() : nullptr;

        OutputRouting::Codes codes;
        codes.main = c.main;
        codes.stems[0] = c.stem0;
        codes.stems[1] = c.stem1;
        // Code 0 would send family 2 to the main output, so the mask alone keeps its 64 and 128
        // out of the sums.
        codes.stems[2] = 0;
        codes.click = c.clickCode;

        std::vector<std::vector<float>> out ((size_t) c.channels, std::vector<float> (frames, 0.0f));
        std::vector<float*> pointers;
        // The pointers are taken after out has its final size; growing it later could move the
        // channels.
        for (auto& channel : out)
            pointers.push_back (channel.data());

        OutputRouting::route (pointers.data(), c.channels, frames, sources, codes);

        std::vector<float> result;
        for (auto& channel : out)
        {
            // One value can stand for the channel only if all its samples agree, so that is
            // checked before the rest is dropped.
            for (int i = 1; i < frames; ++i)
                EXPECT_EQ (channel[(size_t) i], channel[0]) << c.name << ": samples within a channel differ";
            result.push_back (channel[0]);
        }
        return result;
    }

    // Handy sums: the synthesizer with both stems mixed in, and without stem 1.
    constexpr float allL = mixL + stem0L + stem1L, allR = mixR + stem0R + stem1R;
    constexpr float no1L = mixL + stem0L, no1R = mixR + stem0R;
    constexpr float no0L = mixL + stem1L, no0R = mixR + stem1R;
    // (21 + 42) / 2 = 31.5.
    constexpr float allMono = (allL + allR) / 2;

    // In a split, the click and the mono mix replace what a stem had put on those two channels.
    // With stem 1 on pair 0 and a split click, channel 0 holds 256 and channel 1 holds (5 + 10) /
    // 2 = 7.5, with nothing of stem 1 left. On eight channels with the main on 206, the split
    // happens on channels 6 and 7, so stems on pair 0 remain.
    const Case cases[] = {
        // One channel.
        { "mono_defaults", 1, 200, 0, 0, 0, true, { allMono + click } },
        { "mono_stem_pair_code_falls_to_main", 1, 200, 0, 200, 0, true,
          { (no1L + no1R) / 2 + (stem1L + stem1R) / 2 + click } },
        { "mono_stem_single_channel", 1, 100, 100, 0, 0, true,
          { (no0L + no0R) / 2 + (stem0L + stem0R) / 2 + click } },
        { "mono_split_click_goes_with_main", 1, 200, 0, 0, 2, true, { allMono + click } },
        { "mono_without_click", 1, 999, 0, 0, 0, false, { allMono } },

        // Two channels.
        { "stereo_defaults_click_on_main", 2, 200, 0, 0, 0, true, { allL + click, allR + click } },
        { "stereo_main_code_0_falls_back", 2, 0, 0, 0, 0, false, { allL, allR } },
        { "stereo_main_code_2_falls_back", 2, 2, 0, 0, 0, false, { allL, allR } },
        { "stereo_main_on_channel_1_alone", 2, 101, 0, 0, 0, true, { 0, allMono + click } },
        { "stereo_split_click", 2, 200, 0, 0, 2, true, { click, allMono } },
        { "stereo_split_overwrites_routed_stem", 2, 200, 0, 200, 2, true, { click, (no1L + no1R) / 2 } },
        { "stereo_split_overwrites_single_stem", 2, 200, 101, 0, 2, true, { click, (no0L + no0R) / 2 } },
        { "stereo_invalid_stem_code_goes_with_main", 2, 200, 0, 150, 0, false, { allL, allR } },
        { "stereo_click_on_channel_0", 2, 200, 0, 0, 100, true, { allL + click, allR } },
        { "stereo_click_pair_missing_falls_to_main", 2, 200, 0, 0, 201, true, { allL + click, allR + click } },

        // Four channels.
        { "quad_click_auto_free_pair", 4, 200, 0, 0, 0, true, { allL, allR, click, click } },
        { "quad_click_in_the_main_mix", 4, 200, 0, 0, 1, true, { allL + click, allR + click, 0, 0 } },
        { "quad_main_201_click_shares_both_pairs", 4, 201, 0, 0, 0, true, { 0, allL + click, allR + click, 0 } },
        { "quad_main_210_falls_back", 4, 210, 0, 0, 0, true, { allL, allR, click, click } },
        { "quad_main_202_click_first_pair", 4, 202, 0, 0, 0, true, { click, click, allL, allR } },
        { "quad_stem_to_pair_2", 4, 200, 0, 202, 100, true, { no1L + click, no1R, stem1L, stem1R } },
        { "quad_mono_main_split_goes_with_main", 4, 103, 0, 0, 2, true, { 0, 0, 0, allMono + click } },
        { "quad_mono_main_auto_click", 4, 101, 0, 0, 0, true, { 0, allMono, click, click } },

        // Eight channels.
        { "octo_stem_105", 8, 200, 105, 0, 0, true,
          { no0L, no0R, click, click, 0, (stem0L + stem0R) / 2, 0, 0 } },
        { "octo_stem_206_main_mono_103", 8, 103, 0, 206, 0, true,
          { click, click, 0, (no1L + no1R) / 2, 0, 0, stem1L, stem1R } },
        { "octo_click_104_and_stem_invalid", 8, 200, 108, 0, 104, true,
          { no0L + stem0L, no0R + stem0R, 0, 0, click, 0, 0, 0 } },
        { "octo_click_203", 8, 204, 0, 0, 203, true, { 0, 0, 0, click, allL + click, allR, 0, 0 } },
        { "octo_stem_207_is_missing_pair", 8, 200, 207, 0, 0, true,
          { no0L + stem0L, no0R + stem0R, click, click, 0, 0, 0, 0 } },
        { "octo_both_stems_on_one_pair", 8, 206, 200, 200, 2, true,
          { stem0L + stem1L, stem0R + stem1R, 0, 0, 0, 0, click, (mixL + mixR) / 2 } },
    };
}

class OutputRoutingTable : public ::testing::TestWithParam<Case> {};

TEST_P (OutputRoutingTable, EveryChannelGetsExactlyItsSources)
{
    const auto& c = GetParam();
    EXPECT_EQ (run (c), c.expected);
}

// The row name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Codes, OutputRoutingTable, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return info.param.name; });

TEST (OutputRouting, DeviceWithoutChannelsIsNotWritten)
{
    std::vector<float> left (4, 1.0f), right (4, 1.0f);
    OutputRouting::Sources sources;
    sources.mixLeft = left.data();
    sources.mixRight = right.data();
    // The one entry is null, so any write through it would crash the test.
    float* none[1] = { nullptr };
    OutputRouting::route (none, 0, 4, sources, {});
    EXPECT_TRUE (OutputRouting::mainDestination (200, 0).isNone());
}

TEST (OutputRouting, OnlyTheGivenFramesAreWritten)
{
    // The outputs start at -1, a value no source holds, so the five samples after the three routed
    // frames show whether they were touched.
    std::vector<float> left (8, 1.0f), right (8, 2.0f), out0 (8, -1.0f), out1 (8, -1.0f);
    OutputRouting::Sources sources;
    sources.mixLeft = left.data();
    sources.mixRight = right.data();
    float* outs[2] = { out0.data(), out1.data() };
    // Default codes put the main mix on the first pair, and no stems or click are set, so each
    // output receives just its own side.
    OutputRouting::route (outs, 2, 3, sources, {});
    EXPECT_EQ (out0, (std::vector<float> { 1, 1, 1, -1, -1, -1, -1, -1 }));
    EXPECT_EQ (out1, (std::vector<float> { 2, 2, 2, -1, -1, -1, -1, -1 }));
}
