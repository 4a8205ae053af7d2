// The control harness itself: a tap on the fake touch screen reaches a
// control through the real recogniser, and frames land in the memory screen.
#include "support/ctlharness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "msgcodes.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;
using testsupport::journal;
using testsupport::noticelog;
using testsupport::reccontrol;

TEST(Harness, TapReachesTheControlAndItsNoticeBubbles) {
  ControlHarness h;
  journal log;
  reccontrol owner(&log, "owner", &h.Root(), 0);
  owner.m_uMsgResult = 1;
  reccontrol button(&log, "button", &owner, 1);
  button.SetRect({100, 200, 150, 50});
  button.m_uAccept = 1;
  button.m_uWant = inputevent::WANT_TAP;
  button.m_fnInput = [&](inputevent& ev) {
    if (ev.m_uType == inputevent::TAP) control::SendMessage(&button, MSGMODE_BUBBLE, &button, MSG_CLICK, 7, 0);
  };
  noticelog notices;

  h.Tap(10, 10);  // beside the button
  EXPECT_TRUE(button.m_aEvents.empty());
  h.Tap(120, 220);
  ASSERT_EQ(button.m_aEvents.size(), 3u);
  EXPECT_EQ(button.m_aEvents[0].m_uType, inputevent::PRESS);
  EXPECT_EQ(button.m_aEvents[0].m_fX, 120.0f);
  EXPECT_EQ(button.m_aEvents[1].m_uType, inputevent::TAP);
  EXPECT_EQ(button.m_aEvents[2].m_uType, inputevent::RELEASE);

  ASSERT_EQ(notices.Count(MSG_CLICK, &button), 1);
  testsupport::notice n = notices.Of(MSG_CLICK)[0];
  EXPECT_EQ(n.m_pTarget, &button);
  EXPECT_EQ(n.m_iMode, MSGMODE_BUBBLE);
  EXPECT_EQ(n.m_uA, 7u);
  // Button first, then the owner, which consumes it.
  ASSERT_EQ(owner.m_aNotices.size(), 1u);
  EXPECT_EQ(owner.m_aNotices[0].m_pSource, &button);
  EXPECT_EQ(button.m_aNotices.size(), 1u);
}

TEST(Harness, HoldLastsItsFramesOnTheFakeClock) {
  ControlHarness h;
  journal log;
  reccontrol button(&log, "button", &h.Root(), 1);
  button.SetRect({0, 0, 100, 100});
  button.m_uAccept = 1;
  button.m_uWant = inputevent::WANT_TAP | inputevent::WANT_DRAG;
  uint32_t start = h.Clock().NowMs();
  h.Hold(50, 50, 300);
  EXPECT_EQ(h.Clock().NowMs() - start, 310u);
  std::vector<uint32_t> types;
  for (const inputevent& ev : button.m_aEvents) types.push_back(ev.m_uType);
  // No tap after 200 ms; the drag start comes once the tap is lost.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), inputevent::PRESS);
  EXPECT_NE(std::find(types.begin(), types.end(), inputevent::DRAGSTART), types.end());
  EXPECT_EQ(std::find(types.begin(), types.end(), inputevent::TAP), types.end());
  EXPECT_EQ(types.back(), inputevent::RELEASE);
}

TEST(Harness, FramesAreDrawnIntoTheMemoryScreen) {
  ControlHarness h;
  controlfill back(&h.Root());
  back.SetColor(0xFF102030u, GFXMOV);
  controlfill panel(&h.Root());
  panel.SetZ(0);
  panel.SetRect({8, 4, 16, 8});
  panel.SetColor(0xFFE0C040u, GFXMOV);
  h.Frame();
  EXPECT_EQ(h.Shown().GetPixel(0, 0), 0xFF102030u);
  EXPECT_EQ(h.Shown().GetPixel(8, 4), 0xFFE0C040u);
  EXPECT_EQ(h.Shown().GetPixel(1023, 767), 0xFF102030u);
  EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {0, 0, 32, 16}, "winman/ref/harness_panel.png"));

  // A move is painted into each of the three buffers in turn.
  panel.Move(20, 4);
  for (uint32_t i = 0; i < testsupport::memfb::BUFFER_COUNT; ++i) {
    h.Frame();
    EXPECT_EQ(h.Shown().GetPixel(8, 4), 0xFF102030u) << i;
    EXPECT_EQ(h.Shown().GetPixel(20, 4), 0xFFE0C040u) << i;
  }
}

}  // namespace
