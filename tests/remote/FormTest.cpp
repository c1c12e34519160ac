// The plain pieces of the remote side: JSON text forms, command argument
// forms, query readers, the host label and the word search.

#include "remote/CommandForms.h"
#include "remote/HostLabel.h"
#include "remote/Json.h"
#include "remote/QueryParameters.h"
#include "remote/SongSearch.h"
#include "tests/support/StrictJson.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <cmath>
#include <limits>

TEST (JsonEscape, WritesEachByteAsTheDocumentsNeed)
{
    // The NUL case is built by count, because a plain literal would end at its first zero byte and
    // test an empty string.
    const struct { std::string in, out; } cases[] = {
        { "plain", "plain" },
        { "a\"b", "a\\\"b" },
        { "back\\slash", "back\\\\slash" },
        { "\b\t\n\f\r", "\\b\\t\\n\\f\\r" },
        { std::string ("\x01\x1f", 2), "\\u0001\\u001f" },
        { std::string (1, '\0'), "\\u0000" },
        { "\x7f", "\x7f" },
        { "caf\xc3\xa9 \xe2\x99\xaa", "caf\xc3\xa9 \xe2\x99\xaa" },
        { "/", "/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonEscape (c.in), c.out) << c.in;
}

TEST (JsonEscape, ReplacesWhatIsNotUtf8AndKeepsWhatIs)
{
    // One replacement character for each longest start that could still
    // have become a character, as strict decoders count them.
    const std::string r = "\xef\xbf\xbd";
    // After ED only 80 to 9F may follow, so in ED A0 80 the ED already stands alone and each of
    // the three bytes gets its own mark. F0 9F 98 is a proper start of a four-byte character, so
    // those three bytes share one mark and the x after them survives.
    const struct { const char* name; std::string in, out; } cases[] = {
        { "surrogate", "a\xed\xa0\x80z", "a" + r + r + r + "z" },
        { "last surrogate", "\xed\xbf\xbf", r + r + r },
        { "above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r },
        { "lead byte above F4", "\xf5\x80\x80\x80", r + r + r + r },
        { "overlong two-byte", "\xc0\xaf\xc1\xbf", r + r + r + r },
        { "overlong three-byte", "\xe0\x80\xaf", r + r + r },
        { "overlong four-byte", "\xf0\x80\x80\xaf", r + r + r + r },
        { "cut off at the end", "ab\xe2\x99", "ab" + r },
        { "cut off before text", "\xf0\x9f\x98x", r + "x" },
        { "lone continuation", "\x80\xbf", r + r },
        { "byte FE and FF", "\xfe\xff", r + r },
        { "cut off before a quote", "\xc3\"", r + "\\\"" },
        { "valid text", "\x7f\xc2\x80\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"
                        "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
                        "\x7f\xc2\x80\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"
                        "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf" },
    };
    // A bad lead byte must not swallow what follows: C3 before a quote gives one mark and then the
    // escaped quote, or the JSON string would be left open.
    for (const auto& c : cases)
    {
        const auto escaped = jsonEscape (c.in);
        EXPECT_EQ (escaped, c.out) << c.name;
        // Quotes are added because the function returns the inside of a string; the strict parser
        // then judges the whole literal, independently of the table.
        EXPECT_TRUE (tavro::test::StrictJson::isValid ("\"" + escaped + "\"")) << c.name;
    }
}

TEST (FormatFixed, SixDecimalsAndZeroForWhatIsNotANumber)
{
    // Digits are rounded, not cut, and large values are written out without an exponent. JSON has
    // no form for NaN or infinity, so these become zero and the document stays readable.
    const struct { double in; const char* out; } cases[] = {
        { 12.5, "12.500000" },
        { -1.0, "-1.000000" },
        { 0.0, "0.000000" },
        { 1.0 / 3.0, "0.333333" },
        { 2.0000005, "2.000001" },
        { 1e15, "1000000000000000.000000" },
        { std::nan (""), "0.000000" },
        { std::numeric_limits<double>::infinity(), "0.000000" },
        { -std::numeric_limits<double>::infinity(), "0.000000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatFixed (c.in), c.out) << c.in;
}

TEST (FormatFixed, KeepsThePointInADecimalCommaLocale)
{
    // The GUI thread may switch the process to such a locale at any time.
    // A German locale is compiled for this test when none is installed.
    const auto folder = std::filesystem::temp_directory_path() / ("tavro-locale-" + std::to_string (getpid()));
    // A null result means the locale could not be loaded and the current one stays. Only then is
    // one compiled into the temporary folder, whose name carries the process id so that parallel
    // runs do not meet.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    {
        std::filesystem::create_directories (folder);
        const auto command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // LOCPATH tells glibc where to look for locale data, so it is set before the second
        // setlocale call and only if localedef reported success.
        if (std::system (command.c_str()) == 0)
            setenv ("LOCPATH", folder.c_str(), 1);
    }
    const bool switched = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char printed[32] = {};
    // The plain printf is taken under the same locale as a control: without a comma in its result,
    // a point from formatFixed would prove nothing.
    std::snprintf (printed, sizeof (printed), "%f", 12.5);
    const auto fixed = formatFixed (12.5);
    // Locale and environment belong to the whole process, so both are put back, and the folder
    // removed, before the skip or a check can end the test. remove_all accepts a folder that was
    // not created.
    std::setlocale (LC_NUMERIC, "C");
    unsetenv ("LOCPATH");
    std::filesystem::remove_all (folder);
    if (! switched)
        GTEST_SKIP() << "no German locale and none could be made (Debian package locales)";
    EXPECT_STREQ (printed, "12,500000");   // what "%f" would have written
    EXPECT_EQ (fixed, "12.500000");
}

TEST (SetlistRowForm, ReadsTwoIntegersWithoutWrapping)
{
    // Each number may have blanks and a sign before it, but the colon must follow the first
    // number's digits directly, so "0 :1" fails while "1: 2" reads. Text after the second number
    // is ignored. A number outside int makes the whole form invalid: 4294967297 is 2^32 + 1 and
    // would otherwise wrap to setlist 1.
    const struct { const char* in; bool valid; int s, r; } cases[] = {
        { "0:3", true, 0, 3 },
        { " 1: 2", true, 1, 2 },
        { "+1:-2", true, 1, -2 },
        { "1:2x", true, 1, 2 },
        { "-1:2", true, -1, 2 },
        { "2147483647:0", true, 2147483647, 0 },
        { "-2147483648:0", true, -2147483647 - 1, 0 },
        { "0", false, 0, 0 },
        { "0 :1", false, 0, 0 },
        { "a:b", false, 0, 0 },
        { "", false, 0, 0 },
        { "1:", false, 0, 0 },
        { "+:1", false, 0, 0 },
        { "2147483648:0", false, 0, 0 },
        { "99999999999:0", false, 0, 0 },
        { "4294967297:0", false, 0, 0 },     // glibc's %d would read 1
        { "0:4294967296", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto place = parseSetlistRow (c.in);
        // In the rejected rows s and r are fillers, which is why they are compared only when a
        // place came back.
        ASSERT_EQ (place.has_value(), c.valid) << c.in;
        if (place)
        {
            EXPECT_EQ (place->setlist, c.s) << c.in;
            EXPECT_EQ (place->row, c.r) << c.in;
        }
    }
}

TEST (LeadingInt, DigitsAfterBlanksAndASign)
{
    EXPECT_EQ (parseLeadingInt ("7"), 7);
    EXPECT_EQ (parseLeadingInt (" -1x"), -1);
    // Reading stops at the first byte that is not a digit, so a value with more query text behind
    // it still gives its number.
    EXPECT_EQ (parseLeadingInt ("64&enabled=0"), 64);
    EXPECT_FALSE (parseLeadingInt ("x"));
    EXPECT_FALSE (parseLeadingInt (""));
    EXPECT_FALSE (parseLeadingInt ("-"));
    // Too large for int gives no value rather than a wrapped or clamped one.
    EXPECT_FALSE (parseLeadingInt ("128000000000"));
}

TEST (SeekSeconds, DecimalOnly)
{
    // An exponent without digits is dropped, so "1e+" is 1. "0x10" reads its leading 0 and stops
    // at the x, and the words strtod would take for NaN or infinity count as no number. Too large
    // a value becomes the largest finite double, so callers do not meet infinity.
    const struct { const char* in; double out; } cases[] = {
        { "12.5", 12.5 }, { " 3", 3.0 }, { "+2.5s", 2.5 }, { "-4", -4.0 }, { ".5", 0.5 }, { "5.", 5.0 },
        { "1e2", 100.0 }, { "1e", 1.0 }, { "1e+", 1.0 }, { "2E-1", 0.2 },
        { "", 0.0 }, { "abc", 0.0 }, { ".", 0.0 }, { "nan", 0.0 }, { "NaN", 0.0 }, { "inf", 0.0 },
        { "-infinity", 0.0 }, { "0x10", 0.0 }, { "1e999", std::numeric_limits<double>::max() },
        { "1e-999", 0.0 },
    };
    // The comparison is exact: the reader has to return the same double as the compiler makes of
    // the literal.
    for (const auto& c : cases)
        EXPECT_EQ (parseDecimalSeconds (c.in), c.out) << c.in;
}

TEST (SeekSeconds, OutOfRangeIsDecidedByTheValue)
{
    // Many digits move the value as far as the exponent does.
    const std::string zeros (400, '0');
    const double largest = std::numeric_limits<double>::max();
    // With 400 zeros after the point the 1 stands for 1e-401, so e400 brings it back to 0.1 and
    // e800 to 1e399, which is clamped. Likewise 1e400 with e-500 is 1e-100, and leading zeros
    // before 1e308 change nothing. Exponents too long for an integer type must still saturate by
    // their sign. Negative zero compares equal to 0.0, so the sign of a zero is not checked.
    const struct { std::string in; double out; } cases[] = {
        { "0." + zeros + "1", 0.0 },
        { "1" + zeros + "e-1", largest },
        { " -1" + zeros + "e-1", -largest },
        { "-0." + zeros + "1", 0.0 },
        { "0." + zeros + "1e-5", 0.0 },
        { "1" + zeros + "e-500", 1e-100 },
        { "0." + zeros + "1e400", 0.1 },
        { "0." + zeros + "1e800", largest },
        { "1" + zeros + ".5e-800", 0.0 },
        { zeros + "1e308", 1e308 },
        { zeros + "1e309", largest },
        { "00" + zeros + "9" + zeros, largest },
        { "1e99999999999999999999999999", largest },
        { "1e-99999999999999999999999999", 0.0 },
        { "0.0001e-99999999999999999999", 0.0 },
        { "1" + zeros + "e-99999999999999999999", 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseDecimalSeconds (c.in), c.out) << c.in;
}

TEST (SeekSeconds, SampleTargetsAreClampedBeforeTheConversion)
{
    // Seconds times sample rate, with the fraction cut off: 12.5 * 44100 is 551250, and 1.99999 at
    // rate 1 gives 1. Negative times and NaN go to the start.
    EXPECT_EQ (secondsToSampleTarget (12.5, 44100.0), 551250);
    EXPECT_EQ (secondsToSampleTarget (12.5, 48000.0), 600000);
    EXPECT_EQ (secondsToSampleTarget (1.99999, 1.0), 1);
    EXPECT_EQ (secondsToSampleTarget (-3.0, 48000.0), 0);
    EXPECT_EQ (secondsToSampleTarget (std::nan (""), 48000.0), 0);
    // Converting a double beyond the int64_t range is undefined in C++, so the product has to be
    // limited first. The check asks for a value near the top of the range without fixing which
    // one.
    EXPECT_GT (secondsToSampleTarget (std::numeric_limits<double>::max(), 48000.0), (int64_t) 9e18);
}

TEST (AcceptedCommands, FormsAndDeveloperCommands)
{
    // Plain words must match whole, including case and blanks. The place commands take what
    // parseSetlistRow reads, tail included, but refuse a negative setlist although that parser
    // accepts it. "seek:" passes with nothing behind it; parseDecimalSeconds reads that as 0.
    const struct { const char* command; bool plain, developer; } cases[] = {
        { "play", true, true }, { "stop", true, true }, { "next", true, true }, { "resume", true, true },
        { "play ", false, false }, { "Play", false, false }, { "pause", false, false },
        { "playnow:0:3", true, true }, { "playnow:0", false, false }, { "playnow:-1:2", false, false },
        { "playnow:a:b", false, false }, { "playnow:1:2x", true, true }, { "load:0:0", true, true },
        { "queue:2:1", true, true }, { "jump:0:99", true, true }, { "jumpnext:1:1", true, true },
        { "playnow:99999999999:0", false, false }, { "playnow:4294967297:0", false, false },
        { "seek:10", false, true }, { "seek:", false, true }, { "click:1", false, true },
        { "record:/tmp/x:10", false, true }, { "recordstop", false, true }, { "recordstopx", false, false },
        { "backupto:/tmp/b", false, true }, { "restorefrom:/tmp/b", false, true },
        { "snapshot:/tmp/s.png", false, true }, { "settings:2:/tmp/s.png", false, true },
        { "", false, false },
    };
    for (const auto& c : cases)
    {
        // The second argument turns on developer commands. It only adds to the accepted set: each
        // row that passes without it passes with it too.
        EXPECT_EQ (isAcceptedCommand (c.command, false), c.plain) << c.command;
        EXPECT_EQ (isAcceptedCommand (c.command, true), c.developer) << c.command;
    }
}

TEST (QueryReaders, EachFindsAndDecodesItsOwnWay)
{
    // The target is what stands between the first blank and the next one, or the end of the text;
    // without a blank it is empty.
    EXPECT_EQ (requestTarget ("GET /api/state?key=a HTTP/1.1\r\n"), "/api/state?key=a");
    EXPECT_EQ (requestTarget ("GET /x"), "/x");
    EXPECT_EQ (requestTarget ("GET"), "");

    // The three readers differ on purpose. The first needs a question mark, so "/a&key=1" gives it
    // nothing; the second also finds a name after an ampersand; the raw one takes the first "key="
    // anywhere, even inside "mykey=", and leaves the value undecoded. Decoding turns plus into a
    // blank and keeps an incomplete or bad percent sequence as written.
    const struct { const char* target; const char* name; const char* query, *find, *raw; } cases[] = {
        { "/a?key=x", "key", "x", "x", "x" },
        { "/a?b=1&key=x%2By+z&c", "key", "x+y z", "x+y z", "x%2By+z" },
        { "/a?mykey=1&key=2", "key", "2", "2", "1" },
        { "/a?key=%zz%4", "key", "%zz%4", "%zz%4", "%zz%4" },
        { "/a?key=%41%4a%4", "key", "AJ%4", "AJ%4", "%41%4a%4" },
        { "/a?key=", "key", "", "", "" },
        { "/a", "key", "", "", "" },
        { "/a&key=1", "key", "", "1", "1" },
        { "/a?q=love&scope=current", "scope", "current", "current", "current" },
        { "/a?scope=current&q=a+b", "q", "a b", "a b", "a+b" },
        { "/api/family?family=2&volume=64&enabled=0", "volume", "64", "64", "64" },
        { "/api/family?xfamily=3&family=2", "family", "2", "2", "3" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (queryParameter (c.target, c.name), c.query) << c.target;
        EXPECT_EQ (findQueryParameter (c.target, c.name), c.find) << c.target;
        EXPECT_EQ (rawQueryParameter (c.target, c.name), c.raw) << c.target;
    }
}

namespace
{
    std::vector<SetlistSnapshot> lists()
    {
        // The expected places below are zero-based setlist and row in these two lists, so
        // inserting or moving a title shifts them.
        return { { "Main", { "You Love Me", "Love You", "Lovely Day", "Other" }, {} },
                 { "Second", { "love you too", "Nothing" }, {} } };
    }

    std::vector<std::pair<int, int>> places (const std::vector<SearchHit>& hits)
    {
        // Only the positions are kept, so one comparison checks both which songs were found and
        // their order.
        std::vector<std::pair<int, int>> out;
        for (auto& h : hits)
            out.emplace_back (h.setlist, h.row);
        return out;
    }
}

TEST (SongSearch, RanksByWhereTheFirstWordStands)
{
    using P = std::vector<std::pair<int, int>>;
    // Titles that begin with the first word come first, in list order, then "You Love Me", where
    // it stands later. "Lovely Day" is left out because each word of the search must occur. A
    // setlist of -1 searches all lists.
    EXPECT_EQ (places (searchSongs (lists(), "Love you", -1, 60)), (P { { 0, 1 }, { 1, 0 }, { 0, 0 } }));
    EXPECT_EQ (places (searchSongs (lists(), "Love you", 0, 60)), (P { { 0, 1 }, { 0, 0 } }));
    EXPECT_EQ (places (searchSongs (lists(), "Love you", 1, 60)), (P { { 1, 0 } }));
    // "ove" begins no word in these titles, so its four hits rank alike and keep list order,
    // wherever in the title it stands.
    EXPECT_EQ (places (searchSongs (lists(), "ove", -1, 60)), (P { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 } }));
    // Two bytes are too few to search, and three blanks are long enough but hold no word. The
    // length is taken before trimming, which is why " y " below still searches.
    EXPECT_TRUE (searchSongs (lists(), "ab", -1, 60).empty());
    EXPECT_TRUE (searchSongs (lists(), "   ", -1, 60).empty());
    EXPECT_EQ (places (searchSongs (lists(), " y ", -1, 60)).size(), 4u);   // 3 bytes with the blanks
    EXPECT_EQ (searchSongs (lists(), "Love you", -1, 60)[0].title, "Love You");
    EXPECT_EQ (searchSongs (lists(), "Love you", -1, 60)[1].setlistName, "Second");
    EXPECT_EQ (splitWords ("\ta  b\t"), (std::vector<std::string> { "a", "b" }));
}

TEST (SongSearch, CutsAtTheCap)
{
    SetlistSnapshot many { "Many", {}, {} };
    for (int i = 0; i < 75; ++i)
        many.titles.push_back ("Song " + std::to_string (i));
    const auto hits = searchSongs ({ many }, "song", -1, 60);
    // Stops here on a wrong count, since back() on an empty result would be undefined.
    ASSERT_EQ (hits.size(), 60u);
    // All 75 titles rank alike, so the cap keeps rows 0 to 59 and drops the tail.
    EXPECT_EQ (hits.back().row, 59);
}
