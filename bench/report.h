#pragma once
// What the bench programs share: their one-line JSON error report, the
// process's CPU time, the median of a run's figures and their own X connection.

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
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

// An X connection of the program's own (to DISPLAY) that closes when it goes out of scope,
// on every return; null when there is no display.
struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, CloseDisplay>;
inline DisplayConnection OpenDisplay() { return DisplayConnection(XOpenDisplay(nullptr)); }

}  // namespace Bench
