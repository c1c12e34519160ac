// Claiming the host name: probes, announcements, conflicts and the tiebreak
// of two hosts probing at once, on a clock the test moves.

#include "remote/MdnsNameClaim.h"

#include <gtest/gtest.h>

namespace
{
    using Send = MdnsNameClaim::Send;
    using Outcome = MdnsNameClaim::Outcome;
    // The claim counts time in nanoseconds; the tests think in milliseconds and multiply by this.
    constexpr int64_t ms = 1'000'000;
    const std::vector<uint32_t> own { 0x0a000002 };

    /** Everything sent between from and to, stepping 10 ms, as "p@250" and "a@750". */
    std::string sends (MdnsNameClaim& claim, int64_t fromMs, int64_t toMs)
    {
        // Asking due() also moves the claim on to its next step, so a stretch of time can be asked
        // for once, and later calls must carry on from where the last one ended.
        std::string out;
        for (int64_t t = fromMs; t <= toMs; t += 10)
            if (const auto s = claim.due (t * ms); s != Send::nothing)
                out += std::string (out.empty() ? "" : " ") + (s == Send::probe ? "p@" : "a@") + std::to_string (t);
        return out;
    }

    // The two lists of NameClaims are kept apart because they are judged differently: addresses
    // answered for the name first, addresses proposed in a probe second.
    dns::NameClaims answered (std::vector<uint32_t> addresses) { return { std::move (addresses), {} }; }
    dns::NameClaims probed (std::vector<uint32_t> addresses)   { return { {}, std::move (addresses) }; }
}

TEST (MdnsNameClaim, ThreeProbesThenTwoAnnouncements)
{
    MdnsNameClaim claim;
    claim.begin ("band-pc2", 0);
    EXPECT_FALSE (claim.isAnnounced());
    // Ends one step before 750 ms, when the first announcement falls due, to show that the third
    // probe alone does not make the name ours.
    EXPECT_EQ (sends (claim, 0, 740), "p@0 p@250 p@500");
    EXPECT_FALSE (claim.isAnnounced()) << "answering before the probes are done";
    EXPECT_EQ (sends (claim, 750, 5000), "a@750 a@1750");
    EXPECT_TRUE (claim.isAnnounced());
    EXPECT_EQ (claim.label(), "band-pc2");
    // Nothing is left to send, so the next due time lies beyond any clock reading.
    EXPECT_EQ (claim.nextDue(), INT64_MAX);
}

TEST (MdnsNameClaim, OurOwnPacketsComingBackAreNoConflict)
{
    MdnsNameClaim claim;
    claim.begin ("band-pc2", 0);
    // Multicast can loop back to its sender. Packets that carry just our own addresses must
    // neither rename the claim nor shift its schedule.
    EXPECT_EQ (claim.hear (probed (own), own, 10 * ms), Outcome::kept);
    EXPECT_EQ (claim.hear (answered (own), own, 20 * ms), Outcome::kept);
    EXPECT_EQ (claim.hear ({}, own, 30 * ms), Outcome::kept);
    EXPECT_EQ (sends (claim, 0, 2000), "p@0 p@250 p@500 a@750 a@1750");
}

TEST (MdnsNameClaim, AnAnswerFromAnotherHostMovesToTheNextLabelAndProbesIt)
{
    MdnsNameClaim claim;
    claim.begin ("band-pc2", 0);
    EXPECT_EQ (sends (claim, 0, 300), "p@0 p@250");
    EXPECT_EQ (claim.hear (answered ({ 0x0a000009 }), own, 310 * ms), Outcome::renamed);
    EXPECT_EQ (claim.label(), "band-pc2-2");
    // The new label starts over from the moment of the conflict, 310 ms, with the full three
    // probes before it is announced.
    EXPECT_EQ (sends (claim, 310, 3000), "p@310 p@560 p@810 a@1060 a@2060");

    // Later, once announced: the same, and on to -3.
    EXPECT_EQ (claim.hear (answered ({ 0x0a000002, 0x0a000009 }), own, 4000 * ms), Outcome::renamed);
    // One foreign address beside our own is enough for a conflict, even after the announcements.
    EXPECT_EQ (claim.label(), "band-pc2-3");
    EXPECT_FALSE (claim.isAnnounced());
    EXPECT_EQ (sends (claim, 4000, 4800), "p@4000 p@4250 p@4500 a@4750");
}

