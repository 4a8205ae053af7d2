/*
 * Checks when the refresh loop renders, reads touches and passes input on, using a fake clock and
 * a frame buffer that counts its frames. Each tick is one millisecond; a frame due on it begins
 * and flips the buffer once, unless the previous pan is unfinished. The refresh module keeps its
 * screen, root and capture callback between calls, so the fixture sets up screen and root after
 * Init and detaches root and callback before Shutdown, while the objects behind them still exist.
 */
#include "winman/refresh.h"

#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/target.h"
#include "winman/control.h"
#include "support/recorder.h"

namespace {

using testsupport::faketouch;
using testsupport::journal;
using testsupport::NewControl;
using testsupport::reccontrol;
using testsupport::recstack;

// A frame buffer whose pan completes only when the test says so.
class fakefb : public gfxfb {
 public:
  fakefb() { Create(64, 48); }
  void SyncBuffers() override {}
  void BeginFrame() override { ++m_iBegins; }
  void Flip() override {
    ++m_iFlips;
    // With a slow pan each flip leaves the buffer busy until the test sets m_bDone itself;
    // clearing m_bSlowPan alone does not release it.
    if (m_bSlowPan) m_bDone = false;
  }
  bool IsFlipDone() override { return m_bDone; }

  int m_iBegins = 0;
  int m_iFlips = 0;
  bool m_bSlowPan = false;
  bool m_bDone = true;
};

class Refresh : public ::testing::Test {
 protected:
  Refresh() : root(&log, "root", nullptr, controlstack::FLAT, rect{0, 0, 64, 48}) {
    root.m_bLogDraws = false;
    refresh::Init();
    refresh::SetScreen(0, &fb, &touch);
    refresh::SetRoot(0, &root);
  }
  ~Refresh() override {
    refresh::SetRoot(0, nullptr);
    refresh::SetCapture(0, nullptr, nullptr);
    refresh::Shutdown();
  }
  // Ticks 1 ms apart for ms milliseconds.
  void Ticks(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      refresh::Tick();
    }
  }

  testsupport::FakeClock clock;
  journal log;
  fakefb fb;
  faketouch touch;
  recstack root;
};

TEST_F(Refresh, RendersAtMostOneFramePerPeriod) {
  struct ratecase {
    uint32_t fps;
    uint32_t ms;
    int frames;
  };
  // The spans are whole periods: 100 ms holds ten of 10 ms, 170 ms ten of 17 ms at 60 fps, and at
  // 1000 fps every tick renders.
  const ratecase cases[] = {{100, 100, 10}, {60, 170, 10}, {1000, 20, 20}, {1, 3000, 3}};
  for (const ratecase& c : cases) {
    refresh::SetFrameRate(c.fps);
    refresh::SetFrameRate(0);  // ignored
    Ticks(1000);               // any phase: a whole number of periods follows
    int before = fb.m_iFlips;
    Ticks(c.ms);
    EXPECT_EQ(fb.m_iFlips - before, c.frames) << c.fps;
    EXPECT_EQ(fb.m_iBegins, fb.m_iFlips);
  }
}

TEST_F(Refresh, ASlowPanHoldsTheNextFrameAndItsGesturesWithoutQueueingAFlip) {
  refresh::SetFrameRate(100);
  fb.m_bSlowPan = true;
  Ticks(10);
  ASSERT_EQ(fb.m_iFlips, 1);
  int reads = touch.m_iReads;
  Ticks(50);  // the pan never completes
  EXPECT_EQ(fb.m_iFlips, 1);
  EXPECT_EQ(touch.m_iReads, reads);
  // Once shown, the overdue frame is rendered on the next tick.
  fb.m_bDone = true;
  Ticks(1);
  // Five periods were missed, yet this one tick gives a single frame and a single touch read.
  EXPECT_EQ(fb.m_iFlips, 2);
  EXPECT_EQ(touch.m_iReads, reads + 1);
}

