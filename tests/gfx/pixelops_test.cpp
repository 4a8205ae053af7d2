#include "gfx/pixelops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "gfx/pixelref.h"

namespace {

// Every transform of a blit.
const uint32_t kTransforms[] = {pixelops::XF_NONE,     pixelops::XF_HALF, pixelops::XF_MIRROR_X,
                                pixelops::XF_MIRROR_Y, pixelops::XF_CW,   pixelops::XF_CCW};

// The pixel of a aw x ah area that destination pixel (u, v) of a blit under
// transform t shows: turned clockwise, the area's left column becomes the
// top row.
void Shown(uint32_t t, int32_t aw, int32_t ah, int32_t u, int32_t v, int32_t& sx, int32_t& sy) {
  sx = u, sy = v;
  if (t == pixelops::XF_CW) sx = v, sy = ah - 1 - u;
  if (t == pixelops::XF_CCW) sx = aw - 1 - v, sy = u;
  if (t == pixelops::XF_HALF || t == pixelops::XF_MIRROR_X) sx = aw - 1 - u;
  if (t == pixelops::XF_HALF || t == pixelops::XF_MIRROR_Y) sy = ah - 1 - v;
}

// Pixels of one kind: random (translucent edges everywhere), opaque, or
// each either opaque or transparent (artwork away from its edges), which
// take different paths through the vector forms.
template <class R>
uint32_t PixelOfKind(R& rng, int kind) {
  const uint32_t p = pixelref::RandomPixel(rng);
  if (kind == 1) return p | 0xFF000000u;
  if (kind == 2) return rng() % 2 ? p | 0xFF000000u : p & 0x00FFFFFFu;
  return p;
}

TEST(PixelOps, MulIsRoundedProduct) {
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 256; ++y) ASSERT_EQ(pixelops::Mul(x, y), (x * y + 127) / 255) << x << " " << y;
  EXPECT_EQ(pixelops::Mul(128, 128), 64u);
}

TEST(PixelOps, WorkedValues) {
  const struct {
    uint32_t op, s, d, g, want;
  } cases[] = {
      {2, 0x80FF0000, 0xFF0000FF, 255, 0xFF80007F},
      {2, 0x80FF0000, 0x800000FF, 255, 0xC0AA0055},
      {2, 0x00123456, 0x87654321, 255, 0x87654321},  // transparent source leaves the destination
      {2, 0xFF123456, 0x87654321, 255, 0xFF123456},  // opaque source replaces it
      {2, 0x40123456, 0x00ABCDEF, 255, 0x40123456},  // onto transparent: the source itself
      {3, 0xFF123456, 0x87654321, 0, 0x87654321},
      {7, 0xFFFF0000, 0x400000FF, 128, 0x4080007F},  // colour only below 255: blend, keep alpha
      {8, 0x10FF0000, 0x400000FF, 255, 0x40FF0000},
      {10, 0xFFFFFFFF, 0xFF808080, 0, 0x00808080},  // multiply with global alpha 0
      {9, 0x80FF8000, 0xFF808080, 255, 0x80804000},
      {1, 0x00000000, 0xFFFFFFFF, 0, 0x00000000},
  };
  for (const auto& c : cases) EXPECT_EQ(pixelops::Apply(c.op, c.s, c.d, c.g), c.want) << c.op << " " << std::hex << c.s;
}


TEST(PixelOps, TableMatchesReferenceOnRandomPixels) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    uint32_t op = rng() % pixelops::OP_COUNT, s = pixelref::RandomPixel(rng), d = pixelref::RandomPixel(rng), g = rng() & 255;
    ASSERT_EQ(pixelops::Apply(op, s, d, g), pixelref::Op(op, s, d, g)) << op << std::hex << " " << s << " " << d;
    uint32_t w = rng() & 255;
    ASSERT_EQ(pixelops::CrossFade(s, d, w), pixelref::CrossFade(s, d, w));
  }
}

