/*
 * These tests play short songs through a Mixer, nearly always with a real SoundFont, and judge the
 * sound by the peak of what was rendered. Playback advances only as far as a test renders, so the
 * usual pattern is to set a song, start it, render a stretch and compare the peak with a
 * threshold. Where a synthesizer is silenced, a loud passage is measured first, so that one that
 * never sounded cannot pass.
 */
#include "MixerTestSupport.h"
#include "RecordingMidiOutput.h"
#include "SongMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tavro::test;
namespace fs = std::filesystem;

namespace
{
    // One second in samples at 48 kHz, so second / 4 renders 12000 samples. Tests at other rates
    // write their counts out.
    constexpr int64_t second = 48000;
    // This is -40 dB of full scale, while the limit for silence below is -100 dB. A peak between
    // the two satisfies neither check, so a faint tail is not taken for a note.
    constexpr float audible = 0.01f;
    constexpr float silent = 1e-5f;

    /** A piano note from the start that lasts 3 s. */
    std::shared_ptr<const Song> pianoNote (double rate = 48000.0)
    {
        // Lengths are in samples, so the note scales with the rate: 144000 samples at 48 kHz,
        // 132300 at 44.1 kHz.
        return SongMaker (rate).program (0, 0, 0).note (0, 0, 60, 110, (int64_t) (3 * rate)).build();
    }

    /** Plays the piano note from the start and returns the level of its first quarter second. */
    float pianoLevel (Mixer& mixer)
    {
        mixer.setSong (pianoNote());
        mixer.play();
        return renderPeak (mixer, second / 4);
    }

    // A directory for one test's files, removed with its contents at the end of the scope. The
    // process id keeps parallel test runs apart, the counter keeps instances within one run apart.
    struct TempDir
    {
        TempDir() : path (fs::temp_directory_path() / ("tavro-engine-" + std::to_string (::getpid()) + "-" + std::to_string (counter++)))
        {
            fs::create_directories (path);
        }
        // The error_code overload reports a failed removal in ec. A filesystem exception leaving a
        // destructor would end the whole test run.
        ~TempDir() { std::error_code ec; fs::remove_all (path, ec); }

        fs::path path;
        static inline int counter = 0;
    };
}

TEST (Synth, SoundFontPlaysANote)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();
    EXPECT_EQ (mixer->getSoundFontPath(), testSoundFont);

    mixer->setSong (pianoNote());
    mixer->play();
    EXPECT_GT (renderPeak (*mixer, second / 2), audible);
}

TEST (Synth, WithoutSoundFontNothingSounds)
{
    Mixer mixer;
    mixer.setSong (pianoNote());
    mixer.play();
    EXPECT_LT (renderPeak (mixer, second / 2), silent);
    EXPECT_EQ (mixer.getSoundFontPath(), "");
}

TEST (Synth, LoadErrorsCarryTheirTextsAndKeepTheOldSoundFont)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();
    TempDir dir;

    const auto notASoundFont = (dir.path / "notes.sf2").string();
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the mixer tries to load it.
    std::ofstream (notASoundFont) << "this is no SoundFont";
    const auto missing = (dir.path / "missing.sf2").string();

    struct Case { std::string path; std::string error; };
    const Case cases[] = {
        { "", "No SoundFont selected." },
        { notASoundFont, "FluidSynth could not load SoundFont:\n" + notASoundFont },
        { missing, "FluidSynth could not load SoundFont:\n" + missing },
    };

    for (auto& c : cases)
    {
        // Starts with a text so that the comparison below proves the failed load replaced it,
        // rather than left it or added to it.
        std::string error = "stale";
        EXPECT_FALSE (mixer->loadSoundFont (c.path, error));
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (mixer->getSoundFontPath(), testSoundFont);

        EXPECT_GT (pianoLevel (*mixer), audible) << "the old SoundFont still sounds after " << c.path;
    }
}

TEST (Synth, ANewSoundFontReplacesTheOld)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();
    TempDir dir;
    const auto other = (dir.path / "other.sf2").string();
    // The link gives the same SoundFont a second path, so the replacement shows in
    // getSoundFontPath() without a second SoundFont file.
    fs::create_symlink (testSoundFont, other);

    std::string error;
    ASSERT_TRUE (mixer->loadSoundFont (other, error)) << error;
    EXPECT_EQ (error, "");
    EXPECT_EQ (mixer->getSoundFontPath(), other);

    EXPECT_GT (pianoLevel (*mixer), audible);
}

