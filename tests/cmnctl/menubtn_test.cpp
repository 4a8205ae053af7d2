// The push button: default sizes, how its states, texts and icons look, where
// the content goes, and the notices of taps and holds through the real
// gesture recogniser.
#include "cmnctl/menubtn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/simplecontrols.h"

namespace {

using cmnctl::menubtn;

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Rectangles are compared as text in the order x, y, w, h, so a failed expectation prints both of
// them readably.
std::string Str(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}

// A 20 x 20 icon: a half-transparent frame around an opaque red diamond.
void MakeIcon(gfxdc* icon) {
  icon->Create(20, 20);
  // Colour 0 in copy mode overwrites the pixels with full transparency, so whatever is not drawn
  // below stays see-through.
  icon->SetFillColorMode(0, GFXMOV);
  rect all = icon->GetView();
  icon->FillRect(all);
  icon->SetPenColorMode(0x800000FF, GFXMOV);
  rect frame{0, 0, 20, 20};
  icon->DrawRect(frame);
  icon->SetPenColorMode(0xFFFF0000, GFXMOV);
  // The two lines of each step close in on the middle: rows 2 and 17 at d = 0, rows 9 and 10 at d
  // = 7. The ends spread from x 10 and 9 to x 3 and 16, so the halves meet at their widest.
  for (int32_t d = 0; d < 8; ++d) {
    icon->DrawLine(10 - d, 2 + d, 9 + d, 2 + d);
    icon->DrawLine(10 - d, 17 - d, 9 + d, 17 - d);
  }
}

class MenuBtnTest : public ::testing::Test {
 protected:
  MenuBtnTest() : m_sm(vScreenMetrics, 5), m_fill(&m_h.Root()) {
    m_fill.SetColor(kWhite, GFXMOV);
    MakeIcon(&m_icon);
    vTextTable.SetBuiltin(vTextLanguages);
  }
  // The fixture owns the button and the returned pointer stays valid until the test ends: when the
  // vector grows it moves the unique_ptrs, not the buttons they point to.
  menubtn* Add(uint32_t flags, uint32_t id, int32_t x, int32_t y) {
    m_buttons.emplace_back(new menubtn(&m_sm, flags, &m_h.Root(), id));
    m_buttons.back()->Move(x, y);
    return m_buttons.back().get();
  }
  // The inked (not white) pixels' bounds in r of the shown buffer.
  rect Inked(const rect& r, uint32_t background) {
    // An empty rectangle must add nothing to the union. If its origin counted, the bounds would
    // begin at 0, 0 and not at the first differing pixel.
    rect out{0, 0, 0, 0};
    gfxdc& shown = m_h.Shown();
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x)
        if (shown.GetPixel(x, y) != background) rect::Unite(out, {x, y, 1, 1});
    return out;
  }

  // Members are destroyed in reverse order, so the buttons go first, while the icon they were
  // given by pointer, the screen manager and the root they hang on still exist. Keep m_buttons
  // last.
  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  controlfill m_fill;
  gfxdc m_icon;
  std::vector<std::unique_ptr<menubtn>> m_buttons;
};

TEST_F(MenuBtnTest, DefaultSizeIsThreeByOneUnits) {
  // Both units are 50 here, so 3 x 50 by 1 x 50. Orientations 4 and 5 lay the long side along the
  // physical y axis.
  EXPECT_EQ(Str(menubtn(&m_sm, 0, nullptr, 1).GetRect()), "{0, 0, 150, 50}");
  EXPECT_EQ(Str(menubtn(&m_sm, 4, nullptr, 1).GetRect()), "{0, 0, 50, 150}");
  EXPECT_EQ(Str(menubtn(&m_sm, 5, nullptr, 1).GetRect()), "{0, 0, 50, 150}");
  // The screen manager's own copy of the metrics decides, not the global one.
  m_sm.GetMetrics().iUnitX = 40;
  EXPECT_EQ(Str(menubtn(&m_sm, 0, nullptr, 1).GetRect()), "{0, 0, 120, 50}");
  EXPECT_EQ(vScreenMetrics.iUnitX, 50);
}

