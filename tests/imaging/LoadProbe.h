#pragma once

#include <cstdio>
#include <sstream>
#include <string>

// One load in a child process (imaging_load_probe, built beside the tests), its peak memory
// measured apart from the test's own.
struct Probe {
    bool ran = false;
    bool ok = false;
    int width = 0, height = 0;
    long peakKb = 0;
    std::string message;
};

// Loads `file` as the grid (mode "thumb") or the build ("full") does, with the decode limit set
// to `budgetMb` when it is above 0.
inline Probe probe(const std::string& mode, const std::string& file, int budgetMb = 0) {
    Probe p;
    std::string command = std::string(TW_LOAD_PROBE) + " " + mode + " '" + file + "'";
    if (budgetMb > 0) command += " " + std::to_string(budgetMb);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return p;
    std::string text;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    p.ran = ::pclose(pipe) == 0;
    std::istringstream in(text);
    int ok = 0, fullW = 0, fullH = 0;
    in >> ok >> p.width >> p.height >> fullW >> fullH >> p.peakKb;
    p.ok = ok == 1;
    in.ignore(1);
    std::getline(in, p.message);
    return p;
}
