// The settings window's decisions without a window: routing items and codes
// on devices of 1 to 256 outputs, the rebuild signature, the link, info,
// memory and controller texts, and the address a phone can reach, also in a
// network namespace made for the test.

#include "app/settings/SettingsRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace SettingsRules;

namespace
{
    // Names count from 1 while the item ids below count from 0, so "Out 8" belongs to id 1007. A
    // count of 0 gives an empty list, the case of a device without outputs.
    juce::StringArray outputs (int n)
    {
        juce::StringArray names;
        for (int i = 1; i <= n; ++i)
            names.add ("Out " + juce::String (i));
        return names;
    }

    // The range is half open: an id of 2000 counts in 2000 to 3000 but not in 1000 to 2000, so no
    // item is counted as both a pair and a mono.
    int count (const std::vector<RouteItem>& items, int from, int to)
    {
        int n = 0;
        for (auto& i : items)
            n += (i.id >= from && i.id < to) ? 1 : 0;
        return n;
    }

    juce::String textOf (const std::vector<RouteItem>& items, int id)
    {
        for (auto& i : items)
            if (i.id == id)
                return i.text;
        return "<none>";
    }
}

// Ids carry the kind of item: 1000 plus the zero-based output for a mono, 2000 plus the zero-based
// first output for a pair. Pairs do not overlap, so eight outputs give four. With 256 outputs the
// list stops at the first 64, hence 32 pairs and 64 monos.
TEST (RouteItems, PairsAndMonosPerDevice)
{
    struct Case { int channels; int pairs; int monos; };
    for (const auto& c : { Case { 0, 0, 0 }, Case { 1, 0, 1 }, Case { 2, 1, 2 }, Case { 8, 4, 8 }, Case { 256, 32, 64 } })
    {
        SCOPED_TRACE (c.channels);
        const auto items = routeItemsFor (RouteKind::main, outputs (c.channels));
        EXPECT_EQ (count (items, 2000, 3000), c.pairs);
        EXPECT_EQ (count (items, 1000, 2000), c.monos);
        // The total equals pairs plus monos, which shows that the main output has no fixed entries
        // like those of the stems and the click.
        EXPECT_EQ (items.size(), (size_t) (c.pairs + c.monos));
        // A mono code stays below 200, so it never reads as a pair.
        for (auto& i : items)
            EXPECT_EQ (itemToCode (RouteKind::main, i.id) >= 200, i.id >= 2000);
    }

    const auto one = routeItemsFor (RouteKind::main, outputs (1));
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0], (RouteItem { "Out 1 (mono)", 1000 }));

    // A stem list starts with one fixed entry, id 1, before the device's own outputs. Id 2002 is
    // the pair that begins at zero-based output 2, so its text names outputs 3 and 4.
    const auto eight = routeItemsFor (RouteKind::stem, outputs (8));
    EXPECT_EQ (eight.front(), (RouteItem { "Main output", 1 }));
    EXPECT_EQ (textOf (eight, 2002), "Out 3 + Out 4");
    EXPECT_EQ (textOf (eight, 1007), "Out 8 (mono)");

    // The click has three fixed entries with ids 1 to 3. Their positions are checked too, because
    // they have to come before the pairs and monos.
    const auto click = routeItemsFor (RouteKind::click, outputs (2));
    EXPECT_EQ (click[0], (RouteItem { "Auto (first free pair, else in the main mix)", 1 }));
    EXPECT_EQ (click[1], (RouteItem { "In the main mix", 2 }));
    EXPECT_EQ (click[2], (RouteItem { "Split: click left, music (mono) right", 3 }));
}

