#pragma once

// Rendering helpers for Mixer tests: blocks through render, levels, the
// SoundFont from Debian's timgm6mb-soundfont package.

#include "engine/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace tavro::test
{

inline const std::string testSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline bool haveTestSoundFont()    { return std::filesystem::exists (testSoundFont); }

#define TAVRO_NEED_SOUNDFONT() \
    if (! tavro::test::haveTestSoundFont()) \
        GTEST_SKIP() << "needs " << tavro::test::testSoundFont << " (Debian package timgm6mb-soundfont)"

/** Renders frames in blocks of blockSize into stereo and returns the peak. */
inline float renderPeak (Mixer& mixer, int64_t frames, int blockSize = 512, float* click = nullptr)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* outs[] = { left.data(), right.data() };
    float peak = 0.0f;

    for (int64_t done = 0; done < frames; done += blockSize)
    {
        const int n = (int) std::min<int64_t> (blockSize, frames - done);
        mixer.render (outs, 2, n, click);
        for (int i = 0; i < n; ++i)
            peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
    }
    return peak;
}

/** A Mixer with the test SoundFont loaded. */
inline std::unique_ptr<Mixer> makeSoundingMixer()
{
    auto mixer = std::make_unique<Mixer>();
    std::string error;
    EXPECT_TRUE (mixer->loadSoundFont (testSoundFont, error)) << error;
    return mixer;
}

} // namespace tavro::test
