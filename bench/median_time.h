// The median wall time of a piece of work over several runs, for the native
// benchmark programs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

inline double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The median of `runs` runs of `work`, each after `prepare` (not timed).
template <typename Prepare, typename Work>
double MedianTime(int runs, Prepare prepare, Work work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        prepare();
        const double start = Seconds();
        work();
        times.push_back(Seconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