TEST(PixelOps, RowsAndFillsMatchTheTable) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    uint32_t op = 1 + rng() % 10, g = rng() & 255, color = pixelref::RandomPixel(rng);
    int32_t w = 1 + rng() % 9, h = 1 + rng() % 5;
    bool opaque = rng() % 2;  // opaque destinations take the vector paths
    std::vector<uint32_t> src(size_t(w * h)), dst(size_t(w * h)), want;
    for (auto& p : src) p = pixelref::RandomPixel(rng);
    for (auto& p : dst) p = pixelref::RandomPixel(rng) | (opaque ? 0xFF000000u : 0);
    // A row routine writing the block mirrored left-right.
    want = dst;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) want[y * w + (w - 1 - x)] = pixelref::Op(op, src[y * w + x], dst[y * w + (w - 1 - x)], g);
    std::vector<uint32_t> got = dst;
    pixelops::kRow[op - 1](w, h, w + w, -1, w, got.data() + w - 1, src.data(), g);
    ASSERT_EQ(got, want) << op;
    // The same row routine writing forwards.
    for (int k = 0; k < w * h; ++k) want[k] = pixelref::Op(op, src[k], dst[k], g);
    got = dst;
    pixelops::kRow[op - 1](w, h, 0, 1, w, got.data(), src.data(), g);
    ASSERT_EQ(got, want) << op;
    // A fill of the block with one colour.
    for (int k = 0; k < w * h; ++k) want[k] = pixelref::Op(op, color, dst[k], 255);
    got = dst;
    pixelops::Fill(op, color, got.data(), w, w, h);
    ASSERT_EQ(got, want) << op;
  }
}

// Stretched blits: every vector form against the plain per-pixel form
// (vector forms off), over growing and shrinking (also by more than four
// times), mirrored and turned blocks, part of the destination only, every
// operation, translucent sources and destinations.
TEST(PixelOps, StretchedBlitsAreTheSameInEveryForm) {
  std::mt19937 rng(31);
  for (int round = 0; round < 1500; ++round) {
    const uint32_t op = 1 + rng() % 10, t = kTransforms[rng() % 6], alpha = rng() % 3 ? rng() & 255 : 255;
    const int32_t bw = 1 + rng() % 60, bh = 1 + rng() % 30;
    rect area{int32_t(rng() % uint32_t(bw)), int32_t(rng() % uint32_t(bh)), 0, 0};
    area.w = 1 + int32_t(rng() % uint32_t(bw - area.x));
    area.h = 1 + int32_t(rng() % uint32_t(bh - area.y));
    int32_t w = 1 + rng() % 90, h = 1 + rng() % 40;
    if (rng() % 4 == 0) {  // at scale 1 (a turn done as a stretch)
      w = pixelops::IsQuarterTurn(t) ? area.h : area.w;
      h = pixelops::IsQuarterTurn(t) ? area.w : area.h;
    }
    const int32_t stride = w + 3;
    rect part{int32_t(rng() % uint32_t(w)), int32_t(rng() % uint32_t(h)), 0, 0};
    part.w = 1 + int32_t(rng() % uint32_t(w - part.x));
    part.h = 1 + int32_t(rng() % uint32_t(h - part.y));
    std::vector<uint32_t> src(size_t(bw) * size_t(bh)), dst(size_t(stride) * size_t(h));
    const bool opaqueSource = rng() % 2;
    for (auto& p : src) p = pixelref::RandomPixel(rng, opaqueSource);
    const uint32_t holes = rng() % 3;
    for (auto& p : dst) p = pixelref::RandomPixel(rng, rng() % 4 >= holes);
    const pixelops::source from{src.data(), bw, {0, 0, bw, bh}, area};
    std::vector<uint32_t> want = dst;
    pixelops::LimitVectorForms(0);
    pixelops::StretchBlit(op, t, from, want.data(), stride, w, h, part, alpha);
    for (uint32_t level : {1u, 2u}) {
      pixelops::LimitVectorForms(level);
      std::vector<uint32_t> got = dst;
      pixelops::StretchBlit(op, t, from, got.data(), stride, w, h, part, alpha);
      ASSERT_EQ(got, want) << "level " << level << " op " << op << " t " << t << " " << area.w << "x" << area.h
                           << " -> " << w << "x" << h;
    }
  }
  pixelops::LimitVectorForms(2);
}

