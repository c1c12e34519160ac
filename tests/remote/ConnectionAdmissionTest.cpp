// The rule that decides which connection the server gives up for a new one.

#include "remote/ConnectionAdmission.h"

#include <gtest/gtest.h>

namespace
{
    constexpr uint32_t a = 0x0a000002, b = 0x0a000003, c = 0x0a000004;

    // The flag of an open connection is true while it is silent, as the rows below use it. The
    // victim is an index into open, so in the last row 3 means the fourth entry.
    struct Case
    {
        const char* what;
        std::vector<OpenConnection> open;   // oldest first
        uint32_t peer;
        Admission::Kind kind;
        size_t victim;
    };
}

TEST (ConnectionAdmission, TheLongestSilentGivesWay)
{
    // Four connections in all, two per peer.
    const ConnectionLimits limits { 4, 2 };
    const Case cases[] = {
        { "room", { { a, true } }, b, Admission::Kind::admit, 0 },
        { "room, and the peer under its limit", { { a, true }, { b, false } }, a, Admission::Kind::admit, 0 },
        { "the peer at its limit: its oldest silent one goes",
          { { a, false }, { b, true }, { a, true } }, a, Admission::Kind::replace, 2 },
        { "the peer at its limit, none of its connections silent",
          { { a, false }, { b, true }, { a, false } }, a, Admission::Kind::refuse, 0 },
        { "all slots taken: the oldest silent one of any peer goes",
          { { a, false }, { b, true }, { c, true }, { a, true } }, c, Admission::Kind::replace, 1 },
        { "all slots taken, none silent", { { a, false }, { b, false }, { c, false }, { a, false } }, c,
          Admission::Kind::refuse, 0 },
        { "both limits: the peer's own silent one goes first",
          { { b, true }, { a, false }, { c, true }, { a, true } }, a, Admission::Kind::replace, 3 },
    };
    for (const auto& t : cases)
    {
        const auto got = admitConnection (t.open, t.peer, limits);
        EXPECT_EQ (got.kind, t.kind) << t.what;
        // The victim counts only for a replacement; the 0 in the other rows is a filler and is not
        // compared.
        if (t.kind == Admission::Kind::replace)
        {
            EXPECT_EQ (got.victim, t.victim) << t.what;
        }
    }
}

// No peer is passed here: the question is whether any newcomer could get in. With two slots, one
// taken leaves room, two taken with b silent leaves one that can be replaced, and two answered
// ones leave nothing.
TEST (ConnectionAdmission, AFullTableOfAnsweredConnectionsTakesNoMore)
{
    const ConnectionLimits limits { 2, 2 };
    EXPECT_TRUE (canTakeConnection ({ { a, false } }, limits));
    EXPECT_TRUE (canTakeConnection ({ { a, false }, { b, true } }, limits));
    EXPECT_FALSE (canTakeConnection ({ { a, false }, { b, false } }, limits));
}
