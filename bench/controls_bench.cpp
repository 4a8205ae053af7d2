// The application controls' pixel work and the sprite-sheet decoder. Each
// benchmark reports "ratio": its time per run over the time of its baseline,
// measured in the same run (goal in brackets):
// - the grey and the tinted canvas of a 300 x 300 image over memcpy of the
//   image's bytes (at most 4);
// - decoding a 2048 x 2048 sprite sheet (spriteframes::Load without the
//   library lookup) over one GetPixel sweep of its marker line (at most 2).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "baseline.h"
#include "controls/flexibtn.h"
#include "linux/linuxgfx.h"
#include "pages/spriteframes.h"

namespace {

using benchbase::Median;

void Ratio(benchmark::State& state, double baselineSeconds) {
  state.counters["ratio"] = benchmark::Counter(baselineSeconds * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

double BrandMemcpySeconds() {
  static double s = [] {
    const size_t bytes = size_t{kBrand} * kBrand * 4;
    std::vector<uint32_t> dst(size_t{kBrand} * kBrand);
    const uint32_t* src = Brand().GetPixels();
    return Median([&] {
      memcpy(dst.data(), src, bytes);
      benchmark::DoNotOptimize(dst.data());
    });
  }();
  return s;
}

void BM_GreyCanvas(benchmark::State& state) {
  gfxdc canvas;
  for (auto _ : state) {
    flexibtn::BuildGrey(&canvas, Brand());
    benchmark::DoNotOptimize(canvas.GetPixels());
  }
  Ratio(state, BrandMemcpySeconds());
}
BENCHMARK(BM_GreyCanvas);

void BM_TintedCanvas(benchmark::State& state) {
  gfxdc canvas;
  for (auto _ : state) {
    flexibtn::BuildTint(&canvas, Brand(), 0xFF9BFF5Eu, GFXMULTIPLY);
    benchmark::DoNotOptimize(canvas.GetPixels());
  }
  Ratio(state, BrandMemcpySeconds());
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
  const double sweep = Median([&] {
    uint32_t sum = 0;
    for (int32_t y = 0; y < kSheet; ++y) sum += sheet.GetPixel(kSheet - 1, y);
    benchmark::DoNotOptimize(sum);
  });
  spriteframes frames;
  for (auto _ : state) {
    frames.Decode(sheet, 2);
    benchmark::DoNotOptimize(frames.GetCount());
  }
  Ratio(state, sweep);
}
BENCHMARK(BM_SpriteSheetDecode);

}  // namespace
