#include "remote/HostLabel.h"

#include <gtest/gtest.h>

TEST (HostLabel, KeepsLettersDigitsAndHyphenLowerCased)
{
    const struct { std::string setting, label; } cases[] = {
        { "Band-PC_2!", "band-pc2" },
        { "", "tavro" },
        { "!@#$%^&*()_ .+", "tavro" },
        { "stage.left", "stageleft" },
        { "B\xc3\xa4nd", "bnd" },                       // UTF-8 bytes are not letters
        { std::string (100, 'Q'), std::string (63, 'q') },
        { std::string (62, 'a') + "_-xyz", std::string (62, 'a') + "-" },
        { "-", "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hostLabelFromName (c.setting), c.label) << "setting \"" << c.setting << "\"";
}
