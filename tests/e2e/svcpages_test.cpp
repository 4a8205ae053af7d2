// The maintenance and valve configuration pages in the real program, reached
// through the service menu with the sample's level-6 passcode: a purge and
// the solenoid test against the simulated board (W1's output open), and the
// valve type and water buttons stored by Save and Exit and kept after a
// restart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;
using point = testsupport::screenpoint;

// The menu page's right column: System, Valve Configuration, Drink Options,
// Maintenance, 90 apart.
const point kConfigRow = {824, 548};
const point kMaintenanceRow = {644, 548};
const point kSave = {108, 623};
// Both pages: tile 0's panel, and the task selector's options.
const point kTile0 = {850, 75};  // above its picture, beside its labels
constexpr uint32_t kPanel = 0x606060;
const point kTaskSecond = {564, 25};  // Dispense / Valve Type
const point kTaskThird = {413, 25};   // Calibrate / Water Btns
// Maintenance: W1 (valve 8) is tile 8, its button at 169, 70; its status
// label at 399, 145 (25 x 75); Test Solenoids at 85, 70.
const point kW1Button = {194, 145};
const point kW1Status = {401, 147};
const point kTest = {110, 145};
const point kF1Button = {194, 465};  // tile 10
// The calibration page of W1 (Start Purge, Stop, the flow rate) and the
// conditioning page's Skip, read off their pictures.
const point kCalPurge = {578, 180};
const point kCalStop = {578, 605};
const point kCalFlow = {873, 130};
const point kSkip = {404, 384};
const point kKey2 = {228, 446}, kKey4 = {336, 338}, kKey5 = {336, 446}, kKeyPoint = {122, 554};
const point kKeyEnter = {175, 662}, kKeyClear = {390, 662};
// Valve configuration: B8 (tile 7) button; in Water Btns the water token on
// W1's tile, the soda token on W2's, the water token's home, a spot between
// the tiles.
const point kB8Button = {459, 625};
const point kWaterOnW1 = {372, 92};
const point kSodaOnW2 = {372, 252};
const point kWaterHome = {210, 518};
const point kNowhere = {650, 745};
// The valve type page: the Brand option of Unused | Water | Brand.
const point kBrandOption = {806, 100};
constexpr uint32_t kSelected = 0xFFFFC0;
constexpr uint32_t kFault = 0xFF0000;

class ServicePagesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    backdrop = testsupport::MenuBackdrop();
    crumb0 = testsupport::CrumbPlace(0);
    crumb1 = testsupport::CrumbPlace(1);
    run = std::make_unique<HostRun>();
  }
  void OpenMenu() {
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why << "\n" << run->Log();
  }
  void Start() {
    ASSERT_TRUE(run->Start({"--fault", "open", "8", "--caps", "4"}));
    OpenMenu();
  }
  bool Pixel(point p, uint32_t colour, bool equal = true) { return testsupport::WaitForPixel(*run, p, colour, equal); }
  bool TapAndWait(point p) { return testsupport::TapAndWait(*run, p); }
  // A page of valve tiles shown.
  bool TilesShown() {
    if (Pixel(kTile0, kPanel)) return true;
    Shot("no_tiles");
    return false;
  }
  bool MenuShown() { return Pixel(testsupport::kMenuFree, backdrop); }
  size_t Requests(const std::string& name) {
    size_t n = 0;
    for (const std::string& l : run->PeerLines(peer::board))
      if (l.find(" " + name + " ") != std::string::npos) ++n;
    return n;
  }
  bool MoreRequests(const std::string& name, size_t before) {
    return testsupport::WaitUntil([&] { return Requests(name) > before; }, 20000);
  }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("svcpages_e2e_" + name + ".png")); }
  uint32_t At(point p) { return run->Pixel(p.x, p.y) & 0xFFFFFF; }
  // Saves the settings from the menu page and waits for the home page.
  void SaveAndExit() {
    ASSERT_TRUE(TapAndWait(crumb0));
    ASSERT_TRUE(MenuShown());
    ASSERT_TRUE(run->Tap(kSave.x, kSave.y));
    ASSERT_TRUE(Pixel(testsupport::kMenuFree, backdrop, false));
  }
  std::string Settings() { return run->Box().ReadFile("/var/zerbix/settings.xml"); }
  // Picks the token up at from, carries it to to (waiting until it shows
  // there) and lets it go. The first move stays on the token, so a press the
  // program samples only after it still lands on the token; a carry the
  // program did not take is let go and tried again.
  void Carry(point from, point to) {
    const uint32_t there = At(to);
    ASSERT_NE(At(from), there);
    bool followed = false;
    for (int tries = 0; tries < 3 && !followed; ++tries) {
      ASSERT_TRUE(run->Press(from.x, from.y));
      ASSERT_TRUE(run->Move(from.x + 2, from.y + 2));
      ASSERT_TRUE(run->Move((from.x + to.x) / 2, (from.y + to.y) / 2));
      ASSERT_TRUE(run->Move(to.x, to.y));
      followed = Pixel(to, there, false);
      ASSERT_TRUE(run->Release());
      if (!followed) {
        ASSERT_TRUE(Pixel(from, there, false)) << "the token is lost";
      }
    }
    ASSERT_TRUE(followed) << "the token did not follow";
  }
  // The text at path in the saved settings file.
  std::string Saved(const char* path) { return testsupport::SavedSetting(*run, path); }

  uint32_t backdrop = 0;
  point crumb0{}, crumb1{};
  std::unique_ptr<HostRun> run;
};

