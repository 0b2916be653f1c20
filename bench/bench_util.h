#pragma once
// Small helpers for the benchmarks: a clock, repeated runs, medians, and a
// line of output per figure ("name: value unit (floor ..., ratio ...)").

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pelmo::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// The median wall time of `runs` calls, in seconds.
inline double timeMedian(int runs, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(secondsSince(start));
    }
    return median(times);
}

inline void report(const std::string& name, double value, const char* unit, const std::string& note = {})
{
    std::printf("%-58s %10.3f %s%s%s\n", name.c_str(), value, unit, note.empty() ? "" : "   ", note.c_str());
    std::fflush(stdout);
}

inline void reportRatio(const std::string& name, double value, double floor, const char* unit, const char* aim)
{
    char note[160];
    std::snprintf(note, sizeof note, "(floor %.3f %s, ratio %.2fx, aim %s)", floor, unit, floor > 0 ? value / floor : 0.0, aim);
    report(name, value, unit, note);
}

} // namespace pelmo::bench