TEST(PixelOps, LongSourceOverRowsMatchTheReference) {
  // Blocks wide and tall enough for every vector form, onto opaque
  // destinations with a few translucent pixels here and there: each part of
  // a row takes the vector form or the general one, and rows end in any
  // remainder. Sources are random, mostly opaque or mostly transparent, so
  // whole blocks of opaque or transparent source pixels meet opaque and
  // translucent destinations. The padding right of each row must stay as it
  // is.
  std::mt19937 rng(13);
  for (uint32_t level : {0u, 1u, 2u}) {
    pixelops::LimitVectorForms(level);
    for (int round = 0; round < 600; ++round) {
      uint32_t op = 2 + rng() % 2, g = rng() % 3 ? rng() & 255 : 255, color = pixelref::RandomPixel(rng);
      int32_t w = 1 + rng() % 70, h = 1 + rng() % 40, stride = w + rng() % 3;
      uint32_t holes = rng() % 4;  // none, few or many translucent destination pixels, or one shared alpha
      size_t n = size_t(stride) * size_t(h);
      std::vector<uint32_t> src(n), dst(n), want(n), got;
      uint32_t kind = rng() % 3;  // random, mostly opaque or mostly transparent source pixels
      for (auto& p : src) {
        p = pixelref::RandomPixel(rng);
        if (kind != 0 && rng() % 64 != 0) p = kind == 1 ? p | 0xFF000000u : p & 0x00FFFFFFu;
      }
      for (auto& p : dst) p = pixelref::RandomPixel(rng, rng() % 16 >= holes * holes);
      if (holes == 3) {
        // Rows of one alpha each, mostly the same one (0, 255 or any).
        uint32_t shared = rng() % 3 ? rng() & 255 : (rng() % 2) * 255;
        for (int32_t y = 0; y < h; ++y) {
          uint32_t alpha = rng() % 4 ? shared : rng() & 255;
          for (int32_t x = 0; x < stride; ++x) {
            uint32_t& p = dst[size_t(y) * size_t(stride) + size_t(x)];
            p = (p & 0x00FFFFFFu) | alpha << 24;
          }
        }
      }
      auto expect = [&](uint32_t o, bool fill, uint32_t ga) {
        want = dst;
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x) {
            size_t k = size_t(y) * size_t(stride) + size_t(x);
            want[k] = pixelref::Op(o, fill ? color : src[k], dst[k], ga);
          }
      };
      expect(op, false, g);
      got = dst;
      pixelops::kRow[op - 1](w, h, stride - w, 1, stride, got.data(), src.data(), g);
      ASSERT_EQ(got, want) << level << " " << op << " " << w << "x" << h;
      expect(2, true, 255);
      got = dst;
      pixelops::Fill(2, color, got.data(), stride, w, h);
      ASSERT_EQ(got, want) << level << " " << std::hex << color << std::dec << " " << w << "x" << h;
    }
  }
  pixelops::LimitVectorForms(2);
}

}  // namespace

namespace {

// The fills computed per channel in 16-bit lanes: rows long enough for the
// vector steps, with any remainder, and the padding beside each row kept.
TEST(PixelOps, LongMultiplyAndKeepAlphaFillsMatchTheReference) {
  std::mt19937 rng(29);
  for (int round = 0; round < 600; ++round) {
    pixelops::LimitVectorForms(static_cast<uint32_t>(round % 3));
    const uint32_t op = rng() % 2 ? 6 : 9, color = pixelref::RandomPixel(rng);
    const int32_t w = 1 + rng() % 70, h = 1 + rng() % 5, stride = w + rng() % 3;
    std::vector<uint32_t> dst(size_t(stride) * size_t(h)), want;
    for (auto& p : dst) p = pixelref::RandomPixel(rng);
    want = dst;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t k = size_t(y) * size_t(stride) + size_t(x);
        want[k] = pixelref::Op(op, color, dst[k], 255);
      }
    pixelops::Fill(op, color, dst.data(), stride, w, h);
    ASSERT_EQ(dst, want) << op << " " << std::hex << color << " level " << round % 3;
  }
  pixelops::LimitVectorForms(2);
}

