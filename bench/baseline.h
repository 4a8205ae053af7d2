// Timing of the baselines that benchmarks report their ratios against
// (memcpy or memset of the same bytes, one plain sweep of the same data).
#pragma once

#include <algorithm>
#include <chrono>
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

}  // namespace benchbase
