// The render benchmark's measuring tool, run by bench/render-compare.sh:
//   job SF2 OUT MIDI [parallel]  one internal render job, timed per pass and for packaging
//   flac WAV FLAC          TavroBuilder::convertToFlac of one file, timed
//   pack FOLDER TARGET     planFolder and build without FLAC (peak memory under GNU time)
//   plan MIDI              the song's length and families
// Prints key=value pairs on one line.

#include "render/RenderJob.h"
#include "render/RenderScan.h"
#include "render/TavroBuilder.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
    double now()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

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

        const auto scanned = ScannedSong::scan (options.files[0], false);
        const double start = now();
        RenderJob renderJob (nullptr, std::move (options));

        double passStart = 0, packStart = 0, end = 0;
        juce::String pass;
        std::vector<std::pair<juce::String, double>> passes;
        for (;;)
        {
            const auto s = renderJob.getStatus();
            const double t = now();
            if (s.phase == "Rendering" && s.passName != pass)
            {
                if (pass.isNotEmpty())
                    passes.push_back ({ pass, t - passStart });
                pass = s.passName;
                passStart = t;
            }
            if (s.phase == "Making the .tavro" && packStart == 0)
            {
                passes.push_back ({ pass, t - passStart });
                packStart = t;
            }
            if (s.finished)
            {
                end = t;
                if (! s.error.isEmpty() || s.log.size() != 1 || ! s.log[0].startsWith ("Created "))
                {
                    std::cerr << "render-bench: " << s.log.joinIntoString ("\n") << s.error << std::endl;
                    return 1;
                }
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        const double songSeconds = scanned.plan.durationSeconds + 2.0;
        std::cout << "job_seconds=" << end - start << " pack_seconds=" << end - packStart
                  << " passes_seconds=" << packStart - start << " song_seconds=" << songSeconds
                  << " families=" << scanned.families;
        for (const auto& [name, seconds] : passes)
            std::cout << " pass_" << name.replaceCharacter (' ', '_') << "=" << seconds;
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

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "job")
        return job (argc, argv);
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
    std::cerr << "usage: render_bench_tool job SF2 OUT MIDI | flac WAV FLAC | pack FOLDER TARGET | plan MIDI" << std::endl;
    return 2;
}
