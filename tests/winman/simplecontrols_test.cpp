/*
 * Renders small control trees into a 160 by 120 memory surface and compares pixels, or the whole
 * picture, with what the tree should give. Where blending or text is involved, the expected pixels
 * come from drawing the same thing through a software context, so its rules are not repeated here
 * as numbers. Frame draws whatever hangs from the fixture's root through the control set; the
 * controls are locals of each test and so are destroyed before root.
 */
#include "winman/simplecontrols.h"

#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/target.h"

namespace {

constexpr int32_t kW = 160;
constexpr int32_t kH = 120;

// A software context for reference drawing.
class swdc : public gfxdc_sw {
 public:
  using gfxdc_sw::gfxdc_sw;
  // Does nothing: the tests read the pixels straight from the context after each drawing call.
  void Finish() override {}
};

// What the software context's fill (or blit) in mode gives for src over dst:
// the reference of every drawing call.
uint32_t Fill(uint32_t mode, uint32_t src, uint32_t dst) {
  swdc px(1, 1);
  px.PutPixel(0, 0, dst);
  px.SetFillColorMode(src, mode);
  rect r{0, 0, 1, 1};
  px.FillRect(r);
  return px.GetPixel(0, 0);
}
uint32_t Blit(uint32_t mode, uint32_t src, uint32_t dst) {
  swdc s(1, 1), d(1, 1);
  s.PutPixel(0, 0, src);
  d.PutPixel(0, 0, dst);
  rect sr{0, 0, 1, 1}, dr{0, 0, 1, 1};
  d.Blit(mode, &s, sr, dr, 255);
  return d.GetPixel(0, 0);
}

// Simple controls under a root, rendered once into a fresh surface.
class Simple : public ::testing::Test {
 protected:
  Simple() : target(kW, kH), root(nullptr, controlstack::FLAT, rect{0, 0, kW, kH}) {
    Clear(0xFF102030u);
    set.SetRoot(&root);
  }
  void Clear(uint32_t argb) {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) target.PutPixel(x, y, argb);
  }
  void Frame() { set.Render(&target, nullptr); }
  uint32_t At(int32_t x, int32_t y) const { return target.GetPixel(x, y); }

  gfxdc target;
  controlstack root;
  controlset set;
};

// An image whose pixels differ everywhere, half of them half transparent.
void Pattern(gfxdc& img, int32_t w, int32_t h) {
  // Pixels with an odd x + y get alpha 0x80, the others 0xFF; x = 1, y = 2 gives 0x80070A40. The
  // half transparent ones are what tells an unblended copy from a blend.
  img.Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      img.PutPixel(x, y, ((x + y) % 2 ? 0x80000000u : 0xFF000000u) | uint32_t(x * 7) << 16 | uint32_t(y * 5) << 8 | 0x40);
}

TEST_F(Simple, AFillWithoutARectCoversTheScreenBelowEverythingElse) {
  gfxdc img;
  Pattern(img, 8, 8);
  controlimg pic(&root);
  pic.SetImage(&img);
  pic.SetRect({20, 20, 8, 8});
  controlfill fill(&root);  // added last, still at the bottom
  fill.SetColor(0xFFAA0000u, GFXMOV);
  Frame();
  EXPECT_EQ(At(0, 0), 0xFFAA0000u);
  EXPECT_EQ(At(kW - 1, kH - 1), 0xFFAA0000u);
  EXPECT_EQ(At(20, 20), img.GetPixel(0, 0));
  EXPECT_EQ(At(27, 27), img.GetPixel(7, 7));
}

TEST_F(Simple, FillModesReplaceOrBlendOverWhatLiesBelow) {
  controlfill bottom(&root);
  bottom.SetColor(0xFF204060u, GFXMOV);
  controlfill top(&root);
  // A fill starts at the bottom; Z 0 lifts this one above the other fill.
  top.SetZ(0);
  top.SetRect({10, 10, 20, 20});
  const uint32_t half = 0x80FFFFFFu;
  for (uint32_t mode : {GFXMOV, GFXBLEND}) {
    top.SetColor(half, mode);
    Frame();
    // Both passes are checked against the bottom fill's colour, so the blended pass must start
    // from a repainted bottom and not from the pixels the first pass left.
    EXPECT_EQ(At(15, 15), Fill(mode, half, 0xFF204060u)) << mode;
    EXPECT_EQ(At(9, 15), 0xFF204060u) << mode;
    EXPECT_EQ(At(30, 15), 0xFF204060u) << mode;
  }
}

TEST_F(Simple, ImagesShowUnblendedSpritesBlendedBothClippedToTheirRect) {
  controlfill back(&root);
  back.SetColor(0xFF336699u, GFXMOV);
  gfxdc img;
  Pattern(img, 16, 16);
  controlimg plain(&root);
  controlsprite sprite(&root);
  plain.SetImage(&img);
  sprite.SetImage(&img);
  plain.SetRect({0, 0, 10, 10});  // smaller than the image
  sprite.SetRect({50, 0, 10, 10});
  Frame();
  // Twelve by twelve reaches two pixels past the 10 by 10 rects, where the 16 by 16 image would
  // show if it were not clipped.
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      bool inside = x < 10 && y < 10;
      EXPECT_EQ(At(x, y), inside ? Blit(GFXMOV, img.GetPixel(x, y), 0xFF336699u) : 0xFF336699u) << x << "," << y;
      EXPECT_EQ(At(50 + x, y), inside ? Blit(GFXBLEND, img.GetPixel(x, y), 0xFF336699u) : 0xFF336699u)
          << x << "," << y;
    }
  // Without an image the control is blank: what lies below shows.
  plain.SetImage(nullptr);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(At(3, 3), 0xFF336699u);
}

