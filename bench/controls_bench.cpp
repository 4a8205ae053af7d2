// The application controls' pixel work and the sprite-sheet decoder. Each
// benchmark reports "ratio": the median time of its work over the median time
// of its baseline, the two timed in turns in the same run, so a machine whose
// load changes meanwhile weighs on both alike. The goals:
// - the grey and the tinted canvas of a 300 x 300 image over memcpy of the
//   image's bytes (at most 4);
// - decoding a 2048 x 2048 sprite sheet (spriteframes::Load without the
//   library lookup) over one GetPixel sweep of its marker line (at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "baseline.h"
#include "controls/flexibtn.h"
#include "linux/linuxgfx.h"
#include "pages/spriteframes.h"

namespace {

// Runs work as the benchmark's loop, then times work and baseline in turns
// and reports the ratio of their medians.
template <class W, class B>
void Ratio(benchmark::State& state, W work, B baseline) {
  for (auto _ : state) work();
  const benchbase::turns t = benchbase::InTurns(work, baseline);
  state.counters["ratio"] = t.work / t.baseline;
}

constexpr int32_t kBrand = 300;

// A brand picture: opaque with soft transparent corners.
const gfxdc& Brand() {
  static gfxdc img = [] {
    gfxdc dc;
    dc.Create(kBrand, kBrand);
    for (int32_t y = 0; y < kBrand; ++y)
      for (int32_t x = 0; x < kBrand; ++x) {
        const uint32_t a = (x + y < 40 || x + y > 2 * kBrand - 40) ? 0x40u : 0xFFu;
        dc.PutPixel(x, y, a << 24 | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 | 0x5A);
      }
    return dc;
  }();
  return img;
}

// memcpy of the brand picture's bytes.
struct brandcopy {
  std::vector<uint32_t> dst = std::vector<uint32_t>(size_t{kBrand} * kBrand);
  void operator()() {
    memcpy(dst.data(), Brand().GetPixels(), dst.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(dst.data());
  }
};

void BM_GreyCanvas(benchmark::State& state) {
  gfxdc canvas;
  Ratio(
      state,
      [&] {
        flexibtn::BuildGrey(&canvas, Brand());
        benchmark::DoNotOptimize(canvas.GetPixels());
      },
      brandcopy());
}
BENCHMARK(BM_GreyCanvas);

void BM_TintedCanvas(benchmark::State& state) {
  gfxdc canvas;
  Ratio(
      state,
      [&] {
        flexibtn::BuildTint(&canvas, Brand(), 0xFF9BFF5Eu, GFXMULTIPLY);
        benchmark::DoNotOptimize(canvas.GetPixels());
      },
      brandcopy());
}
BENCHMARK(BM_TintedCanvas);

constexpr int32_t kSheet = 2048;

// A sheet with its marker line down the right edge (orientation 2, the home
// page's): frames of 16 rows each, numbers in every run.
const gfxdc& Sheet() {
  static gfxdc sheet = [] {
    gfxdc dc;
    dc.Create(kSheet, kSheet);
    rect all{0, 0, kSheet, kSheet};
    dc.SetFillColorMode(0xFF202020u, GFXMOV);
    dc.FillRect(all);
    for (int32_t y = 0; y < kSheet; ++y) {
      const uint32_t red = (y / 16) % 2 ? 0 : 0x800000u;
      const uint32_t bits = ((y * 2654435761u) >> 7) & 0x8080u;
      dc.PutPixel(kSheet - 1, y, 0xFF000000u | red | bits);
    }
    return dc;
  }();
  return sheet;
}

void BM_SpriteSheetDecode(benchmark::State& state) {
  const gfxdc& sheet = Sheet();
  spriteframes frames;
  Ratio(
      state,
      [&] {
        frames.Decode(sheet, 2);
        benchmark::DoNotOptimize(frames.GetCount());
      },
      [&] {
        uint32_t sum = 0;
        for (int32_t y = 0; y < kSheet; ++y) sum += sheet.GetPixel(kSheet - 1, y);
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(BM_SpriteSheetDecode);

}  // namespace
