// The armhf driver of bench/board_vs_pixman.py: each pixel operation of the
// board's CPU paths once through the pixel layer (the forms it picks at
// start-up) and once through pixman on premultiplied copies of the same
// pixels. Every measured call lies between Begin() and End(), ours first,
// pixman's second, each after one unmeasured call of its own (pixman's
// look-up caches and our stretch tables are warm). After the runs it prints
// per operation "op NAME PIXELS MAXDIFF": the pixels of one call, and the
// largest difference of a channel between our result, premultiplied, and
// pixman's.
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/bmpfont.h"
#include "gfx/gfxdc.h"
#include "gfx/pixelops.h"

extern "C" __attribute__((noinline)) void Begin() { asm volatile("" ::: "memory"); }
extern "C" __attribute__((noinline)) void End() { asm volatile("" ::: "memory"); }

namespace {

using pixels = std::vector<uint32_t>;

std::mt19937 rng(1);

uint32_t Premultiplied(uint32_t p) {
  const uint32_t a = p >> 24;
  auto ch = [a](uint32_t c) { return pixelops::Mul(c, a); };
  return a << 24 | ch((p >> 16) & 255) << 16 | ch((p >> 8) & 255) << 8 | ch(p & 255);
}

pixels Premultiplied(const pixels& v) {
  pixels out(v.size());
  std::transform(v.begin(), v.end(), out.begin(), [](uint32_t p) { return Premultiplied(p); });
  return out;
}

// Anti-aliased artwork: along each row, runs of transparent and of opaque
// pixels (4 to 40 long) with edges of 1 to 3 translucent pixels between them.
pixels Artwork(int32_t w, int32_t h) {
  pixels v(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    int32_t x = 0;
    bool opaque = rng() & 1;
    while (x < w) {
      for (int32_t run = 4 + int32_t(rng() % 37); run > 0 && x < w; --run, ++x)
        v[size_t(y) * size_t(w) + size_t(x)] = (rng() & 0xFFFFFFu) | (opaque ? 0xFF000000u : 0u);
      for (int32_t edge = 1 + int32_t(rng() % 3); edge > 0 && x < w; --edge, ++x)
        v[size_t(y) * size_t(w) + size_t(x)] = (rng() & 0xFFFFFFu) | (1 + rng() % 254) << 24;
      opaque = !opaque;
    }
  }
  return v;
}

pixels Random(size_t n, uint32_t orBits) {
  pixels v(n);
  for (auto& p : v) p = rng() | orBits;
  return v;
}

pixman_image_t* Bits(pixman_format_code_t f, int32_t w, int32_t h, void* p, int32_t strideBytes) {
  return pixman_image_create_bits(f, w, h, static_cast<uint32_t*>(p), strideBytes);
}

pixman_image_t* Solid(uint32_t premultiplied) {
  const pixman_color_t c{uint16_t((premultiplied >> 16 & 255) * 257), uint16_t((premultiplied >> 8 & 255) * 257),
                         uint16_t((premultiplied & 255) * 257), uint16_t((premultiplied >> 24) * 257)};
  return pixman_image_create_solid_fill(&c);
}

// Corner-aligned bilinear sampling as the stretch blit samples: destination
// pixel (u, v) reads source (u * (sw - 1) / (dw - 1), ...), turned a quarter
// clockwise (source x along v, source y from the bottom along u) or not.
// pixman samples at the transformed pixel centre less half a pixel.
void Sampling(pixman_image_t* src, int32_t sw, int32_t sh, int32_t dw, int32_t dh, bool quarter) {
  auto fx = [](double v) { return pixman_double_to_fixed(v); };
  pixman_transform_t t;
  if (quarter) {
    const double kx = double(sw - 1) / (dh - 1), ky = double(sh - 1) / (dw - 1);
    t = {{{0, fx(kx), fx(0.5 - 0.5 * kx)}, {-fx(ky), 0, fx(ky * (dw - 1) + 0.5 * ky + 0.5)}, {0, 0, fx(1)}}};
  } else {
    const double kx = double(sw - 1) / (dw - 1), ky = double(sh - 1) / (dh - 1);
    t = {{{fx(kx), 0, fx(0.5 - 0.5 * kx)}, {0, fx(ky), fx(0.5 - 0.5 * ky)}, {0, 0, fx(1)}}};
  }
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
}

// One operation: destination pixels before it (straight), the two calls
// (ours on `ours`, pixman's on `theirs`, both of the destination's size).
struct job {
  std::string name;
  pixels before;
  std::function<void(uint32_t*)> ours;
  std::function<void(uint32_t*)> theirs;  // onto premultiplied pixels
  int64_t count = 0;  // pixels of one call (before.size() unless set)
};

void Run(job& j) {
  pixels ours = j.before, theirs = Premultiplied(j.before);
  j.ours(ours.data());
  ours = j.before;
  Begin();
  j.ours(ours.data());
  End();
  j.theirs(theirs.data());
  theirs = Premultiplied(j.before);
  Begin();
  j.theirs(theirs.data());
  End();
  int32_t worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const uint32_t a = Premultiplied(ours[i]), b = theirs[i];
    for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int32_t((a >> s) & 255) - int32_t((b >> s) & 255)));
  }
  std::printf("op %s %lld %d\n", j.name.c_str(), static_cast<long long>(j.count ? j.count : int64_t(ours.size())),
              worst);
}

