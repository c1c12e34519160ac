// One keystroke in the song search window over 10,000 titles, beside the
// word search alone in the same run. Run under a display
// (scripts/with-xvfb.sh build/bench/app/bench_app).

#include "app/search/SongSearchWindow.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Builds 20 setlists of 500 titles, 10,000 in all. The fixed seed gives the same titles on
    // every run, so timings can be compared.
    std::vector<SetlistSnapshot> tenThousandTitles()
    {
        const char* words[] = { "love", "night", "hello", "river", "fire", "dance", "heart", "road", "blue", "home" };
        std::vector<SetlistSnapshot> setlists (20);
        juce::Random random (7);
        for (size_t s = 0; s < setlists.size(); ++s)
        {
            setlists[s].name = "Setlist " + std::to_string (s + 1);
            for (int r = 0; r < 500; ++r)
            {
                std::string title;
                for (int w = 0; w < 3; ++w)
                    title += std::string (w ? " " : "") + words[random.nextInt (10)];
                // The row number makes the titles within a setlist distinct even when the same
                // three words come up again, as in "love night hello 42".
                setlists[s].titles.push_back (title + " " + std::to_string (r));
            }
        }
        return setlists;
    }

    // Built once, before main runs, and shared by both benchmarks so that they search the same
    // titles.
    const auto setlists = tenThousandTitles();

    void searchAlone (benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (searchSongs (setlists, "hello love", -1, 60));
    }

    void windowKeystroke (benchmark::State& state)
    {
        SongSearchContent content (true);
        std::vector<std::vector<juce::String>> files (setlists.size());
        for (size_t s = 0; s < setlists.size(); ++s)
            for (size_t r = 0; r < setlists[s].titles.size(); ++r)
                files[s].push_back ("/songs/" + juce::String ((int) s) + "/" + juce::String ((int) r) + ".mid");
        // This callback and the next return by value, so whenever the window asks for the lists,
        // copying 10,000 titles or paths is part of the measured time.
        content.getSetlists = [] { return setlists; };
        content.getFiles = [&files] { return files; };
        content.isPlaying = [] { return false; };
        // Set without a change message, so the text itself sets off no search; the loop calls the
        // refresh directly.
        content.searchField.setText ("hello love", false);
        for (auto _ : state)
        {
            content.refreshResults();
            benchmark::DoNotOptimize (content.results.data());
        }
    }
}

BENCHMARK (searchAlone)->Unit (benchmark::kMillisecond);
BENCHMARK (windowKeystroke)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // JUCE must be running before a benchmark creates a component, and has to outlive them all.
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
