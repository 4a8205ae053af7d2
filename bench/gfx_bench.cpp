// Drawing throughput on a full 1024 x 768 surface. Each benchmark reports
// "speed", its speed relative to memset (fills) or memcpy (blits, masks,
// blur) of the same pixel bytes, both baselines timed in the same run:
// 1.0 is as fast as the baseline, 0.25 takes four times as long.
//
// Where the build has pixman, each pixel operation also reports "vs_pixman":
// its time over pixman's time for the same job on the same pixels, the two
// timed in turns in the same run (1.0 is as fast as pixman, below is
// faster). pixman works on premultiplied pixels, so it gets premultiplied
// copies of the same images; beside each benchmark is what pixman does.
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

#if defined(UI_HAVE_PIXMAN)
#include <pixman.h>
#endif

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

#if defined(UI_HAVE_PIXMAN)
// A straight-alpha word premultiplied (rounded as the library rounds).
uint32_t Premultiplied(uint32_t p) {
  const uint32_t a = p >> 24;
  auto ch = [a](uint32_t c) { return (c * a + 128 + ((c * a + 128) >> 8)) >> 8; };
  return a << 24 | ch((p >> 16) & 255) << 16 | ch((p >> 8) & 255) << 8 | ch(p & 255);
}

// A pixman image over a premultiplied copy of a context's pixels (or over
// the pixels themselves, for the destination of a fill).
struct pimage {
  std::vector<uint32_t> px;
  pixman_image_t* image = nullptr;
  pimage(const gfxdc_sw& dc, bool premultiply = true) : px(size_t(dc.GetWidth()) * size_t(dc.GetHeight())) {
    for (int32_t y = 0; y < dc.GetHeight(); ++y)
      for (int32_t x = 0; x < dc.GetWidth(); ++x) {
        const uint32_t p = dc.GetPixel(x, y);
        px[size_t(y) * size_t(dc.GetWidth()) + size_t(x)] = premultiply ? Premultiplied(p) : p;
      }
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, dc.GetWidth(), dc.GetHeight(), px.data(), dc.GetWidth() * 4);
  }
  ~pimage() { pixman_image_unref(image); }
  pimage(const pimage&) = delete;
  pimage& operator=(const pimage&) = delete;
};

pixman_image_t* Solid(uint32_t premultiplied) {
  const pixman_color_t c{uint16_t((premultiplied >> 16 & 255) * 257), uint16_t((premultiplied >> 8 & 255) * 257),
                         uint16_t((premultiplied & 255) * 257), uint16_t((premultiplied >> 24) * 257)};
  return pixman_image_create_solid_fill(&c);
}

// Sets the source's sampling for a destination of dw x dh pixels from a
// source of sw x sh: turned clockwise a quarter (destination (u, v) showing
// source (v, sh - 1 - u) at scale 1) or not, scaled to fit; filter as given.
void Sampling(pixman_image_t* src, int32_t sw, int32_t sh, int32_t dw, int32_t dh, bool quarter,
              pixman_filter_t filter) {
  auto fx = [](double v) { return pixman_double_to_fixed(v); };
  pixman_transform_t t;
  if (quarter)
    t = {{{0, fx(double(sw) / dh), 0}, {-fx(double(sh) / dw), 0, fx(sh)}, {0, 0, fx(1)}}};
  else
    t = {{{fx(double(sw) / dw), 0, 0}, {0, fx(double(sh) / dh), 0}, {0, 0, fx(1)}}};
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, filter, nullptr, 0);
}
#endif