TEST (Synth, ResetLeavesNothingSoundingEvenWithEveryVoiceBusy)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();

    // Sustained chords on every channel fill all 256 voices for 5 s; the
    // song goes on silently to 20 s.
    SongMaker maker;
    // 16 channels with 30 keys each (40, 42 ... 98) ask for 480 notes, well above the 256 voices.
    for (int ch = 0; ch < 16; ++ch)
    {
        // Controller 64 is the sustain pedal, down from the start and up at 5 s, where the notes
        // end too. Channel 9, the General MIDI drum channel, gets program 0 and the others 48 +
        // ch.
        maker.program (0, ch, ch == 9 ? 0 : 48 + ch).controller (0, ch, 64, 127).controller (5 * second, ch, 64, 0);
        for (int key = 40; key < 100; key += 2)
            maker.note (0, ch, key, 100, 5 * second);
    }
    maker.endOfTrack (20 * second);
    auto song = maker.build();
    // Has no notes at all, so whatever sounds after the switch is left over from the chords.
    auto quiet = SongMaker().program (0, 0, 0).endOfTrack (20 * second).build();

    struct Case { const char* name; std::function<void()> reset; };
    const Case cases[] = {
        { "a new song",              [&] { mixer->setSong (quiet); mixer->play(); } },
        { "a seek past the chords",  [&] { mixer->seek (10 * second); } },
    };

    for (auto& c : cases)
    {
        mixer->setSong (song);
        mixer->play();
        ASSERT_GT (renderPeak (*mixer, second / 10), audible);

        c.reset();
        EXPECT_LT (renderPeak (*mixer, 512), silent) << c.name << ": the first block is silent";
        EXPECT_LT (renderPeak (*mixer, second), silent) << c.name;
    }

    // A seek back into the chords brings them back at once.
    mixer->seek (second);
    // The chords started at 0 and last until 5 s, so at 1 s there is no note-on to come. Sound
    // within 512 samples proves that the seek starts held notes again.
    EXPECT_GT (renderPeak (*mixer, 512), audible);
}

TEST (Synth, PanicAndMuteSilenceAtOnce)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();
    mixer->setSynthSettings ({ 50, 50, 50, 50, 0 });   // no reverb tail
    // The notes have no note-off, so they cannot end by themselves before the panic.
    mixer->setSong (SongMaker().program (0, 0, 48).noteOn (0, 0, 60, 110).program (0, 1, 48).noteOn (0, 1, 67, 110)
                                .endOfTrack (10 * second).build());
    mixer->play();
    ASSERT_GT (renderPeak (*mixer, second / 4), audible);

    mixer->panic();
    // One block is rendered without a check, which gives the voices time to stop. The next one
    // must be silent, while the transport keeps running.
    renderPeak (*mixer, 512);
    EXPECT_LT (renderPeak (*mixer, 512), silent);
    EXPECT_TRUE (mixer->isPlaying());
}

TEST (Synth, MasterGainActsThroughTheSynthesizerGain)
{
    TAVRO_NEED_SOUNDFONT();
    // Each level comes from a new mixer, so no tail or setting of the first measurement reaches
    // the second.
    auto levelAt = [] (float dB)
    {
        auto mixer = makeSoundingMixer();
        mixer->setMasterGainDb (dB);
        mixer->setSong (pianoNote());
        mixer->play();
        return renderPeak (*mixer, second / 2);
    };

    const float full = levelAt (0.0f);
    const float lower = levelAt (-12.0f);
    ASSERT_GT (full, audible);
    // -12 dB is a factor of 10^(-0.6), about 0.251, so ratios from about 0.221 to 0.281 pass.
    EXPECT_NEAR (lower / full, std::pow (10.0f, -12.0f / 20.0f), 0.03f);
}

TEST (Synth, OneOutputGetsTheAverageOfBothChannels)
{
    TAVRO_NEED_SOUNDFONT();
    auto stereo = makeSoundingMixer();
    auto mono = makeSoundingMixer();
    // A panned note makes the channels differ.
    auto song = SongMaker().program (0, 0, 0).controller (0, 0, 10, 0).note (0, 0, 60, 110, second).build();
    stereo->setSong (song);
    mono->setSong (song);
    stereo->play();
    mono->play();

    std::vector<float> left (4096), right (4096), single (4096);
    float* stereoOuts[] = { left.data(), right.data() };
    float* monoOuts[] = { single.data() };
    double difference = 0, energy = 0, sideEnergy = 0;

    for (int block = 0; block < 6; ++block)
    {
        stereo->render (stereoOuts, 2, 4096, nullptr);
        mono->render (monoOuts, 1, 4096, nullptr);
        for (size_t i = 0; i < 4096; ++i)
        {
            // Both mixers play the same song in equal blocks, so sample i of one belongs to sample
            // i of the other. The summed error may reach 1 % of the summed level.
            const double expected = 0.5 * (left[i] + right[i]);
            difference += std::abs (single[i] - expected);
            energy += std::abs (expected);
            sideEnergy += std::abs (left[i] - right[i]);
        }
    }

    // With equal channels the average would equal either one, and a mixer that just copied the
    // left channel would pass as well.
    ASSERT_GT (sideEnergy, 1.0) << "the note should be panned";
    EXPECT_LT (difference, 0.01 * energy);
}

