#include "pages/spriteframes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "arccache.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "support/capture.h"
#include "support/pngbuild.h"
#include "support/sandbox.h"

namespace {

// One run of marker pixels: its length and the two numbers its first fifteen
// pixels carry; extra sets green and blue on every pixel past the fifteenth.
struct run {
  int32_t len;
  uint32_t a, b;
  bool extra;
};

// A w x h sheet, all 0, with the runs painted from (x, y) in steps (dx, dy);
// the first run has the given class.
void Paint(gfxdc& sheet, int32_t w, int32_t h, int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t firstClass,
           const std::vector<run>& runs) {
  sheet.Create(w, h);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) sheet.PutPixel(i, j, 0);
  uint32_t cls = firstClass;
  for (const run& r : runs) {
    for (int32_t k = 0; k < r.len; ++k, x += dx, y += dy) {
      uint32_t p = 0xFF000000u | (cls ? 0x800000u : 0x7F0000u);
      bool g = k < 15 ? (r.a >> k) & 1u : r.extra;
      bool b = k < 15 ? (r.b >> k) & 1u : r.extra;
      p |= g ? 0x8000u : 0x7F00u;
      if (b) p |= 0x80u;
      sheet.PutPixel(x, y, p);
    }
    cls ^= 1u;
  }
}

struct framecase {
  const char* name;
  int32_t w, h;
  uint32_t orientation;
  int32_t x, y, dx, dy;
  uint32_t firstClass;
  std::vector<run> runs;
  std::vector<spriteframe> expected;
};

TEST(SpriteFrames, MarkerLinesDecode) {
  const framecase cases[] = {
      {"runs 10, 1, 10: the one-pixel run repeats the first frame",
       21, 5, 0, 0, 0, 1, 0, 1,
       {{10, 5, 3, false}, {1, 0, 0, false}, {10, 0, 1, false}},
       {{{0, 1, 10, 4}, {5, 3, 10, 4}}, {{0, 1, 10, 4}, {5, 3, 10, 4}}, {{11, 1, 10, 4}, {0, 1, 10, 4}}}},
      {"a first run of one pixel gives an all-zero record",
       6, 3, 0, 0, 0, 1, 0, 1,
       {{1, 1, 1, false}, {5, 2, 0, false}},
       {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 1, 5, 2}, {2, 0, 5, 2}}}},
      {"a run longer than 15 ignores its 16th and later pixels",
       20, 2, 0, 0, 0, 1, 0, 1,
       {{20, 1, 0, true}},
       {{{0, 1, 20, 1}, {1, 0, 20, 1}}}},
      {"one class along b covers the sheet beside the line",
       4, 8, 0, 0, 0, 0, 1, 0,
       {{8, 0, 0, false}},
       {{{1, 0, 3, 8}, {0, 0, 3, 8}}}},
      {"the smallest sheet: 2 x 2, marker down the left column",
       2, 2, 0, 0, 0, 0, 1, 0,
       {{2, 0, 0, false}},
       {{{1, 0, 1, 2}, {0, 0, 1, 2}}}},
      {"orientation 2, bits clear: placed at the origin corner",
       5, 8, 2, 4, 0, 0, 1, 1,
       {{8, 0, 0, false}},
       {{{0, 0, 4, 8}, {-3, 0, 4, 8}}}},
      {"orientation 2, numbers: x = -(B + w - 1), y = A",
       5, 8, 2, 4, 0, 0, 1, 1,
       {{3, 6, 2, false}, {5, 0, 1, false}},
       {{{0, 0, 4, 3}, {-5, 6, 4, 3}}, {{0, 3, 4, 5}, {-4, 0, 4, 5}}}},
      {"orientation 1: marker along b from the bottom left",
       6, 4, 1, 0, 3, 1, 0, 0,
       {{3, 1, 2, false}, {3, 0, 0, false}},
       {{{0, 0, 3, 3}, {2, -3, 3, 3}}, {{3, 0, 3, 3}, {0, -2, 3, 3}}}},
      {"orientation 3: marker along a from the bottom right",
       5, 3, 3, 4, 2, -1, 0, 1,
       {{2, 0, 1, false}, {3, 1, 0, false}},
       {{{3, 0, 2, 2}, {-1, -2, 2, 2}}, {{0, 0, 3, 2}, {-3, -1, 3, 2}}}},
      {"orientation above 3 gives no frames", 5, 8, 4, 4, 0, 0, 1, 1, {{8, 0, 0, false}}, {}},
      {"width 1", 1, 5, 0, 0, 0, 0, 1, 0, {{5, 0, 0, false}}, {}},
      {"height 1", 5, 1, 0, 0, 0, 1, 0, 1, {{5, 0, 0, false}}, {}},
      {"size 0", 0, 0, 0, 0, 0, 1, 0, 1, {}, {}},
  };
  for (const framecase& c : cases) {
    SCOPED_TRACE(c.name);
    gfxdc sheet;
    Paint(sheet, c.w, c.h, c.x, c.y, c.dx, c.dy, c.firstClass, c.runs);
    spriteframes frames;
    frames.Decode(sheet, c.orientation);
    ASSERT_EQ(frames.GetCount(), static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      spriteframe f;
      ASSERT_TRUE(frames.GetFrame(static_cast<int32_t>(i), &f));
      EXPECT_EQ(f.m_rSource, c.expected[i].m_rSource) << "source of " << i;
      EXPECT_EQ(f.m_rPlace, c.expected[i].m_rPlace) << "placement of " << i;
    }
    spriteframe untouched{{7, 7, 7, 7}, {7, 7, 7, 7}};
    EXPECT_FALSE(frames.GetFrame(frames.GetCount(), &untouched));
    EXPECT_FALSE(frames.GetFrame(-1, &untouched));
    EXPECT_EQ(untouched.m_rSource.x, 7);
  }
}

