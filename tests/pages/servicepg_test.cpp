// The maintenance page over the sample tower: the tiles and their scrolling,
// the calibration page each tech opens, and, against the simulated board,
// purges on the four slots, the held dispense and the solenoid states.
#include "pages/servicepg.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cfgmodel.h"
#include "cfgvalve.h"
#include "dispctllib/ctl.h"
#include "pages/valvetile.h"
#include "valvepagefixture.h"
#include "support/boardsim.h"
#include "winman/refresh.h"
#include "texttable.h"

namespace {

constexpr uint32_t kW1 = 8;  // the sample's still water valve, output 8

std::string Text(textid id) {
  std::string s;
  for (const wchar_t* p = vTextTable.GetText(id); p && *p; ++p) s += static_cast<char>(*p);
  return s;
}

// Button states of the twelve tiles: n normal, s selected, g greyed, h hidden.
std::string Buttons(const servicepg& p) {
  std::string out;
  for (uint32_t i = 0; i < servicepg::TILE_COUNT; ++i) out += "nsgh"[p.GetTile(i).Button().GetState()];
  return out;
}

class Maintenance : public svctest::ServicePageTest {
 protected:
  void Build(const std::string& model = "", const std::string& settings = "") {
    ServicePageTest::Build(
        pages::PAGE_SERVICE, [this](myscrnman* sm) { return m_pService = new servicepg(sm); }, model, settings);
  }
  servicepg& Page() { return *m_pService; }
  // The tile's task button as its user presses it.
  void Press(uint32_t tile, int32_t code) { Notify(&Page().GetTile(tile).Button(), code, tile, 0); }
  void ChooseTask(uint32_t task) {
    cmnctl::menubtn* b = Page().GetTaskRadio().GetOption(task);
    Notify(b, MSG_CLICK, task + 2, 0);
  }
  servicepg* m_pService = nullptr;
};

// The sample model with one more water valve, W3: 15 valves, four rows.
std::string ModelWith15() {
  std::string m = svctest::SampleFile("/etc/zerbix/conf.xml");
  return std::regex_replace(m, std::regex("  </valves>"),
                            "    <valve><physical>W3</physical><logical>18</logical><mount>water</mount>"
                            "<type>water</type><water>ncarb</water></valve>\n  </valves>");
}

TEST_F(Maintenance, TilesScrollByRow) {
  Build();  // 14 valves
  Open();
  EXPECT_TRUE(Page().GetScrollbar().IsVisible());
  EXPECT_EQ(Narrow(Page().GetTile(0).Valve().GetText()), "B1");
  EXPECT_EQ(Narrow(Page().GetTile(8).Name().GetText()), Text(22));  // W1: "Still Water"
  EXPECT_EQ(Narrow(Page().GetTile(7).Name().GetText()), Text(125));  // B8, type none: "N/A"
  EXPECT_EQ(Narrow(Page().GetTile(10).Ratio().GetText()).find(":1") != std::string::npos, true);  // F1
  EXPECT_EQ(Buttons(Page()), "nnnnnnngnnnn");  // B8 has no function
  Page().GetScrollbar().SetPosition(1);
  Notify(&Page().GetScrollbar(), MSG_SCROLL, servicepg::SCROLL_ID, 1);
  EXPECT_EQ(Page().GetFirstRow(), 1u);
  EXPECT_EQ(Narrow(Page().GetTile(0).Valve().GetText()), "B5");
  EXPECT_EQ(Narrow(Page().GetTile(9).Valve().GetText()), "F4");
  EXPECT_EQ(Buttons(Page()), "nnngnnnnnnhh");
  EXPECT_FALSE(Page().GetTile(10).IsShown());
  EXPECT_FALSE(Page().GetStatus(11).IsVisible());
}

TEST_F(Maintenance, ThirteenOrMoreValvesHideTheTilesPastTheEnd) {
  Build(ModelWith15());
  Open();
  ASSERT_EQ(vCfgModel.GetValveCount(), 15u);
  Page().GetScrollbar().SetPosition(1);
  Notify(&Page().GetScrollbar(), MSG_SCROLL, servicepg::SCROLL_ID, 1);
  EXPECT_EQ(Narrow(Page().GetTile(10).Valve().GetText()), "W3");
  EXPECT_TRUE(Page().GetTile(10).IsShown());
  EXPECT_FALSE(Page().GetTile(11).IsShown());
}

// Brands with no water of their tech, or premix, and the Calibrate targets.
TEST_F(Maintenance, CalibrateOpensThePageOfTheTech) {
  // B7 premix; B6 an LVV brand (no LVV water valve: no compatible water).
  std::string model;
  {
    model = std::regex_replace(svctest::SampleFile("/etc/zerbix/conf.xml"), std::regex("<mount id=\"brand\">"),
                               "<mount id=\"brand\"><accept><type>brand</type><tech>LVV</tech></accept>");
    model = std::regex_replace(model, std::regex("<logical>5</logical>"), "<logical>5</logical><logical2>20</logical2>");
  }
  Build(model);
  ASSERT_TRUE(vCfgSetting.GetValve(5).SetType(cfgvalve::BRAND, cfgvalve::LVV));
  vCfgSetting.GetValve(6).SetCarbonation(cfgcarb::PREMIX);
  Open();
  ChooseTask(servicepg::TASK_CALIBRATE);
  EXPECT_EQ(Page().GetTask(), servicepg::TASK_CALIBRATE);
  EXPECT_EQ(Narrow(Page().GetTile(6).Water().GetText()), Text(158));  // "PreMix"
  EXPECT_EQ(Narrow(Page().GetTile(6).Ratio().GetText()), "");
  EXPECT_EQ(Narrow(Page().GetTile(5).Name().GetText()), Text(80));  // "No Compatible Water"
  EXPECT_EQ(Buttons(Page()), "nnnnngngnnnn");
  struct target {
    uint32_t tile;
    uint32_t page;
  };
  // B1 FCV, W1 FCV water, F1 LVV flavor (conditioning first).
  for (const target& t : {target{0, pages::PAGE_CAL}, target{8, pages::PAGE_CAL}, target{10, pages::PAGE_CONDITION}}) {
    m_journal.clear();
    Press(t.tile, MSG_CLICK);
    EXPECT_TRUE(Shown(t.page)) << t.tile;
    EXPECT_EQ(pages::GetPageArg(), static_cast<int32_t>(t.tile)) << t.tile;
    Open();
  }
  m_journal.clear();
  Press(5, MSG_CLICK);  // no compatible water: ignored
  Press(7, MSG_CLICK);  // no function
  EXPECT_TRUE(m_journal.empty());
}

// --- against the simulated board ---

class MaintenanceBoard : public Maintenance {
 protected:
  void Connect(const std::vector<std::string>& options = {}) {
    m_board = std::make_unique<testsupport::BoardSim>(options);
    const std::string slave = m_board->SlavePath();
    m_tower->Box().MakeDir(slave.substr(0, slave.rfind('/')));
    ASSERT_EQ(symlink(slave.c_str(), m_tower->Box().Path(slave).c_str()), 0);
    m_link = std::make_unique<testsupport::BoardLink>(*m_board, m_h.Clock());
    vCfgSetting.LoadValves();  // the valves announce their modules to the fresh controller logic
    ASSERT_TRUE(Until([] { return ctl::IsRunning(); }, 2000));
    ASSERT_TRUE(Until([&] { return Requests("delays") >= 1; }, 2000));
  }
  void TearDown() override {
    m_link.reset();
    m_board.reset();
    Maintenance::TearDown();
  }
  // One frame of the page with ten milliseconds of controller ticks before it.
  void Step(uint32_t n = 1) {
    testsupport::StdoutCapture quiet;
    for (uint32_t i = 0; i < n; ++i) {
      m_link->Tick(10);
      m_h.Frame();
    }
  }
  template <typename F> bool Until(F cond, uint32_t maxSteps) {
    for (uint32_t i = 0; i < maxSteps && !cond(); ++i) Step();
    return cond();
  }
  size_t Requests(const std::string& name) const {
    std::vector<std::string> r = m_board->Requests();
    return static_cast<size_t>(std::count(r.begin(), r.end(), name));
  }
  bool SlotsIdle() const {
    for (uint32_t k = 0; k < 4; ++k)
      if (ctl::GetSlotState(k) != 0) return false;
    return true;
  }
  std::unique_ptr<testsupport::BoardSim> m_board;
  std::unique_ptr<testsupport::BoardLink> m_link;
};

TEST_F(MaintenanceBoard, FourPurgesAtOnceAndASecondTapStops) {
  Build();
  Connect();
  Open();
  for (uint32_t v = 0; v < 4; ++v) Press(v, MSG_CLICK);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Page().GetSlotValve(k), static_cast<int32_t>(k));
  ASSERT_TRUE(Until([&] { return Requests("dispense") == 4; }, 200));
  // No slot left: idle valves are greyed and a fifth tap does nothing.
  EXPECT_EQ(Buttons(Page()), "ssssgggggggg");
  Press(4, MSG_CLICK);
  Step(20);
  EXPECT_EQ(Requests("dispense"), 4u);
  EXPECT_EQ(Page().GetTestButton().GetState(), cmnctl::menubtn::STATE_DISABLED);
  // The task cannot change while valves run: they stop, the task stays.
  ChooseTask(servicepg::TASK_DISPENSE);
  EXPECT_EQ(Page().GetTask(), servicepg::TASK_PURGE);
  EXPECT_EQ(Page().GetTaskRadio().GetSelection(), 0u);
  ASSERT_TRUE(Until([&] { return Page().GetSlotValve(3) < 0 && Page().GetSlotValve(0) < 0; }, 300));
  EXPECT_GE(Requests("stop"), 4u);
  EXPECT_EQ(Buttons(Page()), "nnnnnnngnnnn");
  // Tap to start, tap again to stop.
  Press(8, MSG_CLICK);
  EXPECT_EQ(Page().GetSlotValve(0), static_cast<int32_t>(kW1));
  ASSERT_TRUE(Until([&] { return ctl::GetSlotState(0) != 0; }, 100));
  const size_t stops = Requests("stop");
  Press(8, MSG_CLICK);
  ASSERT_TRUE(Until([&] { return Page().GetSlotValve(0) < 0; }, 300));
  EXPECT_GT(Requests("stop"), stops);
  EXPECT_EQ(Page().GetTestButton().GetState(), cmnctl::menubtn::STATE_NORMAL);
  // Leaving stops every slot.
  Press(8, MSG_CLICK);
  Step();
  const size_t before = Requests("stop");
  Back();
  ASSERT_TRUE(Until([&] { return Requests("stop") > before && SlotsIdle(); }, 300));
}

