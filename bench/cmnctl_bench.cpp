// Common controls against the work they stand on, timed in the same run:
// - a two-line label in the 61-px font repainted, reported as "vs_textbox",
//   its time relative to bmpfont::DrawTextBox drawing the same text alone
//   (1.0: the label adds nothing to the text drawing);
// - a cached generated image, reported as "first_vs_cached", how many times
//   longer the first request (drawing the arrow) takes than a cached one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "cmnctl/genimg.h"
#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "gfx/bmpfont.h"
#include "linux/linuxgfx.h"

namespace {

using clk = std::chrono::steady_clock;

// The median of 101 timed runs of fn.
template <class F>
double Median(F fn) {
  std::vector<double> runs;
  for (int i = 0; i < 101; ++i) {
    auto t0 = clk::now();
    fn();
    runs.push_back(std::chrono::duration<double>(clk::now() - t0).count());
  }
  std::nth_element(runs.begin(), runs.begin() + 50, runs.end());
  return runs[50];
}

// The seconds per iteration of the benchmark loop running fn.
template <class F>
double Loop(benchmark::State& state, F fn) {
  auto t0 = clk::now();
  for (auto _ : state) fn();
  return std::chrono::duration<double>(clk::now() - t0).count() /
         double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

const wchar_t kText[] = L"Rinse the nozzle\nbefore the next pour";

void BM_LabelRepaint(benchmark::State& state) {
  cmnctl::screenman sm(vScreenMetrics, 5);
  cmnctl::txtlabel label(&sm, 0, nullptr);
  label.SetFont(vFont61);
  label.SetRect({0, 0, 400, 80});
  label.SetText(widestr(kText));
  gfxdc dc(400, 80);
  rect screen{0, 0, 400, 80};

  auto repaint = [&] {
    label.Draw(dc, screen, nullptr);
    benchmark::DoNotOptimize(dc.GetPixels());
  };
  Loop(state, repaint);
  const double perRepaint = Median(repaint);
  // The label draws from (0, y-centre) over its width: the same lines.
  const double textAlone = Median([&] {
    rect box;
    dc.SetPenColor(0xFF000000);
    bmpfont::DrawTextBox(&box, &dc, 0, 39, 400, 32, kText, vFont61);
    benchmark::DoNotOptimize(dc.GetPixels());
  });
  state.counters["vs_textbox"] = perRepaint / textAlone;
  state.counters["textbox_us"] = textAlone * 1e6;
}
BENCHMARK(BM_LabelRepaint);

void BM_GenImgCached(benchmark::State& state) {
  screenmetrics record = vScreenMetrics;
  genimg::Get(0, 0, &record);
  auto cachedGet = [&] { benchmark::DoNotOptimize(&genimg::Get(0, 0, &record)); };
  const double cached = Loop(state, cachedGet);
  const double first = Median([&] {
    genimg::Release(&record);
    benchmark::DoNotOptimize(&genimg::Get(0, 0, &record));
  });
  genimg::Release(&record);
  state.counters["first_vs_cached"] = first / cached;
  state.counters["first_us"] = first * 1e6;
}
BENCHMARK(BM_GenImgCached);

}  // namespace
