// The calibration, conditioning and LCV pages against the simulated board
// over a real pty, with the controller logic on the fake clock: what the
// board is asked for and what the pages make of its answers.
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmnctl/screenman.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "pages/calfixture.h"
#include "pages/calmeasprsubpg.h"
#include "pages/calpgclasses.h"
#include "pages/callcvpg.h"
#include "pages/conditionpg.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/fakeclock.h"

namespace {

using namespace caltest;

// A float as the wire carries it: four bytes, low first, in hex.
std::string Hex(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  char s[9];
  snprintf(s, sizeof s, "%02x%02x%02x%02x", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, u >> 24);
  return s;
}

class CalBoard : public ::testing::Test {
 protected:
  CalBoard() : m_sm(vScreenMetrics, 5) { vTextTable.SetBuiltin(vTextLanguages); }
  void TearDown() override {
    m_frames.clear();
    m_link.reset();
    m_board.reset();
    m_tower.reset();
  }
  // The tower, the board with these options and the link, running with the
  // valves' modules accepted.
  void Start(const std::vector<std::string>& options, const std::string& model = kModel,
             const std::string& settings = Settings()) {
    m_tower = std::make_unique<testsupport::SampleTower>(model, settings);
    m_board = std::make_unique<testsupport::BoardSim>(options);
    // The serial device is opened under the sandbox root.
    std::string slave = m_board->SlavePath();
    m_tower->Box().MakeDir(slave.substr(0, slave.rfind('/')));
    ASSERT_EQ(symlink(slave.c_str(), m_tower->Box().Path(slave).c_str()), 0);
    m_link = std::make_unique<testsupport::BoardLink>(*m_board, m_clock);
    vCfgSetting.LoadValves();
    if (model == kModel) Calibrate();
    ASSERT_TRUE(Until([] { return ctl::IsRunning(); }, 10000));
    ASSERT_TRUE(Until([&] { return Count("delays") == 1; }, 20000));
    ASSERT_TRUE(Until(
        [&] {
          for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v)
            if (ctl::GetModule(v)->nState == 1) return false;
          return true;
        },
        20000));
  }
  // One millisecond: the link, and every 10 ms the frame hooks of the pages under test.
  void Tick() {
    m_link->Tick(1);
    if (++m_uMs % 10 == 0)
      for (control* c : m_frames) c->OnFrame();
  }
  bool Until(const std::function<bool()>& cond, uint32_t maxMs) {
    testsupport::StdoutCapture quiet;
    for (uint32_t i = 0; i < maxMs; ++i) {
      if (cond()) return true;
      Tick();
    }
    return cond();
  }
  size_t Count(const std::string& name) const {
    std::vector<std::string> r = m_board->Requests();
    return static_cast<size_t>(std::count(r.begin(), r.end(), name));
  }
  void Click(control& c, uint32_t id) { control::SendMessage(&c, MSGMODE_BUBBLE, &c, MSG_CLICK, id, 0); }
  // The measured panel on this pourer, its test pour run to the end.
  void TestPour(calmeasprsubpg& panel) {
    m_frames.push_back(&panel);
    Click(panel.GetStart(), calmeasprsubpg::ID_START);
    ASSERT_TRUE(Until([&] { return !panel.IsPouring(); }, 30000));
  }
  void Enter(calmeasprsubpg& panel, float ml) {
    panel.GetVolume().SetValue(ml);
    control::SendMessage(&panel.GetVolume(), MSGMODE_BUBBLE, &panel.GetVolume(), MSG_EDIT_DONE,
                         calmeasprsubpg::ID_VOLUME, 0);
  }

  testsupport::FakeClock m_clock;
  std::unique_ptr<testsupport::SampleTower> m_tower;
  std::unique_ptr<testsupport::BoardSim> m_board;
  std::unique_ptr<testsupport::BoardLink> m_link;
  cmnctl::screenman m_sm;
  std::vector<control*> m_frames;
  uint32_t m_uMs = 0;
};

TEST_F(CalBoard, WaterModuleTestPour) {
  Start({"--cal-counts", "60"});
  calmeasprsubpg panel(&m_sm, 5, nullptr, 6, rect{396, 60, 568, 648});
  vVvwmPourer = calpgclasses::vvwmpourer();
  vVvwmPourer.m_iModule = L1;
  panel.Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  TestPour(panel);
  // 6 s on slot 0, counted by the module: 60 a second.
  EXPECT_EQ(m_board->Payloads("caldispense"),
            std::vector<std::string>{"0700" + Hex(6.0f) + Hex(0.0f)});
  EXPECT_FLOAT_EQ(vVvwmPourer.m_fAmount, 360.0f);
  ASSERT_TRUE(panel.GetVolume().IsVisible());
  Enter(panel, 30.0f);
  EXPECT_FLOAT_EQ(panel.GetNewFactor(), 360.0f / (30.0f * 0.033814024f));
  EXPECT_EQ(Narrow(panel.GetNewValue().GetText()), "354.9 CPO");
}

// Each of the two stroke pours ends by itself after its stroke.
TEST_F(CalBoard, StrokeModuleTestPour) {
  Start({});
  calmeasprsubpg panel(&m_sm, 5, nullptr, 6, rect{396, 60, 568, 648});
  vVvsmPourer = calpgclasses::vvsmpourer();
  vVvsmPourer.m_iModule = L2;
  panel.Setup(&vVvsmPourer, &vCalRangesOpp, 0.074f);
  TestPour(panel);
  EXPECT_EQ(m_board->Payloads("caldispense"),
            std::vector<std::string>(2, "0800" + Hex(0.0f) + Hex(0.0f)));
  EXPECT_EQ(Count("stop"), 0u);
  ASSERT_TRUE(panel.GetVolume().IsVisible());
  Enter(panel, 175.0f);
  EXPECT_EQ(Narrow(panel.GetNewValue().GetText()), "0.0740 OPP");
}

