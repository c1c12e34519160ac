/*
 * Checks, by tables of input and expected text, how a freely typed host name setting becomes one
 * DNS label, and how a number is added to it within the 63-byte limit.
 */
#include "remote/HostLabel.h"

#include <gtest/gtest.h>

TEST (HostLabel, KeepsLettersDigitsAndHyphenLowerCased)
{
    // The cut to 63 comes after unwanted characters are dropped: the ten dots use up no room. If
    // nothing is left, "tavro" takes over.
    const struct { std::string setting, label; } cases[] = {
        { "Band-PC_2!", "band-pc2" },
        { "", "tavro" },
        { "!@#$%^&*()_ .+", "tavro" },
        { "stage.left", "stageleft" },
        { "B\xc3\xa4nd", "bnd" },                       // UTF-8 bytes are not letters
        { std::string (100, 'Q'), std::string (63, 'q') },
        { std::string (62, 'a') + "_-xyz", std::string (62, 'a') + "-" },
        { "-", "-" },
        { "Stage-PC 2", "stage-pc2" },
        { "b\xc3\xbchne", "bhne" },
        { std::string (10, '.') + std::string (63, 'x') + "yz", std::string (63, 'x') },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hostLabelFor (c.setting), c.label) << "setting \"" << c.setting << "\"";
}

TEST (HostLabel, NumberedLabelsFitOneDnsLabel)
{
    // Number 1 adds nothing. Otherwise the label is shortened to fit its suffix: "-100" takes four
    // bytes and leaves 59.
    const struct { std::string label; int number; std::string numbered; } cases[] = {
        { "band-pc2", 1, "band-pc2" },
        { "band-pc2", 2, "band-pc2-2" },
        { "tavro", 12, "tavro-12" },
        { std::string (63, 'q'), 2, std::string (61, 'q') + "-2" },
        { std::string (62, 'q'), 100, std::string (59, 'q') + "-100" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (numberedHostLabel (c.label, c.number), c.numbered) << c.label << " " << c.number;
}
