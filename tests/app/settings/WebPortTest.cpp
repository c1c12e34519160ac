/*
 * Checks how the web port is read from an environment value, how it appears in addresses and in
 * the window title, and how the build date is worded. A value becomes a port in
 * webPortFromEnvironment(), and webPortSuffixFor() turns a port into ":8888" or, for 80, into
 * nothing. webPortSuffix() takes no argument and reads the shared publishedWebPort, so the test
 * that changes it has to put it back.
 */
#include "app/shell/BuildDate.h"
#include "app/shell/TavroApplication.h"
#include "app/settings/WebPort.h"
#include "remote/WebServer.h"

#include <gtest/gtest.h>

#include <regex>

TEST (WebPort, FromTheEnvironment)
{
    struct Case { const char* value; int port; };
    // Leading blanks and a sign are passed over and digits are read up to the first other
    // character, so "8 080" gives 8. A result outside 1 to 65535, or no digits, gives 80.
    const Case cases[] = {
        { nullptr, 80 }, { "", 80 }, { "0", 80 }, { "-5", 80 }, { "-8080", 80 }, { "abc", 80 },
        { "8080", 8080 }, { "  8080", 8080 }, { "\t8080", 8080 }, { "+8080", 8080 }, { "8080abc", 8080 },
        { "1", 1 }, { "65535", 65535 }, { "65536", 80 }, { "0008080", 8080 },
        { "4294967377", 80 },               // would wrap to 81 in 32 bits
        { "99999999999999999999999", 80 },  // would overflow a long
        { "+", 80 }, { " -", 80 }, { "80 80", 80 }, { "8 080", 8 },
    };
    for (auto& c : cases)
    {
        // The unset case is a null pointer and needs a text of its own in the trace.
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");
        EXPECT_EQ (webPortFromEnvironment (c.value), c.port);
    }
}

TEST (WebPort, Suffix)
{
    EXPECT_EQ (webPortSuffixFor (80), "");
    EXPECT_EQ (webPortSuffixFor (8888), ":8888");
    EXPECT_EQ (webPortSuffixFor (8080), ":8080");
    EXPECT_EQ (webPortSuffixFor (-1), ":-1");

    // The published port is shared by the whole process; it is kept here and restored below so
    // that later tests still find 80.
    const int before = publishedWebPort.load();
    EXPECT_EQ (before, 80);
    EXPECT_EQ (webPortSuffix(), "");
    publishedWebPort = 8888;
    EXPECT_EQ (webPortSuffix(), ":8888");
    publishedWebPort = before;
}

TEST (WebPort, WindowTitle)
{
    EXPECT_EQ (TavroApplication::titleFor ("Tavro", ""), "Tavro    web:tavro.local");
    EXPECT_EQ (TavroApplication::titleFor ("Tavro", ":8888"), "Tavro    web:tavro.local:8888");
    EXPECT_EQ (TavroApplication::titleFor ("Tavro", "", hostLabelFor ("Stage PC")), "Tavro    web:stagepc.local");
}

TEST (BuildDate, FromTheCompilerText)
{
    struct Case { const char* date; const char* time; const char* text; };
    // The compiler pads a one-digit day with a blank, hence the two blanks in "Nov  5 2026". The
    // text drops that padding but keeps the leading zeros of the time.
    const Case cases[] = {
        { "Nov 15 2026", "14:49:50", "15 Nov 2026 14:49:50" },
        { "Nov  5 2026", "04:09:00", "5 Nov 2026 04:09:00" },
        { "Jan  1 2027", "00:00:00", "1 Jan 2027 00:00:00" },
    };
    for (auto& c : cases)
        EXPECT_EQ (buildDateTextFrom (c.date, c.time), c.text);
}

TEST (BuildDate, OfThisProgram)
{
    // regex_match needs the whole text to fit, so extra characters before or after fail too. The
    // day has no leading zero, and the seconds pattern leaves room for 60, a leap second.
    const std::regex form (R"(([1-9]|[12][0-9]|3[01]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9])");
    EXPECT_TRUE (std::regex_match (buildDateText().toStdString(), form)) << buildDateText();
}
