/*
 * Runs whole render jobs on small generated MIDI files and checks what they leave behind: status,
 * log, kept WAV folder and .tavro package. A test typically builds a Score, writes it to a file,
 * hands that to a RenderJob, waits for the finished status and then inspects the output with
 * command line tools or readStem. Skipped files, failures of one song and errors that end the job
 * are told apart by error, log and phase together. The last tests compare estimateRender with
 * known song lengths and run an external render that has no audio device.
 */
#include "render/RenderNames.h"
#include "render/RenderScan.h"

#include "RenderJobTestSupport.h"

#include "song/MidiFileReader.h"

#include <sys/resource.h>

using namespace tavro::test;

namespace
{
    /** Frames of a stem: whole 1024-frame blocks covering the last event plus 2 s. */
    juce::int64 expectedFrames (const juce::File& midi)
    {
        // Reading at 48000 Hz gives event positions in frames of the stem, so 96000 is the 2 s
        // tail. The song needs at least one event, since back() on an empty list is undefined.
        const auto song = MidiFileReader().read (midi.getFullPathName().toStdString(), 48000.0);
        const juce::int64 length = song.events.back().sample + 96000;
        // Integer division after adding 1023 rounds up to whole blocks. A last event at 2.9 s
        // gives 139200 + 96000 = 235200 frames, which is 229.7 blocks, so 230 blocks or 235520
        // frames.
        return (length + 1023) / 1024 * 1024;
    }

    // One drum and one bass note per half second, so a song has two families and two passes. The
    // bass notes last longer and set the end: for 3 seconds the last pair starts at 2.5 and the
    // last note-off is at 2.9.
    Score drumsAndBass (double seconds)
    {
        Score s;
        s.program (0, 2, 33);
        for (double t = 0; t + 0.5 <= seconds; t += 0.5)
        {
            s.note (t, t + 0.25, 9, 36);
            s.note (t, t + 0.4, 2, 40);
        }
        return s;
    }

    // Turns a log into a vector, so that a whole list of lines is compared at once, in order, and
    // printed on a mismatch.
    std::vector<juce::String> lines (const juce::StringArray& a) { return { a.begin(), a.end() }; }
}

class Job : public RenderScratch {};

TEST_F (Job, RendersEachFamilyIntoAStemAndPacksTheSong)
{
    // The track ends at 3.2 s, 0.3 s after the last note-off. The total checked below is built on
    // 2.9 s, so this silent rest must not count.
    const auto midi = write (drumsAndBass (3.0).file (3.2), "Tune.mid");
    auto options = internalOptions (out, { midi });
    options.keepWav = true;
    options.flac = true;

    std::vector<RenderStatus> seen;
    RenderJob job (nullptr, std::move (options));
    const auto s = waitFor (job, [&] (const RenderStatus& now) { seen.push_back (now); });

    EXPECT_FALSE (s.running);
    EXPECT_TRUE (s.finished);
    EXPECT_FALSE (s.stopped);
    EXPECT_EQ (s.song, 1);
    EXPECT_EQ (s.songCount, 1);
    EXPECT_EQ (s.pass, 2);
    EXPECT_EQ (s.passCount, 2);
    EXPECT_EQ (s.songName, "Tune");
    EXPECT_EQ (s.passName, "2 bass");
    EXPECT_EQ (s.phase, "Done");
    EXPECT_EQ (s.error, "");
    const double duration = 2.5 + 0.4;   // the last note-off
    // Progress is counted over the passes, not over the song: two passes of 2.9 s plus a 2 s tail
    // make 9.8 s.
    EXPECT_NEAR (s.totalSeconds, 2 * (duration + 2), 1e-6);
    EXPECT_EQ (s.doneSeconds, s.totalSeconds);

    const auto package = out.getChildFile ("Tune.tavro");
    ASSERT_EQ (s.log.size(), 1) << s.log.joinIntoString ("\n");
    EXPECT_EQ (s.log[0], "Created Tune.tavro (" + juce::String ((double) package.getSize() / 1048576.0, 1) + " MB)");

    // waitFor returns the finished status without passing it to the callback, so "Done" is not
    // among the phases allowed here. The empty phase is that of a job which has not begun its
    // first pass.
    for (const auto& now : seen)
        EXPECT_TRUE (now.phase.isEmpty() || now.phase == "Rendering" || now.phase == "Making the .tavro") << now.phase;

    // The kept stems.
    const auto kept = out.getChildFile ("Tune_wav");
    for (auto* name : { "1-drums.wav", "2-bass.wav" })
    {
        SCOPED_TRACE (name);
        const auto wav = kept.getChildFile (name);
        EXPECT_EQ (shell ("soxi -r " + quoted (wav)), "48000\n");
        EXPECT_EQ (shell ("soxi -c " + quoted (wav)), "2\n");
        EXPECT_EQ (shell ("soxi -b " + quoted (wav)), "24\n");
        // soxi ends its output with a line break, so the count is parsed as a number instead of
        // being compared as text.
        EXPECT_EQ (juce::String (shell ("soxi -s " + quoted (wav))).getLargeIntValue(), expectedFrames (midi));
        EXPECT_GT (soxPeak (wav, 0, 3), 0.01);
    }
    EXPECT_TRUE (kept.getChildFile ("song.mid").hasIdenticalContentTo (midi));

    // The package: stored at the root, intact, FLAC with the stems' samples.
    EXPECT_EQ (zipNames (package), (std::vector<std::string> { "song.mid", "1-drums.flac", "2-bass.flac" }));
    // shell stores the exit code here. The tools' verdict on the archive and the FLAC files is
    // taken from this code, not from their output.
    int status = 0;
    shell ("unzip -t " + quoted (package), &status);
    EXPECT_EQ (status, 0);
    const auto unpacked = root.getChildFile ("unpacked");
    shell ("unzip -q " + quoted (package) + " -d " + quoted (unpacked));
    for (auto* name : { "1-drums", "2-bass" })
    {
        const auto flac = unpacked.getChildFile (juce::String (name) + ".flac");
        shell ("flac -t -s " + quoted (flac), &status);
        EXPECT_EQ (status, 0);
        EXPECT_EQ (shell ("metaflac --show-bps " + quoted (flac)), "24\n");
        const auto a = readStem (flac), b = readStem (kept.getChildFile (juce::String (name) + ".wav"));
        // An assertion, not an expectation: the loops below index both buffers by a.frames and
        // would read past the end of a shorter b.
        ASSERT_EQ (a.frames, b.frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < (int) a.frames; ++i)
                if (a.audio.getSample (c, i) != b.audio.getSample (c, i))
                {
                    ADD_FAILURE() << name << " differs at " << i;
                    // Setting c to 2 ends the outer loop as well, so a differing stem is reported
                    // once and not for thousands of samples.
                    c = 2;
                    break;
                }
    }
}

