#pragma once

// How often the responder answers: one answer of each kind per 200 ms,
// however many questions arrive.

#include "remote/DnsPacket.h"

#include <cstdint>

class MdnsAnswerPacer
{
public:
    enum class Answer { none, addresses, nsec };

    static constexpr int64_t minimumGapNanos = 200'000'000;

    /** The answer due for one datagram's questions at nowNanos (a steady
        clock): the addresses when asked and due, else the NSEC record when
        asked and due. Notes the time of the answer chosen. The responder's
        thread. */
    Answer choose (const dns::WantedAnswers& wanted, int64_t nowNanos);

    void reset()                                { lastAAnswer = lastAaaaAnswer = 0; }

private:
    int64_t lastAAnswer = 0;
    int64_t lastAaaaAnswer = 0;
};
