// The page registry with recording pages in every slot: delivery order,
// activation, the sleep and saver overlays, the dialog layer, idle time and
// the page argument, on the fake clock.
#include "pages.h"

#include <gtest/gtest.h>

#include <string>

#include "cmnctl/screenman.h"
#include "keystroke.h"
#include "support/fakepages.h"
#include "pages/myscrnman.h"
#include "pages/standinpg.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sampletower.h"
#include "support/target.h"
#include "winman/refresh.h"

namespace {

using pagestest::fakepage;
using pagestest::fakestack;
using pagestest::journal;

// Odd slots and the home slot are page-type pages, the others control-stack
// pages.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      std::string name = "p" + std::to_string(n);
      if (Typed(n)) {
        typed[n] = new fakepage(&j, name);
        set.m_apSlots[n] = typed[n];
      } else {
        held[n] = new fakestack(&j, name);
        set.m_apSlots[n] = new pagedefault(held[n]);
      }
    }
    sleep = new fakestack(&j, "sleep");
    set.m_pSleep = new pagedefault(sleep);
    set.m_pBlank = new fakestack(&j, "blank");
    if (withSaver) {
      saver = new fakestack(&j, "saver");
      set.m_pSaver = new pagedefault(saver);
    }
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
  }
  void TearDown() override { pages::DestroyAll(); }

  // The control a slot shows.
  static bool Typed(uint32_t n) { return n % 2 || n == pages::PAGE_MAIN; }
  controlstack* Control(uint32_t n) { if (Typed(n)) return &typed[n]->Stack();
    return held[n]; }
  controlstack* Root() { return refresh::GetRoot(0); }
  // The journal since the last call.
  journal Take() {
    journal out;
    out.swap(j);
    return out;
  }

  testsupport::FakeClock clock;
  journal j;
  fakepage* typed[pages::PAGE_COUNT] = {};
  fakestack* held[pages::PAGE_COUNT] = {};
  fakestack* sleep = nullptr;
  fakestack* saver = nullptr;
  bool withSaver = false;
};

class RegistryWithSaver : public Registry {
 protected:
  RegistryWithSaver() { withSaver = true; }
};

TEST_F(Registry, BroadcastReachesSlotsInOrderThenTheSleepPageAndNeverTheBlankPage) {
  pages::OpenDialog(nullptr);  // an open dialog does not stop a broadcast
  pages::SendMessage(pages::PAGE_ALL, MSG_VALVES_CHANGED, 0, 0);
  journal want;
  for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
    std::string name = "p" + std::to_string(n);
    if (Typed(n)) {
      want.push_back(name + ":0:3");
      want.push_back(name + ":1:3");
    } else {
      want.push_back(name + ":3");
    }
  }
  want.push_back("sleep:3");
  EXPECT_EQ(Take(), want);
}

TEST_F(RegistryWithSaver, BroadcastReachesTheSaverBeforeTheSleepPage) {
  pages::SendMessage(pages::PAGE_ALL, MSG_SOLDOUT, 0, 0);
  journal got = Take();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2], "saver:90");
  EXPECT_EQ(got.back(), "sleep:90");
}

TEST_F(Registry, MessagesToOneSlotAndBadIndexes) {
  struct {
    uint32_t page;
    journal want;
  } cases[] = {
      {0, {"p0:4"}},
      {27, {"p27:0:4", "p27:1:4"}},
      {28, {"p28:0:4", "p28:1:4"}},
      {29, {}},
      {0xFFFFFFFEu, {}},  // -2
  };
  for (const auto& c : cases) {
    pages::SendMessage(c.page, MSG_FORMATS_CHANGED, 0, 0);
    EXPECT_EQ(Take(), c.want) << c.page;
  }
}

TEST_F(Registry, NothingIsDeliveredBeforeCreation) {
  pages::DestroyAll();
  Take();
  pages::SendMessage(pages::PAGE_ALL, MSG_SOLDOUT, 0, 0);
  pages::ShowPage(3);
  pages::SetMainPage(0);
  pages::Start();
  EXPECT_FALSE(pages::OpenDialog(nullptr));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(pages::GetScreenManager(), nullptr);
}