// Any sheet: every frame lies inside the sheet beside its marker run, and its
// placement has its size.
TEST(SpriteFrames, RandomSheetsStayInside) {
  std::mt19937 rng(24);
  for (int n = 0; n < 400; ++n) {
    const int32_t w = static_cast<int32_t>(rng() % 24) + 2, h = static_cast<int32_t>(rng() % 24) + 2;
    gfxdc sheet;
    sheet.Create(w, h);
    // Mostly long runs, with single pixels mixed in.
    uint32_t level = rng() & 0x808080u;
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) {
        if (rng() % 4 == 0) level = rng() & 0x808080u;
        sheet.PutPixel(i, j, 0xFF000000u | level | (rng() & 0x7F7F7Fu));
      }
    const uint32_t o = static_cast<uint32_t>(n % 4);
    spriteframes frames;
    frames.Decode(sheet, o);
    ASSERT_GE(frames.GetCount(), 1);
    ASSERT_LE(frames.GetCount(), std::max(w, h));
    for (int32_t i = 0; i < frames.GetCount(); ++i) {
      spriteframe f;
      ASSERT_TRUE(frames.GetFrame(i, &f));
      const rect& s = f.m_rSource;
      if (s.w == 0) continue;  // a repeat of the all-zero first record
      EXPECT_GE(s.x, 0);
      EXPECT_GE(s.y, 0);
      EXPECT_LE(s.x + s.w, w);
      EXPECT_LE(s.y + s.h, h);
      // The strip leaves out one full row or column: the marker line.
      EXPECT_TRUE((s.w == w && s.h <= h - 1) || (s.h == h && s.w <= w - 1) || (s.w < w && s.h < h));
      EXPECT_EQ(f.m_rPlace.w, s.w);
      EXPECT_EQ(f.m_rPlace.h, s.h);
    }
  }
}

class SpriteSheetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    images::Init();
    images::EndDeferredReload();
  }
  void TearDown() override {
    images::Shutdown();
    arccache::Shutdown();
  }
  testsupport::SandboxRoot sandbox;
};

// A sheet drawn as an artist sees it: marker line along the top row of the
// PNG, frames below it. PNG images are held turned a quarter turn, so the
// top-left corner of the file is the top-right corner of the surface, which
// is orientation 2.
TEST_F(SpriteSheetFile, PngSheetDecodesWithOrientationTwo) {
  const uint32_t marked = 0xFF0000FFu;  // one pixel inside frame 0
  auto pixel = [&](uint32_t x, uint32_t y) -> uint32_t {
    if (y == 0) {
      uint32_t p = 0xFF000000u | (x < 10 ? 0x800000u : 0);
      if (x == 0 || x == 1) p |= 0x8000u;  // A = 3
      if (x == 1) p |= 0x80u;              // B = 2
      return p;
    }
    return x == 2 && y == 3 ? marked : 0xFF101010u;
  };
  sandbox.WriteFile("/usr/zerbix/custom/sheet.png", testsupport::BuildPng(20, 6, pixel));
  images::SetNamed(IMGCAT_BACKGROUND, 0, L"sheet.png");
  {
    testsupport::StdoutCapture quiet;
    images::Reload(IMGCAT_BACKGROUND);
  }
  spriteframes frames;
  frames.Load(IMGCAT_BACKGROUND, 0, 2);
  ASSERT_EQ(frames.GetImage().GetWidth(), 6);
  ASSERT_EQ(frames.GetImage().GetHeight(), 20);
  ASSERT_EQ(frames.GetCount(), 2);
  spriteframe f;
  ASSERT_TRUE(frames.GetFrame(0, &f));
  EXPECT_EQ(f.m_rSource, (rect{0, 0, 5, 10}));
  EXPECT_EQ(f.m_rPlace, (rect{-6, 3, 5, 10}));
  // File pixel (2, 3) lies in frame 0 at surface (6 - 1 - 3, 2).
  EXPECT_EQ(frames.GetImage().GetPixel(2, 2), marked);
  ASSERT_TRUE(frames.GetFrame(1, &f));
  EXPECT_EQ(f.m_rSource, (rect{0, 10, 5, 10}));
  EXPECT_EQ(f.m_rPlace, (rect{-4, 0, 5, 10}));
  EXPECT_EQ(frames.GetCategory(), static_cast<uint32_t>(IMGCAT_BACKGROUND));

  // Loading again gives the same list; another image (not loaded) replaces it.
  frames.Load(IMGCAT_BACKGROUND, 0, 2);
  EXPECT_EQ(frames.GetCount(), 2);
  frames.Load(IMGCAT_BACKGROUND, 1, 2);
  EXPECT_EQ(frames.GetCount(), 0);
  EXPECT_EQ(&frames.GetImage(), &vEmptyImage);
}

}  // namespace