TEST_F(CalBoard, FlowMeterTestPourCountsOnSlotThree) {
  Start({"--caps", "4", "--flow", "50"});
  EXPECT_TRUE(ctl::HasCapabilities(4, 0));
  calmeasprsubpg panel(&m_sm, 5, nullptr, 6, rect{396, 60, 568, 648});
  vFcvfmPourer = calpgclasses::fcvfmpourer();
  vFcvfmPourer.m_iModule = W1;
  vFcvfmPourer.m_iFlowmeter = vCfgModel.GetValve(W1).m_iFlowmeter;
  panel.Setup(&vFcvfmPourer, &vCalRangesCml, 98.5f);
  TestPour(panel);
  // The meter's monitor on slot 3 starts before the pour on slot 0.
  std::vector<std::string> r = m_board->Requests();
  auto mon = std::find(r.begin(), r.end(), "monitor");
  auto cal = std::find(r.begin(), r.end(), "caldispense");
  ASSERT_TRUE(mon != r.end() && cal != r.end());
  EXPECT_LT(mon - r.begin(), cal - r.begin());
  EXPECT_EQ(m_board->Payloads("monitor")[0].substr(0, 4), "0003");
  EXPECT_EQ(m_board->Payloads("caldispense")[0], "0000" + Hex(6.0f) + Hex(0.0f));
  // About 6 s at 50 a second.
  EXPECT_NEAR(vFcvfmPourer.m_fAmount, 300.0f, 10.0f);
  ASSERT_FALSE(panel.GetMessage().IsVisible());
  Enter(panel, 150.0f);
  EXPECT_FLOAT_EQ(panel.GetNewFactor(), vFcvfmPourer.m_fAmount / 150.0f);
}

TEST_F(CalBoard, FailedTestPourShowsNoFlow) {
  Start({});
  m_board->Control("refuse 4");
  calmeasprsubpg panel(&m_sm, 5, nullptr, 6, rect{396, 60, 568, 648});
  vVvwmPourer = calpgclasses::vvwmpourer();
  vVvwmPourer.m_iModule = L1;
  panel.Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  TestPour(panel);
  EXPECT_TRUE(panel.GetMessage().IsVisible());
  EXPECT_EQ(Narrow(panel.GetMessage().GetText()), "No water flow detected.");
  EXPECT_FALSE(panel.GetVolume().IsVisible());
}

TEST_F(CalBoard, ConditioningGroupOfFour) {
  Start({}, LvvModel(4), LvvSettings(4, 0));
  pages::SetPageArg(1);
  conditionpg page(&m_sm);
  m_frames.push_back(&page);
  Click(page.GetButton(conditionpg::ID_ALL), conditionpg::ID_ALL);
  ASSERT_TRUE(Until([&] { return Count("dispense") == 1; }, 2000));
  // The two pending valves, then the page's valve with the water valve; the
  // fourth byte after the list marks the four present.
  EXPECT_EQ(m_board->Payloads("dispense")[0].substr(0, 16), "02030001ffffff0f");
  // Stopped after 6 s, started again after the 2 s pause.
  const uint32_t start = m_uMs;
  ASSERT_TRUE(Until([&] { return Count("stop") >= 1; }, 8000));
  EXPECT_GE(m_uMs - start, 6000u);
  ASSERT_TRUE(Until([&] { return Count("dispense") == 2; }, 4000));
  EXPECT_GE(m_uMs - start, 8000u);
  // Stop Conditioning ends the run once the board reports the slot idle.
  Click(page.GetButton(conditionpg::ID_SKIP), conditionpg::ID_SKIP);
  ASSERT_TRUE(Until([&] { return page.GetState() == conditionpg::STATE_IDLE; }, 5000));
  EXPECT_EQ(Count("dispense"), 2u);
  m_frames.clear();
}

TEST_F(CalBoard, LcvPurge) {
  Start({});
  pages::SetPageArg(C1);
  callcvpg page(&m_sm);
  page.OnMessage(nullptr, MSG_SHOW, 0, 0);
  m_frames.push_back(&page);
  Until([] { return false; }, 20);
  Click(page.GetPurge(), callcvpg::ID_PURGE);
  const uint32_t start = m_uMs;
  ASSERT_TRUE(Until([&] { return Count("caldispense") == 1; }, 2000));
  // 4 s at 7.39 ml/s, the rate in fluid ounces per second.
  char module[3];
  snprintf(module, sizeof module, "%02x", C1);
  EXPECT_EQ(m_board->Payloads("caldispense")[0], std::string(module) + "00" + Hex(4.0f) + Hex(7.39f * 0.033814024f));
  EXPECT_EQ(page.GetPurge().GetState(), cmnctl::menubtn::STATE_SELECTED);
  // The board ends it by itself; the page is idle again.
  ASSERT_TRUE(Until([&] { return page.GetPurge().GetState() == cmnctl::menubtn::STATE_NORMAL; }, 10000));
  EXPECT_GE(m_uMs - start, 4000u);
  m_frames.clear();
}

}  // namespace