// Coverage-mask blends, every vector form against the reference per pixel:
// masks of text (mostly empty words, runs of them, every nibble value),
// read from any nibble of a row, onto opaque, transparent, translucent and
// mixed destinations, rows of any length; the padding beside each row kept.
TEST(PixelOps, CoverageBlendsMatchTheReference) {
  static const uint32_t kAlpha[8] = {0, 64, 128, 192, 255, 255, 255, 255};
  const uint32_t ops[] = {3, 5, 7, 10};
  std::mt19937 rng(37);
  for (int round = 0; round < 3000; ++round) {
    const uint32_t op = round % 5 ? 3 : ops[rng() % 4];
    const uint32_t color = rng() % 2 ? pixelref::RandomPixel(rng) | 0xFF000000u : pixelref::RandomPixel(rng);
    const int32_t w = 1 + rng() % 90, h = 1 + rng() % 6, stride = w + rng() % 3;
    const int32_t mx0 = rng() % 20, my0 = rng() % 3;
    const uint32_t wordsPerRow = uint32_t(mx0 + w + 7) / 8 + rng() % 2;
    std::vector<uint32_t> mask(size_t(wordsPerRow) * size_t(my0 + h));
    const uint32_t empty = rng() % 4;  // in eighths: none to most words without coverage
    for (auto& word : mask) word = rng() % 8 < 2 * empty ? 0 : rng() % 3 ? rng() & 0x77777777u : rng();
    std::vector<uint32_t> dst(size_t(stride) * size_t(h));
    const uint32_t kind = rng() % 4;  // opaque, transparent, random, one of them per block of 8
    for (size_t k = 0; k < dst.size(); ++k) {
      const uint32_t p = static_cast<uint32_t>(rng()), block = kind == 3 ? (k / 8) % 3 : kind;
      dst[k] = block == 0 ? p | 0xFF000000u : block == 1 ? p & 0x00FFFFFFu : pixelref::RandomPixel(rng);
    }
    std::vector<uint32_t> want = dst;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t mx = uint32_t(mx0 + x), c = mask[size_t(my0 + y) * wordsPerRow + mx / 8] >> (mx % 8 * 4) & 7;
        uint32_t& p = want[size_t(y) * size_t(stride) + size_t(x)];
        p = pixelref::Op(op, color, p, kAlpha[c]);
      }
    for (uint32_t level : {0u, 1u, 2u}) {
      pixelops::LimitVectorForms(level);
      std::vector<uint32_t> got = dst;
      pixelops::CoverageBlend(op, color, mask.data(), wordsPerRow, mx0, my0, got.data(), stride, w, h);
      ASSERT_EQ(got, want) << "level " << level << " op " << op << std::hex << " colour " << color << std::dec
                           << " " << w << "x" << h << " from nibble " << mx0 << " kind " << kind;
    }
  }
  pixelops::LimitVectorForms(2);
}

TEST(PixelOps, CopyFillsStayInsideTheirBlock) {
  // Byte-uniform and other colours, whole rows and a block inside wider rows.
  const uint32_t colors[] = {0, 0xFFFFFFFFu, 0x80808080u, 0xFF336699u};
  for (uint32_t color : colors)
    for (int32_t stride : {5, 8}) {
      std::vector<uint32_t> px(size_t(stride) * 4, 0x12345678u);
      pixelops::Fill(1, color, px.data() + stride, stride, 5, 2);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < stride; ++x) {
          bool inside = y >= 1 && y < 3 && x < 5;
          ASSERT_EQ(px[size_t(y * stride + x)], inside ? color : 0x12345678u) << color << " " << stride;
        }
    }
}

}  // namespace

namespace {

// Source-over of every source alpha onto every destination alpha (each
// quotient of the vector forms' division), also scaled by a global alpha,
// in every form.
TEST(PixelOps, SourceOverOfEveryAlphaPairMatchesTheReference) {
  std::mt19937 rng(41);
  std::vector<uint32_t> src(256 * 256), dst(256 * 256);
  for (uint32_t da = 0; da < 256; ++da)
    for (uint32_t sa = 0; sa < 256; ++sa) {
      src[da * 256 + sa] = sa << 24 | (rng() & 0xFFFFFFu);
      dst[da * 256 + sa] = da << 24 | (rng() & 0xFFFFFFu);
    }
  for (uint32_t level : {0u, 1u, 2u}) {
    pixelops::LimitVectorForms(level);
    for (uint32_t op : {2u, 3u}) {
      const uint32_t g = op == 2 ? 255 : 1 + rng() % 254;
      std::vector<uint32_t> got = dst;
      pixelops::kRow[op - 1](256, 256, 0, 1, 256, got.data(), src.data(), g);
      for (size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], pixelref::Op(op, src[k], dst[k], g))
            << "level " << level << " op " << op << std::hex << " " << src[k] << " onto " << dst[k];
    }
  }
  pixelops::LimitVectorForms(2);
}