TEST_F(Refresh, CountsFramesPerSecondOncePerSecond) {
  refresh::SetFrameRate(100);
  EXPECT_EQ(refresh::GetFps(), 0u);
  Ticks(999);
  EXPECT_EQ(refresh::GetFps(), 0u);
  Ticks(1);
  EXPECT_EQ(refresh::GetFps(), 100u);
  fb.m_bSlowPan = true;  // one frame in the next second
  Ticks(999);
  EXPECT_EQ(refresh::GetFps(), 100u);
  fb.m_bDone = true;
  fb.m_bSlowPan = false;
  // The second ends on the first of these ticks, so the new count covers the stalled second and
  // not the frames of the later ticks.
  Ticks(20);
  EXPECT_LT(refresh::GetFps(), 10u);
}

TEST_F(Refresh, WithoutTouchFramesAreRenderedAndWithoutFrameBufferNothingIsDrawn) {
  reccontrol* c = NewControl(&log, "c", &root, {0, 0, 10, 10});
  refresh::SetScreen(0, &fb, nullptr);
  // No rate is set here; 17 ms are enough for one frame but not for two.
  Ticks(17);
  EXPECT_EQ(touch.m_iReads, 0);
  EXPECT_EQ(fb.m_iFlips, 1);
  EXPECT_EQ(log.FramesOf("c").size(), 1u);
  refresh::SetScreen(0, nullptr, &touch);
  Ticks(100);
  EXPECT_EQ(fb.m_iFlips, 1);
  EXPECT_EQ(log.FramesOf("c").size(), 1u);
  EXPECT_GT(touch.m_iReads, 0);
  delete c;
}

struct capturelog {
  int m_iCalls = 0;
  bool m_bPassOn = true;
};

uint32_t Capture(void* context, inputevent* ev, refresh::inputhandler next, uint32_t screen) {
  capturelog* c = static_cast<capturelog*>(context);
  ++c->m_iCalls;
  // The next handler takes the screen index first, while this callback gets it last. Returning 0
  // without calling it keeps the event from the tree; the call is counted either way.
  return c->m_bPassOn ? next(screen, ev) : 0;
}

TEST_F(Refresh, TouchesReachTheTreeThroughTheCaptureCallback) {
  reccontrol* button = NewControl(&log, "button", &root, {0, 0, 10, 10});
  button->m_uAccept = 1;
  button->m_uWant = inputevent::WANT_TAP;
  capturelog cap;
  // Blocking comes first, so that the passing round is the last one and leaves its events for the
  // release check after the loop.
  for (bool passOn : {false, true}) {
    cap.m_bPassOn = passOn;
    refresh::SetCapture(0, Capture, &cap);
    button->m_aEvents.clear();
    int calls = cap.m_iCalls;
    Ticks(20);  // the recogniser sees the screen released
    touch.m_bDown = true;
    Ticks(20);
    touch.m_bDown = false;
    Ticks(20);
    EXPECT_GT(cap.m_iCalls, calls);
    EXPECT_EQ(button->m_aEvents.empty(), !passOn);
  }
  EXPECT_EQ(button->m_aEvents.back().m_uType, inputevent::RELEASE);
  // Without a capture callback the tree is reached directly.
  refresh::SetCapture(0, nullptr, &cap);
  button->m_aEvents.clear();
  int calls = cap.m_iCalls;
  touch.m_bDown = true;
  Ticks(20);
  EXPECT_EQ(cap.m_iCalls, calls);
  EXPECT_FALSE(button->m_aEvents.empty());
  EXPECT_EQ(refresh::GetRoot(0), &root);
  delete button;
}

TEST(RefreshDeathTest, ScreenIndexOtherThanZeroIsFatal) {
  // The statement runs in a child process, so its exit does not end this run; the pattern accepts
  // any source line number.
  testsupport::UseThreadSafeDeathTests();
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        refresh::SetRoot(1, nullptr);
      },
      ::testing::ExitedWithCode(255), "winman/refresh:[0-9]+ Assertion failure uIdx<WINMAN_SCREEN_CNT");
}

}  // namespace
