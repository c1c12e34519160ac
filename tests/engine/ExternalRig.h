#pragma once

// A Mixer playing through a RecordingMidiOutput, without a SoundFont: the
// oracle for which message leaves the Mixer at which sample.

#include "RecordingMidiOutput.h"

#include "engine/Mixer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tavro::test
{

/** A stem set with one (silent) stem per family given. */
inline std::shared_ptr<const StemSet> stemsOf (const std::vector<int>& families)
{
    auto set = std::make_shared<StemSet>();
    for (int f : families)
    {
        StemSource s;
        s.family = f;
        set->stems.push_back (s);
    }
    return set;
}

struct ExternalRig
{
    enum Start { playing, stopped };

    /** Loads the song (after the stems) and forgets what that sent. */
    explicit ExternalRig (std::shared_ptr<const Song> song, std::shared_ptr<const StemSet> stems = nullptr,
                          Start start = playing)
    {
        mixer.setExternalOutput (&out);
        if (stems != nullptr)
            mixer.setStems (stems);
        mixer.setSong (std::move (song));
        out.clear();
        if (start == playing)
            mixer.play();
    }

    void renderBlocks (int64_t frames, int blockSize = 512)
    {
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* outs[] = { left.data(), right.data() };
        for (int64_t done = 0; done < frames; done += blockSize)
            mixer.render (outs, 2, (int) std::min<int64_t> (blockSize, frames - done), nullptr);
    }

    /** The note-ons sent, as (sample, key). */
    std::vector<std::pair<int64_t, int>> noteOns() const
    {
        std::vector<std::pair<int64_t, int>> result;
        for (auto& c : out.messages ({ 0x90 }))
            result.push_back ({ c.sample, c.bytes[1] });
        return result;
    }

    /** The messages sent at once (outside a block), in order. */
    std::vector<std::vector<uint8_t>> sentNow() const
    {
        std::vector<std::vector<uint8_t>> result;
        for (auto& c : out.calls)
            if (c.kind == RecordedCall::sendNow)
                result.push_back (c.bytes);
        return result;
    }

    Mixer mixer;
    RecordingMidiOutput out;
};

} // namespace tavro::test