// Turned and mirrored blits without stretching against the reference per
// pixel: every transform and operation, blocks spanning several tiles with
// any remainder, part of the destination only, destination rows a screen's
// width apart or packed.
TEST(PixelOps, TransformedBlitsMatchTheReference) {
  std::mt19937 rng(43);
  for (int round = 0; round < 400; ++round) {
    const uint32_t op = 1 + rng() % 10, t = kTransforms[rng() % 6], alpha = rng() % 3 ? rng() & 255 : 255;
    const bool quarter = pixelops::IsQuarterTurn(t);
    const int32_t aw = 1 + rng() % 80, ah = 1 + rng() % 70, bw = aw + 5, bh = ah + 2;
    const rect area{3, 1, aw, ah};
    const int32_t w = quarter ? ah : aw, h = quarter ? aw : ah, stride = rng() % 2 ? 1024 : w + int32_t(rng() % 3);
    rect part{int32_t(rng() % uint32_t(w)), int32_t(rng() % uint32_t(h)), 0, 0};
    part.w = 1 + int32_t(rng() % uint32_t(w - part.x));
    part.h = 1 + int32_t(rng() % uint32_t(h - part.y));
    std::vector<uint32_t> src(size_t(bw) * size_t(bh)), dst(size_t(stride) * size_t(h));
    for (auto& p : src) p = pixelref::RandomPixel(rng);
    for (auto& p : dst) p = pixelref::RandomPixel(rng, rng() % 2);
    std::vector<uint32_t> want = dst;
    for (int32_t v = part.y; v < part.y + part.h; ++v)
      for (int32_t u = part.x; u < part.x + part.w; ++u) {
        int32_t sx, sy;
        Shown(t, aw, ah, u, v, sx, sy);
        uint32_t& p = want[size_t(v) * size_t(stride) + size_t(u)];
        p = pixelref::Op(op, src[size_t(area.y + sy) * size_t(bw) + size_t(area.x + sx)], p, alpha);
      }
    std::vector<uint32_t> got = dst;
    pixelops::TransformBlit(op, t, {src.data(), bw, {0, 0, bw, bh}, area}, got.data(), stride, w, h, part, alpha);
    ASSERT_EQ(got, want) << "op " << op << " t " << t << " " << aw << "x" << ah << " stride " << stride;
  }
}

