// Text drawing and glyph lookup. Drawing benchmarks report "speed" relative to
// memcpy of the text box's pixel bytes, timed in the same run (1.0 is as fast
// as copying the box once); lookups report "speed" relative to a scan of the
// range records in order, also timed in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/bmpfont.h"
#include "gfx/gfxdc.h"

namespace {

class benchdc : public gfxdc_sw {
 public:
  using gfxdc_sw::gfxdc_sw;
  void Finish() override {}
};

template <class F>
double Fastest(F fn) {
  double best = 1e9;
  for (int i = 0; i < 200; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  return Fastest([&] {
    memcpy(a.data(), b.data(), bytes);
    benchmark::DoNotOptimize(a.data());
  });
}

void Relative(benchmark::State& state, double baseline) {
  state.counters["speed"] = benchmark::Counter(baseline * double(state.iterations()), benchmark::Counter::kIsRate);
}

// 40 characters of Latin text.
const wchar_t kLine[] = L"Cola Zero 0,5 l  Limonade \u00C9t\u00E9 2,50 \u20AC";

std::wstring Paragraph() {
  std::wstring s;
  const wchar_t* words[] = {L"Bitte", L"w\u00E4hlen", L"Sie", L"ein", L"Getr\u00E4nk", L"\uD55C\uAE00", L"und",
                            L"halten", L"Sie", L"die", L"Taste", L"gedr\u00FCckt,"};
  for (size_t i = 0; s.size() < 500; ++i) s += std::wstring(words[i % 12]) + L" ";
  s.resize(500);
  return s;
}

void DrawBench(benchmark::State& state, const bmpfont::fontdef* font, const std::wstring& text, int32_t width) {
  benchdc dc(1024, 768);
  dc.SetPenColor(0xFFFFFFFF);
  // 0 draws, 1 measures, 2 draws a quarter turn clockwise (the service
  // screens' text).
  const bool measureOnly = state.range(0) == 1;
  const uint32_t flags = state.range(0) == 2 ? 4 : 0;
  const int32_t x = flags ? 1000 : 10;
  rect box;
  for (auto _ : state) {
    if (width)
      bmpfont::DrawTextBox(&box, measureOnly ? nullptr : &dc, x, 10, width, flags, text.c_str(), font);
    else
      bmpfont::DrawText(&box, measureOnly ? nullptr : &dc, x, 10, flags, text.c_str(), font);
    benchmark::DoNotOptimize(dc.GetPixels());
  }
  Relative(state, MemcpySeconds(size_t(box.w) * size_t(box.h) * 4));
  state.counters["box_px"] = double(box.w) * box.h;
  state.SetLabel(measureOnly ? "measure" : flags ? "draw turned" : "draw");
}

void BM_Line40Font95(benchmark::State& state) { DrawBench(state, vFont95, kLine, 0); }
BENCHMARK(BM_Line40Font95)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

void BM_Wrapped500Font33(benchmark::State& state) { DrawBench(state, vFont33, Paragraph(), 600); }
BENCHMARK(BM_Wrapped500Font33)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

// Lookups over mixed Latin and Hangul text; arg 1 scans the records in order
// (the font record without its sorted flag).
std::vector<uint32_t> LookupText() {
  std::vector<uint32_t> cps;
  for (const wchar_t* p = kLine; *p; ++p) cps.push_back(uint32_t(*p));
  for (uint32_t c = 0xAC00; cps.size() < 200; c += 97) cps.push_back(c);
  return cps;
}

void Lookups(const bmpfont::fontdef* f, const std::vector<uint32_t>& cps) {
  uint16_t x, row;
  uint8_t w;
  int8_t bearing, gap;
  for (uint32_t c : cps) {
    bmpfont::GetGlyph(f, c, &x, &row, &w, &bearing, &gap);
    benchmark::DoNotOptimize(x);
  }
}

void BM_GlyphLookup(benchmark::State& state) {
  bmpfont::fontdef scan = *vFont95;
  scan.uFlags = 0;
  const bmpfont::fontdef* f = state.range(0) ? &scan : vFont95;
  const std::vector<uint32_t> cps = LookupText();
  const double baseline = Fastest([&] { Lookups(&scan, cps); });
  for (auto _ : state) Lookups(f, cps);
  Relative(state, baseline);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cps.size()));
  state.SetLabel(state.range(0) ? "scan" : "sorted");
}
BENCHMARK(BM_GlyphLookup)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
