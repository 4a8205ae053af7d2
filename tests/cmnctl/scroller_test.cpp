// The scroller: when the bar shows, where the client window lies, the
// position through drags and shrinking content, a docked panel cutting the
// visible part, and bringing fields into view, also through nested
// scrollers.
#include "cmnctl/scroller.h"

#include <gtest/gtest.h>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"

namespace {

using cmnctl::scroller;
using testsupport::RectText;

// A bar docked at the bottom edge, as tall as it is told.
class bottompanel : public cmnctl::panel {
 public:
  bottompanel() : panel(controlstack::FLAT) {}
  int32_t Measure(uint32_t, int32_t, uint8_t) override { return m_iExtent; }
  int32_t m_iExtent = 400;
};

class ScrollerTest : public ::testing::Test {
 protected:
  ScrollerTest() : m_sm(vScreenMetrics, 0), m_sc(&m_sm, 0, &m_h.Root(), 9, {100, 100, 400, 400}, 0) {}
  int32_t ContentTop() {
    rect r;
    m_sc.GetAnchor()->GetScreenRect(&r);
    return r.y;
  }

  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  scroller m_sc;
  testsupport::noticelog m_log;
};

TEST_F(ScrollerTest, ShortContentHasNoBar) {
  m_sc.SetContentLength(0, 300);
  EXPECT_FALSE(m_sc.GetScrollbar().IsVisible());
  EXPECT_EQ(RectText(m_sc.GetClient().GetRect()), "{0, 0, 400, 400}");
  EXPECT_EQ(RectText(m_sc.GetClientRect()), "{0, 0, 349, 400}");
  EXPECT_EQ(m_sc.GetPosition(), 0u);
  m_sc.SetContentLength(0, -5);
  EXPECT_EQ(m_sc.GetContentLength(), 0u);
}

TEST_F(ScrollerTest, LongContentScrollsThroughTheBar) {
  m_sc.SetContentLength(0, 1000);
  cmnctl::scrollbar& bar = m_sc.GetScrollbar();
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_EQ(RectText(bar.GetRect()), "{350, 0, 50, 400}");
  EXPECT_EQ(RectText(m_sc.GetClient().GetRect()), "{0, 0, 349, 400}");
  m_h.Frame();
  m_log.Clear();
  // Thumb: track 298 for 1,000 in 400, proportional (120 px) at 151..270.
  m_h.Down(475, 180);
  m_h.Frame(2);
  m_h.Down(475, 230);
  m_h.Frame();
  EXPECT_LT(ContentTop(), 100);  // the content follows at once
  EXPECT_EQ(m_log.Count(MSG_SCROLLER_MOVED), 0);
  m_h.Up();
  m_h.Frame();
  const std::vector<testsupport::notice> moved = m_log.Of(MSG_SCROLLER_MOVED, &m_sc);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().m_uA, 9u);
  EXPECT_EQ(static_cast<uint32_t>(moved.back().m_iB), m_sc.GetPosition());
  EXPECT_EQ(ContentTop(), 100 - static_cast<int32_t>(m_sc.GetPosition()));

  // Content that shrinks under the position keeps its end at the bottom.
  m_sc.SetScrollPos(550);
  EXPECT_EQ(ContentTop(), 100 - 550);
  m_sc.SetContentLength(0, 500);
  EXPECT_EQ(m_sc.GetPosition(), 100u);
  EXPECT_EQ(ContentTop(), 0);
  m_sc.SetContentLength(0, 200);
  EXPECT_EQ(m_sc.GetPosition(), 0u);
  EXPECT_EQ(ContentTop(), 100);
}

// A panel docked over the lower part of the screen cuts the visible part:
// the bar comes in and the owner hears of the new client rectangle.
TEST_F(ScrollerTest, DockedPanelShrinksTheWindow) {
  m_sc.SetContentLength(0, 350);
  EXPECT_FALSE(m_sc.GetScrollbar().IsVisible());
  bottompanel keypad;
  m_sm.AddPanel(&keypad, EDGE_BOTTOM, 0);
  rect client;
  m_sm.GetClientRect(&client);
  ASSERT_EQ(RectText(client), "{0, 0, 1024, 368}");
  m_log.Clear();
  control::SendMessage(&m_sc, MSGMODE_DIRECT, nullptr, MSG_LAYOUT, 0, 0);
  EXPECT_TRUE(m_sc.GetScrollbar().IsVisible());
  EXPECT_EQ(RectText(m_sc.GetClient().GetRect()), "{0, 0, 349, 268}");
  EXPECT_EQ(RectText(m_sc.GetScrollbar().GetRect()), "{350, 0, 50, 268}");
  const std::vector<testsupport::notice> resized = m_log.Of(MSG_SCROLLER_RESIZED, &m_sc);
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0].m_uA, 9u);
  // The same layout again changes nothing and says nothing.
  m_log.Clear();
  control::SendMessage(&m_sc, MSGMODE_DIRECT, nullptr, MSG_LAYOUT, 0, 0);
  EXPECT_EQ(m_log.Count(MSG_SCROLLER_RESIZED), 0);
  m_sm.RemovePanel(&keypad);
}

TEST_F(ScrollerTest, EnsureVisibleScrollsTheLeast) {
  m_sc.SetContentLength(0, 1000);
  control field(m_sc.GetAnchor(), 1);
  field.SetRect({10, 370, 100, 50});  // its bottom 20 px below the window
  m_sc.EnsureVisible(&field);
  EXPECT_EQ(m_sc.GetPosition(), 20u);
  m_sc.EnsureVisible(&field);
  EXPECT_EQ(m_sc.GetPosition(), 20u);
  m_sc.SetScrollPos(500);
  m_sc.EnsureVisible(&field);  // above the window: its top at the top
  EXPECT_EQ(m_sc.GetPosition(), 370u);
  // A control taller than the window partly above it shows its top;
  // strangers are left alone.
  control tall(m_sc.GetAnchor(), 1);
  tall.SetRect({0, 200, 10, 500});
  m_sc.EnsureVisible(&tall);
  EXPECT_EQ(m_sc.GetPosition(), 200u);
  control stranger(&m_h.Root(), 1);
  stranger.SetRect({0, 0, 10, 10});
  m_sc.EnsureVisible(&stranger);
  m_sc.EnsureVisible(nullptr);
  EXPECT_EQ(m_sc.GetPosition(), 200u);
}

TEST_F(ScrollerTest, NestedScrollersBringTheFieldIntoView) {
  m_sc.SetContentLength(0, 2000);
  scroller inner(&m_sm, 0, m_sc.GetAnchor(), 3, {0, 300, 300, 200}, 0);
  inner.SetContentLength(0, 1000);
  control field(inner.GetAnchor(), 1);
  field.SetRect({0, 500, 100, 40});
  m_log.Clear();
  control::SendMessage(&field, MSGMODE_BUBBLE, &field, MSG_SHOW_CONTROL, 0, 0);
  EXPECT_EQ(inner.GetPosition(), 540u - 200u);
  EXPECT_EQ(m_sc.GetPosition(), 500u - 400u);
  EXPECT_EQ(m_log.Count(MSG_SHOW_CONTROL, &inner), 1);
  EXPECT_EQ(m_log.Count(MSG_SHOW_CONTROL, &m_sc), 1);
  rect r;
  field.GetScreenRect(&r);
  EXPECT_EQ(RectText(r), "{100, 460, 100, 40}");
}

}  // namespace