TEST_F(Simple, TextIsAnchoredByItsJustificationInsideTheControl) {
  const wchar_t* text = L"Cola 12";
  struct justcase {
    uint32_t just;
    int32_t anchor;  // x inside a control 101 wide
  };
  // The anchor is the left edge, the middle or the last pixel: with 101 columns these are 0, (101
  // - 1) / 2 = 50 and 100.
  const justcase cases[] = {{bmpfont::BMPFONT_DRAW_L, 0}, {bmpfont::BMPFONT_DRAW_C, 50}, {bmpfont::BMPFONT_DRAW_R, 100}};
  for (const justcase& c : cases) {
    // No fill lies under the label, so nothing in the tree wipes the text of the case before.
    Clear(0xFFFFFFFFu);
    controltext label(&root, text);
    label.SetRect({20, 30, 101, 40});
    label.SetJustify(c.just);
    label.SetColor(0xFF000000u);
    Frame();
    // The same text drawn directly at the anchor, clipped to the control.
    swdc ref(kW, kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) ref.PutPixel(x, y, 0xFFFFFFFFu);
    rect clip{20, 30, 101, 40};
    ref.SetClipRect(clip);
    ref.SetPenColor(0xFF000000u);
    rect box;
    bmpfont::DrawText(&box, &ref, 20 + c.anchor, 30, c.just, text, vFontDefault);
    int32_t differing = 0, ink = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        differing += At(x, y) != ref.GetPixel(x, y);
        ink += At(x, y) != 0xFFFFFFFFu;
      }
    EXPECT_EQ(differing, 0) << c.just;
    // Without this, two empty pictures would compare equal and pass.
    EXPECT_GT(ink, 0) << c.just;
  }
}

TEST_F(Simple, TextSizesItselfToItsBox) {
  const wchar_t* text = L"Lemon lime soda with ice";
  rect measured;
  bmpfont::DrawText(&measured, nullptr, 0, 0, bmpfont::BMPFONT_DRAW_L, text, vFontDefault);
  controltext label(&root, text);
  // Holds without a call to AutoSize: the constructor has already sized the label.
  EXPECT_EQ(label.GetRect(), measured);
  label.Move(7, 9);
  label.AutoSize();
  EXPECT_EQ(label.GetRect(), (rect{measured.x + 7, measured.y + 9, measured.w, measured.h}));
  // Wrapped into a narrow width: x, y and w stay, the height grows by lines.
  label.SetWrap(1);
  // A height of 1 makes sure that the final height comes from AutoSize; a third of the width needs
  // at least two lines.
  label.SetRect({7, 9, measured.w / 3, 1});
  label.AutoSize();
  EXPECT_EQ(label.GetRect().x, 7);
  EXPECT_EQ(label.GetRect().w, measured.w / 3);
  EXPECT_GE(label.GetRect().h, 2 * measured.h);
  controltext empty(&root, nullptr);
  empty.SetRect({3, 4, 50, 50});
  empty.AutoSize();
  // Without text the size becomes 0 by 0, but the position stays.
  EXPECT_EQ(empty.GetRect(), (rect{3, 4, 0, 0}));
}

TEST_F(Simple, AGroupIsNeverDrawnButMovesItsChildren) {
  controlfill back(&root);
  back.SetColor(0xFF000000u, GFXMOV);
  controlgroup group(&root);
  group.SetRect({40, 40, 30, 30});
  controlfill inner(&group);
  inner.SetZ(0);
  inner.SetRect({5, 5, 4, 4});
  inner.SetColor(0xFF00FF00u, GFXMOV);
  Frame();
  // The child's 5, 5 counts from the group's 40, 40, so it covers 45 to 48 on both axes. The point
  // 40, 40 lies in the group and still shows the backdrop.
  EXPECT_EQ(At(45, 45), 0xFF00FF00u);
  EXPECT_EQ(At(44, 45), 0xFF000000u);
  EXPECT_EQ(At(40, 40), 0xFF000000u);
  group.SetVisible(0);
  Frame();
  EXPECT_EQ(At(45, 45), 0xFF000000u);
}

TEST(SimpleDeathTest, JustificationOutsideTheThreeIsFatal) {
  // The value 3 is none of the three constants the check names. Parentheses and bars are escaped
  // in the pattern because they are regex operators.
  testsupport::UseThreadSafeDeathTests();
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        controltext t(nullptr, L"x");
        t.SetJustify(3);
      },
      ::testing::ExitedWithCode(255),
      "winman/simplecontrols:[0-9]+ Assertion failure "
      "\\(iJust==BMPFONT_DRAW_L\\)\\|\\|\\(iJust==BMPFONT_DRAW_C\\)\\|\\|\\(iJust==BMPFONT_DRAW_R\\)");
}

}  // namespace