TEST_F(MaintenanceBoard, HeldDispenseFollowsTheFinger) {
  Build();
  Connect();
  Open();
  ChooseTask(servicepg::TASK_DISPENSE);
  ASSERT_EQ(Page().GetTask(), servicepg::TASK_DISPENSE);
  EXPECT_EQ(Buttons(Page()), "nnnnnnngnnnn");
  // W1's button: tile 8 at 169, 70 (50 x 150).
  m_h.Down(194, 145);
  ASSERT_TRUE(Until([&] { return Page().GetSlotValve(0) == static_cast<int32_t>(kW1); }, 50));
  EXPECT_EQ(Page().GetHeldValve(), static_cast<int32_t>(kW1));
  ASSERT_TRUE(Until([&] { return Requests("dispense") == 1; }, 100));
  EXPECT_EQ(Page().GetTile(8).Button().GetState(), cmnctl::menubtn::STATE_SELECTED);
  m_h.Up();
  Step();
  EXPECT_EQ(Page().GetHeldValve(), -1);
  ASSERT_TRUE(Until([&] { return Page().GetSlotValve(0) < 0; }, 300));
  EXPECT_GE(Requests("stop"), 1u);
  Step(30);
  EXPECT_EQ(Requests("dispense"), 1u);  // released: not started again
}