TEST (Synth, SampleRateIsAppliedAndSoundFontReloaded)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();

    std::string error;
    // A rate of zero or below counts as success and leaves no error text.
    for (double ignored : { 0.0, -1.0 })
    {
        EXPECT_TRUE (mixer->setSampleRate (ignored, error));
        EXPECT_EQ (error, "");
    }

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (mixer->setSampleRate (44100.0, error)) << error;
        EXPECT_EQ (mixer->getSoundFontPath(), testSoundFont);
        mixer->setSong (pianoNote (44100.0));
        mixer->play();
        // The length is the end of the note plus two seconds: 132300 + 88200 = 220500 samples.
        EXPECT_EQ (mixer->getLengthInSamples(), 3 * 44100 + 88200);
        EXPECT_GT (renderPeak (*mixer, 22050), audible);
    }
}

TEST (Synth, RefusedRateKeepsTheEngineDefinedAndPlaying)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();

    std::string error;
    EXPECT_FALSE (mixer->setSampleRate (192000.0, error));
    EXPECT_EQ (error, "FluidSynth: could not set sample rate");
    EXPECT_EQ (mixer->getSoundFontPath(), testSoundFont);

    // The song still runs at the device rate, silent, and ends on time.
    auto song = SongMaker (192000.0).note (0, 0, 60, 100, 1000).build();
    mixer->setSong (song);
    EXPECT_EQ (mixer->getLengthInSamples(), 1000 + 384000);
    mixer->play();
    // 384000 of the 385000 samples leave 1000 to go, so the song still plays here. The next 4096
    // run past its end and stop it.
    EXPECT_LT (renderPeak (*mixer, 384000, 4096), silent);
    EXPECT_TRUE (mixer->isPlaying());
    renderPeak (*mixer, 4096, 4096);
    EXPECT_FALSE (mixer->isPlaying());
    mixer->seek (500);
    EXPECT_EQ (mixer->getPositionInSamples(), 500);

    // While the synthesizer has no accepted rate, even a good SoundFont is refused, with the text
    // of the rate error.
    EXPECT_FALSE (mixer->loadSoundFont (testSoundFont, error));
    EXPECT_EQ (error, "FluidSynth: could not set sample rate");

    // A rate it accepts brings the synthesizer and the SoundFont back.
    ASSERT_TRUE (mixer->setSampleRate (48000.0, error)) << error;
    EXPECT_GT (pianoLevel (*mixer), audible);
}

TEST (Synth, ChasedExpressionSurvivesAResetOfAllControllers)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();
    mixer->setSynthSettings ({ 50, 50, 50, 50, 0 });

    // Expression 0 after a reset of all controllers: the held note is inaudible.
    SongMaker maker;
    // The order matters: controller 121 resets the controllers at 0, expression (controller 11)
    // goes to 0 at sample 10 and the note starts at 100. A chase that sent the reset last would
    // undo the expression and the note would sound.
    maker.program (0, 0, 48).controller (0, 0, 121, 0).controller (10, 0, 11, 0)
         .noteOn (100, 0, 60, 120).noteOff (10 * second, 0, 60);
    mixer->setSong (maker.build());
    mixer->play();
    mixer->seek (second);
    EXPECT_LT (renderPeak (*mixer, second / 4), 1e-3f);

    // And without the expression the same chase sounds.
    SongMaker loud;
    // Guards the first half, which would also pass if the seek had simply not brought the note
    // back.
    loud.program (0, 0, 48).controller (0, 0, 121, 0).noteOn (100, 0, 60, 120).noteOff (10 * second, 0, 60);
    mixer->setSong (loud.build());
    mixer->play();
    mixer->seek (second);
    EXPECT_GT (renderPeak (*mixer, second / 4), audible);
}

TEST (Synth, ExternalOutputSilencesTheSynthesizer)
{
    TAVRO_NEED_SOUNDFONT();
    auto mixer = makeSoundingMixer();
    mixer->setSong (SongMaker().program (0, 0, 48).note (0, 0, 60, 110, 10 * second).build());
    mixer->play();
    mixer->seek (second);
    ASSERT_GT (renderPeak (*mixer, second / 4), audible);

    RecordingMidiOutput out;
    // Locals are destroyed in reverse order, so out goes before the mixer and has to be detached
    // before the test ends.
    mixer->setExternalOutput (&out);
    renderPeak (*mixer, 512);
    EXPECT_LT (renderPeak (*mixer, second / 4), 1e-3f) << "at most a faint reverb tail";
    // The note began at 0, more than a second before the output was attached, so its note-on can
    // only come from the chased state.
    EXPECT_FALSE (out.messages ({ 0x90 }).empty()) << "the module got the held note";

    mixer->setExternalOutput (nullptr);
    EXPECT_GT (renderPeak (*mixer, second / 4), audible) << "the synthesizer takes over with the chased state";
}
