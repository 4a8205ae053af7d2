// The valve tag and the two Sold Out pages over the sample tower (14 valves:
// B1-B8, W1, W2, F1-F4; CO2 as the extra target): what a tag shows for each
// kind of source, the override written to the valve record, the sensor tab
// kept for technicians, and the sensor matrix toggling, clearing and turning
// red with the inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cmnctl/screenman.h"
#include "controls/syruptag.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "pages/soldoutpg.h"
#include "pages/somatrixpg.h"
#include "secureuser.h"
#include "so.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using pagestest::fakepage;

std::wstring Xpath(const char* expr) {
  widestr out;
  if (!vCfgSetting.GetDocument()->GetString(expr, out)) return L"<missing>";
  return out.GetText();
}

// How many nodes the expression selects.
uint32_t Count(const char* expr) {
  std::unique_ptr<xpathitt> it(vCfgSetting.GetDocument()->Select(expr));
  return it ? it->GetCount() : 0;
}

std::wstring Text(const cmnctl::txtctl& t) { return t.GetText().GetText() ? t.GetText().GetText() : L""; }

class SoldOutPages : public ::testing::Test {
 protected:
  void SetUp() override {
    tower = std::make_unique<testsupport::SampleTower>();
    ASSERT_TRUE(tower->LoadSecurity());
    so::Init();
    myscrnman::CreateAll();
    sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, sm);
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      if (n == pages::PAGE_SOLDOUT || n == pages::PAGE_SOMATRIX) continue;
      set.m_apSlots[n] = new fakepage(&j, "p" + std::to_string(n));
    }
    override = new soldoutpg(sm);
    set.m_apSlots[pages::PAGE_SOLDOUT] = new pagedefault(override);
    matrix = new somatrixpg(sm);
    set.m_apSlots[pages::PAGE_SOMATRIX] = matrix;
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    pages::Start();
  }
  void TearDown() override {
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    secureuser::Logout();
    tower.reset();
  }
  void Login(const wchar_t* passcode) { ASSERT_TRUE(secureuser::Login(passcode, SECGESTURE_NORMAL, false)); }
  void Show(uint32_t page) {
    pages::ShowPage(page);
    h.Frame();
  }
  void Click(control* at, uint32_t a, int32_t b) { control::SendMessage(at, MSGMODE_BUBBLE, at, MSG_CLICK, a, b); }

  testsupport::ControlHarness h;
  std::unique_ptr<testsupport::SampleTower> tower;
  pagestest::journal j;
  myscrnman* sm = nullptr;
  soldoutpg* override = nullptr;
  somatrixpg* matrix = nullptr;
};

TEST_F(SoldOutPages, TagShowsWhatItsSourceNames) {
  syruptag tag(sm, 5, &h.Root());
  struct row {
    uint32_t kind;
    int32_t index;
    bool shown, second, icon;
    std::wstring first, line2;
  };
  const std::wstring cola = vCfgBrandDb.GetName(uint32_t(vCfgSetting.GetValve(0).GetSyrupId())).GetText();
  const std::wstring still = vTextTable.GetText(vCarbText[vCfgSetting.GetValve(8).GetCarbonation()]);
  const row rows[] = {
      {syruptag::KIND_VALVE, 0, true, true, true, L"B1", cola},       // a brand valve
      {syruptag::KIND_BRAND, 0, true, true, true, L"B1", cola},       // brand slot 0
      {syruptag::KIND_VALVE, 8, true, true, true, L"W1", still},      // a water valve
      {syruptag::KIND_VALVE, 32, false, false, false, L"", L""},      // beyond the valves
      {syruptag::KIND_VALVE, -1, false, false, false, L"", L""},
      {syruptag::KIND_BRAND, 40, false, false, false, L"", L""},      // a slot without valve
      {syruptag::KIND_TARGET, -1, true, false, false, L"CO2 Low", L""},
      {syruptag::KIND_TARGET, 5, false, false, false, L"", L""},      // a target without a name
      {syruptag::KIND_SOINPUT, 0, true, false, false, L"SO1", L""},
      {syruptag::KIND_SOINPUT, 9, true, false, false, L"SO10", L""},
      {7, 0, false, false, false, L"", L""},
  };
  for (const row& r : rows) {
    tag.SetSource(r.kind, r.index);
    const std::string at = std::to_string(r.kind) + "/" + std::to_string(r.index);
    EXPECT_EQ(tag.GetBackground().IsVisible() != 0, r.shown) << at;
    EXPECT_EQ(tag.GetFirst().IsVisible() != 0, r.shown) << at;
    EXPECT_EQ(tag.GetSecond().IsVisible() != 0, r.second) << at;
    EXPECT_EQ(tag.GetIcon().IsVisible() != 0, r.icon) << at;
    if (!r.shown) continue;
    EXPECT_EQ(Text(tag.GetFirst()), r.first) << at;
    if (r.second) {
      EXPECT_EQ(Text(tag.GetSecond()), r.line2) << at;
    }
  }
  // A brand valve's picture; an unassigned brand valve has none.
  tag.SetSource(syruptag::KIND_VALVE, 0);
  EXPECT_EQ(tag.GetIcon().GetImageSet(), uint32_t(IMGCAT_BRAND_MENU));
  vCfgSetting.GetValve(1).SetSyrupId(-1);
  tag.SetSource(syruptag::KIND_VALVE, 1);
  EXPECT_EQ(Text(tag.GetSecond()), L"");
  EXPECT_EQ(tag.GetIcon().GetImage(), nullptr);
}

