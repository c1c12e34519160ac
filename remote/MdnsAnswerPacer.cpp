/*
 * Picks at most one answer per datagram; when addresses went out too recently, a datagram asking
 * for both can still get the NSEC record.
 */
#include "remote/MdnsAnswerPacer.h"

MdnsAnswerPacer::Answer MdnsAnswerPacer::choose (const dns::WantedAnswers& wanted, int64_t nowNanos)
{
    if (wanted.addresses && nowNanos - lastAAnswer > minimumGapNanos)
    {
        lastAAnswer = nowNanos;
        return Answer::addresses;
    }
    if (wanted.nsec && nowNanos - lastAaaaAnswer > minimumGapNanos)
    {
        lastAaaaAnswer = nowNanos;
        return Answer::nsec;
    }
    return Answer::none;
}