TEST_F (Job, DemoRendersThirtySecondsEndingInSilenceAndAShortSongWhole)
{
    const auto longSong = write (drumsAndBass (40.0).file(), "Long.mid");
    const auto shortSong = write (drumsAndBass (10.0).file(), "Short.mid");
    // The only note starts at 31 s, beyond the 30 s of a demo, so the file counts as one without
    // notes and songCount is 2.
    const auto late = write (Score().note (31.0, 32.0, 9, 36).file(), "Late.mid");
    auto options = internalOptions (out, { longSong, shortSong, late });
    options.demo = true;
    options.keepWav = true;

    const auto s = render (std::move (options));
    EXPECT_EQ (s.songCount, 2);
    // The skipped file comes first in the log although it is last in the list: the files are
    // sorted out before the first song is rendered.
    EXPECT_EQ (lines (s.log), (std::vector<juce::String> { "Skipped Late.mid: no notes.",
        "Created Long (demo 30s).tavro (" + juce::String ((double) out.getChildFile ("Long (demo 30s).tavro").getSize() / 1048576.0, 1) + " MB)",
        "Created Short (demo 30s).tavro (" + juce::String ((double) out.getChildFile ("Short (demo 30s).tavro").getSize() / 1048576.0, 1) + " MB)" }));

    const auto cut = readStem (out.getChildFile ("Long (demo 30s)_wav/1-drums.wav"));
    // 30 s are 1440000 frames or 1406.25 blocks, rounded up to 1407 blocks of 1024. Unlike a whole
    // song, the cut one gets no 2 s tail.
    EXPECT_EQ (cut.frames, 1440768);
    EXPECT_EQ (cut.audio.getSample (0, (int) cut.frames - 1), 0.0f);
    EXPECT_EQ (cut.audio.getSample (1, (int) cut.frames - 1), 0.0f);
    EXPECT_GT (cut.peak (29.0, 29.9), 0.01f);
    // The window covers about the last 24 of the 1440768 frames. The sound there must have dropped
    // below a twentieth of its level before 30 s, which shows a fade and not a hard cut.
    EXPECT_LT (cut.peak (30.0155, 30.016), cut.peak (29.0, 29.9) * 0.05f);

    const auto whole = readStem (out.getChildFile ("Short (demo 30s)_wav/2-bass.wav"));
    // The last note-off is at 9.9 s, so with its tail the song ends well before 30 s: it keeps its
    // full length, and the demo option changes just its output name.
    EXPECT_EQ (whole.frames, expectedFrames (shortSong));
    EXPECT_GT (whole.peak (9.5, 9.9), 0.01f) << "not faded";
}