TEST_F(Registry, StartShowsTheHomePageAndStartsThePageCurrentAfterwards) {
  // The home page shows the locked page while it handles MSG_SHOW.
  typed[28]->m_fnOnMessage = [](uint32_t id, int32_t code) {
    if (code == MSG_SHOW && id == 0) pages::ShowPage(pages::PAGE_OFF);
  };
  pages::Start();
  EXPECT_EQ(Take(), (journal{"p28:0:20", "p0:20", "p28:1:20", "p0:21"}));
  EXPECT_EQ(Root(), Control(0));
}

TEST_F(Registry, ShowPageActivatesAndShowsAgain) {
  pages::Start();
  Take();
  pages::ShowPage(5);
  EXPECT_EQ(Root(), Control(5));
  pages::ShowPage(5);
  EXPECT_EQ(Take(), (journal{"p5:0:20", "p5:1:20", "p5:0:20", "p5:1:20"}));
}

TEST_F(Registry, SetMainPageBeforeAndAfterStart) {
  // Before Start: the home page gets MSG_MAIN and stays current silently.
  pages::SetMainPage(0);
  EXPECT_EQ(Take(), (journal{"p28:0:23", "p28:1:23"}));
  pages::Start();
  EXPECT_EQ(Root(), Control(28));
  Take();
  // Running with the home page current: MSG_MAIN, then MSG_SHOW.
  pages::SetMainPage(0);
  EXPECT_EQ(Take(), (journal{"p28:0:23", "p28:1:23", "p28:0:20", "p28:1:20"}));
  // With another page current only MSG_MAIN.
  pages::ShowPage(3);
  Take();
  pages::SetMainPage(0);
  EXPECT_EQ(Take(), (journal{"p28:0:23", "p28:1:23"}));
  EXPECT_EQ(Root(), Control(3));
}

TEST_F(Registry, SleepOverlayRestoresTheSavedPage) {
  pages::Start();
  pages::ShowPage(4);
  Take();
  pages::SetSleep(true);
  EXPECT_EQ(Root(), sleep);
  EXPECT_EQ(Take(), (journal{"sleep:20"}));
  pages::SetSleep(true);  // already shown
  EXPECT_TRUE(Take().empty());
  // A page shown under the overlay replaces the root but not the saved page.
  pages::ShowPage(7);
  EXPECT_EQ(Root(), Control(7));
  Take();
  pages::SetSleep(false);
  EXPECT_EQ(Root(), Control(4));
  EXPECT_EQ(Take(), (journal{"p4:20"}));
  pages::SetSleep(false);
  EXPECT_TRUE(Take().empty());
}

TEST_F(Registry, SaverWithoutASaverPageHasNoEffect) {
  pages::Start();
  Take();
  pages::SetSaver(true);
  EXPECT_EQ(Root(), Control(28));
  EXPECT_TRUE(Take().empty());
}

TEST_F(RegistryWithSaver, SaverOverlayUnderTheSleepOverlay) {
  pages::Start();
  pages::ShowPage(6);
  Take();
  pages::SetSaver(true);
  EXPECT_EQ(Root(), saver);
  pages::SetSleep(true);
  EXPECT_EQ(Root(), sleep);
  pages::SetSaver(false);  // sleep stays on top
  EXPECT_EQ(Root(), sleep);
  pages::SetSaver(true);
  pages::SetSleep(false);  // back to the saver
  EXPECT_EQ(Root(), saver);
  EXPECT_EQ(Take(), (journal{"saver:20", "sleep:20", "saver:20"}));
  pages::SetSaver(false);
  EXPECT_EQ(Root(), Control(6));
  EXPECT_EQ(Take(), (journal{"p6:20"}));
}

TEST_F(RegistryWithSaver, WakeGoesToTheTopOverlayOrToTheCurrentPageWithTheFlag) {
  pages::Start();
  pages::ShowPage(2);
  Take();
  pages::Wake();
  EXPECT_TRUE(Take().empty());
  pages::SetWakeFlag(1);
  pages::Wake();
  EXPECT_EQ(Take(), (journal{"p2:24"}));
  pages::ShowPage(2);  // clears the flag
  Take();
  pages::Wake();
  EXPECT_TRUE(Take().empty());
  pages::SetSaver(true);
  Take();
  pages::Wake();
  EXPECT_EQ(Take(), (journal{"saver:24"}));
  pages::SetSleep(true);
  Take();
  pages::Wake();
  EXPECT_EQ(Take(), (journal{"sleep:24"}));
}

