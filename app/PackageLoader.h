#pragma once

// Not yet built: the thread that opens a song package for the main window.
// This stand-in carries only the progress record that the loading overlay reads.

#include <atomic>

/** Not yet built: never started; its progress stays at zero. */
class PackageLoader
{
public:
    /** What the loader reports while it opens a package; written by its thread. */
    struct Progress
    {
        std::atomic<float> value { 0.0f };     // 0..1
        std::atomic<int> stemsDone { 0 };
        std::atomic<int> stemsTotal { 0 };
    };

    Progress progress;
};
