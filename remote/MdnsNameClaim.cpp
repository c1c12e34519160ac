#include "remote/MdnsNameClaim.h"

#include "remote/HostLabel.h"

#include <algorithm>

namespace
{
    std::vector<uint32_t> othersIn (const std::vector<uint32_t>& addresses, const std::vector<uint32_t>& own)
    {
        std::vector<uint32_t> others;
        for (const uint32_t a : addresses)
            if (std::find (own.begin(), own.end(), a) == own.end())
                others.push_back (a);
        return others;
    }
}

void MdnsNameClaim::begin (const std::string& baseLabel, int64_t now)
{
    base = current = baseLabel;
    number = 1;
    announced = false;
    conflictsInWindow = 0;
    startProbing (now);
}

void MdnsNameClaim::reprobe (int64_t now)
{
    startProbing (now);
}

void MdnsNameClaim::startProbing (int64_t now)
{
    stage = Stage::probing;
    probesSent = 0;
    nextTime = now;
}

MdnsNameClaim::Send MdnsNameClaim::due (int64_t now)
{
    if (stage == Stage::done || now < nextTime)
        return Send::nothing;

    switch (stage)
    {
        case Stage::probing:
            if (++probesSent == probeCount)
                stage = Stage::firstAnnouncement;
            nextTime = now + probeGapNanos;
            return Send::probe;
        case Stage::firstAnnouncement:
            announced = true;
            stage = Stage::secondAnnouncement;
            nextTime = now + secondAnnouncementNanos;
            return Send::announce;
        case Stage::secondAnnouncement:
            stage = Stage::done;
            return Send::announce;
        case Stage::done:
            break;
    }
    return Send::nothing;
}

MdnsNameClaim::Outcome MdnsNameClaim::hear (const dns::NameClaims& claims, const std::vector<uint32_t>& ownAddresses,
                                            int64_t now)
{
    // Another host answers for the name: it is theirs.
    if (! othersIn (claims.answered, ownAddresses).empty())
        return rename (now);

    const bool probing = stage == Stage::probing || stage == Stage::firstAnnouncement;
    if (! probing || othersIn (claims.probed, ownAddresses).empty())
        return Outcome::kept;

    // Both probe: the records that compare later win, byte by byte from the
    // lowest of each side (all are A records of class IN, so the addresses decide).
    auto theirs = claims.probed, ours = ownAddresses;
    std::sort (theirs.begin(), theirs.end());
    std::sort (ours.begin(), ours.end());
    if (! std::lexicographical_compare (ours.begin(), ours.end(), theirs.begin(), theirs.end()))
        return Outcome::kept;

    startProbing (now + deferNanos);
    return Outcome::deferred;
}

MdnsNameClaim::Outcome MdnsNameClaim::rename (int64_t now)
{
    if (conflictsInWindow == 0 || now - conflictWindowStart > conflictWindowNanos)
    {
        conflictWindowStart = now;
        conflictsInWindow = 0;
    }
    ++conflictsInWindow;

    // A host answering every name we try must not run the number out.
    if (number < 1'000'000)
        ++number;
    current = numberedHostLabel (base, number);
    announced = false;
    startProbing (conflictsInWindow > conflictBurst ? now + conflictPauseNanos : now);
    return Outcome::renamed;
}