TEST_F(Registry, DialogHoldsThePageBelowAndBlocksPageChanges) {
  pages::Start();
  pages::ShowPage(9);
  Take();
  fakestack dialog(&j, "dialog");
  ASSERT_TRUE(pages::OpenDialog(&dialog));
  EXPECT_NE(Root(), Control(9));
  EXPECT_EQ(Control(9)->GetParent()->GetStack(0), Root());
  EXPECT_EQ(dialog.GetParent()->GetParent(), Root());
  fakestack second(&j, "second");
  EXPECT_FALSE(pages::OpenDialog(&second));
  EXPECT_EQ(second.GetParent(), nullptr);

  pages::ShowPage(3);
  pages::SetSleep(true);
  EXPECT_TRUE(Take().empty());
  // A broadcast still reaches the pages, never the dialog layer.
  pages::SendMessage(11, MSG_SOLDOUT, 0, 0);
  EXPECT_EQ(Take(), (journal{"p11:0:90", "p11:1:90"}));
  // The layout callback goes to the current page behind the dialog.
  pages::NotifyCurrentPage(0, MSG_LAYOUT, 0, 0);
  EXPECT_EQ(Take(), (journal{"p9:1:68"}));

  pages::CloseDialog();
  EXPECT_EQ(Root(), Control(9));
  EXPECT_EQ(Control(9)->GetParent(), nullptr);
  EXPECT_EQ(dialog.GetParent(), nullptr);
  pages::CloseDialog();  // nothing open
  EXPECT_EQ(Root(), Control(9));
  EXPECT_TRUE(pages::OpenDialog(&second));
  pages::CloseDialog();
}

TEST_F(Registry, InputCaptureStampsEveryEventAndPassesItOn) {
  pages::Start();
  clock.Advance(5000);
  EXPECT_EQ(pages::GetIdleTime(), 5000u);
  inputevent ev;
  ev.m_uType = inputevent::RELEASE;
  static uint32_t calls;
  calls = 0;
  auto handler = [](uint32_t, inputevent*) -> uint32_t { return ++calls, 7u; };
  EXPECT_EQ(pages::OnInputCapture(nullptr, &ev, handler, 0), 7u);
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(pages::GetIdleTime(), 0u);
  // Installed on screen 0 by Start: a gesture event reaching refresh resets it.
  clock.Advance(300);
  ev.m_pTarget = nullptr;
  refresh::OnGesture(nullptr, &ev);
  EXPECT_EQ(pages::GetIdleTime(), 0u);
  clock.Advance(40);
  EXPECT_EQ(pages::ResetIdleTime(), clock.NowMs());
  EXPECT_EQ(pages::GetIdleTime(), 0u);
}

TEST_F(Registry, PageArgument) {
  EXPECT_EQ(pages::GetPageArg(), -1);
  pages::SetPageArg(4);
  EXPECT_EQ(pages::GetPageArg(), 4);
}

// A bar of fixed depth, to change the primary manager's client rectangle.
class bar : public cmnctl::panel {
 public:
  bar() : cmnctl::panel(controlstack::FLAT) {}
  int32_t Measure(uint32_t, int32_t, uint8_t) override { return 50; }
};

class RegistryWithManagers : public Registry {
 protected:
  void SetUp() override {
    myscrnman::CreateAll();
    Registry::SetUp();
  }
  void TearDown() override {
    Registry::TearDown();
    myscrnman::DestroyAll();
  }
};