struct dc : gfxdc_sw {
  using gfxdc_sw::gfxdc_sw;
  void Finish() override {}
};

// The coverage values of the mask words as pixman's 8-bit mask (rows of
// `stride` bytes).
std::vector<uint8_t> A8(const uint32_t* mask, uint32_t wordsPerRow, int32_t mx0, int32_t my0, int32_t w, int32_t h,
                        int32_t stride) {
  static const uint8_t alpha[8] = {0, 64, 128, 192, 255, 255, 255, 255};
  std::vector<uint8_t> out(size_t(stride) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t mx = uint32_t(mx0 + x);
      out[size_t(y) * size_t(stride) + size_t(x)] =
          alpha[(mask[size_t(my0 + y) * wordsPerRow + (mx >> 3)] >> ((mx & 7) * 4)) & 7];
    }
  return out;
}

const wchar_t kText[] =
    L"Permission is granted to use, copy and change this software for any purpose, provided that the notice "
    L"above and this paragraph appear in every copy. The software is provided as it is, without warranty of any "
    L"kind, express or implied, including the warranties of fitness for a particular purpose. In no event shall "
    L"the authors be liable for any claim, damages or other liability arising from the software.";

}  // namespace

int main() {
  using namespace pixelops;
  std::vector<job> jobs;
  constexpr int32_t W = 256, H = 32;
  const uint32_t strideBytes = W * 4;

  // Source-over of artwork (and faded by a global alpha) onto pixels.
  const pixels art = Artwork(W, H);
  const pixels artP = Premultiplied(art);
  auto over = [&](const char* name, pixels before, uint32_t g) {
    job j{name, std::move(before), nullptr, nullptr};
    j.ours = [&art, g](uint32_t* d) { kRow[g == 255 ? 1 : 2](W, H, 0, 1, W, d, art.data(), g); };
    j.theirs = [&artP, g, strideBytes](uint32_t* d) {
      pixman_image_t* s = Bits(PIXMAN_a8r8g8b8, W, H, const_cast<uint32_t*>(artP.data()), strideBytes);
      pixman_image_t* t = Bits(PIXMAN_a8r8g8b8, W, H, d, strideBytes);
      pixman_image_t* m = g == 255 ? nullptr : Solid(g << 24);
      pixman_image_composite32(PIXMAN_OP_OVER, s, m, t, 0, 0, 0, 0, 0, 0, W, H);
      if (m) pixman_image_unref(m);
      pixman_image_unref(s);
      pixman_image_unref(t);
    };
    jobs.push_back(std::move(j));
  };
  over("over_opaque", Random(W * H, 0xFF000000u), 255);
  over("over_translucent", Random(W * H, 0), 255);
  over("faded", Random(W * H, 0xFF000000u), 128);

  // A colour of alpha 128 over opaque pixels.
  {
    const uint32_t color = 0x80336699u;
    job j{"fill_over", Random(W * H, 0xFF000000u), nullptr, nullptr};
    j.ours = [color](uint32_t* d) { Fill(2, color, d, W, W, H); };
    j.theirs = [color, strideBytes](uint32_t* d) {
      pixman_image_t* s = Solid(Premultiplied(color));
      pixman_image_t* t = Bits(PIXMAN_a8r8g8b8, W, H, d, strideBytes);
      pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, t, 0, 0, 0, 0, 0, 0, W, H);
      pixman_image_unref(s);
      pixman_image_unref(t);
    };
    jobs.push_back(std::move(j));
  }

  // The text blend: an opaque colour through a coverage mask onto opaque
  // pixels; pixman: the colour through the same coverage as an 8-bit mask.
  const uint32_t ink = 0xFF1A2B3Cu;
  auto text = [&](const char* name, std::vector<uint32_t> mask, uint32_t wordsPerRow, const rect& mb) {
    auto a8 = std::make_shared<std::vector<uint8_t>>(A8(mask.data(), wordsPerRow, mb.x, mb.y, mb.w, mb.h, mb.w));
    auto m = std::make_shared<std::vector<uint32_t>>(std::move(mask));
    job j{name, Random(size_t(mb.w) * size_t(mb.h), 0xFF000000u), nullptr, nullptr};
    j.ours = [m, wordsPerRow, mb, ink](uint32_t* d) {
      CoverageBlend(3, ink, m->data(), wordsPerRow, mb.x, mb.y, d, mb.w, mb.w, mb.h);
    };
    j.theirs = [a8, mb, ink](uint32_t* d) {
      pixman_image_t* s = Solid(ink);
      pixman_image_t* k = Bits(PIXMAN_a8, mb.w, mb.h, a8->data(), mb.w);
      pixman_image_t* t = Bits(PIXMAN_a8r8g8b8, mb.w, mb.h, d, mb.w * 4);
      pixman_image_composite32(PIXMAN_OP_OVER, s, k, t, 0, 0, 0, 0, 0, 0, mb.w, mb.h);
      pixman_image_unref(s);
      pixman_image_unref(k);
      pixman_image_unref(t);
    };
    jobs.push_back(std::move(j));
  };
  {
    // Random coverage: half the pixels none, a third full, the rest between.
    std::vector<uint32_t> mask(W / 8 * H);
    for (auto& w : mask) {
      uint32_t v = 0;
      for (int k = 0; k < 8; ++k) {
        const uint32_t r = rng() % 10;
        v |= (r < 5 ? 0 : r < 8 ? 4 : 1 + rng() % 3) << (4 * k);
      }
      w = v;
    }
    text("text_random", std::move(mask), W / 8, rect{0, 0, W, H});
  }
  {
    // Real text: a wrapped paragraph in the default font, as the text
    // drawing leaves its coverage in the mask.
    std::vector<uint32_t> mask(bmpfont::MASK_WORDS);
    pixels screen(1024 * 200, 0xFFFFFFFFu);
    dc page(screen.data(), 1024, 200, 1024);
    rect box;
    bmpfont::DrawTextNInto(&box, mask.data(), &page, 8, 4, 1000, bmpfont::BMPFONT_INBOX | bmpfont::BMPFONT_WRAP,
                           kText, vFontDefault, 0);
    text("text_real", std::move(mask), bmpfont::MASK_WORDS_PER_ROW, box);
  }

  // The quarter turn (copy) of a 128 x 64 picture; pixman: the same turn
  // as a transform, nearest sampling.
  {
    constexpr int32_t sw = 128, sh = 64;
    auto src = std::make_shared<pixels>(Artwork(sw, sh));
    auto srcP = std::make_shared<pixels>(Premultiplied(*src));
    job j{"quarter_turn", pixels(size_t(sw) * sh, 0), nullptr, nullptr};
    j.ours = [src](uint32_t* d) {
      const source from{src->data(), sw, rect{0, 0, sw, sh}, rect{0, 0, sw, sh}};
      TransformBlit(1, XF_CW, from, d, sh, sh, sw, rect{0, 0, sh, sw}, 255);
    };
    j.theirs = [srcP](uint32_t* d) {
      pixman_image_t* s = Bits(PIXMAN_a8r8g8b8, sw, sh, srcP->data(), sw * 4);
      pixman_transform_t t = {{{0, pixman_fixed_1, 0}, {-pixman_fixed_1, 0, pixman_int_to_fixed(sh)}, {0, 0, pixman_fixed_1}}};
      pixman_image_set_transform(s, &t);
      pixman_image_t* o = Bits(PIXMAN_a8r8g8b8, sh, sw, d, sh * 4);
      pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, o, 0, 0, 0, 0, 0, 0, sh, sw);
      pixman_image_unref(s);
      pixman_image_unref(o);
    };
    jobs.push_back(std::move(j));
  }

  // A copy of a picture into a wider buffer (rows apart, as on a screen).
  {
    constexpr int32_t stride = 320;
    job j{"copy", pixels(size_t(stride) * H, 0), nullptr, nullptr};
    j.count = int64_t{W} * H;
    j.ours = [&art](uint32_t* d) { kRow[0](W, H, stride - W, 1, W, d, art.data(), 255); };
    j.theirs = [&artP, strideBytes](uint32_t* d) {
      pixman_image_t* s = Bits(PIXMAN_a8r8g8b8, W, H, const_cast<uint32_t*>(artP.data()), strideBytes);
      pixman_image_t* t = Bits(PIXMAN_a8r8g8b8, stride, H, d, stride * 4);
      pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, t, 0, 0, 0, 0, 0, 0, W, H);
      pixman_image_unref(s);
      pixman_image_unref(t);
    };
    jobs.push_back(std::move(j));
  }

  // Bilinear stretches (copy) of artwork, by scales whose sample weights are
  // exact in both (0 and a half): twice the size, two thirds, two ninths;
  // and twice the size turned a quarter clockwise.
  auto stretch = [&](const char* name, int32_t sw, int32_t sh, int32_t dw, int32_t dh, bool quarter) {
    auto src = std::make_shared<pixels>(Artwork(sw, sh));
    auto srcP = std::make_shared<pixels>(Premultiplied(*src));
    job j{name, pixels(size_t(dw) * size_t(dh), 0), nullptr, nullptr};
    j.ours = [src, sw, sh, dw, dh, quarter](uint32_t* d) {
      const source from{src->data(), sw, rect{0, 0, sw, sh}, rect{0, 0, sw, sh}};
      StretchBlit(1, quarter ? XF_CW : XF_NONE, from, d, dw, dw, dh, rect{0, 0, dw, dh}, 255);
    };
    j.theirs = [srcP, sw, sh, dw, dh, quarter](uint32_t* d) {
      pixman_image_t* s = Bits(PIXMAN_a8r8g8b8, sw, sh, srcP->data(), sw * 4);
      Sampling(s, sw, sh, dw, dh, quarter);
      pixman_image_t* o = Bits(PIXMAN_a8r8g8b8, dw, dh, d, dw * 4);
      pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, o, 0, 0, 0, 0, 0, 0, dw, dh);
      pixman_image_unref(s);
      pixman_image_unref(o);
    };
    jobs.push_back(std::move(j));
  };
  stretch("stretch_up", 129, 33, 257, 65, false);
  stretch("shrink", 193, 49, 129, 33, false);
  stretch("turned_stretch", 65, 33, 65, 129, true);
  stretch("shrunk", 577, 145, 129, 33, false);

  for (auto& j : jobs) Run(j);
  return 0;
}
