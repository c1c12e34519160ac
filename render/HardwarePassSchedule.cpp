/*
 * Lays one hardware pass out on a single time line of samples: a reset, the setup messages packed
 * closely, the music at its own times after the lead-in, and a closing all-notes-off. Groups are
 * pushed one after another with absolute positions, and a stable sort at the end merges them. The
 * delay lengthens the capture but moves no message.
 */
#include "render/HardwarePassSchedule.h"

#include "render/RenderPrefs.h"

#include <algorithm>
#include <cmath>

RenderEngine::TimedMessage makeTimedMessage (int64_t samplePosition, std::initializer_list<uint8_t> bytes)
{
    RenderEngine::TimedMessage m;
    m.samplePosition = std::max<int64_t> (samplePosition, 0);
    // Bytes past the eighth are dropped, as the message has room for eight.
    for (auto b : bytes)
        if (m.length < 8)
            m.bytes[m.length++] = b;
    return m;
}

void sortTimedMessages (std::vector<RenderEngine::TimedMessage>& messages)
{
    std::stable_sort (messages.begin(), messages.end(),
                      [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });
}

static bool isNoteOn (const RenderPlan::PartEvent& e)
{
    // A note-on with velocity 0 means note-off in MIDI, so it does not mark the first note.
    return e.length == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
}

static bool isNoteMessage (const RenderPlan::PartEvent& e)
{
    const auto kind = e.bytes[0] & 0xF0;
    return kind == 0x80 || kind == 0x90;
}

static RenderEngine::TimedMessage fromPartEvent (int64_t position, const RenderPlan::PartEvent& e)
{
    RenderEngine::TimedMessage m;
    m.samplePosition = std::max<int64_t> (position, 0);
    m.length = juce::jlimit (1, 4, (int) e.length);
    std::copy (e.bytes, e.bytes + m.length, m.bytes);
    return m;
}

HardwarePassSchedule makeHardwarePassSchedule (const std::vector<RenderPlan::PartEvent>& part,
                                               double duration, double sr, double delayMs, bool gmReset)
{
    HardwarePassSchedule s;
    s.delay = std::llround (sr * clampRenderDelayMs (delayMs) * 0.001);
    s.leadIn = std::llround (0.6 * sr);
    const auto release = std::llround (3.0 * sr);
    // A negative delay does not shorten the capture. At 48000, 10 s with a delay of 960 samples
    // gives 480000 + 144000 + 960 = 624960.
    s.capture = std::llround (sr * duration) + release + (s.delay >= 1 ? s.delay : 0);

    // Without any note this lies past the end, so non-note events up to there become setup. The
    // search takes the first note-on in list order and so relies on a part sorted by time.
    double firstNote = duration + 1.0;
    for (const auto& e : part)
        if (isNoteOn (e)) { firstNote = e.seconds; break; }

    // Setup: the part's non-note events strictly before the first note.
    std::vector<const RenderPlan::PartEvent*> setup, music;
    for (const auto& e : part)
        (e.seconds < firstNote && ! isNoteMessage (e) ? setup : music).push_back (&e);

    const auto setupStart = std::llround (0.25 * sr);
    int64_t step = 1;
    if (! setup.empty())
    {
        const auto m = (int64_t) setup.size();
        // At 48000, 50 messages get the 96-sample ceiling, 200 get 12000 / 200 = 60, and 20000 get
        // 1, which moves the lead-in from 28800 to 32000.
        step = std::min<int64_t> (std::max<int64_t> (setupStart / m, 1), std::llround (0.002 * sr));
        // At a very low rate the 2 ms ceiling rounds to 0, which would put all setup messages on
        // one position.
        step = std::max<int64_t> (step, 1);
        // Past this many messages the spacing would run into the music.
        s.leadIn = std::max<int64_t> (s.leadIn, setupStart + m * step);
    }
    s.total = s.leadIn + s.capture;

    auto& out = s.messages;
    out.reserve (setup.size() + music.size() + 48);

    if (gmReset)
    {
        out.push_back (makeTimedMessage (std::llround (0.05 * sr), { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
    }
    else
    {
        // On all 16 channels, notes off (123) goes out before the controller reset (121). The two
        // series are pushed interleaved, and the final sort separates them.
        for (int i = 0; i < 16; ++i)
        {
            out.push_back (makeTimedMessage (std::llround (0.05 * sr) + 4 * i, { uint8_t (0xB0 | i), 123, 0 }));
            out.push_back (makeTimedMessage (std::llround (0.06 * sr) + 4 * i, { uint8_t (0xB0 | i), 121, 0 }));
        }
    }

    // Setup events lose their original times and keep only their order.
    for (size_t k = 0; k < setup.size(); ++k)
        out.push_back (fromPartEvent (setupStart + (int64_t) k * step, *setup[k]));

    for (auto* e : music)
        out.push_back (fromPartEvent (s.leadIn + std::llround (sr * e->seconds), *e));

    // Notes left hanging are stopped 0.3 s after the song, early in the 3 s release, so their
    // decay is still recorded.
    const auto end = s.leadIn + std::llround (sr * duration) + std::llround (0.3 * sr);
    for (int i = 0; i < 16; ++i)
        out.push_back (makeTimedMessage (end + 4 * i, { uint8_t (0xB0 | i), 123, 0 }));

    sortTimedMessages (out);
    return s;
}