TEST_F(MenuBtnTest, StatesTextsAndIconsMatchTheReference) {
  const uint32_t states[3] = {menubtn::STATE_NORMAL, menubtn::STATE_SELECTED, menubtn::STATE_DISABLED};
  for (uint32_t row = 0; row < 3; ++row) {
    // Each state takes a band of 162 px: three upright buttons of 50 px, each followed by a gap of
    // 4. The turned ones are 150 px tall and fit the same band. The last band starts at 328 and
    // its lowest button ends at 486, inside the 490 px compared.
    const int32_t y = 4 + static_cast<int32_t>(row) * 162;
    menubtn* text = Add(0, 1, 4, y);
    text->SetText(widestr(L"Enter"));
    menubtn* start = Add(0, 2, 4, y + 54);
    start->SetText(widestr(L"Start"));
    start->SetAlign(0);
    menubtn* icon = Add(0, 3, 4, y + 108);
    icon->SetIcon(&m_icon);
    icon->SetAlign(2);
    menubtn* turned = Add(5, 4, 158, y);
    turned->SetText(widestr(L"Rinse"));
    menubtn* turnedIcon = Add(5, 5, 212, y);
    turnedIcon->SetIcon(&m_icon);
    turnedIcon->SetAlign(0);
    menubtn* faint = Add(0, 6, 266, y);
    faint->SetText(widestr(L"Back"));
    faint->SetAlpha(96);
    for (menubtn* b : {text, start, icon, turned, turnedIcon, faint}) b->SetState(states[row]);
  }
  // It lies in the free space below the faint button of the first band, inside the compared area,
  // so anything it drew would spoil the match.
  menubtn* hidden = Add(0, 7, 266, 58);
  hidden->SetText(widestr(L"Hidden"));
  hidden->SetState(menubtn::STATE_HIDDEN);
  EXPECT_FALSE(hidden->IsVisible());
  m_h.Frame();
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 420, 490}, "cmnctl/ref/menubtn.png"));
}

// The content rectangle is the button less one pixel, and less the padding at
// the aligned side only: the icon marks where it lies.
TEST_F(MenuBtnTest, IconLiesInTheContentRectangle) {
  gfxdc square(10, 10);
  square.SetFillColorMode(0xFF00FF00, GFXMOV);
  rect all = square.GetView();
  square.FillRect(all);
  struct row {
    uint32_t flags, align;
    rect expected;
  };
  // Along the 150 px side the icon keeps 6 px from the aligned end: it starts at 6, or at 150 - 6
  // - 10 = 134, and centred at (150 - 10) / 2 = 70. Across, it is at (50 - 10) / 2 = 20. Under
  // flags 5 the start is at the physical top, under flags 6 at the bottom.
  const row rows[] = {
      {0, 0, {6, 20, 10, 10}},  {0, 1, {70, 20, 10, 10}}, {0, 2, {134, 20, 10, 10}},
      {5, 0, {20, 6, 10, 10}},  {5, 2, {20, 134, 10, 10}}, {6, 0, {20, 134, 10, 10}},
      {4, 1, {20, 70, 10, 10}},
  };
  for (const row& r : rows) {
    // Each button lives for one pass only, so the next one at the same place is drawn without it.
    menubtn b(&m_sm, r.flags, &m_h.Root(), 1);
    b.SetIcon(&square);
    b.SetAlign(r.align);
    m_h.Frame();
    // The background passed is the grey of the button's face, not the white behind it, so only the
    // icon's pixels widen the bounds.
    EXPECT_EQ(Str(Inked(b.GetRect(), 0xFFD4D4D4)), Str(r.expected)) << "flags " << r.flags << " align " << r.align;
  }
}