TEST_F(MaintenanceBoard, ALostHoldEndNeverRestartsTheDispense) {
  Build();
  Connect();
  Open();
  ChooseTask(servicepg::TASK_DISPENSE);
  Press(8, MSG_HOLD);  // and its end never comes
  ASSERT_TRUE(Until([&] { return Requests("dispense") == 1; }, 100));
  Back();
  EXPECT_EQ(Page().GetHeldValve(), -1);
  ASSERT_TRUE(Until([&] { return SlotsIdle(); }, 300));
  Open();
  Step(40);
  EXPECT_EQ(Requests("dispense"), 1u);
  EXPECT_EQ(Page().GetSlotValve(0), -1);
}

TEST_F(MaintenanceBoard, SolenoidStates) {
  Build();
  // W1 open, B1 short, B2 both; F1's second solenoid (11) open; board 1
  // (F4 on outputs 16 and 17) absent.
  Connect({"--boards", "1", "--fault", "open", "8", "--fault", "short", "0", "--fault", "open", "1", "--fault",
           "short", "1", "--fault", "open", "11"});
  Open();
  Notify(&Page().GetTestButton(), MSG_CLICK, servicepg::TEST_ID, 0);
  EXPECT_TRUE(Page().IsTesting());
  EXPECT_EQ(Page().GetTestButton().GetState(), cmnctl::menubtn::STATE_SELECTED);
  Step();
  for (uint32_t i = 0; i < servicepg::TILE_COUNT; ++i) EXPECT_EQ(Narrow(Page().GetStatus(i).GetText()), Text(54)) << i;
  ASSERT_TRUE(Until([&] { return !Page().IsTesting(); }, 300));
  EXPECT_GE(Requests("probefaults"), 1u);
  EXPECT_GE(Requests("faulttable"), 1u);
  Step();
  struct row {
    uint32_t valve;
    textid text;
  };
  const row rows[] = {
      {0, 36},   // B1 "Short"
      {1, 38},   // B2 "Both"
      {2, 35},   // B3 "OK"
      {7, 35},   // B8: no function, nothing probed
      {8, 37},   // W1 "Open"
      {10, 37},  // F1: LVV flavor, both solenoids count
      {11, 35},  // F2
  };
  for (const row& r : rows) EXPECT_EQ(Narrow(Page().GetStatus(r.valve).GetText()), Text(r.text)) << r.valve;
  Page().GetScrollbar().SetPosition(1);
  Notify(&Page().GetScrollbar(), MSG_SCROLL, servicepg::SCROLL_ID, 1);
  Step();
  EXPECT_EQ(Narrow(Page().GetStatus(9).GetText()), Text(39));  // F4: "N/C"
}

}  // namespace

namespace {

TEST_F(Maintenance, Picture) {
  Build();
  Open();
  m_h.Frame(3);  // every buffer drawn
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), rect{0, 0, 1024, 768}, "pages/ref/servicepg.png"));
}

}  // namespace
