// The idle pages in the registry over the sample tower: the locked page with
// its passcode keypad, the sleep page and the screen-saver page, driven by the
// fake clock, the fake touch source and the button lines, with the touch
// device a FIFO that is open or closed and the lights read back from the PWM
// and LCD-enable files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "arccache.h"
#include "cfgsetting.h"
#include "cmnctl/menubtn.h"
#include "datalog.h"
#include "images.h"
#include "keystroke.h"
#include "lighting.h"
#include "linux/linuxtouch.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "pages/noadapg.h"
#include "pages/offpg.h"
#include "pages/sleeppg.h"
#include "pages/sspg.h"
#include "so.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/pngbuild.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using pagestest::fakepage;
using pagestest::journal;

std::string RectText(const rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

class IdlePages : public ::testing::Test {
 protected:
  void SetUp() override {
    vTextTable.SetBuiltin(vTextLanguages);
    ASSERT_TRUE(tower.LoadSecurity());
    datalog::Init();
    so::Init();
    keystroke::Init();
    arccache::Init();
    images::Init();
    tower.Box().MakeDir("/dev/input");
    ASSERT_EQ(mkfifo(tower.Box().Path("/dev/input/paneltouch").c_str(), 0600), 0);
    SetTouchDevice(true);
    // The two light pictures the pages choose between.
    lighting::SetState(UI_IDLE);
    idle = Lights();
    lighting::SetState(LIGHTSTATE_OFF);
    off = Lights();
    ASSERT_NE(idle, off);
  }
  void TearDown() override {
    Unbuild();
    linuxtouch::Close(0);
    linuxtouch::Poll();
    images::Shutdown();
    arccache::Shutdown();
    datalog::Shutdown();
  }

  // The registry with the real locked, sleep and (when asked) saver pages,
  // recording pages elsewhere, started on the recording home page.
  void Build(bool saver = false) {
    pages::pageset set = {};
    for (uint32_t n = 1; n < pages::PAGE_COUNT; ++n) set.m_apSlots[n] = new fakepage(&log, "p" + std::to_string(n));
    home = static_cast<fakepage*>(set.m_apSlots[pages::PAGE_MAIN]);
    locked = new offpg(&sm);
    set.m_apSlots[pages::PAGE_OFF] = new pagedefault(locked);
    sleep = new sleeppg();
    set.m_pSleep = new pagedefault(sleep);
    if (saver) {
      ss = new sspg();
      set.m_pSaver = new pagedefault(ss);
    }
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    built = true;
    pages::Start();
    log.clear();
  }
  // Deletes the registry's pages, for the next case of a table.
  void Unbuild() {
    refresh::SetRoot(0, &h.Root());
    if (built) pages::DestroyAll();
    built = false;
  }
  void SetTouchDevice(bool open) {
    if (open)
      linuxtouch::Open(0, widestr(L"/dev/input/paneltouch"), 0, 0, 4096, 0, 4096);
    else
      linuxtouch::Close(0);
    linuxtouch::Poll();
    ASSERT_EQ(linuxtouch::GetSource(0)->IsOpen(), open);
  }
  // Frames as the main loop runs them: the buttons are polled first.
  void Frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      keystroke::Poll();
      h.Frame();
    }
  }
  // Button 1 held down (the lines are active low) or released.
  void HoldKey(bool down) { tower.SetLine(L"Button1", !down); }
  std::string Lights() const { return tower.Pwm(L"backlight") + "," + tower.LineValue(L"LCDEn"); }
  controlstack* Root() const { return refresh::GetRoot(0); }
  bool HomeGotInput() const {
    for (const std::string& e : log)
      if (e.find(":input") != std::string::npos) return true;
    return false;
  }
  void TapKey(uint32_t i) {
    rect r;
    locked->GetKeypad().GetKey(i)->GetScreenRect(&r);
    h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }

  testsupport::ControlHarness h;
  testsupport::SampleTower tower;
  myscrnman sm{vScreenMetrics, 5};
  journal log;
  bool built = false;
  fakepage* home = nullptr;
  offpg* locked = nullptr;
  sleeppg* sleep = nullptr;
  sspg* ss = nullptr;
  std::string idle, off;
};