// Turns and stretches along rows of every length up to 67 (every block and
// remainder of the vector loops) at every alignment of the buffers, over
// each kind of pixels: quarter turns (copy and source-over) against the
// reference per pixel, stretches up, down and turned in every vector form
// against the per-pixel walk. Nothing outside the destination block changes.
TEST(PixelOps, TurnsAndStretchesOfEveryLengthAndAlignment) {
  std::mt19937 rng(71);
  constexpr int32_t kOther = 6;  // the other side of every block
  for (int32_t n = 0; n <= 67; ++n)
    for (int32_t align = 0; align < 4; ++align)
      for (int kind = 0; kind < 3; ++kind) {
        const uint32_t op = rng() % 2 ? 1 : 2;
        const int32_t big = 5 * n + 2 * kOther + 8;  // rows of every buffer
        std::vector<uint32_t> srcBuf(size_t(big) * size_t(big) + 4), dstBuf(srcBuf.size());
        for (auto& p : srcBuf) p = PixelOfKind(rng, kind);
        for (auto& p : dstBuf) p = PixelOfKind(rng, int(rng() % 3));
        const uint32_t* src = srcBuf.data() + align;
        // Quarter turns of an area n wide (destination columns of n) and of
        // one n tall (destination rows of n).
        for (uint32_t t : {pixelops::XF_CW, pixelops::XF_CCW})
          for (const bool wide : {true, false}) {
            const int32_t aw = wide ? n : kOther, ah = wide ? kOther : n, w = ah, h = aw;
            std::vector<uint32_t> want = dstBuf;
            for (int32_t v = 0; v < h; ++v)
              for (int32_t u = 0; u < w; ++u) {
                int32_t sx, sy;
                Shown(t, aw, ah, u, v, sx, sy);
                uint32_t& p = want[size_t(align) + size_t(v) * size_t(big) + size_t(u)];
                p = pixelref::Op(op, src[size_t(sy + 1) * size_t(big) + size_t(sx + 1)], p, 255);
              }
            std::vector<uint32_t> got = dstBuf;
            pixelops::TransformBlit(op, t, {src, big, {0, 0, big, big}, {1, 1, aw, ah}}, got.data() + align, big, w, h,
                                    {0, 0, w, h}, 255);
            ASSERT_EQ(got, want) << "turn " << t << " " << aw << "x" << ah << " align " << align << " kind " << kind;
          }
        // Stretches onto rows of n: from about half as wide, from half as
        // wide again, from four and a half times as wide (samples too far
        // apart for the tables of columns), and turned from about half as tall.
        const struct {
          uint32_t t;
          int32_t aw, ah;
        } stretches[] = {{pixelops::XF_NONE, n / 2 + 1, kOther / 2},
                         {pixelops::XF_NONE, n + n / 2 + 1, kOther + kOther / 2},
                         {pixelops::XF_NONE, std::min(4 * n + n / 2 + 1, big - 2), kOther},
                         {pixelops::XF_CW, kOther / 2, n / 2 + 1}};
        for (const auto& c : stretches) {
          const pixelops::source from{src, big, {0, 0, big, big}, {1, 1, c.aw, c.ah}};
          std::vector<uint32_t> want = dstBuf;
          pixelops::LimitVectorForms(0);
          pixelops::StretchBlit(op, c.t, from, want.data() + align, big, n, kOther, {0, 0, n, kOther}, 255);
          for (uint32_t level : {1u, 2u}) {
            pixelops::LimitVectorForms(level);
            std::vector<uint32_t> got = dstBuf;
            pixelops::StretchBlit(op, c.t, from, got.data() + align, big, n, kOther, {0, 0, n, kOther}, 255);
            ASSERT_EQ(got, want) << "stretch " << c.t << " " << c.aw << "x" << c.ah << " -> " << n << " align "
                                 << align << " kind " << kind << " level " << level;
          }
        }
        pixelops::LimitVectorForms(2);
      }
}

// A stretch draws by rows or tiles only where a vector form is usable:
// without one (a processor without NEON, or the portable level) the
// per-pixel walk is the cheaper.
TEST(PixelOps, StretchesTakeVectorFormsOnlyWhereUsable) {
  const std::vector<uint32_t> src(16 * 16, 0xFF336699u);
  std::vector<uint32_t> dst(32 * 32);
  const pixelops::source from{src.data(), 16, {0, 0, 16, 16}, {0, 0, 16, 16}};
  for (uint32_t level : {0u, 1u, 2u}) {
    pixelops::LimitVectorForms(level);
    const bool vector = pixelops::UsableVectorForms() != 0;
    if (level == 0) {
      EXPECT_FALSE(vector);
    }
    for (uint32_t t : {pixelops::XF_NONE, pixelops::XF_MIRROR_X, pixelops::XF_CW}) {
      pixelops::StretchBlit(1, t, from, dst.data(), 32, 32, 32, {0, 0, 32, 32}, 255);
      const pixelops::stretchform want = !vector ? pixelops::STRETCH_PIXELS
                                         : t == pixelops::XF_CW ? pixelops::STRETCH_TILES
                                                                : pixelops::STRETCH_ROWS;
      EXPECT_EQ(pixelops::LastStretchForm(), want) << "level " << level << " t " << t;
    }
  }
  pixelops::LimitVectorForms(2);
}

}  // namespace