TEST_F(SoldOutPages, TagLayoutOnTheTurnedScreen) {
  syruptag tag(sm, 5, &h.Root());
  tag.SetSource(syruptag::KIND_VALVE, 0);
  // 72 x 172 physical: a 172 x 72 logical tile.
  const rect& first = tag.GetFirst().GetRect();
  const rect& second = tag.GetSecond().GetRect();
  const rect& icon = tag.GetIcon().GetRect();
  EXPECT_EQ(first.w, 16);
  EXPECT_EQ(first.h, 100);
  EXPECT_EQ(second.w, 56);
  EXPECT_EQ(second.h, 100);
  EXPECT_EQ(icon.w, 64);
  EXPECT_EQ(icon.h, 64);
  // The lines and the icon do not overlap; without the icon the lines get
  // the whole logical width.
  EXPECT_TRUE(first.y + first.h <= icon.y || icon.y + icon.h <= first.y);
  // The background lies over the page's backdrop, under the lines.
  EXPECT_EQ(tag.GetBackground().GetZ(), 0);
  tag.ShowIcon(0);
  EXPECT_EQ(tag.GetFirst().GetRect().h, 172);
  EXPECT_FALSE(tag.GetIcon().IsVisible());
  tag.SetSingleLabel(1);
  EXPECT_EQ(tag.GetFirst().GetRect().w, 72);
  EXPECT_EQ(tag.GetSecond().GetRect().w, 0);
}

TEST_F(SoldOutPages, OverrideIsWrittenAndTheSensorTabNeedsTheTechnicianRight) {
  Login(L"0583");
  ASSERT_TRUE(secureuser::GetCurrentUser().HasPermission(PERM_TECH));
  Show(pages::PAGE_SOLDOUT);
  // 14 valves: four rows, three shown, the scrollbar visible.
  EXPECT_TRUE(override->GetScrollbar().IsVisible());
  for (uint32_t i = 0; i < soldoutpg::TILE_COUNT; ++i) EXPECT_TRUE(override->GetOverride(i).IsVisible()) << i;
  EXPECT_EQ(Text(override->GetName(8)), std::wstring(vTextTable.GetText(vCarbText[vCfgSetting.GetValve(8).GetCarbonation()])));
  Click(&override->GetOverride(0), 0, 2);  // Out on B1
  EXPECT_EQ(Xpath("/settings/valves/valve[physical='B1']/managerso"), L"out");
  EXPECT_EQ(vCfgSetting.GetValve(0).GetSoldOutOverride(), uint32_t(cfgvalve::SO_OUT));
  Click(&override->GetOverride(0), 0, 7);  // no such option
  EXPECT_EQ(vCfgSetting.GetValve(0).GetSoldOutOverride(), uint32_t(cfgvalve::SO_OUT));
  // The next sold-out update makes it count.
  so::Update();
  EXPECT_EQ(so::IsValveSoldOut(0), 1);

  // One row on: valves 4 to 13 on tiles 0 to 9, the last two tiles hidden.
  override->GetScrollbar().SetPosition(1);
  EXPECT_EQ(override->GetFirstRow(), 1u);
  EXPECT_TRUE(override->GetOverride(9).IsVisible());
  EXPECT_FALSE(override->GetOverride(10).IsVisible());
  EXPECT_FALSE(override->GetPicture(11).IsVisible());
  Click(&override->GetOverride(9), 9, 1);
  EXPECT_EQ(Xpath("/settings/valves/valve[physical='F4']/managerso"), L"ready");

  // The sensor tab opens the matrix; the selected Override tab does nothing.
  EXPECT_EQ(override->GetSensorsTab().GetState(), cmnctl::menubtn::STATE_NORMAL);
  Click(&override->GetOverrideTab(), soldoutpg::OVERRIDE_TAB_ID, 0);
  EXPECT_EQ(refresh::GetRoot(0), static_cast<control*>(override));
  Click(&override->GetSensorsTab(), soldoutpg::SENSORS_TAB_ID, 0);
  EXPECT_EQ(refresh::GetRoot(0), static_cast<control*>(matrix->GetControl(0)));
}

