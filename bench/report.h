#pragma once
// What the meeting-screen bench programs share: their one-line JSON error report, the
// process's CPU time and the median of a run's figures.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Bench {

// Prints {"error": what} for scripts/bench and returns the program's failure status.
inline int Fail(const std::string& what) {
    std::printf("{\"error\":\"%s\"}\n", what.c_str());
    std::fflush(stdout);
    return 1;
}

// User and system CPU time of the whole process, in seconds.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 0 for no values.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace Bench
