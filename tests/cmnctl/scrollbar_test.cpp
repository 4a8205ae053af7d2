// The scrollbar: thumb sizes and offsets from the range, reversed bars, the
// notices of arrow and track taps, drags and holds through the real gesture
// recogniser, and a bar whose thumb has no travel.
#include "cmnctl/scrollbar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"

namespace {

using cmnctl::menubtn;
using cmnctl::scrollbar;
using testsupport::RectText;

constexpr uint32_t kThumb = 0xFFD4D4D4;
constexpr uint32_t kTrack = 0xFF808080;

class ScrollbarTest : public ::testing::Test {
 protected:
  ScrollbarTest() : m_sm(vScreenMetrics, 0), m_bar(&m_sm, 0, &m_h.Root(), 7) {}
  // The codes and values of the bar's notices since the last call.
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (const testsupport::notice& n : m_log.All())
      if (n.m_pSource == &m_bar) out.push_back(std::to_string(n.m_iCode) + ":" + std::to_string(n.m_iB));
    m_log.Clear();
    return out;
  }
  // An arrow's click as the button reports it (a disabled arrow takes no
  // touch, so the tap is sent in its name).
  void ClickArrow(uint32_t n) {
    menubtn& arrow = n == 1 ? m_bar.Arrow1() : m_bar.Arrow2();
    control::SendMessage(&arrow, MSGMODE_BUBBLE, &arrow, MSG_CLICK, n, 0);
  }

  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  scrollbar m_bar;
  testsupport::noticelog m_log;
};

TEST_F(ScrollbarTest, ConstructedBarHasNoTrack) {
  EXPECT_EQ(RectText(m_bar.GetRect()), "{0, 0, 100, 50}");
  EXPECT_TRUE(m_bar.IsDisabled());
  EXPECT_EQ(m_bar.GetPageStep(), 10u);
  EXPECT_EQ(m_bar.Arrow1().GetState(), menubtn::STATE_DISABLED);
  EXPECT_EQ(m_bar.Arrow2().GetState(), menubtn::STATE_NORMAL);
  m_bar.SetRange(1000, 100, 0);
  EXPECT_TRUE(m_bar.IsDisabled());
}

// A vertical bar 400 px high: track 298 with unit 50 and gap 1.
TEST_F(ScrollbarTest, ThumbFromTheRange) {
  struct row {
    uint32_t total, page, position;
    uint8_t fixed;
    uint32_t thumb;
    float ratio;
    int32_t avail, offset;
  };
  const row rows[] = {
      {1000, 100, 0, 0, 50, 248.f / 900.f, 248, 0},
      {1000, 100, 450, 0, 50, 248.f / 900.f, 248, 124},
      {1000, 100, 900, 0, 50, 248.f / 900.f, 248, 248},
      {200, 150, 0, 0, 224, 1.49f, 74, 0},
      {200, 150, 50, 0, 224, 1.49f, 74, 74},  // the last position is flush against arrow 2
      {200, 150, 49, 0, 224, 1.49f, 74, 73},
      {200, 150, 20, 1, 50, 248.f / 50.f, 248, 99},
  };
  m_bar.SetRect({10, 20, 50, 400});
  EXPECT_EQ(RectText(m_bar.GetRect()), "{10, 20, 50, 400}");
  EXPECT_EQ(m_bar.GetTrack(), 298);
  for (const row& r : rows) {
    m_bar.SetRange(r.total, r.page, r.fixed);
    m_bar.SetPosition(r.position);
    EXPECT_FALSE(m_bar.IsDisabled());
    EXPECT_EQ(m_bar.GetThumbLength(), r.thumb) << r.total << "/" << r.page;
    EXPECT_FLOAT_EQ(m_bar.GetRatio(), r.ratio) << r.total << "/" << r.page;
    EXPECT_EQ(m_bar.GetAvail(), r.avail) << r.total << "/" << r.page;
    EXPECT_EQ(m_bar.GetThumbOffset(), r.offset) << r.total << "/" << r.page << " at " << r.position;
  }
  // Drawn: the thumb after arrow 1 and the gap, the track around it.
  m_bar.SetRange(200, 150, 0);
  m_bar.SetPosition(50);
  m_h.Frame();
  gfxdc& shown = m_h.Shown();
  EXPECT_EQ(shown.GetPixel(30, 20 + 50 + 1 + 74), kThumb);
  EXPECT_EQ(shown.GetPixel(30, 20 + 50 + 1 + 74 + 223), kThumb);
  EXPECT_EQ(shown.GetPixel(30, 20 + 50 + 1 + 73), kTrack);
}

TEST_F(ScrollbarTest, NothingToScrollChangesNothing) {
  m_bar.SetRect({0, 0, 50, 400});
  m_bar.SetRange(100, 100, 0);
  EXPECT_TRUE(m_bar.HasNothingToScroll());
  EXPECT_TRUE(m_bar.IsDisabled());
  EXPECT_EQ(m_bar.Arrow1().GetState(), menubtn::STATE_DISABLED);
  EXPECT_EQ(m_bar.Arrow2().GetState(), menubtn::STATE_DISABLED);
  m_bar.SetPosition(30);
  m_h.Tap(25, 200);
  m_h.Tap(25, 375);
  EXPECT_EQ(m_bar.GetPosition(), 0u);
  EXPECT_TRUE(Notices().empty());
}