TEST_F(MenuBtnTest, IconReplacesTheTextUntilItIsRemoved) {
  menubtn* both = Add(0, 1, 0, 0);
  both->SetText(widestr(L"Pour"));
  both->SetIcon(&m_icon);
  menubtn* iconOnly = Add(0, 1, 0, 60);
  iconOnly->SetIcon(&m_icon);
  menubtn* textOnly = Add(0, 1, 0, 120);
  textOnly->SetText(widestr(L"Pour"));
  m_h.Frame();
  // Compares the 150 x 50 pixels of the first button with those dy rows further down: 60 reaches
  // the icon-only button, 120 the text-only one.
  auto same = [&](int32_t dy) {
    gfxdc& shown = m_h.Shown();
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 150; ++x)
        if (shown.GetPixel(x, y) != shown.GetPixel(x, y + dy)) return false;
    return true;
  };
  EXPECT_TRUE(same(60));
  EXPECT_FALSE(same(120));

  both->SetIconRef(0, 0);  // removes the icon: the text shows again
  EXPECT_EQ(both->GetIconSurface(), nullptr);
  m_h.Frame();
  EXPECT_TRUE(same(120));
  both->SetIconRef(IMGCAT_BUILTIN, IMG_SODA);
  EXPECT_NE(both->GetIconSurface(), nullptr);
}

TEST_F(MenuBtnTest, BuiltinIconIsTintedInTheTextColour) {
  testsupport::SampleTower tower;
  images::Init();
  images::EndDeferredReload();
  images::Reload(IMGCAT_BUILTIN);
  const gfxdc& source = images::GetImage(IMGCAT_BUILTIN, IMG_SODA);
  ASSERT_GT(source.GetWidth(), 0);

  menubtn b(&m_sm, 0, &m_h.Root(), 9);
  b.SetIconRef(IMGCAT_BUILTIN, IMG_SODA);
  const gfxdc* icon = b.GetIconSurface();
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->GetWidth(), source.GetWidth());
  ASSERT_EQ(icon->GetHeight(), source.GetHeight());
  auto silhouette = [&](uint32_t colour) {
    for (int32_t y = 0; y < icon->GetHeight(); ++y)
      for (int32_t x = 0; x < icon->GetWidth(); ++x) {
        // The alpha must be the source's own and the other three bytes those of the text colour;
        // the top byte of the colour passed in is ignored.
        const uint32_t alpha = source.GetPixel(x, y) & 0xFF000000;
        if (icon->GetPixel(x, y) != (alpha | (colour & 0xFFFFFF))) return false;
      }
    return true;
  };
  EXPECT_TRUE(silhouette(0xFF000000));
  // The surface pointer fetched before is read again after the state change, so the new tint has
  // to appear in the same surface.
  b.SetState(menubtn::STATE_DISABLED);
  EXPECT_TRUE(silhouette(0xFF808080));

  // A reload of other categories leaves the icon alone; its own renders it again.
  m_h.Frame();
  // Both messages return 1, so only the dirty flag tells them apart. The frame drawn just before
  // is what clears it.
  EXPECT_EQ(b.OnMessage(nullptr, MSG_IMAGES_RELOADED, IMGCAT_BACKGROUND, 0), 1u);
  EXPECT_FALSE(b.IsDirty());
  EXPECT_EQ(b.OnMessage(nullptr, MSG_IMAGES_RELOADED, IMGMASK_LOCALE, 0), 1u);
  EXPECT_TRUE(b.IsDirty());
  images::Shutdown();
}

TEST_F(MenuBtnTest, TextNoticesAreRelayedWithTheCommandId) {
  testsupport::journal j;
  testsupport::recorder<controlstack> parent(&j, "parent", &m_h.Root(), controlstack::FLAT,
                                            rect{0, 0, 1024, 768});
  menubtn b(&m_sm, 0, &parent, 42);
  b.SetText(widestr(L"Save"));  // the change and the notice after every new literal
  b.SetTextId(29);
  // Two notices come from the literal and one from the text id. Each carries the button's command
  // id 42 in m_uA.
  ASSERT_EQ(parent.m_aNotices.size(), 3u);
  for (const auto& n : parent.m_aNotices) {
    EXPECT_EQ(n.m_iCode, MSG_TEXT_CHANGED);
    EXPECT_EQ(n.m_uA, 42u);
    EXPECT_EQ(n.m_pSource, &b);
  }
  EXPECT_TRUE(b.IsDirty());
}