TEST_F (Job, EdgeCases)
{
    const auto drumsOnly = write (Score().note (0, 1, 9, 36).file(), "Drums.mid");
    // Has events but no note, so it must be skipped like a file with nothing to play.
    const auto silent = write (Score().program (0, 0, 5).volume (1, 0, 100).file(), "Silent.mid");

    struct Case
    {
        const char* what;
        std::vector<juce::File> files;
        int songCount, passCount;
        juce::String passName;
        std::vector<juce::String> stems;
    };
    const Case cases[] = {
        { "an empty list", {}, 0, 0, "", {} },
        { "only files without notes", { silent }, 0, 0, "", {} },
        { "channel 10 alone", { drumsOnly }, 1, 1, "1 drums", { "1-drums.wav", "song.mid" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh folder for each case, or the stems of an earlier one could be taken for its own.
        out.deleteRecursively();
        out.createDirectory();
        auto options = internalOptions (out, c.files);
        options.keepWav = true;
        const auto s = render (std::move (options));
        EXPECT_EQ (s.phase, "Done");
        EXPECT_EQ (s.songCount, c.songCount);
        EXPECT_EQ (s.passCount, c.passCount);
        EXPECT_EQ (s.passName, c.passName);
        // Holds for an empty job too, where both are 0, so a progress display has to allow for a
        // total of 0.
        EXPECT_EQ (s.doneSeconds, s.totalSeconds);
        if (c.songCount == 0)
        {
            EXPECT_EQ (s.totalSeconds, 0.0);
            // Each file without notes leaves one line in the log; an empty list leaves none.
            EXPECT_EQ (s.log.size(), (int) c.files.size());
        }
        std::vector<juce::String> stems;
        // Where nothing was rendered no such folder exists, and the search gives an empty list,
        // which is what the first two cases expect.
        for (const auto& f : out.getChildFile (renderOutputName (c.files.empty() ? juce::File() : c.files[0], false) + "_wav")
                                 .findChildFiles (juce::File::findFiles, false))
            stems.push_back (f.getFileName());
        // The order of a directory listing is not defined. After sorting, the numbered stems stand
        // before song.mid, since digits sort before letters.
        std::sort (stems.begin(), stems.end());
        EXPECT_EQ (stems, c.stems);
    }
}

TEST_F (Job, AKeptFolderKeepsTheUsersFilesAndTheLaterSameNamedSongWins)
{
    const auto first = write (Score().note (0, 1, 9, 36).file(), "Same.mid");
    root.getChildFile ("other").createDirectory();
    // Same file name in another folder, so both songs map to the same output name. Channel 2 has
    // no program change here and so plays keys, not bass, which gives the two songs different
    // stems.
    const auto second = write (Score().note (0, 1, 2, 40).file(), "other/Same.mid");

    const auto kept = out.getChildFile ("Same_wav");
    kept.createDirectory();
    kept.getChildFile ("notes.txt").replaceWithText ("mine");
    // Bears the name of a stem the job writes itself, so it is replaced, while notes.txt is no
    // such name and must survive.
    kept.getChildFile ("4-keys.wav").replaceWithText ("an old stem");

    auto options = internalOptions (out, { first, second });
    options.keepWav = true;
    const auto s = render (std::move (options));
    EXPECT_EQ (s.log.size(), 2);
    EXPECT_EQ (kept.getChildFile ("notes.txt").loadFileAsString(), "mine");
    EXPECT_FALSE (kept.getChildFile ("1-drums.wav").exists()) << "the second song replaced the job's own names";
    // readStem gives 0 bits for a file it cannot read, so 24 proves that real audio has replaced
    // the text.
    EXPECT_EQ (readStem (kept.getChildFile ("4-keys.wav")).bits, 24);
    EXPECT_TRUE (kept.getChildFile ("song.mid").hasIdenticalContentTo (second));
    EXPECT_EQ (shell ("zipinfo -1 " + quoted (out.getChildFile ("Same.tavro"))), "song.mid\n4-keys.wav\n");
}

TEST_F (Job, FailuresAreReportedAndLeaveNoWorkFolders)
{
    const auto good = write (Score().note (0, 1, 9, 36).file(), "Good.mid");
    auto division0 = Score().note (0, 1, 9, 36).file();
    // With no ticks per quarter note, event times cannot be worked out, so the reader has to
    // refuse the file.
    division0.division = 0;
    const auto zero = write (division0, "Zero.mid");
    const auto garbage = root.getChildFile ("Garbage.mid");
    garbage.replaceWithText ("this is no MIDI file");
    const auto missing = root.getChildFile ("Missing.mid");

    {
        auto options = internalOptions (out, { good });
        // Without a SoundFont no song can be rendered, so the whole job ends: error is set, the
        // phase is "Stopped" and the log stays empty. The stopped flag stays false because it
        // stands for a requested stop.
        options.soundFontPath = root.getChildFile ("none.sf2").getFullPathName().toStdString();
        const auto s = render (std::move (options));
        EXPECT_TRUE (s.error.startsWith ("Cannot load the SoundFont: ")) << s.error;
        EXPECT_EQ (s.phase, "Stopped");
        EXPECT_FALSE (s.stopped);
        EXPECT_TRUE (s.finished);
        EXPECT_EQ (s.log.size(), 0);
    }
    {
        const auto s = render (internalOptions (juce::File(), { good }));
        EXPECT_EQ (s.error, "There is no output folder.");
        EXPECT_EQ (s.phase, "Stopped");
        EXPECT_EQ (s.log.size(), 0);
    }
    {
        // Unreadable files are skipped, each with a line in the order of the list, and the job
        // still ends as "Done".
        const auto s = render (internalOptions (out, { zero, garbage, missing }));
        EXPECT_EQ (lines (s.log), (std::vector<juce::String> { "Skipped Zero.mid: cannot be read.", "Skipped Garbage.mid: cannot be read.",
                                                               "Skipped Missing.mid: cannot be read." }));
        EXPECT_EQ (s.phase, "Done");
    }
    {
        // An output folder under a regular file.
        const auto blocker = root.getChildFile ("blocker");
        blocker.replaceWithText ("x");
        // Without keepWav the passes do not need the output folder, so the failure shows up when
        // the package is written. It costs that song alone: the log names it, and error stays
        // empty.
        const auto s = render (internalOptions (blocker.getChildFile ("out"), { good }));
        const auto target = blocker.getChildFile ("out/Good.tavro");
        EXPECT_EQ (lines (s.log), (std::vector<juce::String> { "Could not make Good.tavro: Cannot write " + target.getFullPathName()
                                                               + " (Not a directory)" }));
        EXPECT_EQ (s.error, "");
        EXPECT_EQ (s.phase, "Done");
    }
    {
        // keepWav into an output folder that cannot hold it: the pass fails.
        const auto blocker = root.getChildFile ("blocker");
        // The blocking file from the block above is still there. This time the stems go straight
        // to the output folder, so the first pass fails, and the message is both in error and in
        // the log.
        auto options = internalOptions (blocker.getChildFile ("out"), { good });
        options.keepWav = true;
        const auto s = render (std::move (options));
        EXPECT_EQ (s.error, "Cannot write " + blocker.getChildFile ("out/Good_wav/1-drums.wav").getFullPathName());
        EXPECT_EQ (lines (s.log), (std::vector<juce::String> { "Stopped on Good: " + s.error }));
        EXPECT_EQ (s.phase, "Done");
        // Progress still reaches the total, although the song was given up in its pass.
        EXPECT_EQ (s.doneSeconds, s.totalSeconds);
    }
}

TEST_F (Job, AStopEndsTheJobWhereverItComes)
{
    // Two minutes of song make each phase long enough to be seen by a poll every millisecond.
    const auto longSong = write (drumsAndBass (120.0).file(), "Long.mid");
    const auto kept = out.getChildFile ("Long_wav");

    struct Case { const char* what; const char* stopAt; bool keepWav; std::vector<juce::String> log; };
    const Case cases[] = {
        { "before the first song", "", false, {} },
        { "in a pass", "Rendering", false, {} },
        { "in a pass, kept folder", "Rendering", true, {} },
        { "in the build", "Making the .tavro", false, { "Could not make Long.tavro: stopped" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kept.deleteRecursively();
        auto options = internalOptions (out, { longSong });
        options.keepWav = c.keepWav;
        options.flac = true;
        RenderJob job (nullptr, std::move (options));
        // Requested before the first poll, so the stop does not depend on catching the job in an
        // early phase.
        if (juce::String (c.stopAt).isEmpty())
            job.requestStop();
        // The request is repeated on each poll that finds the phase, so requestStop has to bear
        // being called many times.
        const auto s = waitFor (job, [&] (const RenderStatus& now) { if (now.phase == c.stopAt) job.requestStop(); });

        EXPECT_TRUE (s.stopped);
        EXPECT_EQ (s.phase, "Stopped");
        EXPECT_EQ (s.error, "");
        EXPECT_EQ (lines (s.log), c.log);
        EXPECT_FALSE (out.getChildFile ("Long.tavro").exists());
        EXPECT_FALSE (kept.exists()) << "a folder the job made is removed when it is empty";
    }
}

TEST_F (Job, ASongWithoutBoundIsSkippedWithoutTakingMemory)
{
    // One note, then an end of track at the largest delta a file can hold.
    MidiFileBuilder b;
    // 0x0FFFFFFF is 268435455 ticks. At 960 ticks a second that is about 279620 s or 77 hours, far
    // over the 60 minute limit, in a file of a few bytes.
    note (b.track(), 0, 9, 36, 480).endOfTrack (0x0FFFFFFF);
    const auto huge = write (b, "Huge.mid");

    const auto estimate = estimateRender ({ huge }, false, true);
    EXPECT_EQ (estimate.songs, 0);
    EXPECT_EQ (lines (estimate.notes), (std::vector<juce::String> { "Huge.mid is longer than 60 minutes and is skipped." }));

    // ru_maxrss is the highest memory use of the process so far and does not fall again. The
    // difference below is therefore the growth of that peak, which also catches memory that was
    // freed before the job ended.
    const auto peakKilobytes = []
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const auto before = peakKilobytes();
    const auto s = render (internalOptions (out, { huge }));
    EXPECT_EQ (lines (s.log), (std::vector<juce::String> { "Skipped Huge.mid: longer than 60 minutes." }));
    EXPECT_LT (peakKilobytes() - before, 200 * 1024) << "kilobytes";

    // With demo only 30 seconds are held: it renders.
    auto options = internalOptions (out, { huge });
    options.demo = true;
    const auto demo = render (std::move (options));
    EXPECT_EQ (demo.songCount, 1);
    EXPECT_TRUE (out.getChildFile ("Huge (demo 30s).tavro").exists());
}

TEST_F (Job, TheEstimateCountsPassesAndNamesSkippedFiles)
{
    const auto a = write (drumsAndBass (3.0).file(), "A.mid");
    const auto silent = write (Score().volume (0, 0, 100).file(), "Silent.mid");
    const auto garbage = root.getChildFile ("Garbage.kar");
    garbage.replaceWithText ("no");

    const auto internal = estimateRender ({ a, silent, garbage }, false, true);
    EXPECT_EQ (internal.songs, 1);
    EXPECT_EQ (internal.passes, 2);
    // Two passes of 2.9 s plus a 2 s tail make 9.8 s, and a fifteenth of that is about 0.65 s.
    EXPECT_NEAR (internal.seconds, (2.9 + 2) * 2 / 15, 1e-9);
    EXPECT_EQ (lines (internal.notes), (std::vector<juce::String> { "Silent.mid has no notes and is skipped.", "Garbage.kar cannot be read." }));

    const auto external = estimateRender ({ a }, false, false);
    // An external render is not divided by 15, as it runs in real time: (2.9 + 4.6) * 2 = 15 s.
    EXPECT_NEAR (external.seconds, (2.9 + 4.6) * 2, 1e-9);
}

TEST_F (Job, AnExternalRenderCountsItsPassesAndFailsWithoutAnEngine)
{
    const auto a = write (drumsAndBass (3.0).file(), "A.mid");
    auto options = internalOptions (out, { a });
    options.internal = false;
    options.delayMs = 12.5;
    std::vector<juce::String> phases;
    // The null argument is harmless to an internal render, but an external one needs the audio
    // device behind it and fails in its first pass.
    RenderJob job (nullptr, std::move (options));
    const auto s = waitFor (job, [&] (const RenderStatus& now) { phases.push_back (now.phase); });

    // The additions 0.6, 3 and 1 sum to the 4.6 s per pass of the estimate, so job and estimate
    // agree on 15 s. Change them together.
    EXPECT_NEAR (s.totalSeconds, (2.9 + 0.6 + 3 + 1) * 2, 1e-9);
    // Still the first of two passes: after a failed pass the song's other passes are not begun.
    EXPECT_EQ (s.passName, "1 drums");
    EXPECT_EQ (s.error, "There is no audio device. Choose one in Settings > Audio.");
    EXPECT_EQ (lines (s.log), (std::vector<juce::String> { "Stopped on A: " + s.error }));
    EXPECT_EQ (s.phase, "Done");
    EXPECT_FALSE (out.getChildFile ("A.tavro").exists());
    for (const auto& p : phases)
        EXPECT_TRUE (p.isEmpty() || p == "Recording") << p;
}