// Stored codes use 100 plus the output for a mono and 200 plus the first output for a pair, so 105
// shows as 1005 and 202 as 2002. A code the device cannot serve shows the first item instead: 210
// needs outputs 11 and 12, so with eight outputs the main choice falls back to 2000.
TEST (RouteItems, ItemsToCodesAndBack)
{
    struct Case { RouteKind kind; int channels; int code; int shownItem; };
    // With no outputs the main list is empty and the shown item is 0, which a combo box takes as
    // nothing selected.
    const Case cases[] = {
        { RouteKind::main,  8, 200, 2000 },   // the default: the first pair
        { RouteKind::main,  8, 202, 2002 },
        { RouteKind::main,  8, 105, 1005 },
        { RouteKind::main,  8, 0,   2000 },
        { RouteKind::main,  8, 210, 2000 },   // missing: the first item
        { RouteKind::main,  1, 200, 1000 },   // no pair on one output
        { RouteKind::main,  0, 200, 0 },
        { RouteKind::click, 8, 0,   1 },
        { RouteKind::click, 8, 1,   2 },      // in the main mix
        { RouteKind::click, 8, 2,   3 },
        { RouteKind::click, 8, 204, 2004 },
        { RouteKind::click, 8, 206, 2006 },
        { RouteKind::click, 4, 206, 1 },      // missing: auto
        { RouteKind::stem,  8, 0,   1 },
        { RouteKind::stem,  8, 103, 1003 },
        { RouteKind::stem,  2, 103, 1 },      // missing: main output
        { RouteKind::stem,  256, 163, 1063 },
        { RouteKind::stem,  256, 164, 1 },    // past the 64 opened outputs
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.kind) + " " + juce::String (c.channels) + " " + juce::String (c.code));
        const auto items = routeItemsFor (c.kind, outputs (c.channels));
        // The way back is checked only when the shown item is the code's own. Code 202 shows 2002,
        // which is 202 + 1800, and must return 202. Code 200 on one output shows 1000 instead of
        // 2000, so that fallback is not expected to give 200 back.
        const int shown = codeToItem (c.kind, c.code, items);
        EXPECT_EQ (shown, c.shownItem);
        // Choosing what is shown gives the code back where the device has it.
        if (c.shownItem >= 1000 && (c.code >= 100))
            if (shown == (c.code >= 200 ? c.code + 1800 : c.code + 900))
                EXPECT_EQ (itemToCode (c.kind, shown), c.code);
    }

    // For the click's fixed entries the code is the id less one, because a combo box id cannot be
    // 0 while code 0 stands for the automatic place.
    EXPECT_EQ (itemToCode (RouteKind::click, 1), 0);
    EXPECT_EQ (itemToCode (RouteKind::click, 2), 1);
    EXPECT_EQ (itemToCode (RouteKind::click, 3), 2);
    EXPECT_EQ (itemToCode (RouteKind::stem, 1), 0);
    EXPECT_EQ (itemToCode (RouteKind::main, 2000), 200);
    EXPECT_EQ (itemToCode (RouteKind::main, 1000), 100);
}

// Each variant differs from the base in one argument, so a part left out of the signature makes
// its own comparison fail.
TEST (SettingsTexts, SignatureChangesWithEveryPart)
{
    const std::array<int, 7> stems { 0, 0, 0, 0, 0, 0, 0 };
    const auto base = deviceSignature ("JACK", "dummy", 48000.0, 512, outputs (2), 200, 0, stems);
    // Equal arguments must give an equal signature, or the window would rebuild its choices on a
    // tick where nothing changed.
    EXPECT_EQ (base, deviceSignature ("JACK", "dummy", 48000.0, 512, outputs (2), 200, 0, stems));
    auto other = stems;
    // The last of the seven stems is the one changed, so a signature that covers just the first
    // few stems fails here.
    other[6] = 202;
    for (const auto& s : { deviceSignature ("ALSA", "dummy", 48000.0, 512, outputs (2), 200, 0, stems),
                           deviceSignature ("JACK", "other", 48000.0, 512, outputs (2), 200, 0, stems),
                           deviceSignature ("JACK", "dummy", 44100.0, 512, outputs (2), 200, 0, stems),
                           deviceSignature ("JACK", "dummy", 48000.0, 256, outputs (2), 200, 0, stems),
                           deviceSignature ("JACK", "dummy", 48000.0, 512, outputs (4), 200, 0, stems),
                           deviceSignature ("JACK", "dummy", 48000.0, 512, outputs (2), 202, 0, stems),
                           deviceSignature ("JACK", "dummy", 48000.0, 512, outputs (2), 200, 1, stems),
                           deviceSignature ("JACK", "dummy", 48000.0, 512, outputs (2), 200, 0, other) })
        EXPECT_NE (s, base);
}

TEST (SettingsTexts, LinkInfoMemoryAndController)
{
    // Without a key the host and the address do not appear in the text at all.
    EXPECT_EQ (webLabelText ("", "tavro", "", "10.0.0.5"), "Empty: the web page is view-only and can never control Tavro.");
    EXPECT_EQ (webLabelText ("k3y", "stage", ":8888", "10.0.0.5"),
               "Remote control: http://stage.local:8888/?key=k3y  (or http://10.0.0.5:8888/?key=k3y)  Without the key: view only.");
    // An unknown address leaves the placeholder <ip> in the link. The port part is passed with its
    // colon, so an empty one adds nothing to the host.
    EXPECT_EQ (webLabelText ("k", "tavro", "", ""),
               "Remote control: http://tavro.local/?key=k  (or http://<ip>/?key=k)  Without the key: view only.");

    EXPECT_EQ (infoText ("1.0.1", "7 Mar 2026 10:11:12", "", 8888, "512 MB"),
               "Version 1.0.1    built 7 Mar 2026 10:11:12\nIP address -    web port 8888\nMemory 512 MB");
    EXPECT_EQ (infoText ("1.0.1", "d", "10.1.2.3", 80, "-"), "Version 1.0.1    built d\nIP address 10.1.2.3    web port 80\nMemory -");

    // The unit changes where the rounded number of MB would read 1024: 1023.6 MiB becomes "1.0
    // GB", while 1023.4 MiB stays "1023 MB".
    const int64_t mib = 1024 * 1024;
    EXPECT_EQ (memoryText (512 * mib), "512 MB");
    EXPECT_EQ (memoryText (1536 * mib), "1.5 GB");
    EXPECT_EQ (memoryText ((int64_t) (1023.6 * (double) mib)), "1.0 GB");
    EXPECT_EQ (memoryText ((int64_t) (1023.4 * (double) mib)), "1023 MB");
    EXPECT_EQ (memoryText (0), "0 MB");
    // A negative size means that the reading failed and gives a dash, unlike 0, which is a real
    // amount.
    EXPECT_EQ (memoryText (-1), "-");

    // Number -1 stands for no controller received yet. Otherwise the number is padded to two
    // digits, so 7 reads CC07 and 121 keeps its three; the value is not padded.
    EXPECT_EQ (lastControllerText (-1, 0), "");
    EXPECT_EQ (lastControllerText (7, 64), "CC07:64");
    EXPECT_EQ (lastControllerText (0, 0), "CC00:0");
    EXPECT_EQ (lastControllerText (121, 127), "CC121:127");
}

