// Drawing throughput on a full 1024 x 768 surface. Each benchmark reports
// "speed", its speed relative to memset (fills) or memcpy (blits, masks,
// blur) of the same pixel bytes, both baselines timed in the same run:
// 1.0 is as fast as the baseline, 0.25 takes four times as long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "baseline.h"
#include "blur.h"
#include "gfx/gfxdc.h"
#include "linux/linuxgfx.h"

namespace {

constexpr int32_t W = 1024, H = 768;
constexpr size_t kBytes = size_t{W} * H * 4;

class benchdc : public gfxdc_sw {
 public:
  using gfxdc_sw::gfxdc_sw;
  void Finish() override {}
};

using benchbase::Median;

std::vector<uint8_t>& BufA() {
  static std::vector<uint8_t> b(kBytes, 1);
  return b;
}
std::vector<uint8_t>& BufB() {
  static std::vector<uint8_t> b(kBytes, 2);
  return b;
}

double MemsetSeconds() {
  static double s = Median([] {
    memset(BufA().data(), 0x5A, kBytes);
    benchmark::DoNotOptimize(BufA().data());
  });
  return s;
}

double MemcpySeconds() {
  static double s = Median([] {
    memcpy(BufA().data(), BufB().data(), kBytes);
    benchmark::DoNotOptimize(BufA().data());
  });
  return s;
}

// Reports the speed relative to a baseline taking `baseline` seconds per run.
void Relative(benchmark::State& state, double baseline) {
  state.counters["speed"] = benchmark::Counter(baseline * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void Randomise(gfxdc_sw& dc, uint32_t seed, uint32_t alphaMask, uint32_t alphaSet) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < dc.GetHeight(); ++y)
    for (int32_t x = 0; x < dc.GetWidth(); ++x) dc.PutPixel(x, y, (rng() & alphaMask) | alphaSet);
}

// Anti-aliased artwork: mostly transparent or opaque, with soft edges.
void Artwork(gfxdc_sw& dc, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < dc.GetHeight(); ++y)
    for (int32_t x = 0; x < dc.GetWidth(); ++x) {
      uint32_t r = rng() % 10, a = r < 4 ? 0 : (r < 8 ? 255 : rng() & 255);
      dc.PutPixel(x, y, (rng() & 0xFFFFFF) | a << 24);
    }
}

void BM_Memset(benchmark::State& state) {
  for (auto _ : state) {
    memset(BufA().data(), 0x5A, kBytes);
    benchmark::DoNotOptimize(BufA().data());
  }
  Relative(state, MemsetSeconds());
}
BENCHMARK(BM_Memset)->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
  for (auto _ : state) {
    memcpy(BufA().data(), BufB().data(), kBytes);
    benchmark::DoNotOptimize(BufA().data());
  }
  Relative(state, MemcpySeconds());
}
BENCHMARK(BM_Memcpy)->UseRealTime();

void Fill(benchmark::State& state, uint32_t color, uint32_t mode) {
  benchdc dc(W, H);
  Randomise(dc, 1, 0xFFFFFF, 0xFF000000u);
  dc.SetFillColorMode(color, mode);
  for (auto _ : state) {
    rect r{0, 0, W, H};
    dc.FillRect(r);
    benchmark::DoNotOptimize(dc.GetPixels());
  }
  Relative(state, MemsetSeconds());
}
void BM_FillCopy(benchmark::State& state) { Fill(state, 0xFF336699, GFXMOV); }
void BM_FillSourceOver(benchmark::State& state) { Fill(state, 0x80336699, GFXBLEND); }
BENCHMARK(BM_FillCopy)->UseRealTime();
BENCHMARK(BM_FillSourceOver)->UseRealTime();

void Blit(benchmark::State& state, uint32_t op, uint8_t alpha, bool artwork, int32_t sw, int32_t sh,
          uint32_t alphaSet = 0) {
  benchdc src(sw, sh), dst(W, H);
  if (artwork)
    Artwork(src, 2);
  else
    Randomise(src, 2, 0xFFFFFFFF, alphaSet);
  Randomise(dst, 3, 0xFFFFFF, 0xFF000000u);
  for (auto _ : state) {
    rect s{0, 0, sw, sh}, d{0, 0, W, H};
    dst.Blit(op, &src, s, d, alpha);
    benchmark::DoNotOptimize(dst.GetPixels());
  }
  Relative(state, MemcpySeconds());
}
void BM_BlitCopy(benchmark::State& state) { Blit(state, GFXMOV, 255, false, W, H); }
void BM_BlitSourceOverArtwork(benchmark::State& state) { Blit(state, GFXBLEND, 255, true, W, H); }
void BM_BlitSourceOverRandomAlpha(benchmark::State& state) { Blit(state, GFXBLEND, 255, false, W, H); }
void BM_BlitSourceOverGlobalAlpha(benchmark::State& state) { Blit(state, GFXBLEND, 128, true, W, H); }
void BM_BlitQuarterTurn(benchmark::State& state) { Blit(state, GFXMOV | GFXROT90, 255, false, H, W); }
// Stretching is used for thumbnails of (opaque) pictures.
void BM_BlitStretchOpaque(benchmark::State& state) {
  Blit(state, GFXMOV | GFXSTRETCH, 255, false, W / 2 + 1, H / 2 + 1, 0xFF000000u);
}
BENCHMARK(BM_BlitCopy)->UseRealTime();
BENCHMARK(BM_BlitSourceOverArtwork)->UseRealTime();
BENCHMARK(BM_BlitSourceOverRandomAlpha)->UseRealTime();
BENCHMARK(BM_BlitSourceOverGlobalAlpha)->UseRealTime();
BENCHMARK(BM_BlitQuarterTurn)->UseRealTime();
BENCHMARK(BM_BlitStretchOpaque)->UseRealTime();

void BM_AlphaMask(benchmark::State& state) {
  benchdc dst(W, H);
  Randomise(dst, 4, 0xFFFFFF, 0xFF000000u);
  // Text-like coverage: mostly empty or full, some edges.
  std::vector<uint32_t> mask(size_t{W} / 8 * H);
  std::mt19937 rng(5);
  for (auto& word : mask) {
    uint32_t v = 0;
    for (int k = 0; k < 8; ++k) {
      uint32_t r = rng() % 10, c = r < 5 ? 0 : (r < 8 ? 4 : 1 + rng() % 3);
      v |= c << (4 * k);
    }
    word = v;
  }
  dst.SetPenColor(0xFFFFFFFF);
  for (auto _ : state) {
    dst.DrawAlphaMask(mask.data(), W / 8, {0, 0, W, H}, 0, 0);
    benchmark::DoNotOptimize(dst.GetPixels());
  }
  Relative(state, MemcpySeconds());
}
BENCHMARK(BM_AlphaMask)->UseRealTime();

void BM_Blur(benchmark::State& state) {
  gfxdc src(W, H), dst(W, H);
  Randomise(src, 6, 0xFFFFFFFF, 0);
  float sigma = float(state.range(0));
  rect r{0, 0, W, H};
  for (auto _ : state) {
    blur::Blur(&dst, &src, 0, 0, &r, sigma);
    benchmark::DoNotOptimize(dst.GetPixels());
  }
  Relative(state, MemcpySeconds());
}
BENCHMARK(BM_Blur)->Arg(1)->Arg(5)->Arg(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
