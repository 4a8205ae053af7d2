/*
 * Checks the software drawing context by comparing its surfaces, pixel for pixel, with expected
 * images worked out independently or written out by hand. The helpers load a surface from a
 * row-ordered vector and read it back the same way, so whole images compare with one equality.
 * Blits, lines and shrinking are tested on random input against slow per-pixel models, with
 * single-pixel arithmetic taken from pixelref. The remaining tests fix small worked cases,
 * clipping at the edges, the rectangles that calls rewrite in place, and how contexts share pixel
 * memory. Random generators use fixed seeds.
 */
#include "gfx/gfxdc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "gfx/pixelref.h"

namespace {

// The drawing context is abstract only in its unused Finish.
class testdc : public gfxdc_sw {
 public:
  using gfxdc_sw::gfxdc_sw;
  void Finish() override {}
};

// Row-major order puts pixel (x, y) at index y * width + x, which the expected images rely on.
// Reading through GetPixel keeps this independent of the stride, and the origin does not shift it.
std::vector<uint32_t> Pixels(const gfxdc_sw& dc) {
  std::vector<uint32_t> out;
  for (int y = 0; y < dc.GetHeight(); ++y)
    for (int x = 0; x < dc.GetWidth(); ++x) out.push_back(dc.GetPixel(x, y));
  return out;
}

void Load(gfxdc_sw& dc, const std::vector<uint32_t>& px) {
  // px must hold at least width * height values in row order, because k is not checked against its
  // size.
  size_t k = 0;
  for (int y = 0; y < dc.GetHeight(); ++y)
    for (int x = 0; x < dc.GetWidth(); ++x) dc.PutPixel(x, y, px[k++]);
}

// Source position (relative to srcRect) of destination pixel (u, v) of a
// W x H destination under transform t.
void SourceOf(uint32_t t, int u, int v, int W, int H, int* sx, int* sy) {
  // For the quarter turns 32 and 96 the destination's W is the source height and H its width. With
  // a 3 x 2 source and t = 32, W is 2, so destination (0, 0) reads source (0, 1), the first pixel
  // of the second row.
  switch (t) {
    case 32: *sx = v, *sy = W - 1 - u; return;
    case 64: *sx = W - 1 - u, *sy = H - 1 - v; return;
    case 96: *sx = H - 1 - v, *sy = u; return;
    case 128: *sx = W - 1 - u, *sy = v; return;
    case 160: *sx = u, *sy = H - 1 - v; return;
    default: *sx = u, *sy = v; return;
  }
}

// The blit pixel by pixel from its definition: a destination pixel whose
// source lies outside the source's view is not drawn; stretched samples are
// clamped into the view.
void ReferenceBlit(gfxdc_sw& dst, std::vector<uint32_t>& out, uint32_t op, const gfxdc_sw& src, rect s, rect d,
                   uint32_t alpha) {
  // Takes s and d by value and writes only to out, so the caller's rectangles and the real surface
  // stay as they were. Clip, view and origins are read from the two contexts, which must therefore
  // be set up before the call.
  if (dst.GetClip().IsEmpty()) return;
  uint32_t mode = op & 7;
  // Modes 6 and 7 draw nothing. A global alpha of 0 also draws nothing, except in mode 0, which
  // ignores alpha, and mode 5, which still runs its operation.
  if (mode >= 6 || (alpha == 0 && mode != 0 && mode != 5)) return;
  // Pixel operation for each mode: kOp at full global alpha, kOpG when the alpha has to be applied
  // too. Modes 3 and 4 differ at full alpha (6 and 8) but share operation 7 below it.
  static const uint32_t kOp[6] = {1, 2, 4, 6, 8, 9}, kOpG[6] = {1, 3, 5, 7, 7, 10};
  uint32_t pixop = (mode == 0 || alpha == 255) ? kOp[mode] : kOpG[mode];
  uint32_t t = op & 0xE0;
  bool quarter = t == 32 || t == 96, stretch = op & 16;
  // From here on both rectangles are in surface coordinates, the system that the clip, the view
  // and GetPixel use.
  d.x += dst.GetOriginX();
  d.y += dst.GetOriginY();
  s.x += src.GetOriginX();
  s.y += src.GetOriginY();
  if (!stretch) {
    // Without stretching, the destination size passed in is ignored and follows from the source,
    // with the sides swapped for a quarter turn.
    d.w = quarter ? s.h : s.w;
    d.h = quarter ? s.w : s.h;
  }
  // Stretching from an empty source rectangle still covers the destination, using value 0 for each
  // sample. A copy therefore clears it, while a blend leaves it unchanged.
  bool blank = stretch && (s.w <= 0 || s.h <= 0);
  const rect& view = src.GetView();
  auto P = [&](int i, int j) {
    if (blank) return 0u;
    // Clamping repeats the view's edge pixels for samples beyond it. It needs a non-empty view,
    // otherwise the upper bound falls below the lower one; the sampling loop skips that case
    // first.
    int x = std::min(std::max(s.x + i, view.x), view.x + view.w - 1);
    int y = std::min(std::max(s.y + j, view.y), view.y + view.h - 1);
    return src.GetPixel(x, y);
  };
  int sw = blank ? 1 : s.w, sh = blank ? 1 : s.h;
  // Destination extents measured along the source's axes: after a quarter turn, source x runs
  // along the destination's height.
  int extX = quarter ? d.h : d.w, extY = quarter ? d.w : d.h;
  for (int y = d.y; y < d.y + d.h; ++y)
    for (int x = d.x; x < d.x + d.w; ++x) {
      // This test also keeps the index into out valid, since it relies on the clip lying within
      // the destination surface.
      if (!dst.GetClip().Contains(x, y)) continue;
      int sx, sy;
      SourceOf(t, x - d.x, y - d.y, d.w, d.h, &sx, &sy);
      uint32_t value;
      if (!stretch) {
        // Unstretched pixels outside the view are left out, not clamped, so the old destination
        // value stays.
        if (!rect::Contains(view, s.x + sx, s.y + sy)) continue;
        value = src.GetPixel(s.x + sx, s.y + sy);
      } else {
        if (view.IsEmpty() && !blank) continue;
        // The first and last destination pixels map exactly onto the first and last source pixels.
        // Going from 2 to 3 pixels, the middle one gives 1 * 1 / 2 = 0.5. An extent of 1 would
        // divide by zero, so it samples position 0.
        double px = extX > 1 ? double(sx) * (sw - 1) / (extX - 1) : 0, py = extY > 1 ? double(sy) * (sh - 1) / (extY - 1) : 0;
        int x0 = int(px), y0 = int(py);
        // Fractions become weights from 0 to 254 by truncation, so 0.5 gives 127.
        uint32_t fx = uint32_t((px - x0) * 255), fy = uint32_t((py - y0) * 255);
        // Interpolates down the left and right columns first, then across. A neighbour is fetched
        // only when its weight is nonzero.
        uint32_t left = pixelref::CrossFade(fy ? P(x0, y0 + 1) : 0, P(x0, y0), fy);
        uint32_t right = fx ? pixelref::CrossFade(fy ? P(x0 + 1, y0 + 1) : 0, P(x0 + 1, y0), fy) : 0;
        value = pixelref::CrossFade(right, left, fx);
      }
      uint32_t& px = out[size_t(y * dst.GetWidth() + x)];
      // Reads the old value from out, not from dst, so each pixel is combined exactly once even
      // where clip rectangles overlap.
      px = pixelref::Op(pixop, value, px, alpha);
    }
}


// Sizes, origins, clips and rectangles are drawn so that parts often fall outside the source or
// destination, and empty rectangles occur as well.
TEST(GfxdcSw, BlitMatchesReferenceOnRandomSurfaces) {
  std::mt19937 rng(2024);
  static const uint32_t kTransforms[] = {0, 32, 64, 96, 128, 160};
  for (int round = 0; round < 6000; ++round) {
    testdc src(1 + rng() % 9, 1 + rng() % 8), dst(1 + rng() % 12, 1 + rng() % 10);
    std::vector<uint32_t> sp(size_t(src.GetWidth() * src.GetHeight())), dp(size_t(dst.GetWidth() * dst.GetHeight()));
    for (auto& p : sp) p = pixelref::RandomPixel(rng);
    for (auto& p : dp) p = pixelref::RandomPixel(rng);
    Load(src, sp);
    Load(dst, dp);
    src.SetOrigin(int(rng() % 5) - 2, int(rng() % 5) - 2);
    dst.SetOrigin(int(rng() % 5) - 2, int(rng() % 5) - 2);
    rgn clip;
    // Counting down to 0 inclusive adds one to three rectangles. They may overlap, be empty or
    // start at -1.
    for (int k = rng() % 3; k >= 0; --k) clip.AddRect({int(rng() % 12) - 1, int(rng() % 10) - 1, int(rng() % 9), int(rng() % 9)});
    dst.SetClipRgn(clip);
    // The low three bits hold the mode, 0xE0 the transform and 16 the stretch flag. Modes 6 and 7
    // are included to check that they draw nothing.
    uint32_t op = (rng() % 8) | kTransforms[rng() % 6] | (rng() % 2 ? 16 : 0);
    // Weighted towards 255 and 0, because these take separate paths that a uniform value would
    // seldom reach.
    uint32_t alpha = rng() % 3 == 0 ? 255 : (rng() % 4 == 0 ? 0 : rng() & 255);
    rect s{int(rng() % 11) - 3, int(rng() % 10) - 3, int(rng() % 8), int(rng() % 8)};
    rect d{int(rng() % 12) - 3, int(rng() % 10) - 3, int(rng() % 14), int(rng() % 12)};
    std::vector<uint32_t> want = dp;
    ReferenceBlit(dst, want, op, src, s, d, alpha);
    // Blit rewrites its rectangles, so it gets copies; the size check below still needs the
    // original s and d.
    rect s2 = s, d2 = d;
    dst.Blit(op, &src, s2, d2, uint8_t(alpha));
    ASSERT_EQ(Pixels(dst), want) << "round " << round << " op " << op << " alpha " << alpha;
    // A plain blit of a source inside its view reports the drawn size.
    bool drawn = !dst.GetClip().IsEmpty() && (op & 7) < 6 && (alpha != 0 || (op & 7) == 0 || (op & 7) == 5);
    // Intersect trims cut in place, so cut stays equal to moved only if the whole source rectangle
    // lies in the view.
    rect moved{s.x + src.GetOriginX(), s.y + src.GetOriginY(), s.w, s.h}, cut = moved;
    bool inside = rect::Intersect(cut, src.GetView()) && cut == moved;
    if (drawn && !(op & 16) && inside) {
      bool q = (op & 0xE0) == 32 || (op & 0xE0) == 96;
      // The reported rectangle is in surface coordinates and is not trimmed to the destination
      // clip.
      EXPECT_EQ(d2, (rect{d.x + dst.GetOriginX(), d.y + dst.GetOriginY(), q ? s.h : s.w, q ? s.w : s.h}));
    }
  }
}

// Runs each transform without stretching, where the 99 x 99 destination must be ignored and
// replaced by the true size. Quarter turns therefore report 2 x 3.
TEST(GfxdcSw, TransformsOfASmallImage) {
  // Source 3 x 2:  1 2 3 / 4 5 6
  const std::vector<uint32_t> img = {1, 2, 3, 4, 5, 6};
  const struct {
    uint32_t t;
    int w, h;
    std::vector<uint32_t> want;
  } cases[] = {
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},
      {32, 2, 3, {4, 1, 5, 2, 6, 3}},
      {64, 3, 2, {6, 5, 4, 3, 2, 1}},
      {96, 2, 3, {3, 6, 2, 5, 1, 4}},
      {128, 3, 2, {3, 2, 1, 6, 5, 4}},
      {160, 3, 2, {4, 5, 6, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    testdc src(3, 2), dst(c.w, c.h);
    Load(src, img);
    rect s{0, 0, 3, 2}, d{0, 0, 99, 99};
    dst.Blit(GFXMOV | c.t, &src, s, d, 0);  // copy ignores the global alpha
    EXPECT_EQ(Pixels(dst), c.want) << c.t;
    EXPECT_EQ(d, (rect{0, 0, c.w, c.h})) << c.t;
  }
}

// Black to white over three pixels has a middle weight of 127, hence 0x7F. At equal sizes the
// samples fall exactly on source pixels, yet a pixel with zero alpha comes out as 0, losing its
// colour. A zero-width source clears under copy and changes nothing under blend.
TEST(GfxdcSw, StretchWorkedValues) {
  const struct {
    std::vector<uint32_t> src;
    int sw, dw;
    uint32_t op;
    std::vector<uint32_t> want;
  } cases[] = {
      {{0xFF000000, 0xFFFFFFFF}, 2, 3, GFXMOV, {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}},
      {{0x80102030}, 1, 3, GFXMOV, {0x80102030, 0x80102030, 0x80102030}},
      {{0xFF112233, 0x00445566, 0x80778899}, 3, 3, GFXMOV, {0xFF112233, 0, 0x80778899}},
      {{}, 0, 2, GFXMOV, {0, 0}},
      {{}, 0, 2, GFXBLEND, {0xFFABCDEF, 0xFFABCDEF}},
  };
  for (const auto& c : cases) {
    // The empty case uses an empty rectangle on a one-pixel surface. Load must then be skipped, as
    // it would read from an empty vector.
    testdc src(std::max(c.sw, 1), 1), dst(c.dw, 1);
    if (c.sw) Load(src, c.src);
    Load(dst, std::vector<uint32_t>(size_t(c.dw), 0xFFABCDEF));
    rect s{0, 0, c.sw, 1}, d{0, 0, c.dw, 1};
    dst.Blit(c.op | GFXSTRETCH, &src, s, d, 255);
    EXPECT_EQ(Pixels(dst), c.want) << c.sw << "->" << c.dw;
  }
}

// The part cut from the source must also leave the destination at the matching side. Mirrored by
// 128, two columns lost on the left vanish on the right, so x stays 1. Under 32, three rows lost
// at the bottom are the first three destination columns, so x moves from 0 to 3. A source wholly
// outside gives zero sizes.
TEST(GfxdcSw, BlitCutsSourceToItsView) {
  testdc src(4, 4), dst(10, 10);
  Load(src, std::vector<uint32_t>(16, 0xFF00FF00));
  Load(dst, std::vector<uint32_t>(100, 0));
  const struct {
    uint32_t t;
    rect s, d, wantSrc, wantDst;
  } cases[] = {
      {0, {-2, -1, 4, 4}, {1, 1, 0, 0}, {0, 0, 2, 3}, {3, 2, 2, 3}},
      {128, {-2, 0, 4, 4}, {1, 1, 0, 0}, {0, 0, 2, 4}, {1, 1, 2, 4}},
      {32, {0, 2, 3, 5}, {0, 0, 0, 0}, {0, 2, 3, 2}, {3, 0, 2, 3}},
      {0, {5, 5, 2, 2}, {1, 1, 0, 0}, {5, 5, 0, 0}, {1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    rect s = c.s, d = c.d;
    dst.Blit(GFXMOV | c.t, &src, s, d, 255);
    EXPECT_EQ(s.x, c.wantSrc.x) << c.t;
    EXPECT_EQ(s.w, c.wantSrc.w) << c.t;
    EXPECT_EQ(s.h, c.wantSrc.h) << c.t;
    EXPECT_EQ(d, c.wantDst) << c.t;
  }
}

TEST(GfxdcSw, LinesFollowTheIdealLineInsideTheClip) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    testdc dc(24, 24);
    Load(dc, std::vector<uint32_t>(24 * 24, 0));
    // Two stacked rectangles of different widths make a stepped clip, so a line may leave one and
    // enter the other.
    rgn clip;
    clip.AddRect({0, 0, 24, 11});
    clip.AddRect({3, 11, 17, 13});
    dc.SetClipRgn(clip);
    // Setting the origin leaves the clip where it was, so the expected image tests it in surface
    // coordinates.
    dc.SetOrigin(2, 1);
    dc.SetPenColorMode(0xFFFFFFFF, GFXMOV);
    // Ends range from -5 to 24 in surface coordinates, so lines can start or stop outside the 24 x
    // 24 surface. DrawLine adds the origin, which is why it is subtracted in the call.
    int x1 = rng() % 30 - 5, y1 = rng() % 30 - 5, x2 = rng() % 30 - 5, y2 = rng() % 30 - 5;
    dc.DrawLine(x1 - 2, y1 - 1, x2 - 2, y2 - 1);
    // One pixel per step along the longer axis, walked from the end point
    // with the smaller coordinate on it; the other coordinate is the ideal
    // line's, rounded to nearest with halves away from that start point.
    bool steep = std::abs(x2 - x1) <= std::abs(y2 - y1);
    // Swapping whole points keeps the same line but makes the major difference non-negative, while
    // the minor one may still be negative. Exact diagonals count as steep.
    if (steep ? y2 < y1 : x2 < x1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    int major = steep ? y2 - y1 : x2 - x1, minor = steep ? x2 - x1 : y2 - y1;
    std::vector<uint32_t> want(24 * 24, 0);
    for (int i = 0; i <= major; ++i) {
      // Rounding the absolute offset and applying the sign afterwards treats both directions
      // alike: a minor of 1 or -1 over a major of 2 is already one pixel off at i = 1. A major of
      // 0 means both ends coincide, and one pixel is drawn.
      int off = major ? int(std::floor(double(i) * std::abs(minor) / major + 0.5)) : 0;
      int other = (steep ? x1 : y1) + (minor < 0 ? -off : off);
      int x = steep ? other : x1 + i, y = steep ? y1 + i : other;
      if (clip.Contains(x, y)) want[size_t(y * 24 + x)] = 0xFFFFFFFF;
    }
    ASSERT_EQ(Pixels(dc), want) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

// Follows one 6 x 6 surface through several drawing calls, so later expectations depend on what
// earlier ones painted and on the origin staying at (1, 1).
TEST(GfxdcSw, RectanglesMoveByTheOriginAndCornersBlendTwice) {
  testdc dc(6, 6);
  Load(dc, std::vector<uint32_t>(36, 0xFF000000));
  dc.SetOrigin(1, 1);
  dc.SetPenColor(0x80FFFFFF);
  rect r{0, 0, 3, 3};
  dc.DrawRect(r);
  EXPECT_EQ(r, (rect{1, 1, 3, 3}));
  // Each corner belongs to a horizontal and a vertical edge, so a half-transparent pen is blended
  // there twice, the second time over the first result.
  uint32_t once = pixelref::Op(2, 0x80FFFFFF, 0xFF000000, 255), twice = pixelref::Op(2, 0x80FFFFFF, once, 255);
  EXPECT_EQ(dc.GetPixel(1, 1), twice);
  EXPECT_EQ(dc.GetPixel(2, 1), once);
  EXPECT_EQ(dc.GetPixel(3, 3), twice);
  EXPECT_EQ(dc.GetPixel(2, 2), 0xFF000000u);

  dc.SetFillColorMode(0xFF123456, GFXMOV);
  // After the shift this covers x and y from -2 to 1, so (1, 1) is its last pixel. The returned
  // rectangle keeps its negative position, as it is moved but not clipped.
  rect f{-3, -3, 4, 4};
  dc.FillRect(f);
  EXPECT_EQ(f, (rect{-2, -2, 4, 4}));
  EXPECT_EQ(dc.GetPixel(1, 1), 0xFF123456u);
  EXPECT_EQ(dc.GetPixel(2, 2), 0xFF000000u);
  EXPECT_EQ(dc.GetPixel(3, 3), twice);

  // Lines with ends far outside draw only their visible part.
  dc.SetPenColorMode(0xFF445566, GFXMOV);
  // HLine and VLine do not add the origin: row 5 and column 5 are painted although the origin is
  // (1, 1). The extreme ends would overflow a 32-bit length, and VLine gets them in reverse order.
  dc.HLine(INT32_MIN, INT32_MAX, 5);
  dc.VLine(5, INT32_MAX, INT32_MIN);
  EXPECT_EQ(dc.GetPixel(0, 5), 0xFF445566u);
  EXPECT_EQ(dc.GetPixel(5, 0), 0xFF445566u);

  // Drawing modes 6 and 7 draw nothing.
  dc.SetPenColorMode(0xFF00FF00, 6);
  dc.SetFillColorMode(0xFF00FF00, 7);
  std::vector<uint32_t> before = Pixels(dc);
  dc.HLine(0, 5, 2);
  dc.DrawLine(0, 0, 4, 3);
  dc.SetPixel(0, 0);
  rect all{0, 0, 6, 6};
  dc.FillRect(all);
  EXPECT_EQ(Pixels(dc), before);
}

TEST(GfxdcSw, Masks) {
  // A 10 x 2 coverage mask, values 0..4 then 7, two words a row.
  uint32_t cov[4] = {0x32104321, 0x07, 0x44444444, 0x44};
  uint32_t bits[2] = {0x5, 0x2};
  const uint32_t bg = 0xFF0000FF;
  testdc dc(10, 2);
  Load(dc, std::vector<uint32_t>(20, bg));
  dc.SetPenColor(0xFFFFFFFF);
  dc.DrawAlphaMask(cov, 2, {0, 0, 10, 2}, 0, 0);
  // Coverage 1 to 3 becomes alpha 64, 128 and 192. A value of 4 is full, 7 counts as full too, and
  // 0 leaves the background.
  static const uint32_t kAlpha[] = {64, 128, 192, 255, 0, 64, 128, 192, 255, 0};
  for (int x = 0; x < 10; ++x) {
    uint32_t want = kAlpha[x] ? pixelref::Op(3, 0xFFFFFFFF, bg, kAlpha[x]) : bg;
    EXPECT_EQ(dc.GetPixel(x, 0), want) << x;
    EXPECT_EQ(dc.GetPixel(x, 1), 0xFFFFFFFFu) << x;
  }
  // With a copy pen the whole mask rectangle takes the pen colour.
  dc.SetPenColorMode(0x11223344, GFXMOV);
  // Mask columns 2 to 4 land on x 0 to 2. The last of them has coverage 0 and still takes the pen
  // colour, while x = 3 lies beyond the rectangle and stays white.
  dc.DrawAlphaMask(cov, 2, {2, 0, 3, 1}, 0, 1);
  EXPECT_EQ(dc.GetPixel(0, 1), 0x11223344u);
  EXPECT_EQ(dc.GetPixel(2, 1), 0x11223344u);
  EXPECT_EQ(dc.GetPixel(3, 1), 0xFFFFFFFFu);

  // A 1-bit mask stores the pen colour unblended where bits are set.
  Load(dc, std::vector<uint32_t>(20, bg));
  dc.SetPenColor(0x40FF0000);
  // The lowest bit is the leftmost pixel: 0x5 sets x = 5 and 7 in the first row, 0x2 sets x = 6 in
  // the second.
  dc.DrawMask(bits, 1, {0, 0, 3, 2}, 5, 0);
  EXPECT_EQ(Pixels(dc), (std::vector<uint32_t>{bg, bg, bg, bg, bg, 0x40FF0000, bg, 0x40FF0000, bg, bg,
                                               bg, bg, bg, bg, bg, bg, 0x40FF0000, bg, bg, bg}));
}

// Pixels pointing at the last row with a negative stride give the buffer
// upside down: reads, drawing and blits (plain and stretched) all see row 0 at
// the bottom of the memory.
TEST(GfxdcSw, NegativeStrideGivesAVerticallyFlippedView) {
  const int W = 7, H = 5;
  std::mt19937 rng(7);
  std::vector<uint32_t> mem(W * H);
  for (uint32_t& p : mem) p = rng() | 0xFF000000u;
  std::vector<uint32_t> orig = mem;
  // Both contexts use mem directly, so it must outlive them and must not be resized. In the
  // flipped one, row y starts at mem[(4 - y) * 7].
  testdc flat(mem.data(), W, H, W);
  testdc flipped(mem.data() + (H - 1) * W, W, H, -W);
  EXPECT_EQ(flipped.GetView().h, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(flipped.GetPixel(x, y), orig[(H - 1 - y) * W + x]) << x << "," << y;

  // As a source: a copy blit equals the top-bottom flip of the plain view.
  for (uint32_t op : {GFXMOV, GFXMOV | GFXSTRETCH}) {
    testdc want(W, H), got(W, H);
    rect sr{0, 0, W, H}, dr{0, 0, W, H};
    want.Blit(op | GFXMIRRORY, &flat, sr, dr, 255);
    // The first blit may have rewritten both rectangles, so they are set again for the second.
    sr = {0, 0, W, H};
    dr = {0, 0, W, H};
    got.Blit(op, &flipped, sr, dr, 255);
    EXPECT_EQ(Pixels(got), Pixels(want)) << op;
  }

  // As a destination: drawing lands on the mirrored rows.
  uint32_t cov[2] = {0x44444444, 0x44444444};
  // The same calls run on an ordinary surface and on the flipped one, covering fill, line, mask
  // and blit with a shifted origin.
  auto draw = [&](gfxdc_sw& dc) {
    dc.SetOrigin(1, 1);
    rect r{0, 0, 3, 2};
    dc.SetFillColorMode(0xFF102030, GFXMOV);
    dc.FillRect(r);
    dc.SetPenColor(0xFFFFFFFF);
    dc.DrawLine(0, 0, 4, 3);
    dc.DrawAlphaMask(cov, 1, {0, 0, 4, 1}, 2, 0);
    rect sr{0, 0, 2, 2}, dr{3, 2, 2, 2};
    testdc src(2, 2);
    Load(src, {0xFFAA0000, 0xFF00AA00, 0xFF0000AA, 0xFFAAAAAA});
    dc.Blit(GFXMOV, &src, sr, dr, 255);
  };
  testdc plain(W, H);
  Load(plain, std::vector<uint32_t>(W * H, 0xFF000000u));
  draw(plain);
  // Refills the shared memory in place to give the flipped context the same starting background as
  // plain.
  std::fill(mem.begin(), mem.end(), 0xFF000000u);
  flipped.Reset();
  draw(flipped);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) EXPECT_EQ(mem[(H - 1 - y) * W + x], plain.GetPixel(x, y)) << x << "," << y;
}

TEST(GfxdcSw, SharedBuffersAndState) {
  testdc a(4, 3);
  a.PutPixel(1, 1, 0xAABBCCDD);
  a.SetPenColorMode(0xFF000000, GFXMOV);
  a.SetOrigin(1, 2);
  {
    testdc b;
    b.SetFillColorMode(0, GFXMULTIPLY);
    // Assign shares the pixel buffer and takes over origin and pen colour, but not the drawing
    // operations.
    b.Assign(a);
    EXPECT_EQ(b.GetPixels(), a.GetPixels());
    EXPECT_EQ(b.GetOriginY(), 2);
    EXPECT_EQ(b.GetPenColor(), 0xFF000000u);
    EXPECT_EQ(b.GetPenOp(), 2u);   // operations stay the target's
    EXPECT_EQ(b.GetFillOp(), 9u);
    testdc c(b);
    a.Create(2, 2);  // a lets go; b and c keep the old buffer
    EXPECT_EQ(c.GetPixel(1, 1), 0xAABBCCDDu);
    // Self-assignment must not release the buffer before taking it again.
    b = b;
    EXPECT_EQ(b.GetPixel(1, 1), 0xAABBCCDDu);
  }
  // Create also resets the origin and sizes the view to the new surface.
  EXPECT_EQ(a.GetOriginX(), 0);
  EXPECT_EQ(a.GetView(), (rect{0, 0, 2, 2}));
  EXPECT_FALSE(a.PutPixel(2, 0, 1));
  EXPECT_EQ(a.GetPixel(-1, 0), 0u);

  uint32_t foreign[6] = {};
  // Wraps caller-owned memory with a stride of 2 pixels, so (1, 2) is element 2 * 2 + 1 = 5.
  testdc f(foreign, 2, 3, 2);
  EXPECT_EQ(f.GetFlags(), 0u);
  f.PutPixel(1, 2, 7);
  EXPECT_EQ(foreign[5], 7u);
  rect r{-5, 1, 10, 10};
  // The rectangle is trimmed in place to the 2 x 3 surface.
  f.SetClipRect(r);
  EXPECT_EQ(r, (rect{0, 1, 2, 2}));

  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  f.CopyFromRGBA(rgba, 2, 1, 8);
  // Bytes in the order R, G, B, A become a word with alpha in the top byte, then red, green and
  // blue.
  EXPECT_EQ(foreign[0], 0x04010203u);
  EXPECT_EQ(foreign[1], 0x08050607u);
}

}  // namespace

namespace {

TEST(GfxdcSw, ShrunkNoiseAndDebugFills) {
  // Shrinking to a half keeps the even-numbered columns and rows (counted
  // from 1); pixels of value 0 are skipped.
  testdc src(4, 4), dst(4, 4);
  std::vector<uint32_t> img(16);
  for (int k = 0; k < 16; ++k) img[size_t(k)] = k == 13 ? 0u : 0xFF000000u | uint32_t(k + 1);
  Load(src, img);
  Load(dst, std::vector<uint32_t>(16, 0xAA));
  rect r{0, 0, 4, 4};
  // Rows and columns 2 and 4 remain, placed from (1, 1). The zero pixel is not written but keeps
  // its place, so 0x10 lands at (2, 2), not further left.
  dst.DrawShrunk(&src, r, 1, 1, 0.5f);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0xAA, 0xAA, 0xAA, 0xAA,           //
                                                0xAA, 0xFF000006, 0xFF000008, 0xAA,  //
                                                0xAA, 0xAA, 0xFF000010, 0xAA,        //
                                                0xAA, 0xAA, 0xAA, 0xAA}));

  // Noise is opaque and changes from call to call.
  testdc noise(8, 8);
  noise.FillNoise();
  std::vector<uint32_t> first = Pixels(noise);
  noise.FillNoise();
  EXPECT_NE(Pixels(noise), first);
  for (uint32_t p : first) EXPECT_EQ(p >> 24, 0xFFu);

  // The debug fill gives each clip rectangle its own opaque colour.
  testdc dbg(8, 2);
  rgn clip;
  clip.AddRect({0, 0, 3, 2});
  clip.AddRect({5, 0, 3, 2});
  dbg.SetClipRgn(clip);
  rect all{0, 0, 8, 2};
  dbg.FillRectDebug(all);
  EXPECT_EQ(dbg.GetPixel(0, 0) >> 24, 0xFFu);
  EXPECT_EQ(dbg.GetPixel(0, 0), dbg.GetPixel(2, 1));
  EXPECT_NE(dbg.GetPixel(0, 0), dbg.GetPixel(5, 0));
}

}  // namespace

namespace {

// Shrinking against a walk over every source pixel: any amount, source
// blocks reaching past the source, destinations reaching past the clip of
// two rectangles.
TEST(GfxdcSw, ShrunkMatchesThePixelWalk) {
  std::mt19937 rng(53);
  for (int round = 0; round < 300; ++round) {
    // want gets no clip; the walk below applies the clip by hand before storing a pixel.
    testdc src(40, 30), dst(50, 40), want(50, 40);
    std::vector<uint32_t> img(40 * 30), back(50 * 40);
    // Roughly one pixel in five is 0, so the skipping of zero pixels is exercised throughout.
    for (auto& p : img) p = rng() % 5 ? static_cast<uint32_t>(rng()) : 0;
    for (auto& p : back) p = static_cast<uint32_t>(rng());
    Load(src, img);
    Load(dst, back);
    Load(want, back);
    rgn clip;
    clip.AddRect({2, 3, 20, 15});
    clip.AddRect({25, 20, 20, 18});
    dst.SetClipRgn(clip);
    // Multiples of 1/256 keep (1 - amount) * 256 exact. An amount of 0 is possible and must draw
    // nothing.
    const float amount = float(rng() % 256) / 256.0f;
    rect r{int32_t(rng() % 20) - 5, int32_t(rng() % 20) - 5, 1 + int32_t(rng() % 45), 1 + int32_t(rng() % 35)};
    const int32_t x = int32_t(rng() % 30) - 5, y = int32_t(rng() % 30) - 5;
    // Line k (from 1) is kept when its lowest set bit is not one of the
    // mirrored bits of (1 - amount) * 256.
    const uint32_t t = uint32_t(int32_t((1.0f - amount) * 256.0f)) & 255;
    uint32_t m = 0;
    for (int b = 0; b < 8; ++b)
      if (t & (1u << b)) m |= 1u << (7 - b);
    // k must not be 0, because __builtin_ctz is undefined there; both loops start at 1.
    auto kept = [m](int32_t k) { return (m >> __builtin_ctz(uint32_t(k)) & 1u) == 0; };
    if (amount > 0.0f) {
      int32_t dy = y;
      for (int32_t row = 1; row <= r.h; ++row) {
        if (!kept(row)) continue;
        int32_t dx = x;
        for (int32_t col = 1; col <= r.w; ++col) {
          if (!kept(col)) continue;
          // Outside the source GetPixel gives 0, so such a pixel is not drawn, yet dx still
          // advances and the spacing is kept.
          const uint32_t p = src.GetPixel(r.x + col - 1, r.y + row - 1);
          // Repeats the two clip rectangles as plain comparisons, independent of rgn. The lower
          // limit of the second, y < 38, is tested in the next condition.
          const bool inClip = (dx >= 2 && dx < 22 && dy >= 3 && dy < 18) || (dx >= 25 && dx < 45 && dy >= 20);
          if (p && inClip && dy < 38) want.PutPixel(dx, dy, p);
          ++dx;
        }
        ++dy;
      }
    }
    dst.DrawShrunk(&src, r, x, y, amount);
    ASSERT_EQ(Pixels(dst), Pixels(want)) << "amount " << amount << " from " << r.x << "," << r.y;
  }
}

}  // namespace
