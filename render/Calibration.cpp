/*
 * Builds two MIDI message lists for an external module, a level test and a run of evenly spaced
 * drum hits, and turns the recording of the latter into a median delay. The hit positions kept
 * while the list is built are the zero points of the analysis, so both must use the same sample
 * rate. The remaining functions map a peak to a falling meter, to decibels, and from there to
 * advice and display text. Apart from the meter channel, which its caller owns, nothing here keeps
 * state between calls.
 */
#include "render/Calibration.h"

#include "render/HardwarePassSchedule.h"

#include <algorithm>
#include <cmath>

int64_t samplesForTenths (int tenths, double sampleRate) noexcept
{
    // Multiplying before dividing keeps whole rates exact: 43 tenths at 44100 is 1896300 / 10 =
    // 189630. The small addend lifts a quotient that rounding left just under a whole number, so
    // floor does not drop a sample.
    return (int64_t) std::floor ((double) tenths * sampleRate / 10.0 + 1.0e-7);
}

static int64_t at (double seconds, double sr)
{
    return std::llround (seconds * sr);
}

CalibrationSequence calibrationTestSound (double sr, bool gmReset, bool withSetup)
{
    static constexpr uint8_t drums[4][2] = { { 36, 49 }, { 38, 38 }, { 36, 42 }, { 38, 46 } };
    static constexpr uint8_t chords[4][3] = { { 48, 55, 64 }, { 53, 57, 65 }, { 52, 59, 67 }, { 55, 62, 71 } };

    CalibrationSequence s;
    auto& m = s.messages;

    if (withSetup)
    {
        // The reset comes first and gets 0.2 s before the next message, because it would undo a
        // program or volume set earlier.
        if (gmReset)
            m.push_back (makeTimedMessage (at (0.05, sr), { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
        m.push_back (makeTimedMessage (at (0.25, sr), { 0xC0, 0x00 }));
        m.push_back (makeTimedMessage (at (0.26, sr), { 0xB0, 0x07, 0x7F }));
        m.push_back (makeTimedMessage (at (0.27, sr), { 0xB9, 0x07, 0x7F }));
    }

    // Both offsets leave 4.2 s up to the sequence's end (4.8 - 0.6 and 4.3 - 0.1), so changing one
    // means changing the length below as well.
    const double offset = withSetup ? 0.6 : 0.1;
    for (int i = 0; i < 4; ++i)
    {
        const auto t = at (i + offset, sr);
        for (auto k : drums[i])
            m.push_back (makeTimedMessage (t, { 0x99, k, 0x7F }));
        for (auto k : chords[i])
            m.push_back (makeTimedMessage (t, { 0x90, k, 0x7F }));
        // Chords are released 0.8 s after they start, 0.2 s before the next step. The drum notes
        // get no note-off.
        for (auto k : chords[i])
            m.push_back (makeTimedMessage (at (i + offset + 0.8, sr), { 0x80, k, 0x00 }));
    }

    sortTimedMessages (m);
    s.length = samplesForTenths (withSetup ? 48 : 43, sr);
    return s;
}

CalibrationSequence calibrationMeasurement (double sr, bool gmReset)
{
    CalibrationSequence s;
    auto& m = s.messages;

    if (gmReset)
        m.push_back (makeTimedMessage (at (0.05, sr), { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
    m.push_back (makeTimedMessage (at (0.7, sr), { 0xB9, 0x07, 0x7F }));

    for (int i = 0; i < 10; ++i)
    {
        // The hits fall at 1.4 s to 8.6 s. The 0.8 s spacing must stay above the analysis windows,
        // 0.45 s after a hit plus 0.15 s before the next one, or one hit's tail would count as the
        // next one's noise.
        const auto t = at (1.4 + 0.8 * i, sr);
        m.push_back (makeTimedMessage (t, { 0x99, 0x4C, 0x7F }));
        s.hitPositions.push_back (t);
    }

    sortTimedMessages (m);
    s.length = samplesForTenths (102, sr);
    return s;
}

CalibrationResult analyseCalibration (const std::vector<std::vector<float>>& channels,
                                      const std::vector<int64_t>& hits, double sr)
{
    CalibrationResult r;
    // The defaults leave ok false, and channels.front() below needs at least one channel.
    if (channels.empty() || hits.empty())
    {
        r.message = "No recording.";
        return r;
    }

    for (const auto& c : channels)
        for (auto x : c)
            r.peak = std::max (r.peak, std::abs (x));

    const auto L = (int64_t) channels.front().size();
    // The loudest channel at sample j, so a hit on either input counts. Positions outside the
    // recording read as silence, which lets the windows below run past its ends; a channel shorter
    // than the first is skipped where it has no sample.
    auto value = [&] (int64_t j)
    {
        float v = 0.0f;
        if (j >= 0 && j < L)
            for (const auto& c : channels)
                if (j < (int64_t) c.size())
                    v = std::max (v, std::abs (c[(size_t) j]));
        return v;
    };
    auto largest = [&] (int64_t from, int64_t to)
    {
        float v = 0.0f;
        for (auto j = std::max<int64_t> (from, 0); j < std::min (to, L); ++j)
            v = std::max (v, value (j));
        return v;
    };

    // At 48000 these are 7200, 240, 21600 and 96 samples. The noise window stops 5 ms before the
    // hit, so an onset that comes slightly early is not taken for noise.
    const auto a = (int64_t) (0.15 * sr), b = (int64_t) (0.005 * sr);
    const auto c = (int64_t) (0.45 * sr), d = (int64_t) (0.002 * sr);

    std::vector<double> delays;
    for (auto t : hits)
    {
        const float noise = largest (t - a, t - b);
        const float response = largest (t, t + c);
        // A hit is dropped when it is nearly silent or less than four times its noise: noise 0.01
        // with response 0.03 fails, with response 0.4 it passes.
        if (response < 0.003f || 4.0f * noise > response)
            continue;

        // Noise 0.01 and response 0.4 give max (0.03, 0.06) = 0.06. As the response is at least
        // four times the noise here, the threshold stays below the response and the scan finds a
        // crossing.
        const float threshold = std::max (3.0f * noise, 0.15f * response);
        // Starting 2 ms early permits a small negative delay. The first crossing ends the scan, so
        // a hit adds one delay at most; a crossing 240 samples after t at 48000 gives 5 ms.
        for (auto j = t - d; j < t + c; ++j)
            if (value (j) >= threshold)
            {
                delays.push_back ((double) (j - t) * 1000.0 / sr);
                break;
            }
    }

    r.hits = (int) delays.size();
    if (delays.size() < 3)
    {
        // The peak of the whole recording tells silence from a signal that was present but gave
        // too few usable hits.
        r.message = r.peak < 0.003f
            ? "No signal on the chosen input. Check the cables, the input channels and the level."
            : "Too few clear hits to measure the delay. Raise the level a little.";
        return r;
    }

    // Sorting serves both the median and the spread. With an even count the upper middle value is
    // taken: ten delays use index 5, the sixth smallest.
    std::sort (delays.begin(), delays.end());
    r.delayMs = delays[delays.size() / 2];
    r.spreadMs = delays.back() - delays.front();
    r.ok = true;
    return r;
}

void CalibrationMeterChannel::step (float peak) noexcept
{
    // A rise shows at once, while a fall is gradual: 0.5 becomes 0.44 after one quiet tick.
    level = peak > level ? peak : level * 0.88f;

    // An equal peak restarts the hold too. When the hold runs out it drops to the current peak,
    // not to zero.
    if (peak >= holdValue || holdCount > 90)
    {
        holdValue = peak;
        holdCount = 0;
    }
    else
    {
        ++holdCount;
    }
}

double calibrationDb (double v) noexcept
{
    // The formula itself gives -100 at 0.00001, so the curve meets the floor without a jump, and
    // zero never reaches log10.
    return v > 0.00001 ? 20.0 * std::log10 (v) : -100.0;
}

CalibrationAdvice calibrationAdvice (double dB, bool testPlaying)
{
    using T = CalibrationAdvice::Tone;
    // The tests run upwards and each relies on those before it, so their order matters. Both -9.0
    // and -3.0 count as good, and -0.5 is already too high. A peak of 0.5 is about -6 dB and lands
    // in the green range.
    if (dB < -60.0)
        return { testPlaying ? "No signal. Check the MIDI cable, the module's output, the input channels, and (macOS) the microphone permission."
                             : "Press Start to play the test sound.", T::dim };
    if (dB < -12.0)  return { "Too low: turn the level up.", T::blue };
    if (dB < -9.0)   return { "A little low: a bit more.", T::blue };
    if (dB <= -3.0)  return { "Good. This is the right level.", T::green };
    if (dB < -0.5)   return { "A little high: turn the level down a bit.", T::orange };
    return { "Too high: it clips. Turn the level down.", T::red };
}

juce::String calibrationLevelText (double dB)
{
    // The -100 floor of calibrationDb falls under this limit and reads as no signal; a faint peak
    // such as -80 still shows its number.
    return dB > -99.0 ? "Peak " + juce::String (dB, 1) + " dBFS" : juce::String ("No signal");
}

juce::String calibrationResultText (const CalibrationResult& r)
{
    if (! r.ok)
        return r.message;

    return "Delay: " + juce::String (r.delayMs, 1) + " ms   (" + juce::String (r.hits) + " hits, spread "
         + juce::String (r.spreadMs, 1) + " ms). Saved; it goes into every .tavro you render.";
}
