#pragma once

// This process's memory figures from /proc/self/status, for tests and
// benchmarks that watch memory come and go.

#include <fstream>
#include <string>

namespace tavro::test
{

/** A figure of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" the
    peak since the last reset); 0 when absent. */
inline long processMemoryKb (const std::string& key = "VmRSS:")
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::stol (line.substr (key.size()));

    return 0;
}

} // namespace tavro::test
