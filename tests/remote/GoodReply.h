/*
 * Turns the text from replyProblem into a GoogleTest result: empty text is success, other text
 * fails and becomes the failure message.
 */
#pragma once

// The reply check as a GoogleTest assertion.

#include "tests/remote/ReplyParts.h"

#include <gtest/gtest.h>

namespace tavro::test
{
    inline ::testing::AssertionResult isGoodReply (const std::string& reply, const char* pageText)
    {
        const auto problem = replyProblem (reply, pageText);
        if (problem.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << problem;
    }
}
