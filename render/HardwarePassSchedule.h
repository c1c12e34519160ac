#pragma once

#include "render/RenderEngine.h"
#include "render/RenderPlan.h"

#include <vector>

/** What a hardware pass sends and records, in samples at the device rate:
    the recording starts leadIn samples before the song, captures the song,
    3 s of release and the delay, and holds total = leadIn + capture.
*/
struct HardwarePassSchedule
{
    int64_t delay = 0;      // the recording delay in samples (may be negative)
    int64_t leadIn = 0;
    int64_t capture = 0;
    int64_t total = 0;
    std::vector<RenderEngine::TimedMessage> messages;   // sorted, equal positions in order
};

/** Builds a pass of one family's part: the reset, the part's setup messages
    spread after 0.25 s, the music from leadIn, and all-notes-off at the end.
    The delay is clamped as everywhere else. When the setup messages do not
    fit before the music at one sample apart, the lead-in grows to hold them.
    Any thread; may throw std::bad_alloc.
*/
HardwarePassSchedule makeHardwarePassSchedule (const std::vector<RenderPlan::PartEvent>& part,
                                               double durationSeconds, double sampleRate,
                                               double delayMs, bool gmReset);

/** A timed message from up to 8 bytes. */
RenderEngine::TimedMessage makeTimedMessage (int64_t samplePosition, std::initializer_list<uint8_t> bytes);

/** Sorts by sample position, keeping the order of messages at the same one. */
void sortTimedMessages (std::vector<RenderEngine::TimedMessage>& messages);