namespace {

// The row forms one row at a time, at every start (0 to 3 pixels past a
// 16-byte boundary, source and destination apart) and every length 0 to 67,
// in every form: source-over of a row (with and without a global alpha), a
// colour fill source-over, and the coverage blend from every nibble of a
// mask word. Sources in runs of opaque and transparent pixels (whole blocks
// of either) or random; destinations opaque, translucent, or opaque with a
// few translucent pixels. The pixels beside the row stay.
TEST(PixelOps, RowFormsMatchTheReferenceAtEveryStartAndLength) {
  static const uint32_t kAlpha[8] = {0, 64, 128, 192, 255, 255, 255, 255};
  constexpr int32_t kMax = 67, kRoom = kMax + 8;
  alignas(16) uint32_t src[kRoom], dst[kRoom], want[kRoom], got[kRoom];
  std::mt19937 rng(47);
  for (uint32_t level : {0u, 1u, 2u}) {
    pixelops::LimitVectorForms(level);
    for (int32_t n = 0; n <= kMax; ++n)
      for (int32_t at = 0; at < 4; ++at)
        for (uint32_t kind = 0; kind < 3; ++kind) {
          const int32_t from = (at + 1 + int32_t(rng() % 3)) % 4;  // the source's start
          uint32_t run = 0, runAlpha = 0;
          for (int32_t k = 0; k < kRoom; ++k) {
            if (run == 0) run = 1 + rng() % 12, runAlpha = rng() % 2 ? 255u : 0u;
            --run;
            const uint32_t p = pixelref::RandomPixel(rng);
            src[k] = kind == 0 ? p : (p & 0x00FFFFFFu) | runAlpha << 24;
            const bool opaque = kind == 0 || (kind == 2 && rng() % 16 != 0);
            dst[k] = opaque ? p | 0xFF000000u : pixelref::RandomPixel(rng);
          }
          const uint32_t g = rng() % 2 ? 255 : rng() & 255, color = pixelref::RandomPixel(rng);
          const int32_t mx0 = int32_t(rng() % 8);
          std::vector<uint32_t> mask(size_t(mx0 + n + 7) / 8 + 1);
          for (auto& w : mask) w = rng() % 4 == 0 ? 0 : rng() % 4 == 0 ? 0x44444444u : uint32_t(rng());
          auto coverage = [&](int32_t x) { return kAlpha[mask[size_t(mx0 + x) / 8] >> ((mx0 + x) % 8 * 4) & 7]; };
          struct form {
            const char* name;
            std::function<void(uint32_t*)> run;
            std::function<uint32_t(int32_t, uint32_t)> reference;  // pixel x of the row, from its old value
          };
          const form forms[] = {
              {"source-over", [&](uint32_t* d) { pixelops::kRow[1](n, 1, 0, 1, n, d, src + from, 255); },
               [&](int32_t x, uint32_t p) { return pixelref::Op(2, src[from + x], p, 255); }},
              {"faded source-over", [&](uint32_t* d) { pixelops::kRow[2](n, 1, 0, 1, n, d, src + from, g); },
               [&](int32_t x, uint32_t p) { return pixelref::Op(3, src[from + x], p, g); }},
              {"fill source-over", [&](uint32_t* d) { pixelops::Fill(2, color, d, n, n, 1); },
               [&](int32_t, uint32_t p) { return pixelref::Op(2, color, p, 255); }},
              {"coverage blend",
               [&](uint32_t* d) { pixelops::CoverageBlend(3, color, mask.data(), uint32_t(mask.size()), mx0, 0, d, n, n, 1); },
               [&](int32_t x, uint32_t p) { return pixelref::Op(3, color, p, coverage(x)); }},
          };
          for (const form& f : forms) {
            std::copy(dst, dst + kRoom, want);
            for (int32_t x = 0; x < n; ++x) want[at + x] = f.reference(x, dst[at + x]);
            std::copy(dst, dst + kRoom, got);
            f.run(got + at);
            ASSERT_EQ(std::vector<uint32_t>(got, got + kRoom), std::vector<uint32_t>(want, want + kRoom))
                << f.name << " level " << level << " length " << n << " at " << at << " from " << from << " kind "
                << kind << " nibble " << mx0;
          }
        }
  }
  pixelops::LimitVectorForms(2);
}

}  // namespace
