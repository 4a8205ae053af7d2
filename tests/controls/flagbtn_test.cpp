/*
 * Tests the flag button by drawing it in four states and by reading its rectangle, its glow and
 * shadow and the notices it sends. The fixture puts one 24 x 16 flag into the test images; each
 * test makes a button on the harness root and gives it that image. The state then picks the
 * decoration: glow in state 1, shadow in state 0, neither in 2 and 3. Taps and holds run through
 * harness frames and are counted in a noticelog.
 */
#include "controls/flagbtn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/sandbox.h"
#include "support/testimages.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;
using testsupport::noticelog;

constexpr uint32_t kCat = testsupport::TestImages::CATEGORY;

// A 24 x 16 flag: red and white halves with transparent corners, so the glow
// and shadow follow a silhouette that is not a plain rectangle.
uint32_t Flag(int32_t x, int32_t y) {
  // Four 3 x 3 squares: columns 0 to 2 and 21 to 23 crossed with rows 0 to 2 and 13 to 15.
  const bool corner = (x < 3 || x >= 21) && (y < 3 || y >= 13);
  if (corner) return 0;
  return y < 8 ? 0xFFE02020u : 0xFFFFFFFFu;
}

struct FlagBtn : ::testing::Test {
  testsupport::SandboxRoot box;
  testsupport::TestImages images{box};
  ControlHarness h;
  void SetUp() override { images.Put(1, 24, 16, Flag); }
};

TEST_F(FlagBtn, GlowAndShadowAgainstReferences) {
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  back.SetColor(0xFFB0B0B0, GFXMOV);
  flagbtn f(&h.Root(), 0, 500, nullptr);
  f.SetImage(kCat, 1);
  f.SetCentre(40, 30);
  // SetCentre places the middle of the flag, and the button reaches 10 pixels past the flag on
  // each side: x = 40 - 12 - 10 = 18, width 24 + 20 = 44.
  EXPECT_EQ(f.GetRect().x, 40 - 12 - 10);
  EXPECT_EQ(f.GetRect().y, 30 - 8 - 10);
  EXPECT_EQ(f.GetRect().w, 44);
  EXPECT_EQ(f.GetRect().h, 36);
  // The glow grows the silhouette by 3 pixels on every side: 24 + 6 by 16 + 6.
  EXPECT_EQ(f.GetGlow().GetWidth(), 30);
  EXPECT_EQ(f.GetGlow().GetHeight(), 22);
  // The glow is dark green where the silhouette grew, transparent beyond it.
  EXPECT_EQ(f.GetGlow().GetPixel(0, 11), 0xFF004000u);
  EXPECT_EQ(f.GetGlow().GetPixel(0, 0), 0u);
  EXPECT_EQ(f.GetShadow().GetPixel(12, 8) >> 24, 62u);
  EXPECT_EQ(f.GetShadow().GetPixel(0, 0), 0u);
  const char* names[] = {"normal", "selected", "dimmed", "hidden"};
  for (uint32_t state : {0u, 1u, 2u, 3u}) {
    f.SetState(state);
    h.Frame();
    EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {0, 0, 80, 60},
                                              std::string("controls/ref/flagbtn_") + names[state] + ".png"))
        << state;
  }
}

