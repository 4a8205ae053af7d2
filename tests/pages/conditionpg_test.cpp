// The conditioning page: which valves run in which group, the timing of the
// dispenses and pauses with the bar and countdown, stopping, and the
// hand-over to the calibration page.
#include "pages/conditionpg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/calfixture.h"

namespace {

using namespace caltest;

class ConditionPage : public MenuFixture {
 protected:
  void Make(pages::pageset& set, myscrnman* sm) override {
    m_page = new conditionpg(sm);
    set.m_apSlots[pages::PAGE_CONDITION] = new pagedefault(m_page);
  }
  void Click(uint32_t id) {
    cmnctl::menubtn& b = m_page->GetButton(id);
    control::SendMessage(&b, MSGMODE_BUBBLE, &b, MSG_CLICK, id, 0);
  }
  // Moves the clock and runs the page's frame hook.
  void Step(uint32_t ms) {
    m_h.Clock().Advance(ms);
    m_page->OnFrame();
  }
  // The module lists of the dispenses started since the last Clear, each
  // group once.
  std::vector<std::string> Groups() {
    std::vector<std::string> out;
    for (const std::string& c : m_ctl->calls) {
      if (c.compare(0, 5, "disp ") != 0) continue;
      std::string list = c.substr(7, c.find(']') - 6);
      if (out.empty() || out.back() != list) out.push_back(list);
    }
    return out;
  }
  int Count(const std::string& call) {
    int n = 0;
    for (const std::string& c : m_ctl->calls) n += c == call;
    return n;
  }
  std::string Countdown() { return Narrow(m_page->GetCountdown().GetText()); }
  int32_t Bar() { return m_page->GetBar().GetRect().h; }

