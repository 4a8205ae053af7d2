// Timing of the baselines that benchmarks report their ratios against
// (memcpy or memset of the same bytes, one plain sweep of the same data).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace benchbase {

// Seconds of the median of 101 runs of fn.
template <class F>
double Median(F fn) {
  std::vector<double> runs;
  for (int i = 0; i < 101; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(runs.begin(), runs.begin() + 50, runs.end());
  return runs[50];
}

// Medians in seconds of work and baseline, timed in turns (runs of each), so
// a machine whose load changes meanwhile weighs on both alike.
struct turns {
  double work;
  double baseline;
};
template <class W, class B>
turns InTurns(W work, B baseline, int runs = 301) {
  std::vector<double> w, b;
  auto seconds = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    baseline();
    b.push_back(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    work();
    w.push_back(seconds(t0));
  }
  const auto mid = static_cast<std::ptrdiff_t>(runs / 2);
  std::nth_element(w.begin(), w.begin() + mid, w.end());
  std::nth_element(b.begin(), b.begin() + mid, b.end());
  return {w[static_cast<size_t>(mid)], b[static_cast<size_t>(mid)]};
}

}  // namespace benchbase