// Reports vs_pixman: the time of ours over that of theirs, in turns, each
// after its prepare step (untimed). Without pixman in the build, nothing.
template <class PO, class O, class PT, class T>
void VsPixman(benchmark::State& state, PO prepareOurs, O ours, PT prepareTheirs, T theirs, int runs = 51) {
  const benchbase::turns t = benchbase::InTurns(prepareOurs, ours, prepareTheirs, theirs, runs);
  state.counters["vs_pixman"] = t.work / t.baseline;
}
template <class O, class T>
void VsPixman(benchmark::State& state, O ours, T theirs, int runs = 51) {
  auto none = [] {};
  VsPixman(state, none, ours, none, theirs, runs);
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

// pixman: a solid fill (copy) or a solid premultiplied colour over the
// destination.
void Fill(benchmark::State& state, uint32_t color, uint32_t mode) {
  benchdc dc(W, H);
  Randomise(dc, 1, 0xFFFFFF, 0xFF000000u);
  dc.SetFillColorMode(color, mode);
  auto ours = [&] {
    rect r{0, 0, W, H};
    dc.FillRect(r);
    benchmark::DoNotOptimize(dc.GetPixels());
  };
#if defined(UI_HAVE_PIXMAN)
  pimage dst(dc, false);
  pixman_image_t* solid = Solid(Premultiplied(color));
  VsPixman(state, ours, [&] {
    if (mode == GFXMOV)
      pixman_fill(dst.px.data(), W, 32, 0, 0, W, H, color);
    else
      pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst.image, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::DoNotOptimize(dst.px.data());
  });
  pixman_image_unref(solid);
#endif
  for (auto _ : state) ours();
  Relative(state, MemsetSeconds());
}
void BM_FillCopy(benchmark::State& state) { Fill(state, 0xFF336699, GFXMOV); }
void BM_FillSourceOver(benchmark::State& state) { Fill(state, 0x80336699, GFXBLEND); }
BENCHMARK(BM_FillCopy)->UseRealTime();
BENCHMARK(BM_FillSourceOver)->UseRealTime();

// How a blit's source and destination are made.
enum class pixels { random, artwork, opaque };
struct blitcase {
  uint32_t op;
  uint8_t alpha;
  pixels source;
  int32_t sw, sh;
  bool translucentDst = false;
};

// pixman: the premultiplied source composited with the same operation
// (SRC for copies, OVER for source-over, with a solid mask of the global
// alpha for faded blits), through a transform with the same turn and scale
// (bilinear where ours stretches, nearest for turns at scale 1, whose
// samples fall on the pixels).
void Blit(benchmark::State& state, const blitcase& c) {
  benchdc src(c.sw, c.sh), dst(W, H);
  if (c.source == pixels::artwork)
    Artwork(src, 2);
  else
    Randomise(src, 2, 0xFFFFFFFF, c.source == pixels::opaque ? 0xFF000000u : 0);
  if (c.translucentDst)
    Randomise(dst, 3, 0xFFFFFFFF, 0);
  else
    Randomise(dst, 3, 0xFFFFFF, 0xFF000000u);
  const std::vector<uint32_t> before(dst.GetPixels(), dst.GetPixels() + size_t{W} * H);
  auto ours = [&] {
    rect s{0, 0, c.sw, c.sh}, d{0, 0, W, H};
    dst.Blit(c.op, &src, s, d, c.alpha);
    benchmark::DoNotOptimize(dst.GetPixels());
  };
#if defined(UI_HAVE_PIXMAN)
  pimage from(src), to(dst);
  const std::vector<uint32_t> theirsBefore = to.px;
  const bool quarter = (c.op & GFXROT90) != 0, stretch = (c.op & GFXSTRETCH) != 0;
  const bool scaled = quarter ? c.sw != H || c.sh != W : c.sw != W || c.sh != H;
  if (quarter || stretch)
    Sampling(from.image, c.sw, c.sh, W, H, quarter, stretch && scaled ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST);
  pixman_image_t* mask = c.alpha == 255 ? nullptr : Solid(uint32_t(c.alpha) << 24);
  const pixman_op_t op = (c.op & 7) == GFXMOV ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  // A translucent destination is put back before each run (source-over
  // makes it more opaque each time).
  VsPixman(
      state, [&] { if (c.translucentDst) memcpy(dst.GetPixels(), before.data(), kBytes); }, ours,
      [&] { if (c.translucentDst) memcpy(to.px.data(), theirsBefore.data(), kBytes); },
      [&] {
        pixman_image_composite32(op, from.image, mask, to.image, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(to.px.data());
      });
  if (mask) pixman_image_unref(mask);
#endif
  for (auto _ : state) {
    if (c.translucentDst) {
      state.PauseTiming();
      memcpy(dst.GetPixels(), before.data(), kBytes);
      state.ResumeTiming();
    }
    ours();
  }
  Relative(state, MemcpySeconds());
}
void BM_BlitCopy(benchmark::State& state) { Blit(state, {GFXMOV, 255, pixels::random, W, H}); }
void BM_BlitSourceOverArtwork(benchmark::State& state) { Blit(state, {GFXBLEND, 255, pixels::artwork, W, H}); }
void BM_BlitSourceOverRandomAlpha(benchmark::State& state) { Blit(state, {GFXBLEND, 255, pixels::random, W, H}); }
void BM_BlitSourceOverTranslucent(benchmark::State& state) {
  Blit(state, {GFXBLEND, 255, pixels::artwork, W, H, true});
}
void BM_BlitSourceOverRandomOntoTranslucent(benchmark::State& state) {
  Blit(state, {GFXBLEND, 255, pixels::random, W, H, true});
}
void BM_BlitSourceOverGlobalAlpha(benchmark::State& state) { Blit(state, {GFXBLEND, 128, pixels::artwork, W, H}); }
// Into a surface whose rows are 4 KiB apart, as the screen's.
void BM_BlitQuarterTurn(benchmark::State& state) { Blit(state, {GFXMOV | GFXROT90, 255, pixels::random, H, W}); }
// Stretching is used for thumbnails of (opaque) pictures.
void BM_BlitStretchOpaque(benchmark::State& state) {
  Blit(state, {GFXMOV | GFXSTRETCH, 255, pixels::opaque, W / 2 + 1, H / 2 + 1});
}
void BM_BlitShrinkOpaque(benchmark::State& state) {
  Blit(state, {GFXMOV | GFXSTRETCH, 255, pixels::opaque, 2 * W, 2 * H});
}
// A quarter turn done as a stretch at scale 1 (as pictures are turned).
void BM_BlitStretchQuarterTurn(benchmark::State& state) {
  Blit(state, {GFXMOV | GFXSTRETCH | GFXROT90, 255, pixels::opaque, H, W});
}
BENCHMARK(BM_BlitCopy)->UseRealTime();
BENCHMARK(BM_BlitSourceOverArtwork)->UseRealTime();
BENCHMARK(BM_BlitSourceOverRandomAlpha)->UseRealTime();
BENCHMARK(BM_BlitSourceOverTranslucent)->UseRealTime();
BENCHMARK(BM_BlitSourceOverRandomOntoTranslucent)->UseRealTime();
BENCHMARK(BM_BlitSourceOverGlobalAlpha)->UseRealTime();
BENCHMARK(BM_BlitQuarterTurn)->UseRealTime();
BENCHMARK(BM_BlitStretchOpaque)->UseRealTime();
BENCHMARK(BM_BlitShrinkOpaque)->UseRealTime();
BENCHMARK(BM_BlitStretchQuarterTurn)->UseRealTime();

// pixman: a solid white source over the destination through an 8-bit mask
// of the same coverage.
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
  auto ours = [&] {
    dst.DrawAlphaMask(mask.data(), W / 8, {0, 0, W, H}, 0, 0);
    benchmark::DoNotOptimize(dst.GetPixels());
  };
#if defined(UI_HAVE_PIXMAN)
  static const uint8_t kLevel[8] = {0, 64, 128, 192, 255, 255, 255, 255};
  std::vector<uint8_t> coverage(size_t{W} * H);
  for (size_t k = 0; k < coverage.size(); ++k) coverage[k] = kLevel[mask[k / 8] >> (4 * (k % 8)) & 7];
  pixman_image_t* a8 = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(coverage.data()), W);
  pixman_image_t* white = Solid(0xFFFFFFFFu);
  pimage to(dst);
  VsPixman(state, ours, [&] {
    pixman_image_composite32(PIXMAN_OP_OVER, white, a8, to.image, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::DoNotOptimize(to.px.data());
  });
  pixman_image_unref(white);
  pixman_image_unref(a8);
#endif
  for (auto _ : state) ours();
  Relative(state, MemcpySeconds());
}
BENCHMARK(BM_AlphaMask)->UseRealTime();

// Shrunk to a half by dropping every other row and column. pixman: the
// same shrink with the nearest pixels.
void BM_Shrunk(benchmark::State& state) {
  benchdc src(W, H), dst(W, H);
  Randomise(src, 7, 0xFFFFFFFF, 0xFF000000u);
  Randomise(dst, 8, 0xFFFFFF, 0xFF000000u);
  auto ours = [&] {
    rect s{0, 0, W, H};
    dst.DrawShrunk(&src, s, 0, 0, 0.5f);
    benchmark::DoNotOptimize(dst.GetPixels());
  };
#if defined(UI_HAVE_PIXMAN)
  pimage from(src), to(dst);
  Sampling(from.image, W, H, W / 2, H / 2, false, PIXMAN_FILTER_NEAREST);
  VsPixman(state, ours, [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, from.image, nullptr, to.image, 0, 0, 0, 0, 0, 0, W / 2, H / 2);
    benchmark::DoNotOptimize(to.px.data());
  });
#endif
  for (auto _ : state) ours();
  state.counters["speed"] =
      benchmark::Counter(MemcpySeconds() / 4 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Shrunk)->UseRealTime();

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