  conditionpg* m_page = nullptr;
};

TEST_F(ConditionPage, Looks) {
  Build();
  Open(pages::PAGE_CONDITION, L2);
  m_h.Frame(2);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/conditionpg_idle.png"));
  Click(conditionpg::ID_THIS);
  m_h.Frame(300);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/conditionpg_run.png"));
}

TEST_F(ConditionPage, AllVolumetricValvesInGroupsOfFour) {
  struct row {
    int valves, water, page;
    std::vector<std::string> groups;
  };
  const row rows[] = {
      {1, -1, 0, {"[0,-1,-1,-1,-1,-1,-1]"}},
      {6, 0, 3, {"[1,2,4,5,-1,-1,-1]", "[0,3,-1,-1,-1,-1,-1]"}},
      {7, 0, 3, {"[1,2,4,5,-1,-1,-1]", "[6,0,3,-1,-1,-1,-1]"}},
      {8, 0, 3, {"[1,2,4,5,-1,-1,-1]", "[6,7,0,3,-1,-1,-1]"}},
      {8, 0, 0, {"[1,2,3,4,-1,-1,-1]", "[5,6,7,0,-1,-1,-1]"}},
      {9, 2, 5, {"[0,1,3,4,-1,-1,-1]", "[6,7,8,-1,-1,-1,-1]", "[2,5,-1,-1,-1,-1,-1]"}},
      {11, 0, 3, {"[1,2,4,5,-1,-1,-1]", "[6,7,8,9,-1,-1,-1]", "[10,0,3,-1,-1,-1,-1]"}},
  };
  for (const row& r : rows) {
    const std::string what = std::to_string(r.valves) + " valves, page valve " + std::to_string(r.page);
    Build(LvvSettings(r.valves, r.water), LvvModel(r.valves));
    Open(pages::PAGE_CONDITION, r.page);
    Click(conditionpg::ID_ALL);
    m_page->OnFrame();
    EXPECT_EQ(m_page->GetTotal(), r.groups.size() * conditionpg::GROUP_MS) << what;
    m_ctl->Clear();
    // 2 s steps: every dispense and pause ends on a step.
    for (int i = 0; i < 200 && m_page->GetState() != conditionpg::STATE_FINISHED; ++i) Step(2000);
    EXPECT_EQ(Groups(), r.groups) << what;
    EXPECT_EQ(Count("stop 0"), static_cast<int>(12 * r.groups.size())) << what;
    Destroy();
  }
}

TEST_F(ConditionPage, OneValveTakesNinetySixSecondsThenCalibrates) {
  Build();
  Open(pages::PAGE_CONDITION, L2);
  Click(conditionpg::ID_THIS);
  EXPECT_EQ(m_page->GetState(), conditionpg::STATE_START_THIS);
  // A second start is ignored while the first runs.
  m_page->OnFrame();
  Click(conditionpg::ID_ALL);
  EXPECT_EQ(Narrow(m_page->GetButton(conditionpg::ID_SKIP).GetText()), "Stop Conditioning");
  EXPECT_EQ(m_page->GetButton(conditionpg::ID_ALL).GetState(), cmnctl::menubtn::STATE_DISABLED);
  m_page->OnFrame();
  EXPECT_EQ(m_ctl->Calls(), "disp 0 [8,-1,-1,-1,-1,-1,-1] 0 0 0");
  Step(0);
  EXPECT_EQ(Countdown(), "01:36");
  EXPECT_EQ(Bar(), 1);
  Step(6000);  // the first dispense ends
  EXPECT_EQ(Countdown(), "01:30");
  EXPECT_EQ(m_ctl->calls.back(), "stop 0");
  Step(2000);
  Step(1000);
  EXPECT_EQ(Countdown(), "01:27");
  EXPECT_EQ(Bar(), 500 - 500 * 87000 / 96000);
  uint32_t ms = 9000;
  auto running = [&] {
    return m_page->GetState() == conditionpg::STATE_ON || m_page->GetState() == conditionpg::STATE_OFF;
  };
  while (running() && ms < 200000) {
    Step(500);
    ms += 500;
  }
  EXPECT_EQ(ms, 96000u);
  Step(10);
  EXPECT_EQ(m_page->GetState(), conditionpg::STATE_FINISHED);
  EXPECT_EQ(Count("disp 0 [8,-1,-1,-1,-1,-1,-1] 0 0 0"), 12);
  EXPECT_EQ(Count("stop 0"), 12);
  EXPECT_EQ(Bar(), 500);
  EXPECT_EQ(Countdown(), "00:00");
  // The calibration page replaces this one at the same level once slot 0 is idle.
  m_ctl->state[0] = ctl::SLOT_RUNNING;
  Step(10);
  EXPECT_EQ(m_iShown, -1);
  m_ctl->state[0] = ctl::SLOT_IDLE;
  Step(10);
  EXPECT_EQ(m_iShown, static_cast<int32_t>(pages::PAGE_CAL));
  EXPECT_EQ(vMenuTemplate.GetDepth(), 2u);
  EXPECT_EQ(pages::GetPageArg(), L2);
}

// A frame that comes late in the last pause shows the end, not a wrapped
// countdown.
TEST_F(ConditionPage, LateLastFrameShowsTheEnd) {
  Build();
  Open(pages::PAGE_CONDITION, L2);
  Click(conditionpg::ID_THIS);
  m_page->OnFrame();
  m_page->OnFrame();
  for (int i = 0; i < 23; ++i) Step(i % 2 ? 2000 : 6000);  // into the last pause
  ASSERT_EQ(m_page->GetState(), conditionpg::STATE_OFF);
  Step(1500);
  EXPECT_EQ(Countdown(), "00:00");
  Step(4000);
  EXPECT_EQ(Countdown(), "00:00");
  EXPECT_EQ(Bar(), 500);
}

TEST_F(ConditionPage, StopAndSkip) {
  Build();
  Open(pages::PAGE_CONDITION, L2);
  Click(conditionpg::ID_THIS);
  m_page->OnFrame();
  m_page->OnFrame();
  Step(3000);
  m_ctl->Clear();
  Click(conditionpg::ID_SKIP);  // reads "Stop Conditioning" now
  EXPECT_EQ(m_ctl->Calls(), "stop 0");
  EXPECT_EQ(m_page->GetState(), conditionpg::STATE_STOPPING);
  m_ctl->state[0] = ctl::SLOT_RUNNING;
  Step(10);
  EXPECT_EQ(m_page->GetState(), conditionpg::STATE_STOPPING);
  m_ctl->state[0] = ctl::SLOT_IDLE;
  Step(10);
  EXPECT_EQ(m_page->GetState(), conditionpg::STATE_IDLE);
  EXPECT_FALSE(m_page->GetBar().IsVisible() || m_page->GetCountdown().IsVisible());
  EXPECT_EQ(Narrow(m_page->GetButton(conditionpg::ID_SKIP).GetText()), "Skip Conditioning");
  EXPECT_EQ(m_iShown, -1);
  // Skip while idle goes straight to the calibration page.
  Click(conditionpg::ID_SKIP);
  EXPECT_EQ(m_iShown, static_cast<int32_t>(pages::PAGE_CAL));
  EXPECT_EQ(vMenuTemplate.GetDepth(), 2u);
}

}  // namespace