TEST (SettingsTexts, PrivateMemoryFromSmapsRollup)
{
    const std::string rollup = "55d0-7ffc ---p 00000000 00:00 0   [rollup]\n"
                               "Rss:               20000 kB\n"
                               "Shared_Clean:       9000 kB\n"
                               "Private_Clean:      1000 kB\n"
                               "Private_Dirty:      3000 kB\n";
    // Private memory is the clean and the dirty part together, 1000 + 3000 kB, times 1024 for
    // bytes. The resident and shared lines do not count.
    EXPECT_EQ (privateBytesFromSmapsRollup (rollup), 4000 * 1024);
    EXPECT_EQ (privateBytesFromSmapsRollup ("Rss: 1 kB\n"), -1);
    EXPECT_EQ (privateBytesFromSmapsRollup (""), -1);
    // One unreadable number makes the whole result -1 instead of a partial sum of 3 kB.
    EXPECT_EQ (privateBytesFromSmapsRollup ("Private_Clean: x kB\nPrivate_Dirty: 3 kB\n"), -1);
    // This reads the running test process, whose size varies, so just the sign is checked.
    EXPECT_GT (privateMemoryBytes(), 0);
}

TEST (ReachableAddress, SkipsLoopbackAndLinkLocal)
{
    using A = juce::IPAddress;
    EXPECT_EQ (reachableAddress ({}), "");
    EXPECT_EQ (reachableAddress ({ A ("127.0.0.1"), A ("127.0.0.2"), A ("169.254.7.7") }), "");
    EXPECT_EQ (reachableAddress ({ A ("127.0.0.1"), A ("::1"), A ("169.254.7.7"), A ("10.20.30.40"), A ("192.168.1.2") }),
               "10.20.30.40");
}

// Runs inside a network namespace that the next test makes.
TEST (ReachableAddress, InsideNamespace)
{
    // Unset and empty differ here: unset means that the namespace test did not start this process,
    // while empty means that no reachable address is expected.
    const char* expected = std::getenv ("TAVRO_EXPECTED_ADDRESS");
    if (expected == nullptr)
        GTEST_SKIP() << "run by ReachableAddress.InNamespacesMadeForTheTest";
    const auto address = reachableAddress (juce::IPAddress::getAllAddresses (false));
    EXPECT_EQ (address, juce::String (expected));
    EXPECT_EQ (webLabelText ("k", "tavro", "", address),
               "Remote control: http://tavro.local/?key=k  (or http://" + juce::String (*expected ? expected : "<ip>")
               + "/?key=k)  Without the key: view only.");
}

TEST (ReachableAddress, InNamespacesMadeForTheTest)
{
    // Making a network namespace needs root and a kernel that permits it, so a trial run of
    // unshare decides whether the test can go on.
    if (geteuid() != 0 || std::system ("unshare --net true 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make a network namespace";

    // readlink writes no terminator. The zeroed buffer and the length of one byte less than its
    // size keep the path a valid C string.
    char self[4096] = {};
    ASSERT_GT (readlink ("/proc/self/exe", self, sizeof (self) - 1), 0);

    struct Case { const char* setup; const char* expected; };
    // A new namespace has just its own loopback interface, so the addresses are put on that one
    // and the host's network plays no part.
    const Case cases[] = {
        { "true", "" },
        { "ip addr add 127.0.0.2/8 dev lo && ip addr add 169.254.7.7/16 dev lo", "" },
        { "ip addr add 127.0.0.2/8 dev lo && ip addr add 169.254.7.7/16 dev lo && ip addr add 10.20.30.40/24 dev lo",
          "10.20.30.40" },
    };
    for (const auto& c : cases)
    {
        // The test binary starts itself again inside the namespace. The filter picks the single
        // inner test, so this one does not run again in the child. exec hands gtest's exit status
        // to the caller, and a failing ip command ends the chain with an error status before that.
        const auto command = juce::String ("unshare --net sh -c 'ip link set lo up && ") + c.setup
                           + " && TAVRO_EXPECTED_ADDRESS=" + c.expected + " exec \"" + self
                           + "\" --gtest_filter=ReachableAddress.InsideNamespace >/dev/null'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0) << c.setup;
    }
}
