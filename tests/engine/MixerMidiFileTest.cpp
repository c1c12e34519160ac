/*
 * Writes a MIDI file with a tempo change, reads it at 44100 Hz and checks at which samples its
 * notes leave a mixer running at 48000 Hz.
 */
#include "RecordingMidiOutput.h"

#include "engine/Mixer.h"
#include "song/MidiFileReader.h"
#include "tests/support/MidiFileBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace tavro::test;

TEST (MixerMidiFile, FileReadAt44100PlaysAtTheMixersRate)
{
    MidiFileBuilder file (0, 480);
    file.track().program (0, 0, 0)
                .noteOn (960, 0, 60, 100)    // 1 s at 120 BPM
                .tempo (0, 250000)           // 240 BPM from here
                .noteOff (480, 0, 60)        // 1.25 s
                .noteOn (960, 0, 62, 100)    // 1.75 s
                .endOfTrack (480);

    // The process id keeps test processes that run side by side from sharing a file.
    const auto path = (std::filesystem::temp_directory_path()
                       / ("tavro-engine-read-" + std::to_string (::getpid()) + ".mid")).string();
    file.writeTo (path);
    auto song = std::make_shared<const Song> (MidiFileReader().read (path, 44100.0));
    std::filesystem::remove (path);

    Mixer mixer;
    RecordingMidiOutput out;
    mixer.setExternalOutput (&out);
    mixer.setSong (song);
    mixer.play();
    out.clear();

    std::vector<float> left (512), right (512);
    float* outs[] = { left.data(), right.data() };
    // The mixer stops itself at the song's end, which is what ends this loop.
    while (mixer.isPlaying())
        mixer.render (outs, 2, 512, nullptr);

    std::vector<std::pair<int, int64_t>> notes;
    for (auto& m : out.messages ({ 0x80, 0x90 }))
        notes.push_back ({ m.bytes[0], m.sample });

    // Times in seconds multiplied by 48000: 1 s, 1.25 s and 1.75 s. In the song as read, the first
    // note is at 44100, and 44100 * 48000 / 44100 gives 48000. The end of track lies 480 ticks
    // later, at 2 s or 96000.
    const std::vector<std::pair<int, int64_t>> expected = { { 0x90, 48000 }, { 0x80, 60000 }, { 0x90, 84000 } };
    EXPECT_EQ (notes, expected);
    EXPECT_EQ (mixer.getPositionInSamples(), 96000 + 96000) << "the end of track plus two seconds";
}
