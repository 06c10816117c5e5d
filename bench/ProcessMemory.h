#pragma once

#include <fstream>
#include <string>

// This process's memory, for the benchmarks: a field of /proc/self/status in kB (VmRSS: now,
// VmHWM: peak), and a new peak started at the present resident size.
namespace bench {

inline long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
