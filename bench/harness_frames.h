#pragma once
// Timing UI frames in the headless harness for the panel benchmarks: the best and the median of many.

#include "measure.h"

#include <qz/ui/testing/harness.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace qz::bench {

struct FrameFigures {
    double best, median;  // milliseconds
};

// The best and the median of `ms` (not empty), which it sorts.
inline FrameFigures best_and_median(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// `frames` harness frames after five that settle column widths and popups.
inline FrameFigures harness_frames(ui::testing::UiHarness& h, int frames) {
    h.frames(5);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) ms.push_back(time_of([&] { h.frame(); }) * 1e3);
    return best_and_median(ms);
}

inline void report_frames(const char* what, FrameFigures f, double budget) {
    fmt::print("  {:<52} best {:6.3f} ms, median {:6.3f} ms (budget {} ms)\n", what, f.best, f.median, budget);
}

}  // namespace qz::bench
