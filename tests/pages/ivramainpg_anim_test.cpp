#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/flexibtn.h"
#include "controls/scaleimg.h"
#include "images.h"
#include "msgcodes.h"
#include "pages/ivramainpg.h"
#include "support/ctlharness.h"
#include "support/testimages.h"

namespace {

using anim = ivramainpg::anim;
using testsupport::ControlHarness;
using testsupport::TestImages;

constexpr uint32_t kCat = TestImages::CATEGORY;
enum : uint32_t { SHEET = 1, PICTURE = 2, EMPTY = 3 };

// A sheet of n frames for orientation 2: the marker line down the right
// column in runs of two pixels, each frame the green 2 x 2 block beside its
// run, every one drawn at (1022, 0) on the screen.
void PutSheet(TestImages& images, uint32_t slot, int32_t n) {
  images.Put(slot, 3, 2 * n, [](int32_t x, int32_t y) -> uint32_t {
    if (x < 2) return 0xFF00FF00u;
    return (y / 2) % 2 ? 0xFF000000u : 0xFF800000u;
  });
}

// One step of a layer's frames: the expected state after ShowFrame.
struct step {
  int32_t frame;
  uint8_t force;
  int32_t index;
  uint8_t alpha;
  rect r;        // checked while visible
  bool changed;  // repainted (dirty) after the call
};

void Steps(ControlHarness& h, anim& layer, const std::vector<step>& steps) {
  for (const step& s : steps) {
    SCOPED_TRACE("frame " + std::to_string(s.frame));
    h.Frame();  // the snapshot pass clears the dirty flag
    ASSERT_FALSE(layer.IsDirty());
    layer.ShowFrame(s.frame, s.force);
    EXPECT_EQ(layer.GetFrame(), s.frame < 0 ? -1 : s.frame);
    EXPECT_EQ(layer.GetIndex(), s.index);
    EXPECT_EQ(layer.IsVisible() != 0, s.index >= 0);
    EXPECT_EQ(layer.IsDirty() != 0, s.changed);
    if (s.index < 0) continue;
    EXPECT_EQ(layer.GetAlpha(), s.alpha);
    EXPECT_EQ(layer.GetRect(), s.r);
  }
}

class Anim : public ::testing::Test {
 protected:
  Anim() : images(box) {
    PutSheet(images, SHEET, 58);
    images.Put(PICTURE, 10, 6, 0xFF3366FFu);
  }
  testsupport::SandboxRoot box;
  TestImages images;
  ControlHarness h;
};

TEST_F(Anim, SpriteLayerHoldsItsLastFrameAndFades) {
  anim layer;
  layer.SetSprite(&h.Root(), kCat, SHEET, 49, anim::FLAG_HOLD);
  ASSERT_EQ(layer.GetFrames().GetCount(), 58);
  EXPECT_EQ(layer.GetX(), 1023);  // the centre of the last frame, moved by 1023
  EXPECT_EQ(layer.GetY(), 1);
  layer.SetFade(49, 106, 255, 0);
  const rect at{1022, 0, 2, 2};
  Steps(h, layer,
        {
            {-1, 1, -1, 0, {}, false},
            {0, 0, -1, 0, {}, false},
            {48, 0, -1, 0, {}, false},
            {49, 0, 0, 255, at, true},
            {77, 0, 28, 130, at, true},  // 255 + 28 x (-255) / 57 truncates to 130
            {77, 0, 28, 130, at, false},
            {77, 1, 28, 130, at, true},
            {106, 0, 57, 0, at, true},
            {200, 0, 57, 0, at, false},
            {-5, 0, -1, 0, {}, false},  // hidden: no repaint of its own, the area goes with visibility
        });
  EXPECT_EQ(layer.GetFrameIndex(60), 11);
  EXPECT_EQ(layer.GetFrameIndex(-1), -1);

  // Without the hold flag it disappears after its last frame.
  anim plain;
  plain.SetSprite(&h.Root(), kCat, SHEET, 49, 0);
  Steps(h, plain, {{106, 0, 57, 255, at, true}, {107, 0, -1, 0, {}, false}});
  // With the before flag it shows frame 0 before it starts.
  plain.SetSprite(&h.Root(), kCat, SHEET, 49, anim::FLAG_BEFORE);
  Steps(h, plain, {{10, 0, 0, 255, at, true}, {-1, 0, -1, 0, {}, false}});
}

TEST_F(Anim, ImageLayerMovesAndControlLayerPlacesItsButton) {
  anim layer;
  layer.SetImage(&h.Root(), kCat, PICTURE, 4, 795, 384, 0);
  layer.SetMotion(0, 0, 800, 400);  // jumps to the full offset after frame 0
  const rect at{790, 381, 10, 6};
  Steps(h, layer,
        {
            {-1, 1, -1, 0, {}, false},
            {0, 0, 0, 255, at, true},
            {1, 0, 0, 255, {795, 397, 10, 6}, true},
            {50, 0, 0, 255, {795, 397, 10, 6}, false},
        });
  rect bounds;
  layer.GetBounds(&bounds);
  EXPECT_EQ(bounds, (rect{795, 397, 10, 6}));
  layer.ClearMotion();
  EXPECT_EQ(layer.GetRect(), at);
  layer.GetBounds(&bounds);
  EXPECT_EQ(bounds, at);
  // A motion half-way: (f - s) x d / (e - s), truncated.
  layer.SetMotion(10, 20, 790, 374);
  layer.ShowFrame(13, 0);
  EXPECT_EQ(layer.GetRect(), (rect{790 - 1, 381 - 3, 10, 6}));

  flexibtn button(&h.Root(), 1, 0);
  button.SetImage(0, kCat, PICTURE);
  button.SetState(0, 0);
  anim holder;
  holder.SetControl(&h.Root(), &button, 0, 501, 146, 0);
  holder.SetZ(1);
  holder.SetCurve([](int32_t f) { return f < 10 ? 0.5f : 1.0f; });
  holder.SetFade(0, 10, 0, 200);
  Steps(h, holder,
        {
            {-1, 1, -1, 0, {}, false},
            {5, 0, 0, 100, {501, 146, 0, 0}, true},
            {20, 0, 0, 200, {501, 146, 0, 0}, true},
            {21, 0, 0, 200, {501, 146, 0, 0}, false},
        });
  EXPECT_TRUE(button.IsVisible());
  EXPECT_EQ(button.GetRect(), (rect{501, 146, 0, 0}));
  EXPECT_EQ(button.GetZ(), 1);
  // Logical anchor 0 under the quarter turn is the top-right corner: anchor 2.
  EXPECT_EQ(button.GetChild(FLEXILOCMAIN)->GetRect(), (rect{-10, 0, 10, 6}));
  EXPECT_EQ(button.GetChild(FLEXILOCMAIN)->GetAlpha(), 200);
  holder.ShowFrame(5, 0);
  EXPECT_EQ(button.GetChild(FLEXILOCMAIN)->GetRect(), (rect{-5, 0, 5, 3}));  // scale 0.5
  holder.ShowFrame(-1, 0);
  EXPECT_FALSE(button.IsVisible());
}

TEST_F(Anim, DisabledLayersStayHidden) {
  flexibtn button(&h.Root(), 1, 0);
  anim layers[3];
  layers[0].SetSprite(&h.Root(), kCat, SHEET, 0, anim::FLAG_HOLD);
  layers[1].SetImage(&h.Root(), kCat, PICTURE, 4, 100, 100, 0);
  layers[2].SetControl(&h.Root(), &button, 4, 300, 300, 0);
  for (anim& l : layers) {
    l.ShowFrame(50, 0);
    EXPECT_TRUE(l.IsVisible());
    l.ShowFrame(-1, 0);
    EXPECT_FALSE(l.IsVisible());
    l.SetEnabled(0);
    l.ShowFrame(50, 0);
    EXPECT_FALSE(l.IsVisible());
    EXPECT_EQ(l.GetFrame(), 50);
    l.SetEnabled(1);  // re-applied with force
    EXPECT_TRUE(l.IsVisible());
  }
  EXPECT_TRUE(button.IsVisible());
  layers[2].SetEnabled(0);
  EXPECT_FALSE(button.IsVisible());
}

TEST_F(Anim, ReloadRebuildsTheFramesOfItsCategoryOnly) {
  anim layer;
  layer.SetSprite(&h.Root(), kCat, EMPTY, 0, anim::FLAG_HOLD);
  layer.SetMotion(0, 10, 500, 300);
  layer.ShowFrame(20, 1);
  EXPECT_EQ(layer.GetFrames().GetCount(), 0);
  EXPECT_FALSE(layer.IsVisible()) << "no frames: nothing to show";
  PutSheet(images, EMPTY, 4);
  EXPECT_EQ(control::SendMessage(&layer, MSGMODE_DIRECT, nullptr, MSG_IMAGES_RELOADED, ~kCat & 0x7FFFu, 0), 0u);
  EXPECT_EQ(layer.GetFrames().GetCount(), 0);
  EXPECT_EQ(control::SendMessage(&layer, MSGMODE_DIRECT, nullptr, MSG_IMAGES_RELOADED, kCat, 0), 1u);
  EXPECT_EQ(layer.GetFrames().GetCount(), 4);
  EXPECT_TRUE(layer.IsVisible());
  EXPECT_EQ(layer.GetIndex(), 3);
  // The position follows the new last frame, so the motion still ends on its target.
  EXPECT_EQ(layer.GetX(), 1023);
  EXPECT_EQ(layer.GetY(), 1);
  EXPECT_EQ(layer.GetRect(), (rect{500 - 1, 300 - 1, 2, 2}));
}

TEST_F(Anim, DrawsTheCurrentFrame) {
  anim sprite;
  sprite.SetSprite(&h.Root(), kCat, SHEET, 0, 0);
  sprite.ShowFrame(0, 1);
  anim picture;
  picture.SetImage(&h.Root(), kCat, PICTURE, 0, 500, 500, 0);
  picture.SetFade(0, 10, 128, 128);
  picture.ShowFrame(3, 1);
  h.Frame();
  gfxdc& s = h.Shown();
  EXPECT_EQ(s.GetPixel(1022, 0), 0xFF00FF00u);
  EXPECT_EQ(s.GetPixel(1023, 1), 0xFF00FF00u);
  EXPECT_EQ(s.GetPixel(1022, 2), 0xFF000000u);
  const rect& r = picture.GetRect();
  EXPECT_EQ(r, (rect{491, 500, 10, 6}));  // anchor 0 (logical start) is the top-right corner
  const uint32_t p = s.GetPixel(r.x + 2, r.y + 2);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66 / 2, 2);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33 / 2, 2);
  EXPECT_EQ(s.GetPixel(r.x - 1, r.y) & 0xFFFFFFu, 0u);
}

}  // namespace