TEST_F(MenuBtnTest, TapsGiveOneClick) {
  menubtn* b = Add(5, 77, 200, 100);  // 50 x 150
  testsupport::noticelog notices;
  // The button covers x 200 to 249 and y 100 to 249, so 220, 170 is inside and 260, 170 is 10 px
  // past its right edge.
  m_h.Tap(220, 170);
  ASSERT_EQ(notices.Count(MSG_CLICK, b), 1);
  EXPECT_EQ(notices.Of(MSG_CLICK, b)[0].m_uA, 77u);
  EXPECT_EQ(notices.Of(MSG_CLICK, b)[0].m_iB, 0);
  EXPECT_EQ(notices.Of(MSG_CLICK, b)[0].m_iMode, MSGMODE_BUBBLE);
  m_h.Tap(260, 170);  // beside it
  EXPECT_EQ(notices.Count(MSG_CLICK), 1);
  m_h.Hold(220, 170, 400);  // too long for a tap
  EXPECT_EQ(notices.Count(MSG_CLICK), 1);
  // Gesture mode was not switched on for this button, so the long press gives no hold notice
  // either.
  EXPECT_EQ(notices.Count(MSG_HOLD), 0);

  for (uint32_t state : {menubtn::STATE_DISABLED, menubtn::STATE_HIDDEN}) {
    b->SetState(state);
    m_h.Tap(220, 170);
    EXPECT_EQ(notices.Count(MSG_CLICK), 1) << "state " << state;
  }
  // A selected button still takes taps. The count going from 1 to exactly 2 also shows that the
  // taps on the disabled and hidden button were dropped, not kept for later.
  b->SetState(menubtn::STATE_SELECTED);
  m_h.Tap(220, 170);
  EXPECT_EQ(notices.Count(MSG_CLICK), 2);
}

TEST_F(MenuBtnTest, HoldsInGestureMode) {
  menubtn* b = Add(0, 5, 100, 100);
  b->SetGestureMode(1);
  testsupport::noticelog notices;
  auto holds = [&] {
    std::vector<int32_t> codes;
    // Clicks are collected along with the holds, so a click sent after a hold would break the
    // exact comparisons below.
    for (const auto& n : notices.All())
      if ((n.m_iCode == MSG_HOLD || n.m_iCode == MSG_HOLD_END || n.m_iCode == MSG_CLICK) && n.m_pSource == b)
        codes.push_back(n.m_iCode);
    return codes;
  };
  const std::vector<int32_t> holdThenEnd{MSG_HOLD, MSG_HOLD_END};

  m_h.Hold(150, 120, 500);
  EXPECT_EQ(holds(), holdThenEnd);
  EXPECT_EQ(notices.Of(MSG_HOLD, b)[0].m_uA, 5u);
  EXPECT_EQ(notices.Of(MSG_HOLD_END, b)[0].m_uA, 5u);

  // The finger leaves the button: the hold ends there, once.
  notices.Clear();
  // The button ends at x = 250, so the finger crosses its edge on the way to 400 and is lifted
  // outside. That release must not add a second end.
  m_h.Drag(150, 120, 400, 120, 6);
  EXPECT_EQ(holds(), holdThenEnd);

  // Disabled while held: the hold still ends, once.
  notices.Clear();
  m_h.Down(150, 120);
  // These frames let the hold begin before the button is disabled; without a begun hold there
  // would be no end to expect.
  m_h.Frame(3);
  b->SetState(menubtn::STATE_DISABLED);
  m_h.Frame(3);
  m_h.Up();
  m_h.Frame(2);
  EXPECT_EQ(holds(), holdThenEnd);

  // A disabled button takes no new hold.
  notices.Clear();
  // This relies on the disabled state left by the block above.
  m_h.Hold(150, 120, 300);
  EXPECT_TRUE(holds().empty());
}

}  // namespace
