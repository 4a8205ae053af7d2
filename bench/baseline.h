// Timing of the baselines that benchmarks report their ratios against
// (memcpy or memset of the same bytes, one plain sweep of the same data).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace benchbase {

// The middle value of an odd count (the upper middle of an even one).
inline double MiddleOf(std::vector<double> v) {
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Seconds of the median of 101 runs of fn.
template <class F>
double Median(F fn) {
  std::vector<double> runs;
  for (int i = 0; i < 101; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return MiddleOf(std::move(runs));
}

// Medians in seconds of work and baseline, timed in turns (runs of each), so
// a machine whose load changes meanwhile weighs on both alike; an untimed
// step before each run of either (work that changes what it runs on puts it
// back first).
struct turns {
  double work;
  double baseline;
};
template <class PW, class W, class PB, class B>
turns InTurns(PW prepareWork, W work, PB prepareBaseline, B baseline, int runs) {
  std::vector<double> w, b;
  auto seconds = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    prepareBaseline();
    auto t0 = std::chrono::steady_clock::now();
    baseline();
    b.push_back(seconds(t0));
    prepareWork();
    t0 = std::chrono::steady_clock::now();
    work();
    w.push_back(seconds(t0));
  }
  return {MiddleOf(std::move(w)), MiddleOf(std::move(b))};
}

template <class W, class B>
turns InTurns(W work, B baseline, int runs = 301) {
  auto none = [] {};
  return InTurns(none, work, none, baseline, runs);
}

}  // namespace benchbase
