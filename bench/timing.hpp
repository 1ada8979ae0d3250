#pragma once
// Shared by the benchmarks: the median wall time of repeated runs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace quorvane::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline double median_ms(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(ms_since(start));
    }
    return median_of(std::move(times));
}

}  // namespace quorvane::bench
