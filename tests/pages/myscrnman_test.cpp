// The screen managers and the boot screen.
#include "pages/myscrnman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "cmnctl/numpad.h"
#include "linux/linuxgfx.h"
#include "pages/bootlogo.h"

namespace {

// Draws into a memory surface of the full screen size and compares pixels, so no display is
// needed.
TEST(BootScreen, RedFieldWithTheWhiteLogoCentredAndBlackFillLeft) {
  gfxdc dc;
  dc.Create(1024, 768);
  myscrnman::DrawBootScreen(dc);
  for (auto [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 767}, {1023, 767}}) EXPECT_EQ(dc.GetPixel(x, y), 0xFFE31833u);
  // Every full-coverage pixel of the mask is white at (418, 47) + its place;
  // the logo starts exactly there.
  const uint32_t* mask = bootlogo::GetMask();
  // full counts the pixels that were compared. Without the check that it is above zero, an empty
  // mask would pass with no wrong pixel.
  size_t full = 0, wrong = 0;
  int32_t minX = 1024, minY = 768;
  for (int32_t my = 0; my < bootlogo::HEIGHT; ++my)
    for (int32_t mx = 0; mx < bootlogo::WIDTH; ++mx) {
      // The mask packs eight 4-bit values into a word, the leftmost pixel in the lowest bits. For
      // mx = 10 this takes word 1 of the row and shifts by 8.
      uint32_t c = (mask[size_t(my) * bootlogo::WORDS_PER_ROW + size_t(mx / 8)] >> (4 * (mx % 8))) & 15;
      if (c) {
        minX = std::min(minX, 418 + mx);
        minY = std::min(minY, 47 + my);
      }
      // Values 1 to 3 are partly covered edge pixels whose blended colour is not checked; from 4
      // up the pixel must be pure white.
      if (c < 4) continue;
      ++full;
      wrong += dc.GetPixel(418 + mx, 47 + my) != 0xFFFFFFFFu;
    }
  EXPECT_GT(full, 0u);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GE(minX, 418);
  EXPECT_GE(minY, 47);
  // One pixel left of the logo, halfway down, the field is still red.
  EXPECT_EQ(dc.GetPixel(417, 47 + bootlogo::HEIGHT / 2), 0xFFE31833u);
  EXPECT_EQ(dc.GetFillColor(), 0xFF000000u);
}

}  // namespace

namespace {

// A bar of fixed depth.
class bar : public cmnctl::panel {
 public:
  explicit bar(int32_t depth) : cmnctl::panel(controlstack::FLAT), m_iDepth(depth) {}
  int32_t Measure(uint32_t, int32_t, uint8_t) override { return m_iDepth; }