TEST_F(IdlePages, LockedPageTapOpensTheKeypadWithTheLightsAndASecondTapClosesIt) {
  Build();
  pages::ShowPage(pages::PAGE_OFF);
  EXPECT_EQ(Root(), locked);
  EXPECT_FALSE(locked->IsKeypadOpen());
  EXPECT_EQ(Lights(), off);
  Frames(1);  // the page's first frame lays it out for the hit test
  h.Tap(20, 20);
  EXPECT_TRUE(locked->IsKeypadOpen());
  EXPECT_TRUE(locked->GetKeypad().IsVisible());
  EXPECT_EQ(locked->GetKeypad().GetMode(), security::WAKE);
  EXPECT_EQ(Lights(), idle);
  // Keys inside the panel are typed, and leave it open.
  TapKey(1);
  EXPECT_TRUE(locked->IsKeypadOpen());
  EXPECT_EQ(locked->GetKeypad().GetCodeLength(), 1u);
  // The press outside the panel closes the keypad itself and reaches the
  // touch area too: it stays closed.
  h.Tap(20, 20);
  Frames(5);
  EXPECT_FALSE(locked->IsKeypadOpen());
  EXPECT_FALSE(locked->GetKeypad().IsVisible());
  EXPECT_EQ(Lights(), off);
  h.Tap(20, 20);
  EXPECT_TRUE(locked->IsKeypadOpen());
}

TEST_F(IdlePages, LockedPageClosesTheKeypadAfterTenSecondsWithoutTouchOrKey) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "key held" : "idle");
    Build();
    pages::ShowPage(pages::PAGE_OFF);
    Frames(1);
    h.Tap(20, 20);
    ASSERT_TRUE(locked->IsKeypadOpen());
    HoldKey(held);
    Frames(990);  // 9.9 s
    EXPECT_TRUE(locked->IsKeypadOpen());
    Frames(60);  // 10.5 s
    EXPECT_EQ(locked->IsKeypadOpen(), held);
    EXPECT_EQ(Lights(), held ? idle : off);
    HoldKey(false);
    Frames(10);
    Unbuild();
  }
}

TEST_F(IdlePages, LockedPageWithoutTouchScreenKeepsTheKeypadOpen) {
  Build();
  SetTouchDevice(false);
  pages::ShowPage(pages::PAGE_OFF);
  EXPECT_FALSE(locked->IsKeypadOpen());  // MSG_SHOW closes it ...
  Frames(1);
  EXPECT_TRUE(locked->IsKeypadOpen());  // ... and the first frame opens it again
  EXPECT_EQ(Lights(), idle);
  Frames(3000);
  EXPECT_TRUE(locked->IsKeypadOpen());
  EXPECT_TRUE(locked->GetIcons().GetState() & msgcenter::COND_TOUCH);
}

TEST_F(IdlePages, LockedPageKeypadClosedByAFailedCodeOpensAgainOnTheNextTap) {
  Build();
  pages::ShowPage(pages::PAGE_OFF);
  Frames(1);
  h.Tap(20, 20);
  for (uint32_t k : {1u, 1u, 1u, 1u, security::KEY_ENTER}) TapKey(k);
  ASSERT_TRUE(locked->GetKeypad().IsLocked());
  Frames(310);  // past the 3 s failure lock
  EXPECT_FALSE(locked->GetKeypad().IsVisible());
  EXPECT_FALSE(locked->IsKeypadOpen());
  EXPECT_EQ(Lights(), off);
  h.Tap(20, 20);
  EXPECT_TRUE(locked->IsKeypadOpen());
}

TEST_F(IdlePages, LockedPageStartOpensTheKeypad) {
  Build();
  pages::ShowPage(pages::PAGE_OFF);
  EXPECT_EQ(locked->OnMessage(nullptr, MSG_START, 0, 0), 1u);
  EXPECT_TRUE(locked->IsKeypadOpen());
  EXPECT_EQ(locked->OnMessage(nullptr, MSG_CLICK, 2, 0), 0u);
  EXPECT_TRUE(locked->IsKeypadOpen());
}

TEST_F(IdlePages, SleepPageTurnsTheLightsOffOnlyWithATouchScreen) {
  for (bool touch : {true, false}) {
    SCOPED_TRACE(touch ? "touch screen" : "no touch screen");
    Build();
    SetTouchDevice(touch);
    pages::SetSleep(true);
    EXPECT_EQ(Root(), sleep);
    EXPECT_EQ(Lights(), idle);
    Frames(1);
    EXPECT_EQ(Lights(), touch ? off : idle);
    EXPECT_EQ(sleep->GetLightsFlag(), touch ? 0 : 1);
    SetTouchDevice(!touch);  // the device comes or goes while asleep
    Frames(1);
    EXPECT_EQ(Lights(), touch ? idle : off);
    SetTouchDevice(true);
    Unbuild();
  }
}

TEST_F(IdlePages, SleepPageEndsOnATouchOrAKeyThatNeverReachesThePageBelow) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "key" : "touch");
    Build();
    pages::SetSleep(true);
    Frames(1);
    ASSERT_EQ(Lights(), off);
    log.clear();
    if (key) {
      HoldKey(true);
      Frames(10);
    } else {
      h.Hold(500, 300, 300);
    }
    EXPECT_EQ(Root(), home->GetControl(0));
    EXPECT_EQ(Lights(), idle);
    EXPECT_FALSE(HomeGotInput());
    EXPECT_EQ(keystroke::GetKey(), 0u);
    Frames(30);  // still held: no new key before every button is up
    EXPECT_EQ(keystroke::GetKey(), 0u);
    HoldKey(false);
    Frames(5);
    Unbuild();
  }
}