// Placed from right to left: arrow 1 at the right end, position 0 draws the
// thumb at the right.
TEST_F(ScrollbarTest, ReversedBar) {
  m_bar.PlaceAlong({300, 10}, {10, 10}, 0);
  EXPECT_TRUE(m_bar.IsReversed());
  EXPECT_EQ(RectText(m_bar.GetRect()), "{10, 10, 291, 50}");
  EXPECT_EQ(m_bar.Arrow1().GetRect().x, 241);
  EXPECT_EQ(m_bar.Arrow2().GetRect().x, 0);
  m_bar.SetRange(1000, 100, 0);
  m_h.Frame();
  // Track 189, thumb 50: at position 0 the thumb ends next to arrow 1.
  EXPECT_EQ(m_h.Shown().GetPixel(10 + 241 - 2, 30), kThumb);
  EXPECT_EQ(m_h.Shown().GetPixel(10 + 241 - 52, 30), kTrack);
  // Side 1 lays the bar above the line; a tap on arrow 1 goes nowhere at 0
  // but still reports.
  m_bar.PlaceAlong({300, 100}, {10, 100}, 1);
  EXPECT_EQ(m_bar.GetRect().y, 51);
  m_h.Frame();
  m_log.Clear();
  ClickArrow(1);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"30:0"}));
  // A tap on the track left of the thumb (after it, the bar being reversed)
  // moves by a page.
  m_h.Tap(100, 70);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"30:100"}));
}

TEST_F(ScrollbarTest, ArrowAndTrackTaps) {
  m_bar.SetRect({0, 0, 50, 400});
  m_bar.SetRange(1000, 100, 0);
  m_bar.SetLineStep(40);
  m_bar.SetOverlap(0.25f);
  EXPECT_EQ(m_bar.GetPageStep(), 75u);
  m_h.Frame();
  m_log.Clear();
  ClickArrow(1);  // arrow 1 at 0 still reports
  EXPECT_EQ(m_bar.Arrow1().GetState(), menubtn::STATE_DISABLED);
  m_h.Tap(25, 390);
  m_h.Tap(25, 390);
  m_h.Tap(25, 300);  // the track after the thumb
  m_h.Tap(25, 60);   // before it
  m_h.Tap(25, 10);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"30:0", "30:40", "30:80", "30:155", "30:80", "30:40"}));
  m_bar.SetPosition(5000);
  EXPECT_EQ(m_bar.GetPosition(), 900u);
  EXPECT_EQ(m_bar.Arrow2().GetState(), menubtn::STATE_DISABLED);
  EXPECT_EQ(m_bar.Arrow1().GetState(), menubtn::STATE_NORMAL);
  m_log.Clear();
  m_h.Tap(25, 300);  // nothing after the last position
  ClickArrow(2);  // an arrow reports even so
  EXPECT_EQ(Notices(), (std::vector<std::string>{"30:900"}));
}

TEST_F(ScrollbarTest, DragNoticeOrderAndClamping) {
  m_bar.SetRect({0, 0, 50, 400});
  m_bar.SetRange(1000, 100, 0);
  m_h.Frame();
  m_log.Clear();
  // The thumb spans 51..100 on the screen; a drag beyond the end stops there.
  m_h.Drag(25, 60, 25, 500, 4);
  std::vector<std::string> got = Notices();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got.front(), "31:0");
  EXPECT_EQ(got[got.size() - 2], "33:0");
  EXPECT_EQ(got.back(), "30:900");
  for (size_t i = 1; i + 2 < got.size(); ++i) EXPECT_EQ(got[i].substr(0, 3), "32:") << got[i];
  EXPECT_EQ(got[got.size() - 3], "32:900");
  EXPECT_FALSE(m_bar.IsDragging());
  // Back up past the start: the last live position is 0, each reported once.
  m_h.Drag(25, 330, 25, -200, 4);
  got = Notices();
  EXPECT_EQ(got[got.size() - 3], "32:0");
  EXPECT_EQ(got.back(), "30:0");
  std::vector<std::string> drags;
  for (const std::string& s : got)
    if (s.substr(0, 3) == "32:") drags.push_back(s);
  for (size_t i = 1; i < drags.size(); ++i) EXPECT_NE(drags[i], drags[i - 1]);
}

// A press on the track that turns into a hold reports the hold, and its
// release the end and the unchanged position.
TEST_F(ScrollbarTest, HoldOnTheTrack) {
  m_bar.SetRect({0, 0, 50, 400});
  m_bar.SetRange(1000, 100, 0);
  m_bar.SetPosition(300);
  m_log.Clear();
  inputevent ev = testsupport::Press(25, 300);
  EXPECT_EQ(m_bar.OnInput(ev), 1u);
  EXPECT_EQ(ev.m_uWanted, inputevent::WANT_TAP);
  ev.m_uType = inputevent::DRAGSTART;
  EXPECT_EQ(m_bar.OnInput(ev), 1u);
  ev.m_uType = inputevent::RELEASE;
  m_bar.OnInput(ev);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"31:0", "33:0", "30:300"}));
  // Outside the track the press is not taken.
  inputevent out = testsupport::Press(25, 20);
  EXPECT_EQ(m_bar.OnInput(out), 0u);
}

// A one-unit thumb on a one-unit track: the ratio is 0 and the thumb stays.
TEST_F(ScrollbarTest, ThumbWithoutTravelDoesNotDrag) {
  m_bar.SetRect({0, 0, 50, 50 + 50 + 50 + 2});
  m_bar.SetRange(10, 5, 1);
  ASSERT_FALSE(m_bar.IsDisabled());
  EXPECT_EQ(m_bar.GetTrack(), 50);
  EXPECT_EQ(m_bar.GetRatio(), 0.f);
  m_h.Frame();
  m_log.Clear();
  m_h.Drag(25, 60, 25, 140, 4);
  EXPECT_EQ(m_log.Count(MSG_SCROLL_DRAG), 0);
  EXPECT_EQ(m_bar.GetPosition(), 0u);
  // The arrows still step it.
  m_h.Tap(25, 130);
  EXPECT_EQ(m_bar.GetPosition(), 1u);
}

}  // namespace