TEST_F(RegistryWithManagers, ActivationCarriesTheManagerAndItsLayoutReachesTheCurrentPage) {
  myscrnman* m = myscrnman::Get(0);
  ASSERT_EQ(pages::GetScreenManager(), m);
  pages::Start();
  pages::ShowPage(3);
  EXPECT_EQ(m->GetRoot().GetParent(), Control(3));
  EXPECT_EQ(m->GetBackdrop().GetParent(), Control(3));
  // A dialog leaves the manager under the page below it.
  pages::OpenDialog(nullptr);
  EXPECT_EQ(m->GetRoot().GetParent(), Control(3));
  Take();
  bar top;
  m->SetPanels(&top, nullptr);
  EXPECT_EQ(Take(), (journal{"p3:1:68"}));
  pages::CloseDialog();
  pages::SetSleep(true);
  EXPECT_EQ(m->GetRoot().GetParent(), sleep);
  pages::SetSleep(false);
  // After the pages are gone the manager has no parent and no callback.
  pages::DestroyAll();
  EXPECT_EQ(m->GetRoot().GetParent(), nullptr);
  Take();
  m->ClearPanels();
  EXPECT_TRUE(Take().empty());
}

TEST(RegistryOwnPages, StandInsShowNothingAndThePaymentSlotEmptiesTheScreen) {
  testsupport::FakeClock clock;
  myscrnman::CreateAll();
  // A stand-in in a slot of its own: the pages issues replace them one by one.
  pages::pageset set = {};
  set.m_apSlots[pages::PAGE_PORTIONS] = standinpg::NewPage();
  pages::SetTestPages(&set);
  pages::CreateAll();
  pages::SetTestPages(nullptr);
  pages::Start();
  controlstack* home = refresh::GetRoot(0);
  ASSERT_NE(home, nullptr);
  pages::ShowPage(pages::PAGE_PORTIONS);
  controlstack* standin = refresh::GetRoot(0);
  ASSERT_NE(standin, home);
  // Nothing but the manager's root stack, cursor, backdrop and frame.
  EXPECT_EQ(standin->GetCount(), 4);
  EXPECT_EQ(myscrnman::Get(0)->GetRoot().GetParent(), standin);
  pages::ShowPage(pages::PAGE_PAYMENT);
  EXPECT_EQ(refresh::GetRoot(0), nullptr);
  EXPECT_EQ(myscrnman::Get(0)->GetRoot().GetParent(), nullptr);
  pages::ShowPage(pages::PAGE_MAIN);
  EXPECT_EQ(refresh::GetRoot(0), home);
  pages::SendMessage(pages::PAGE_ALL, MSG_TEXT_RELOAD, 0, 0);
  pages::DestroyAll();
  EXPECT_EQ(refresh::GetRoot(0), nullptr);
  myscrnman::DestroyAll();
}

TEST(RegistryIdle, IdleTimeIsZeroRightAfterAHardwareKeyRelease) {
  testsupport::FakeClock clock;
  testsupport::SampleTower tower;
  for (const wchar_t* b : {L"Button1", L"Button2", L"Button3", L"Button4", L"Button5", L"Button6"})
    tower.SetLine(b, true);  // released
  testsupport::StdoutCapture out;
  auto poll = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      clock.Advance(1);
      keystroke::Poll();
    }
  };
  keystroke::Init();
  myscrnman::CreateAll();  // the pages are built after the screen managers
  pages::CreateAll();
  poll(50);
  clock.Advance(180000);  // three minutes without a touch or a key
  EXPECT_GE(pages::GetIdleTime(), 180000u);
  tower.SetLine(L"Button1", false);
  poll(100);
  tower.SetLine(L"Button1", true);
  poll(30);
  uint32_t sinceRelease = pages::GetIdleTime();
  EXPECT_LE(sinceRelease, 30u);
  clock.Advance(1000);
  EXPECT_EQ(pages::GetIdleTime(), sinceRelease + 1000);
  pages::DestroyAll();
  myscrnman::DestroyAll();
}

TEST(RegistryDeathTest, BadPageAndMainIndexesAreFatal) {
  testsupport::UseThreadSafeDeathTests();
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        pages::ShowPage(pages::PAGE_COUNT);
      },
      ::testing::ExitedWithCode(255), "pages:[0-9]+ Assertion failure uPage<PAGE_COUNT");
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        pages::SetMainPage(1);
      },
      ::testing::ExitedWithCode(255), "pages:[0-9]+ Assertion failure uMainIdx<PAGES_MAIN_COUNT");
}

}  // namespace
