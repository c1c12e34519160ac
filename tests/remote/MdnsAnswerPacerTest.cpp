/*
 * Feeds the pacer made-up times in nanoseconds, so nothing here waits for a real clock. One test
 * walks a single pacer through a table in which a row's result depends on the answers before it;
 * the other counts the answers to a second of dense queries.
 */
#include "remote/MdnsAnswerPacer.h"

#include <gtest/gtest.h>

TEST (MdnsAnswerPacer, OneAnswerOfEachKindPer200Milliseconds)
{
    using Answer = MdnsAnswerPacer::Answer;
    const dns::WantedAnswers a { true, false }, aaaa { false, true }, both { true, true }, nothing {};
    constexpr int64_t ms = 1'000'000;

    struct Step { int64_t atMs; dns::WantedAnswers wanted; Answer expected; };
    // At 5402 addresses were last chosen at 5201, 201 ms ago, so they are due again; at 5403 they
    // are 1 ms old and the NSEC of 5351 is 52 ms old, so neither is.
    const Step steps[] = {
        { 5000, nothing, Answer::none },
        { 5000, a,       Answer::addresses },
        { 5100, a,       Answer::none },
        { 5150, both,    Answer::nsec },        // A not due, NSEC due
        { 5200, a,       Answer::none },        // exactly 200 ms: not more
        { 5201, both,    Answer::addresses },   // both due: A first
        { 5300, aaaa,    Answer::none },
        { 5351, aaaa,    Answer::nsec },
        { 5402, both,    Answer::addresses },
        { 5403, both,    Answer::none },
    };

    MdnsAnswerPacer pacer;
    for (const auto& s : steps)
        EXPECT_EQ (pacer.choose (s.wanted, s.atMs * ms), s.expected) << "at " << s.atMs << " ms";
}

TEST (MdnsAnswerPacer, AFloodGetsAtMostFiveAnswersASecond)
{
    MdnsAnswerPacer pacer;
    int answers = 0;
    const int64_t start = 10'000'000'000;
    // The gap must exceed 200 ms and queries come every 0.1 ms, so answers fall at 0, 200.1,
    // 400.2, 600.3 and 800.4 ms.
    for (int64_t t = start; t < start + 1'000'000'000; t += 100'000)   // 10,000 a second
        answers += pacer.choose ({ true, false }, t) == MdnsAnswerPacer::Answer::addresses ? 1 : 0;
    EXPECT_EQ (answers, 5);
}