TEST_F(ServicePagesEndToEnd, PurgeAndSolenoidTest) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TapAndWait(kMaintenanceRow));
  ASSERT_TRUE(TilesShown());
  Shot("maintenance");
  const size_t dispenses = Requests("dispense"), stops = Requests("stop");
  ASSERT_TRUE(run->Tap(kW1Button.x, kW1Button.y));
  ASSERT_TRUE(Pixel(kW1Button, kSelected));
  EXPECT_TRUE(MoreRequests("dispense", dispenses)) << run->PeerLog(peer::board);
  ASSERT_TRUE(run->Tap(kW1Button.x, kW1Button.y));
  EXPECT_TRUE(MoreRequests("stop", stops));
  ASSERT_TRUE(Pixel(kW1Button, kSelected, false));  // idle again

  const size_t probes = Requests("probefaults"), tables = Requests("faulttable");
  ASSERT_TRUE(TapAndWait(kTest));
  EXPECT_TRUE(MoreRequests("probefaults", probes));
  EXPECT_TRUE(MoreRequests("faulttable", tables));
  EXPECT_TRUE(Pixel(kW1Status, kFault)) << "W1 shows no fault";
  Shot("solenoids");
}

TEST_F(ServicePagesEndToEnd, CalibrateOpensThePageOfTheTechAndTheFlowRateIsKept) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TapAndWait(kMaintenanceRow));
  ASSERT_TRUE(TilesShown());
  ASSERT_TRUE(TapAndWait(kTaskThird));
  ASSERT_TRUE(TapAndWait(kW1Button));  // FCV water: the calibration page
  ASSERT_TRUE(Pixel(kTile0, kPanel, false));
  Shot("calibrate_w1");
  // Its Purge runs W1 on slot 0; Stop ends it.
  const size_t dispenses = Requests("dispense") + Requests("caldispense"), stops = Requests("stop");
  ASSERT_TRUE(TapAndWait(kCalPurge));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Requests("dispense") + Requests("caldispense") > dispenses; }, 20000))
      << run->PeerLog(peer::board);
  ASSERT_TRUE(TapAndWait(kCalStop));
  EXPECT_TRUE(MoreRequests("stop", stops));
  // A flow rate typed on the keypad that docks for the field.
  ASSERT_TRUE(TapAndWait(kCalFlow));
  for (point key : {kKeyClear, kKey4, kKey2, kKeyPoint, kKey5}) ASSERT_TRUE(TapAndWait(key));
  Shot("calibrate_w1_flow");
  ASSERT_TRUE(TapAndWait(kKeyEnter));
  ASSERT_TRUE(TapAndWait(crumb1));
  ASSERT_TRUE(TilesShown());
  ASSERT_TRUE(TapAndWait(kF1Button));  // LVV flavor: conditioning first
  ASSERT_TRUE(Pixel(kTile0, kPanel, false));
  Shot("calibrate_f1");
  ASSERT_TRUE(TapAndWait(kSkip));  // the calibration page with the stroke-module method
  Shot("calibrate_f1_skip");
  SaveAndExit();
  if (HasFatalFailure()) return;
  const char* const flow = "/settings/valves/valve[physical='W1']/calibration/value";
  EXPECT_EQ(Saved(flow), "42.5");
  // Kept after a restart, and shown again on the calibration page.
  testsupport::PullStick(*run);
  run->Stop();
  Start();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Saved(flow), "42.5");
  ASSERT_TRUE(TapAndWait(kMaintenanceRow));
  ASSERT_TRUE(TilesShown());
  ASSERT_TRUE(TapAndWait(kTaskThird));
  ASSERT_TRUE(TapAndWait(kW1Button));
  Shot("calibrate_w1_after_restart");
}

