#pragma once

// Claiming the host name on the link before answering for it: three probes
// 250 ms apart, then two announcements a second apart. Another host that
// answers the name with another address takes it from us, at any time; one
// that probes for it at the same time takes it when its addresses compare
// later (the simultaneous-probe tiebreak), and we probe again a second
// later. Losing the name moves on to "<label>-2", "<label>-3", ... Plain
// logic on a steady clock in nanoseconds; the responder's thread.

#include "remote/DnsPacket.h"

#include <cstdint>
#include <string>
#include <vector>

class MdnsNameClaim
{
public:
    static constexpr int probeCount = 3;
    static constexpr int64_t probeGapNanos = 250'000'000;
    static constexpr int64_t deferNanos = 1'000'000'000;
    static constexpr int64_t secondAnnouncementNanos = 1'000'000'000;
    // More conflicts than this within the window slow the probing down.
    static constexpr int conflictBurst = 15;
    static constexpr int64_t conflictWindowNanos = 10'000'000'000;
    static constexpr int64_t conflictPauseNanos = 5'000'000'000;

    enum class Send { nothing, probe, announce };
    enum class Outcome { kept, deferred, renamed };

    /** Starts claiming baseLabel (already a valid label) at now. */
    void begin (const std::string& baseLabel, int64_t now);

    /** Probes the current label again, then announces it (an interface came
        up); answering goes on meanwhile once the label was announced. */
    void reprobe (int64_t now);

    /** What is due at now; it counts as sent. */
    Send due (int64_t now);

    /** The next time something may be due; the largest time once all is sent. */
    int64_t nextDue() const                     { return stage == Stage::done ? INT64_MAX : nextTime; }

    /** What another datagram claims of the current label, given all our own
        addresses: records of our own addresses are ours (our packets come
        back to us), records with others are another host's. */
    Outcome hear (const dns::NameClaims& claims, const std::vector<uint32_t>& ownAddresses, int64_t now);

    /** The label claimed now. */
    const std::string& label() const            { return current; }

    /** Whether the current label was announced, so that questions for it are answered. */
    bool isAnnounced() const                    { return announced; }

private:
    enum class Stage { probing, firstAnnouncement, secondAnnouncement, done };

    void startProbing (int64_t now);
    Outcome rename (int64_t now);

    std::string base, current;
    int number = 1;
    Stage stage = Stage::done;
    int probesSent = 0;
    int64_t nextTime = 0;
    bool announced = false;
    int64_t conflictWindowStart = 0;
    int conflictsInWindow = 0;
};
