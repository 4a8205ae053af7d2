// Frame timing shared by the drawing benchmarks: each reports "budget", the
// time of one frame as a fraction of the 10 ms frame period (1.0 uses all of
// it), and "vs_copy", that time relative to one memcpy of a whole 1024 x 768
// screen timed in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "baseline.h"

namespace framebudget {

// Standard output (trace and image-loader lines of the pages) goes to
// /dev/null while it lives, so the benchmark table stays readable.
struct quiet {
  int saved;
  quiet() {
    fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~quiet() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

constexpr int32_t W = 1024, H = 768;
constexpr double kFrameSeconds = 0.010;

// The median of 101 copies of the screen's bytes.
inline double MemcpyScreenSeconds() {
  static double s = [] {
    std::vector<uint8_t> a(size_t{W} * H * 4, 1), b(size_t{W} * H * 4, 2);
    return benchbase::Median([&] {
      memcpy(a.data(), b.data(), a.size());
      benchmark::DoNotOptimize(a.data());
    });
  }();
  return s;
}

// Times the frames of the loop itself, so the ratios are plain numbers.
template <class F>
void Frames(benchmark::State& state, F frame) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                    double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["budget"] = perFrame / kFrameSeconds;
  state.counters["vs_copy"] = perFrame / MemcpyScreenSeconds();
}

}  // namespace framebudget