TEST_F(SoldOutPages, WithoutTheTechnicianRightTheSensorTabIsDisabled) {
  Login(L"582.");
  ASSERT_FALSE(secureuser::GetCurrentUser().HasPermission(PERM_TECH));
  Show(pages::PAGE_SOLDOUT);
  EXPECT_EQ(override->GetSensorsTab().GetState(), cmnctl::menubtn::STATE_DISABLED);
  Click(&override->GetSensorsTab(), soldoutpg::SENSORS_TAB_ID, 0);
  EXPECT_EQ(refresh::GetRoot(0), static_cast<control*>(override));
}

TEST_F(SoldOutPages, MatrixTogglesClearsAndFollowsTheSensors) {
  Login(L"0583");
  Show(pages::PAGE_SOMATRIX);
  somatrix& grid = matrix->GetGrid();
  // 15 targets: 14 lines shown, the target scrollbar visible.
  EXPECT_EQ(grid.GetLines(), 14u);
  EXPECT_EQ(grid.GetColumns(), 10u);
  EXPECT_TRUE(matrix->GetTargetScroll().IsVisible());
  EXPECT_FALSE(matrix->GetSensorScroll().IsVisible());
  EXPECT_EQ(grid.GetCell(0, 0), 1);  // the sample: SO1 drives B1
  EXPECT_EQ(grid.GetCell(1, 0), 0);
  EXPECT_EQ(Text(matrix->GetSensorTag(3).GetFirst()), L"SO4");

  // Scrolled by one: targets 1 to 14, CO2 on the last line.
  control::SendMessage(&matrix->GetTargetScroll(), MSGMODE_BUBBLE, &matrix->GetTargetScroll(), MSG_SCROLL,
                       somatrixpg::TARGET_SCROLL_ID, 1);
  EXPECT_EQ(Text(matrix->GetTargetTag(13).GetFirst()), L"CO2 Low");
  EXPECT_EQ(Text(matrix->GetTargetTag(0).GetFirst()), L"B2");
  // CO2 on SO4 (a tap on its cell as the grid reports it).
  Click(&grid, somatrixpg::GRID_ID, 3 | (13 << 16));
  EXPECT_EQ(Count("/settings/so/so4/co2"), 1u);
  EXPECT_EQ(grid.GetCell(13, 3), 1);
  Click(&grid, somatrixpg::GRID_ID, 3 | (13 << 16));
  EXPECT_EQ(Count("/settings/so/so4/co2"), 0u);

  // A sensor reading sold out turns its tag and its targets red without a tap.
  tower->SetLine(L"SO1", false);  // active low
  so::Poll();
  EXPECT_EQ(matrix->GetSensorTag(0).GetBackground().GetColor(), somatrixpg::RED);
  Show(pages::PAGE_SOMATRIX);
  EXPECT_EQ(matrix->GetTargetTag(0).GetBackground().GetColor(), somatrixpg::RED);  // B1
  EXPECT_EQ(matrix->GetTargetTag(1).GetBackground().GetColor(), syruptag::FILL);

  // Clear All: every list empty, nothing red any more but the sensor.
  Click(&matrix->GetClear(), somatrixpg::CLEAR_ID, 0);
  EXPECT_EQ(Count("/settings/so/*/*"), 0u);
  EXPECT_EQ(Count("/settings/so/*"), 10u);
  for (uint32_t r = 0; r < grid.GetLines(); ++r)
    for (uint32_t c = 0; c < grid.GetColumns(); ++c) EXPECT_EQ(grid.GetCell(r, c), 0) << r << "," << c;
  EXPECT_EQ(matrix->GetTargetTag(0).GetBackground().GetColor(), syruptag::FILL);
  EXPECT_EQ(matrix->GetSensorTag(0).GetBackground().GetColor(), somatrixpg::RED);

  // The Override option of the tab radio goes back.
  Click(&matrix->GetTabs(), somatrixpg::TAB_ID, 0);
  EXPECT_EQ(refresh::GetRoot(0), static_cast<control*>(override));
}

TEST_F(SoldOutPages, GridTapsMapToCellsAndMissTheGaps) {
  Login(L"0583");
  Show(pages::PAGE_SOMATRIX);
  h.Frame(2);
  // Line 0 runs from x 803 to 853 on the screen, column 0 from y 208 to 258.
  struct row {
    int32_t x, y;
    bool toggles;
    uint32_t r, c;
  };
  const row rows[] = {
      {830, 230, true, 0, 0},
      {830, 300, true, 0, 1},  // column 1 (y 259..309)
      {780, 230, true, 1, 0},  // line 1 (x 752..802)
      {300, 700, true, 10, 9},
      {860, 230, false, 0, 0},  // right of the grid
  };
  for (const row& r : rows) {
    const uint8_t before = matrix->GetGrid().GetCell(r.r, r.c);
    h.Tap(r.x, r.y);
    EXPECT_EQ(matrix->GetGrid().GetCell(r.r, r.c) != before, r.toggles) << r.x << "," << r.y;
  }
  // A held press is no tap.
  const uint8_t before = matrix->GetGrid().GetCell(0, 0);
  h.Hold(830, 230, 400);
  EXPECT_EQ(matrix->GetGrid().GetCell(0, 0), before);
}

}  // namespace