TEST_F(FlagBtn, DecorationsRebuiltOnlyForItsImage) {
  flagbtn f(&h.Root(), 0, 500, nullptr);
  f.SetImage(kCat, 1);
  const uint32_t built = f.GetBuildCount();
  f.SetCentre(200, 100);
  f.SetCentre(300, 400);
  EXPECT_EQ(f.GetBuildCount(), built);
  EXPECT_EQ(f.GetRect().x, 300 - 22);
  EXPECT_EQ(f.GetRect().y, 400 - 18);
  const rect& glow = f.GetGlowSprite()->GetRect();
  const rect& shadow = f.GetShadowSprite()->GetRect();
  // Relative to the button, where the flag starts at 10, 10: the glow begins 3 pixels before it,
  // and the shadow, as large as the flag, lies 2 to the left and 2 down.
  EXPECT_EQ((std::vector<int32_t>{glow.x, glow.y, glow.w, glow.h}), (std::vector<int32_t>{7, 7, 30, 22}));
  EXPECT_EQ((std::vector<int32_t>{shadow.x, shadow.y, shadow.w, shadow.h}), (std::vector<int32_t>{8, 12, 24, 16}));

  // Both reload notices are answered with 1, yet only the one whose a includes kCat rebuilds.
  EXPECT_EQ(f.OnMessage(nullptr, MSG_IMAGES_RELOADED, IMGCAT_FLAGS, 0), 1u);
  EXPECT_EQ(f.GetBuildCount(), built);
  EXPECT_EQ(f.OnMessage(nullptr, MSG_IMAGES_RELOADED, kCat | IMGCAT_FLAGS, 0), 1u);
  EXPECT_EQ(f.GetBuildCount(), built + 1);
  EXPECT_EQ(f.OnMessage(nullptr, MSG_CLICK, kCat, 0), 0u);
}

TEST_F(FlagBtn, SpritesFollowTheState) {
  flagbtn f(&h.Root(), 0, 500, nullptr);
  f.SetImage(kCat, 1);
  struct Case {
    uint32_t state;
    uint8_t glow, shadow;
  };
  // State 1 is entered once from hidden and once from dimmed, and each step changes the state, so
  // a sprite left over from the step before would be caught.
  for (const Case& c : {Case{3, 0, 0}, Case{1, 1, 0}, Case{0, 0, 1}, Case{2, 0, 0}, Case{1, 1, 0}}) {
    f.SetState(c.state);
    EXPECT_EQ(f.GetGlowSprite()->IsVisible(), c.glow) << c.state;
    EXPECT_EQ(f.GetShadowSprite()->IsVisible(), c.shadow) << c.state;
  }
}

TEST_F(FlagBtn, TapsWhileShownAndDimmed) {
  flagbtn f(&h.Root(), 0, 503, nullptr);
  f.SetImage(kCat, 1);
  f.SetCentre(100, 100);
  noticelog log;
  for (uint32_t state : {0u, 2u, 3u}) {
    log.Clear();
    f.SetState(state);
    h.Tap(100, 100);
    EXPECT_EQ(log.Count(MSG_CLICK, &f), state == 3 ? 0 : 1) << state;
  }
  log.Clear();
  f.SetState(0);
  h.Tap(100, 100);
  ASSERT_EQ(log.Count(MSG_CLICK, &f), 1);
  EXPECT_EQ(log.Of(MSG_CLICK, &f)[0].m_uA, 503u);
}

TEST_F(FlagBtn, StateChangeEndsAHoldOnce) {
  for (uint32_t to : {2u, 3u}) {
    flagbtn f(&h.Root(), 1, 504, nullptr);
    f.SetImage(kCat, 1);
    f.SetCentre(100, 100);
    f.SetState(0);
    noticelog log;
    h.Down(100, 100);
    h.Frame(40);
    ASSERT_EQ(log.Count(MSG_HOLD, &f), 1) << to;
    f.SetState(to);
    // The end is sent inside SetState, before another frame runs. The release further down must
    // not add a second one, so the count stays 1.
    EXPECT_EQ(log.Count(MSG_HOLD_END, &f), 1) << to;
    h.Up();
    h.Frame(2);
    EXPECT_EQ(log.Count(MSG_HOLD_END, &f), 1) << to;
  }
  // Without a state change the release ends it.
  flagbtn f(&h.Root(), 1, 505, nullptr);
  f.SetImage(kCat, 1);
  f.SetCentre(100, 100);
  f.SetState(0);
  noticelog log;
  h.Hold(100, 100, 400);
  EXPECT_EQ(log.Count(MSG_HOLD, &f), 1);
  EXPECT_EQ(log.Count(MSG_HOLD_END, &f), 1);
}

}  // namespace