TEST_F(IdlePages, SleepPageWakeEndsTheOverlayAndAnswersZero) {
  Build();
  pages::SetSleep(true);
  Frames(1);
  EXPECT_EQ(sleep->OnMessage(nullptr, MSG_WAKE, 0, 0), 0u);
  EXPECT_EQ(Root(), home->GetControl(0));
  EXPECT_EQ(Lights(), idle);
}

class SaverPage : public IdlePages {
 protected:
  void SetUp() override {
    IdlePages::SetUp();
    // Surfaces of 2,000 x 384 and 200 x 100 (the picture is turned). The
    // loader takes no picture of more than 1024 x 768 pixels, so a slide
    // wider than the screen is this flat.
    tower.Box().WriteFile("/var/zerbix/ss/show/wide.png", testsupport::BuildPngColour(384, 2000, 0xFF336699));
    tower.Box().WriteFile("/var/zerbix/ss/show/small.png", testsupport::BuildPngColour(100, 200, 0xFF993366));
    testsupport::StdoutCapture quiet;
    images::SetSlideFolder(widestr(L"show"));
  }
  std::string SlideRect() const { return RectText(ss->GetSlide().GetRect()); }
};

TEST_F(SaverPage, FirstSlideAtOnceAndTheNextAfterFifteenSecondsCentred) {
  Build(true);
  const std::vector<std::string> slides = {"-488,192,2000,384", "412,334,200,100"};
  testsupport::StdoutCapture quiet;  // the loader's lines
  pages::SetSaver(true);
  EXPECT_EQ(Root(), ss);
  EXPECT_EQ(ss->GetWindowFill().GetRect().w, 10000);
  Frames(1);
  std::string first = SlideRect();
  ASSERT_TRUE(first == slides[0] || first == slides[1]) << first;
  EXPECT_EQ(ss->GetSlide().GetImage(), &images::GetImage(IMGCAT_SLIDE, 0));
  Frames(1499);  // 14,990 ms after the first
  EXPECT_EQ(SlideRect(), first);
  Frames(1);
  EXPECT_EQ(SlideRect(), first == slides[0] ? slides[1] : slides[0]);
  Frames(1500);
  EXPECT_EQ(SlideRect(), first);
  // Clipped by the page: the wide slide covers the screen from edge to edge.
  if (first != slides[0]) Frames(1500);
  Frames(1);
  EXPECT_EQ(h.Shown().GetPixel(0, 400), 0xFF336699u);
  EXPECT_EQ(h.Shown().GetPixel(1023, 400), 0xFF336699u);
  EXPECT_EQ(h.Shown().GetPixel(500, 100), 0x00000000u);  // the video window
}

TEST_F(SaverPage, AutoSleepTakesOverAfterItsDelayOnlyWhenOn) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "auto-sleep on" : "auto-sleep off");
    vCfgSetting.SetAutoSleepEnabled(on);
    vCfgSetting.SetAutoSleepDelay(20000);
    Build(true);
    testsupport::StdoutCapture quiet;
    pages::ResetIdleTime();
    pages::SetSaver(true);
    Frames(1990);
    EXPECT_EQ(Root(), ss);
    Frames(20);
    EXPECT_EQ(Root(), on ? static_cast<controlstack*>(sleep) : ss);
    Frames(6000);
    EXPECT_EQ(Root(), on ? static_cast<controlstack*>(sleep) : ss);
    Unbuild();
  }
}

TEST_F(SaverPage, ATouchOrAKeyEndsTheSaverWithoutReachingThePageBelow) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "key" : "touch");
    Build(true);
    testsupport::StdoutCapture quiet;
    pages::SetSaver(true);
    Frames(1);
    log.clear();
    if (key) {
      HoldKey(true);
      Frames(10);
    } else {
      h.Tap(500, 300);
    }
    EXPECT_EQ(Root(), home->GetControl(0));
    EXPECT_FALSE(HomeGotInput());
    EXPECT_EQ(keystroke::GetKey(), 0u);
    HoldKey(false);
    Frames(5);
    Unbuild();
  }
}

TEST(BlankPage, IsABlackFlatStackOverTheWholeScreen) {
  testsupport::ControlHarness h;
  noadapg* blank = new noadapg();
  refresh::SetRoot(0, blank);
  h.Frame();
  EXPECT_EQ(h.Shown().GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(h.Shown().GetPixel(1023, 767), 0xFF000000u);
  EXPECT_FALSE(blank->IsHierarchical());
  refresh::SetRoot(0, &h.Root());
  blank->DeleteThis();
}

}  // namespace
