/*
 * Drives JACK's command-line tools to find the ports a program plays on and to take short
 * recordings from them. Port names from programOutputPorts go to record, which runs jack_rec,
 * waits for it and loads its WAV file into one vector of samples per port. The methods of
 * Recording and sounds then judge the take. When no ports appear or no take can be read, the
 * result is an empty list or a Recording without channels, so callers check before indexing.
 */
#pragma once

// What the tests that listen to the program on JACK share: the program's
// output ports as jack_lsp lists them, and a take of those ports recorded
// with jack_rec, with its levels per output.

#include "tests/app/window/HaveJack.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It hands the test's own environment to jack_rec.
extern char** environ;

namespace tavro::test
{
    // Returns standard output only. The exit status is dropped, and a pipe that cannot be opened
    // gives an empty string. Lines longer than the buffer arrive in pieces and are joined again.
    inline std::string commandOutput (const std::string& command)
    {
        std::string text;
        if (FILE* pipe = popen (command.c_str(), "r"))
        {
            char buffer[512];
            while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
                text += buffer;
            pclose (pipe);
        }
        return text;
    }

    /** The program's output ports in channel order, once its client has them. */
    inline std::vector<std::string> programOutputPorts (int wanted, int seconds = 60)
    {
        // "Client:out_2" yields the client's name and the number 2.
        const std::regex portName ("^(.+):out_([0-9]+)$");
        // Four looks a second, so 240 for the default of 60 seconds.
        for (int attempt = 0; attempt < seconds * 4; ++attempt)
        {
            // Sorted by number, which puts out_10 after out_2 where the order of names would not.
            // Ports with equal numbers share one place, so a single program should be playing.
            std::map<int, std::string> ports;
            std::istringstream lines (commandOutput ("jack_lsp 2>/dev/null"));
            for (std::string line; std::getline (lines, line);)
            {
                std::smatch m;
                if (std::regex_match (line, m, portName) && m[1] != "system" && m[1].str().rfind ("jack_rec", 0) != 0)
                    ports[std::stoi (m[2])] = line;
            }
            // May return more ports than wanted; a caller that needs exactly two takes the first
            // two.
            if ((int) ports.size() >= wanted)
            {
                std::vector<std::string> ordered;
                for (auto& [number, name] : ports)
                    ordered.push_back (name);
                return ordered;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
        }
        return {};
    }

    struct Recording
    {
        std::vector<std::vector<float>> channels;

        // The index must be below channels.size(). A channel without samples gives 0.
        float peak (size_t c) const
        {
            float p = 0.0f;
            for (float s : channels[c])
                p = std::max (p, std::abs (s));
            return p;
        }

        float rms (size_t c) const
        {
            double sum = 0.0;
            for (float s : channels[c])
                sum += (double) s * s;
            return channels[c].empty() ? 0.0f : (float) std::sqrt (sum / (double) channels[c].size());
        }

        /** The share of the channel's energy, where it sounds, that lies in a
            sine of this frequency (a whole number of samples a period). */
        double purity (size_t c, double frequency, double rate) const
        {
            const auto& x = channels[c];
            // Cuts the quiet samples, below 0.001, from both ends.
            size_t first = 0, last = x.size();
            while (first < last && std::abs (x[first]) < 1e-3f)
                ++first;
            while (last > first && std::abs (x[last - 1]) < 1e-3f)
                --last;
            first += (size_t) (rate / 10.0);   // past a gain ramp
            // At least a fifth of a second must remain, 9600 samples at 48000. Adding to first
            // avoids an unsigned underflow when the skip above went past last.
            if (last < first + (size_t) (rate / 5.0))
                return 0.0;
            const size_t period = (size_t) std::lround (rate / frequency);
            // Rounded down to whole periods, so that the sums do not depend on where the wave is
            // cut: 1000 Hz at 48000 has 48 samples a period, and 100 samples become 96.
            const size_t n = (last - first) / period * period;
            const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            double re = 0.0, im = 0.0, energy = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double s = x[first + i];
                re += s * std::cos (w * (double) i);
                im -= s * std::sin (w * (double) i);
                energy += s * s;
            }
            // A sine of amplitude A gives re² + im² = (A·n/2)² and energy A²·n/2, so the result is
            // 1 whatever its phase. Other content adds energy only and lowers it.
            return energy > 0.0 ? 2.0 * (re * re + im * im) / ((double) n * energy) : 0.0;
        }
    };

    /** Records the ports for a number of seconds with jack_rec. */
    inline Recording record (const std::vector<std::string>& ports, const std::filesystem::path& file, int seconds)
    {
        // Without this, a failed recording would leave the previous take to be read as the new
        // one.
        std::filesystem::remove (file);
        std::vector<std::string> args { "jack_rec", "-f", file.string(), "-d", std::to_string (seconds) };
        args.insert (args.end(), ports.begin(), ports.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        pid_t pid = 0;
        Recording result;
        if (posix_spawnp (&pid, "jack_rec", nullptr, nullptr, argv.data(), environ) != 0)
            return result;
        int status = 0;
        // Allows 30 seconds beyond the take itself: a take of 2 seconds is polled up to 640 times.
        for (int i = 0; i < (seconds + 30) * 20 && waitpid (pid, &status, WNOHANG) != pid; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        // Once reaped, the process no longer exists and the first test fails. Only one still
        // running after the wait is killed and collected.
        if (kill (pid, 0) == 0 && waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (juce::File (file.string())), true));
        if (reader == nullptr)
            return result;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            result.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        return result;
    }

    // The channel's existence is tested first, since rms does not check its index. The threshold
    // lies 60 dB below full scale.
    inline bool sounds (const Recording& r, size_t c)  { return c < r.channels.size() && r.rms (c) > 1e-3f; }
}