TEST (MdnsNameClaim, OfTwoHostsProbingAtOnceTheLaterAddressesWin)
{
    // Both address lists are sorted and compared from the lowest up. Ours is 0a000002: against 02
    // and 03 the first is equal and their extra one wins; against 09000000 and 0a000001 their
    // lowest is smaller, so we win despite having fewer.
    const struct
    {
        const char* what;
        std::vector<uint32_t> theirs;
        Outcome outcome;
    } cases[] = {
        { "theirs later: we wait a second and probe again", { 0x0a000003 }, Outcome::deferred },
        { "theirs earlier: we go on", { 0x0a000001 }, Outcome::kept },
        { "the same lowest address, and one more of theirs", { 0x0a000003, 0x0a000002 }, Outcome::deferred },
        { "a later first address outweighs more addresses", { 0x0a000001, 0x09000000 }, Outcome::kept },
    };
    for (const auto& c : cases)
    {
        MdnsNameClaim claim;
        claim.begin ("band-pc2", 0);
        EXPECT_EQ (sends (claim, 0, 300), "p@0 p@250") << c.what;
        EXPECT_EQ (claim.hear (probed (c.theirs), own, 300 * ms), c.outcome) << c.what;
        EXPECT_EQ (claim.label(), "band-pc2") << c.what;
        // Giving way at 300 ms means silence until 1300 and then all three probes again under the
        // same label; winning leaves the old schedule as it was.
        EXPECT_EQ (sends (claim, 310, 2100),
                   c.outcome == Outcome::deferred ? "p@1300 p@1550 p@1800 a@2050" : "p@500 a@750 a@1750") << c.what;
    }
}

TEST (MdnsNameClaim, AProbeOfAnotherHostOnceAnnouncedIsAnsweredNotYielded)
{
    MdnsNameClaim claim;
    claim.begin ("band-pc2", 0);
    sends (claim, 0, 800);
    // 0a000009 would win the tiebreak, but that applies only while we are still probing.
    EXPECT_EQ (claim.hear (probed ({ 0x0a000009 }), own, 900 * ms), Outcome::kept);
    EXPECT_TRUE (claim.isAnnounced());
}

TEST (MdnsNameClaim, AReprobeKeepsAnsweringAndAnnouncesAgain)
{
    MdnsNameClaim claim;
    claim.begin ("band-pc2", 0);
    sends (claim, 0, 2000);
    // Unlike a rename, a reprobe leaves the name announced while its probes run.
    claim.reprobe (5000 * ms);
    EXPECT_TRUE (claim.isAnnounced());
    EXPECT_EQ (sends (claim, 5000, 7000), "p@5000 p@5250 p@5500 a@5750 a@6750");
}

TEST (MdnsNameClaim, ManyConflictsInTenSecondsSlowTheProbesDown)
{
    MdnsNameClaim claim;
    claim.begin ("tavro", 0);
    // Each conflict raises the number by one, so the burst ends at "tavro-16" after 15 renames.
    for (int i = 1; i <= MdnsNameClaim::conflictBurst; ++i)
    {
        EXPECT_EQ (claim.hear (answered ({ 0x0a000009 }), own, i * 100 * ms), Outcome::renamed);
        EXPECT_EQ (claim.nextDue(), i * 100 * ms) << "conflict " << i << " probes at once";
    }
    EXPECT_EQ (claim.label(), "tavro-16");
    EXPECT_EQ (claim.hear (answered ({ 0x0a000009 }), own, 1600 * ms), Outcome::renamed);
    // The conflict after the burst is made to wait five seconds: 1600 + 5000 = 6600 ms.
    EXPECT_EQ (claim.nextDue(), 6600 * ms);

    // Once the window has passed, at once again.
    EXPECT_EQ (claim.hear (answered ({ 0x0a000009 }), own, 20000 * ms), Outcome::renamed);
    EXPECT_EQ (claim.nextDue(), 20000 * ms);
    EXPECT_EQ (claim.label(), "tavro-18");
}