TEST_F(ServicePagesEndToEnd, ValveTypeAndWaterButtonsSavedAndKept) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TapAndWait(kConfigRow));
  ASSERT_TRUE(TilesShown());
  Shot("config");
  // Valve Type on B8 (unused), Brand, back.
  ASSERT_TRUE(TapAndWait(kTaskSecond));
  ASSERT_TRUE(TapAndWait(kB8Button));
  ASSERT_TRUE(Pixel(kTile0, kPanel, false));
  ASSERT_TRUE(run->Tap(kBrandOption.x, kBrandOption.y));
  ASSERT_TRUE(Pixel(kBrandOption, kSelected));
  Shot("vtype");
  ASSERT_TRUE(TapAndWait(crumb1));
  ASSERT_TRUE(TilesShown());
  // Water Btns: the water token home, the soda token onto W1's tile.
  ASSERT_TRUE(TapAndWait(kTaskThird));
  ASSERT_TRUE(Pixel(kWaterOnW1, kPanel, false));  // both tokens on their tiles
  ASSERT_TRUE(Pixel(kSodaOnW2, kPanel, false));
  const uint32_t homeEmpty = At(kWaterHome);
  Carry(kWaterOnW1, kNowhere);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Pixel(kWaterHome, homeEmpty, false)) << "not snapped home";
  ASSERT_TRUE(Pixel(kWaterOnW1, kPanel));
  const uint32_t waterHome = At(kWaterHome);
  Carry(kSodaOnW2, kWaterOnW1);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Pixel(kSodaOnW2, kPanel));
  const uint32_t sodaOnW1 = At(kWaterOnW1), w2Left = At(kSodaOnW2);
  Shot("waterbtns");
  SaveAndExit();
  if (HasFatalFailure()) return;
  const std::string s = Settings();
  EXPECT_EQ(Saved("/settings/valves/valve[physical='B8']/type"), "brand");
  EXPECT_EQ(Saved("/settings/valves/valve[physical='B8']/tech"), "FCV");
  EXPECT_EQ(Saved("/settings/waterbtns/soda"), "W1");
  EXPECT_EQ(Saved("count(/settings/waterbtns/water)"), "1");
  EXPECT_EQ(Saved("/settings/waterbtns/water"), "");

  // After a restart the board shows the soda token on W1 and none on W2.
  testsupport::PullStick(*run);
  run->Stop();
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TapAndWait(kConfigRow));
  ASSERT_TRUE(TilesShown());
  ASSERT_TRUE(TapAndWait(kTaskThird));
  EXPECT_TRUE(Pixel(kWaterOnW1, sodaOnW1));
  EXPECT_TRUE(Pixel(kSodaOnW2, w2Left));
  EXPECT_TRUE(Pixel(kWaterHome, waterHome));
  EXPECT_EQ(Settings(), s);
}

}  // namespace
