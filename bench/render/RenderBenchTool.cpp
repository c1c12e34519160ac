// The render benchmark's measuring tool, run by bench/render-compare.sh:
//   job SF2 OUT MIDI       one internal render job: its passes and its packaging, timed
//   passes SF2 MIDI        each family's pass alone on one thread, timed
//   flac WAV FLAC          TavroBuilder::convertToFlac of one file, timed
//   pack FOLDER TARGET     planFolder and build without FLAC (peak memory under GNU time)
//   plan MIDI              the song's length and families
// Prints key=value pairs on one line.

#include "engine/Mixer.h"
#include "render/RenderJob.h"
#include "render/RenderNames.h"
#include "render/RenderScan.h"
#include "render/TavroBuilder.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
    // Seconds on the monotonic clock, so a change of the system time can't distort a measurement.
    // The zero point is arbitrary: only the difference of two calls means something.
    double now()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Times one job from the outside by polling its status. Passes last from construction until
    // the packaging phase is first seen, and packaging from there until the job is finished.
    // Returns 2 when arguments are missing and 1 when the job fails; arguments after MIDI are
    // ignored.
    int job (int argc, char** argv)
    {
        if (argc < 5)
            return 2;

        RenderOptions options;
        options.internal = true;
        options.flac = true;
        options.soundFontPath = argv[2];
        options.folder = juce::File (argv[3]);
        options.files = { juce::File (argv[4]) };
        options.folder.createDirectory();

        // Scanned before the clock starts, so this scan is not part of job_seconds, and before
        // options is moved into the job. It supplies the length and families printed at the end.
        const auto scanned = ScannedSong::scan (options.files[0], false);
        const double start = now();
        RenderJob renderJob (nullptr, std::move (options));

        double packStart = 0, end = 0;
        for (;;)
        {
            // One copy of the status per round, so phase, finished, error and log are all judged
            // from the same answer.
            const auto s = renderJob.getStatus();
            const double t = now();
            // Zero means the phase has not been seen yet, so only its first sighting is stamped.
            // Both parts share this stamp and add up to the whole: start 10, packStart 14 and end
            // 15 give 4 s of passes, 1 s of packaging and 5 s for the job.
            if (s.phase == "Making the .tavro" && packStart == 0)
                packStart = t;
            if (s.finished)
            {
                end = t;
                // One input file must leave exactly one log line, starting with "Created ", and no
                // error. Otherwise the log goes to stderr and no figures reach stdout.
                if (! s.error.isEmpty() || s.log.size() != 1 || ! s.log[0].startsWith ("Created "))
                {
                    std::cerr << "render-bench: " << s.log.joinIntoString ("\n") << s.error << std::endl;
                    return 1;
                }
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        // The same two seconds are added in passes, so song_seconds agrees between the two
        // commands; the plan command prints the duration without them.
        const double songSeconds = scanned.plan.durationSeconds + 2.0;
        std::cout << "job_seconds=" << end - start << " pack_seconds=" << end - packStart
                  << " passes_seconds=" << packStart - start << " song_seconds=" << songSeconds
                  << " families=" << scanned.families << std::endl;
        return 0;
    }

    /** Each family's pass alone on one thread, as the job plays it. */
    int passes (char** argv)
    {
        const auto scanned = ScannedSong::scan (juce::File (argv[3]), false);
        // Leaves before the song is dereferenced below, which is only done for a song that is to
        // be rendered.
        if (scanned.outcome != ScannedSong::Outcome::render)
            return 1;
        // Chosen once, outside the timed spans; each family's song is then cut from the same
        // selection.
        const auto selection = RenderPlan::selectEvents (*scanned.song);
        std::cout << "song_seconds=" << scanned.plan.durationSeconds + 2.0;

        for (int f = 0; f < RenderPlan::familyCount; ++f)
        {
            // A family without notes gets no pass and no pass_ key in the output.
            if (scanned.plan.noteCounts[f] == 0)
                continue;
            // A fresh Mixer per family carries no state over from the previous pass. The SoundFont
            // is loaded before the clock starts, so loading is not counted.
            Mixer m;
            std::string error;
            m.loadSoundFont (argv[2], error);
            const double start = now();
            m.setSong (songOfPart (*scanned.song, selection, f));
            m.play();
            std::vector<float> left, right;
            // Whole blocks are appended, so the last one may run past the song's end; the extra
            // 1024 leaves room for it without reallocating inside the timed span. A length of 2500
            // takes three blocks, 3072 samples, against 3524 reserved.
            left.reserve ((size_t) m.getLengthInSamples() + 1024);
            right.reserve ((size_t) m.getLengthInSamples() + 1024);
            float l[1024], r[1024];
            float* outputs[] = { l, r };
            while (m.isPlaying())
            {
                m.render (outputs, 2, 1024, nullptr);
                left.insert (left.end(), l, l + 1024);
                right.insert (right.end(), r, r + 1024);
            }
            // Underscores for spaces keep each key=value pair a single word for whatever splits
            // the line at spaces.
            std::cout << " pass_" << RenderNames::familyLabel (f).replaceCharacter (' ', '_') << "=" << now() - start;
        }
        std::cout << std::endl;
        return 0;
    }

    int flac (char** argv)
    {
        juce::String error;
        const double start = now();
        if (! TavroBuilder::convertToFlac (juce::File (argv[2]), juce::File (argv[3]), nullptr, error))
        {
            std::cerr << error << std::endl;
            return 1;
        }
        std::cout << "seconds=" << now() - start << " bytes=" << juce::File (argv[3]).getSize() << std::endl;
        return 0;
    }

    int pack (char** argv)
    {
        const double start = now();
        // The folder is planned inside the timed span, so seconds covers planning as well as
        // building.
        const auto result = TavroBuilder::build (TavroBuilder::planFolder (juce::File (argv[2])), false, juce::File (argv[3]), nullptr);
        if (! result.ok)
        {
            std::cerr << result.message << std::endl;
            return 1;
        }
        std::cout << "seconds=" << now() - start << " bytes=" << result.sizeBytes << std::endl;
        return 0;
    }
}

// Dispatches on the first argument. The counts include the program name and the command, so
// "passes SF2 MIDI" makes 4. A wrong count or an unknown or absent command falls through to the
// usage text and status 2; job checks its own count.
int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "job")
        return job (argc, argv);
    if (command == "passes" && argc == 4)
        return passes (argv);
    if (command == "flac" && argc == 4)
        return flac (argv);
    if (command == "pack" && argc == 4)
        return pack (argv);
    if (command == "plan" && argc == 3)
    {
        const auto scanned = ScannedSong::scan (juce::File (argv[2]), false);
        std::cout << "seconds=" << scanned.plan.durationSeconds << " families=" << scanned.families << std::endl;
        return 0;
    }
    std::cerr << "usage: render_bench_tool job SF2 OUT MIDI | passes SF2 MIDI | flac WAV FLAC | pack FOLDER TARGET | plan MIDI" << std::endl;
    return 2;
}
