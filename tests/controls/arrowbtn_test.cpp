/*
 * Checks a button that works out its own height from text and width, carries a chain of dependants
 * with it, draws by state and reports taps. Geometry is read straight back from GetRect, while
 * drawing and taps go through a ControlHarness: Frame produces the picture compared with the
 * reference images, and Tap leads to the notices a noticelog collects.
 */
#include "controls/arrowbtn.h"

#include <gtest/gtest.h>

#include <string>

#include "msgcodes.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/target.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;
using testsupport::noticelog;

// The height is text + 10 + (width + 1) / 2 in whole numbers. At the initial width 49 the arrow
// takes 25, so a button without text is 35 high; at width 100 it takes 101 / 2 = 50, hence the 60
// added to the text further down.
TEST(ArrowBtn, HeightFollowsTextAndWidth) {
  ControlHarness h;
  arrowbtn b(&h.Root(), 3, nullptr);
  EXPECT_EQ(b.GetRect().x, 0);
  EXPECT_EQ(b.GetRect().w, 49);
  EXPECT_EQ(b.GetRect().h, 35);
  EXPECT_EQ(b.GetArrowHeight(), 25);

  b.SetText(widestr(L"Menu"));
  const int32_t text = b.GetTextHeight();
  EXPECT_GT(text, 0);
  EXPECT_EQ(b.GetRect().h, text + 10 + 25);

  // The requested height is ignored; the arrow is (width + 1) / 2 high.
  b.SetRect(rect{5, 6, 100, 10});
  EXPECT_EQ(b.GetArrowHeight(), 50);
  EXPECT_EQ(b.GetRect().x, 5);
  EXPECT_EQ(b.GetRect().y, 6);
  EXPECT_EQ(b.GetRect().w, 100);
  EXPECT_EQ(b.GetRect().h, text + 60);

  // The text reads top to bottom: a longer line makes a taller body.
  b.SetText(widestr(L"Menu Menu"));
  EXPECT_GT(b.GetTextHeight(), text);
  EXPECT_EQ(b.GetRect().h, b.GetTextHeight() + 60);
}

// Only a is moved: b follows a, and c follows b in turn. SetRect has to carry the chain just as
// Move does, and its height 0 gives way to the computed one.
TEST(ArrowBtn, ChainHangsOnePixelBelowAndMovesAsOne) {
  ControlHarness h;
  arrowbtn a(&h.Root(), 0, nullptr), b(&h.Root(), 1, nullptr), c(&h.Root(), 2, nullptr);
  a.SetText(widestr(L"Menu"));
  b.SetText(widestr(L"System\nPage"));
  a.SetDependant(&b);
  b.SetDependant(&c);
  a.Move(11, 81);
  EXPECT_EQ(b.GetRect().x, 11);
  EXPECT_EQ(b.GetRect().y, a.GetRect().y + a.GetRect().h + 1);
  EXPECT_EQ(c.GetRect().x, 11);
  EXPECT_EQ(c.GetRect().y, b.GetRect().y + b.GetRect().h + 1);
  a.SetRect(rect{20, 30, 49, 0});
  EXPECT_EQ(b.GetRect().y, 30 + a.GetRect().h + 1);
  EXPECT_EQ(c.GetRect().y, b.GetRect().y + b.GetRect().h + 1);
  EXPECT_EQ(c.GetRect().x, 20);
}

TEST(ArrowBtnDeathTest, OwnDependantIsFatal) {
  testsupport::UseThreadSafeDeathTests();
  // Runs in the death test's child process, so the exit with 255 does not end the test program.
  auto fatal = [] {
    testsupport::OpenTestLog();
    arrowbtn b(nullptr, 0, nullptr);
    b.SetDependant(&b);
  };
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(255), "controls/arrowbtn:[0-9]+ Assertion failure pDependant!=this");
}

// Each state on a blue field: the shape, its edge lines and the text colour.
TEST(ArrowBtn, StatesAgainstReferences) {
  ControlHarness h;
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  back.SetColor(0xFF203080, GFXMOV);
  arrowbtn b(&h.Root(), 0, nullptr);
  b.SetText(widestr(L"Menu"));
  b.Move(10, 10);
  for (uint32_t state : {0u, 1u, 2u, 3u}) {
    b.SetState(state);
    h.Frame();
    EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {0, 0, 70, b.GetRect().h + 20},
                                              "controls/ref/arrowbtn_state" + std::to_string(state) + ".png"))
        << state;
  }
}

TEST(ArrowBtn, TapCallsTheCallbackUnlessHidden) {
  ControlHarness h;
  arrowbtn b(&h.Root(), 7, nullptr);
  b.SetText(widestr(L"Menu"));
  b.Move(100, 100);
  noticelog log;
  struct Case {
    uint32_t state;
    int clicks;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 0}}) {
    log.Clear();
    b.SetState(c.state);
    h.Tap(120, 140);
    auto clicks = log.Of(MSG_CLICK, &b);
    // Has to stop the test on a mismatch, because clicks[0] is read next.
    ASSERT_EQ(static_cast<int>(clicks.size()), c.clicks) << c.state;
    if (c.clicks) {
      EXPECT_EQ(clicks[0].m_uA, 7u);
      EXPECT_EQ(clicks[0].m_iMode, MSGMODE_BUBBLE);
      EXPECT_EQ(clicks[0].m_pTarget, &b);
    }
  }
  // A callback of its own replaces the notice.
  static int vCalls;
  // The static outlives the test, so a repeated run in one process must start from zero again.
  vCalls = 0;
  arrowbtn own(&h.Root(), 9, [](control*, int32_t code, uint32_t a) { vCalls += code == MSG_CLICK && a == 9; });
  own.Move(300, 100);
  log.Clear();
  h.Tap(320, 120);
  EXPECT_EQ(vCalls, 1);
  EXPECT_EQ(log.Count(MSG_CLICK), 0);
}

}  // namespace