 private:
  int32_t m_iDepth;
};

// The managers are created anew for each test, so panels and pass counts do not carry over.
struct Managers : ::testing::Test {
  void SetUp() override { myscrnman::CreateAll(); }
  void TearDown() override { myscrnman::DestroyAll(); }
};

TEST_F(Managers, ScreenZeroIsThePrimaryAndAnyOtherIndexTheSecond) {
  myscrnman* primary = myscrnman::Get(0);
  ASSERT_NE(primary, nullptr);
  EXPECT_NE(myscrnman::Get(1), nullptr);
  EXPECT_NE(myscrnman::Get(1), primary);
  EXPECT_EQ(myscrnman::Get(7), myscrnman::Get(1));
  EXPECT_EQ(primary->GetOrientation(), 5u);
  rect screen;
  primary->GetScreenRect(&screen);
  EXPECT_EQ(screen, (rect{0, 0, 1024, 768}));
  EXPECT_FALSE(primary->GetBackdrop().IsVisible());
  EXPECT_FALSE(primary->GetFrame().IsVisible());
  EXPECT_TRUE(primary->GetCursor().IsVisible());
  EXPECT_EQ(primary->GetBackdrop().GetColor(), 0xFFB0B0B0u);
  EXPECT_EQ(primary->GetBackdrop().GetZ(), -1);
  // The numeric keypad is docked on the primary manager only, hidden.
  EXPECT_EQ(vNumpad.GetScreenman(), primary);
  EXPECT_FALSE(vNumpad.IsVisible());
  // Zero here shows that docking the keypad on the primary manager left the second one untouched.
  EXPECT_EQ(myscrnman::Get(1)->GetPanelCount(), 0u);
}

// The bar stays a child of the manager's root and moves along with it, while the backdrop, the
// frame and the cursor are attached to the new parent themselves.
TEST_F(Managers, SetParentCarriesThePanelsAndTheOverlays) {
  myscrnman* m = myscrnman::Get(1);
  bar top(40);
  m->SetPanels(&top, nullptr);
  controlstack page(nullptr, controlstack::HIERARCHICAL, rect{0, 0, 1024, 768});
  m->SetParent(&page);
  EXPECT_EQ(m->GetRoot().GetParent(), &page);
  EXPECT_EQ(top.GetParent(), &m->GetRoot());
  EXPECT_EQ(m->GetBackdrop().GetParent(), &page);
  EXPECT_EQ(m->GetFrame().GetParent(), &page);
  EXPECT_EQ(m->GetCursor().GetParent(), &page);
  // page and top are locals, but the manager lives until TearDown. It is detached from both before
  // they go out of scope.
  m->SetParent(nullptr);
  EXPECT_EQ(m->GetRoot().GetParent(), nullptr);
  EXPECT_EQ(m->GetBackdrop().GetParent(), nullptr);
  EXPECT_EQ(m->GetFrame().GetParent(), nullptr);
  EXPECT_EQ(m->GetCursor().GetParent(), nullptr);
  m->ClearPanels();
}

TEST_F(Managers, SetPanelsReDocksAndShowPanelsShowsTheChrome) {
  myscrnman* m = myscrnman::Get(1);
  // Without panels only the backdrop changes; no layout pass.
  uint32_t passes = m->GetPassCount();
  m->ShowPanels(1);
  EXPECT_TRUE(m->GetBackdrop().IsVisible());
  EXPECT_TRUE(m->GetFrame().IsVisible());
  EXPECT_EQ(m->GetPassCount(), passes);

  bar top(40), bottom(60);
  m->SetPanels(&top, &bottom);
  EXPECT_EQ(m->GetPanelCount(), 2u);
  rect client;
  m->GetClientRect(&client);
  // The bars take 40 + 60 = 100 pixels from the 1024 side, which leaves 924 by 768. The area does
  // not depend on which of the two facing edges holds which bar.
  EXPECT_EQ(client.w * client.h, (1024 - 100) * 768);
  // Again with the same panels: undocked and docked once more, one pass each.
  passes = m->GetPassCount();
  m->SetPanels(&top, &bottom);
  // Two undockings and two dockings, each with its own layout pass, make four.
  EXPECT_EQ(m->GetPassCount(), passes + 4);
  EXPECT_EQ(m->GetTopPanel(), &top);
  EXPECT_EQ(m->GetBottomPanel(), &bottom);

  m->ShowPanels(0);
  EXPECT_FALSE(m->GetBackdrop().IsVisible());
  EXPECT_FALSE(m->GetFrame().IsVisible());
  EXPECT_FALSE(top.IsVisible());
  EXPECT_FALSE(bottom.IsVisible());
  m->GetClientRect(&client);
  // Hidden bars take no space, although both are still docked until ClearPanels removes them.
  EXPECT_EQ(client, (rect{0, 0, 1024, 768}));
  m->ClearPanels();
  EXPECT_EQ(m->GetPanelCount(), 0u);
  EXPECT_EQ(top.GetParent(), nullptr);
  EXPECT_EQ(m->GetTopPanel(), nullptr);
}

}  // namespace
