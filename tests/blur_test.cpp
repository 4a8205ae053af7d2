/*
 * Checks the blur against a slow reference and on edge cases. ReferenceBlur takes its box widths
 * from ComputeBoxes, which has a table test of its own, and then computes each pixel by direct
 * sums. The other tests cover uniform colour, overlapping source and target, and calls that must
 * do nothing.
 */
#include "blur.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "linux/linuxgfx.h"

namespace {

TEST(Blur, BoxWidthsFromSigma) {
  const struct {
    float sigma;
    // passes counts how many of the three box passes use the narrow width; the rest use the wide
    // one. Sigma 2 thus gives widths 3, 3 and 5, and large sigmas stop at 255.
    uint32_t narrow, wide, passes;
  } cases[] = {{1.0f, 1, 3, 2}, {2.0f, 3, 5, 2}, {0.1f, 1, 3, 3}, {200.0f, 255, 255, 2}};
  for (const auto& c : cases) {
    uint32_t n, w, p;
    blur::ComputeBoxes(c.sigma, &n, &w, &p);
    EXPECT_EQ(n, c.narrow) << c.sigma;
    EXPECT_EQ(w, c.wide) << c.sigma;
    EXPECT_EQ(p, c.passes) << c.sigma;
  }
}

// Three box passes per axis by direct sums over the clamped neighbourhood.
std::vector<uint32_t> ReferenceBlur(const std::vector<uint32_t>& img, int w, int h, float sigma) {
  uint32_t narrow, wide, passes;
  blur::ComputeBoxes(sigma, &narrow, &wide, &passes);
  uint32_t widths[3];
  for (int k = 0; k < 3; ++k) widths[k] = uint32_t(k) < passes ? narrow : wide;
  // Divides by all three widths at once: 3, 3 and 5 give 1/45.
  float norm = 1.0f / (float(widths[0]) * float(widths[1]) * float(widths[2]));
  auto line = [&](std::vector<uint32_t> px) {
    if (px.size() < 2) return px;
    int n = int(px.size());
    std::vector<uint32_t> out(px.size(), 0);
    for (int ch = 0; ch < 4; ++ch) {
      // Sums are carried from pass to pass undivided, so each axis is scaled and cut to a whole
      // number once, at the end. Dividing after each pass would lose more and no longer match
      // exactly.
      std::vector<uint64_t> v(px.size());
      for (int i = 0; i < n; ++i) v[i] = (px[i] >> (8 * ch)) & 255;
      for (uint32_t width : widths) {
        int r = int(width / 2);
        std::vector<uint64_t> next(v.size(), 0);
        for (int i = 0; i < n; ++i)
          for (int k = i - r; k <= i + r; ++k) next[i] += v[std::min(std::max(k, 0), n - 1)];
        v = next;
      }
      // The cap at 255 keeps a rounded-up product from spilling into the next channel.
      for (int i = 0; i < n; ++i) out[i] |= std::min<uint32_t>(uint32_t(float(v[i]) * norm), 255) << (8 * ch);
    }
    return out;
  };
  std::vector<uint32_t> res = img;
  // Rows are finished before columns. Values are truncated after each axis, so the other order
  // could give different pixels.
  for (int y = 0; y < h; ++y) {
    std::vector<uint32_t> row(res.begin() + y * w, res.begin() + (y + 1) * w);
    row = line(row);
    std::copy(row.begin(), row.end(), res.begin() + y * w);
  }
  for (int x = 0; x < w; ++x) {
    std::vector<uint32_t> col;
    for (int y = 0; y < h; ++y) col.push_back(res[size_t(y * w + x)]);
    col = line(col);
    for (int y = 0; y < h; ++y) res[size_t(y * w + x)] = col[size_t(y)];
  }
  return res;
}

TEST(Blur, MatchesDirectSumsOnRandomImages) {
  std::mt19937 rng(5);
  static const float kSigmas[] = {0.5f, 1.0f, 2.5f, 6.0f};
  for (int round = 0; round < 60; ++round) {
    int w = 1 + int(rng() % 17), h = 1 + int(rng() % 13);
    float sigma = kSigmas[rng() % 4];
    // The target is four pixels larger each way and starts at zero, so the pixel just left of the
    // blurred area must still be zero afterwards.
    gfxdc src(w, h), dst(w + 4, h + 4);
    dst.SetFillColorMode(0, GFXMOV);
    rect clear{0, 0, w + 4, h + 4};
    dst.FillRect(clear);
    std::vector<uint32_t> img(size_t(w * h));
    for (auto& p : img) p = rng();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) src.PutPixel(x, y, img[size_t(y * w + x)]);
    rect r{0, 0, w, h};
    blur::Blur(&dst, &src, 2, 3, &r, sigma);
    std::vector<uint32_t> want = ReferenceBlur(img, w, h, sigma);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(dst.GetPixel(x + 2, y + 3), want[size_t(y * w + x)]) << w << "x" << h << " sigma " << sigma;
    EXPECT_EQ(dst.GetPixel(1, 3), 0u);
  }
}

TEST(Blur, UniformColourStaysAndOverlappingTargetsReadTheOriginal) {
  gfxdc a(30, 20);
  a.SetFillColorMode(0xC0804020, GFXMOV);
  rect all{0, 0, 30, 20};
  a.FillRect(all);
  rect r{0, 0, 30, 20};
  blur::Blur(&a, &a, 0, 0, &r, 3.0f);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      uint32_t p = a.GetPixel(x, y);
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_LE(std::abs(int((0xC0804020u >> (8 * ch)) & 255) - int((p >> (8 * ch)) & 255)), 1) << x << "," << y;
    }

  // Blurring a region onto an overlapping place of the same surface gives
  // what blurring it into another surface gives.
  std::mt19937 rng(8);
  gfxdc b(24, 16), c(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      uint32_t p = rng();
      b.PutPixel(x, y, p);
      c.PutPixel(x, y, p);
    }
  gfxdc want(24, 16);
  rect all2{0, 0, 24, 16};
  rect s = all2, d{0, 0, 0, 0};
  want.Blit(GFXMOV, &c, s, d, 255);
  // The region starts at (2, 2) and its target at (5, 4), so they overlap. For want the source is
  // the separate surface c; b has to match it although its own source pixels are overwritten.
  rect part{2, 2, 12, 8};
  blur::Blur(&want, &c, 5, 4, &part, 2.0f);
  blur::Blur(&b, &b, 5, 4, &part, 2.0f);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(b.GetPixel(x, y), want.GetPixel(x, y)) << x << "," << y;

  // Nothing happens for an empty rectangle or a sigma that is not positive.
  uint32_t before = b.GetPixel(5, 4);
  rect empty{0, 0, 0, 5};
  blur::Blur(&b, &c, 5, 4, &empty, 2.0f);
  blur::Blur(&b, &c, 5, 4, &part, 0.0f);
  EXPECT_EQ(b.GetPixel(5, 4), before);
}

}  // namespace
