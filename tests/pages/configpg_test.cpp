// The valve configuration page over the sample tower: the tiles and buttons
// of each task, the water-button board (drops on a water tile, between tiles
// and on the other token's tile, written on the second frame), scrolling
// with the markers, and the ratio mode.
#include "pages/configpg.h"

#include <memory>
#include <regex>
#include <string>

#include "cfgmodel.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "controls/drag.h"
#include "controls/token.h"
#include "pages/valvetile.h"
#include "valvepagefixture.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

constexpr int32_t kB1 = 0, kW1 = 8, kW2 = 9;

std::string Buttons(const configpg& p) {
  std::string out;
  for (uint32_t i = 0; i < configpg::TILE_COUNT; ++i) out += "nsgh"[p.GetTile(i).Button().GetState()];
  return out;
}

std::string At(const control& c) { return std::to_string(c.GetRect().x) + "," + std::to_string(c.GetRect().y); }

class ValveConfig : public svctest::ServicePageTest {
 protected:
  void Build(const std::string& model = "", const std::string& settings = "") {
    ServicePageTest::Build(
        pages::PAGE_CONFIG, [this](myscrnman* sm) { return m_pConfig = new configpg(sm); }, model, settings);
  }
  configpg& Page() { return *m_pConfig; }
  void ChooseTask(uint32_t task) { Notify(Page().GetTaskRadio().GetOption(task), MSG_CLICK, task + 2, 0); }
  // A drop as the surface reports it once the drop mode is applied.
  void Drop(uint32_t w, int32_t box) { Notify(&Page().GetSurface(w), MSG_DRAG_DONE, configpg::SODA_ID + w, box); }
  void Scroll(uint32_t row) {
    Page().GetScrollbar().SetPosition(row);
    Notify(&Page().GetScrollbar(), MSG_SCROLL, configpg::SCROLL_ID, static_cast<int32_t>(row));
  }
  static std::string Buttons() { return Setting("/settings/waterbtns/soda") + "/" + Setting("/settings/waterbtns/water"); }
  configpg* m_pConfig = nullptr;
};

TEST_F(ValveConfig, TasksAndTheirButtons) {
  Build();
  Open();
  EXPECT_EQ(Page().GetTask(), static_cast<int32_t>(configpg::TASK_CONFIGURE));
  // Sample: B1-B7 brands, B8 none, W1 W2 water, F1 F2 flavors on the page.
  EXPECT_EQ(::Buttons(Page()), "nnnnnnngggnn");
  EXPECT_EQ(At(Page().GetTile(8).Button()), std::to_string(699 - 2 * 265) + ",70");
  EXPECT_EQ(Narrow(Page().GetTile(9).Name().GetText()), Narrow(vTextTable.GetText(23)));  // Carbonated Water
  m_journal.clear();
  Notify(&Page().GetTile(kB1).Button(), MSG_CLICK, kB1, 0);
  EXPECT_TRUE(Shown(pages::PAGE_VCONF));
  EXPECT_EQ(pages::GetPageArg(), kB1);
  Open();
  m_journal.clear();
  Notify(&Page().GetTile(kW1).Button(), MSG_CLICK, kW1, 0);  // disabled in this task
  Notify(&Page().GetTile(kB1).Button(), MSG_HOLD, kB1, 0);   // holds do nothing
  EXPECT_TRUE(m_journal.empty());

  ChooseTask(configpg::TASK_TYPE);
  EXPECT_EQ(::Buttons(Page()), "nnnnnnnnnnnn");
  EXPECT_EQ(Narrow(Page().GetTile(0).Button().GetText()), Narrow(vTextTable.GetText(126)));
  Notify(&Page().GetTile(kW1).Button(), MSG_CLICK, kW1, 0);
  EXPECT_TRUE(Shown(pages::PAGE_VTYPE));
  EXPECT_EQ(pages::GetPageArg(), kW1);
  Open();  // the task survives leaving and coming back
  EXPECT_EQ(Page().GetTask(), static_cast<int32_t>(configpg::TASK_TYPE));

  ChooseTask(configpg::TASK_WATER);
  EXPECT_EQ(::Buttons(Page()), "gggggggggggg");
  EXPECT_EQ(At(Page().GetTile(0).Button()), "-100,-100");
  EXPECT_EQ(Page().GetTile(4).Background().GetRect().x, 699 - 215 + 50);
  EXPECT_TRUE(Page().GetHint().IsVisible());
  EXPECT_EQ(Page().GetScrollbar().GetRect().x, 319);
}

TEST_F(ValveConfig, BrandWithoutWaterCannotBeConfigured) {
  std::string model = std::regex_replace(svctest::SampleFile("/etc/zerbix/conf.xml"), std::regex("<mount id=\"brand\">"),
                                         "<mount id=\"brand\"><accept><type>brand</type><tech>LVV</tech></accept>");
  model = std::regex_replace(model, std::regex("<logical>5</logical>"), "<logical>5</logical><logical2>20</logical2>");
  Build(model);
  ASSERT_TRUE(vCfgSetting.GetValve(5).SetType(cfgvalve::BRAND, cfgvalve::LVV));
  Open();
  EXPECT_EQ(Narrow(Page().GetTile(5).Name().GetText()), Narrow(vTextTable.GetText(80)));
  EXPECT_EQ(Page().GetTile(5).Button().GetState(), cmnctl::menubtn::STATE_DISABLED);
  m_journal.clear();
  Notify(&Page().GetTile(5).Button(), MSG_CLICK, 5, 0);
  EXPECT_TRUE(m_journal.empty());
}

TEST_F(ValveConfig, WaterTokensOnTheBoard) {
  Build();
  Open();
  ASSERT_EQ(Buttons(), "W2/W1");
  // Configure: the markers stand on the tiles of W2 (soda) and W1 (water).
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_WATER)), std::to_string(774 - 2 * 265) + ",64");
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_SODA)), std::to_string(774 - 2 * 265) + ",224");
  ChooseTask(configpg::TASK_WATER);
  drag& water = Page().GetSurface(configpg::BUTTON_WATER);
  drag& soda = Page().GetSurface(configpg::BUTTON_SODA);
  EXPECT_FALSE(Page().GetMarker(0).IsVisible());
  EXPECT_TRUE(water.IsVisible());
  EXPECT_EQ(At(water), std::to_string(774 - 2 * 215) + ",64");
  EXPECT_EQ(At(soda), std::to_string(774 - 2 * 215) + ",224");
  EXPECT_EQ(water.GetCurrentBox(), kW1 + 1);

  // Dragged between the tiles (no box there): home, and the button cleared
  // on the second frame.
  m_h.Drag(370, 90, 650, 745, 5);
  EXPECT_EQ(At(water), "182,490");
  EXPECT_EQ(water.GetCurrentBox(), 0);
  EXPECT_TRUE(Page().IsPending());
  EXPECT_EQ(Buttons(), "W2/W1");
  m_h.Frame();
  EXPECT_FALSE(Page().IsPending());
  EXPECT_EQ(Buttons(), "W2/");
  EXPECT_EQ(vCfgSetting.GetWaterButton(1), -1);
  EXPECT_EQ(Narrow(Page().GetWaterName(1).GetText()), "");

  // Onto a brand tile: brands have no box, so it snaps home as well.
  m_h.Drag(370, 250, 720, 100, 5);  // the soda token onto B1's tile
  EXPECT_EQ(soda.GetCurrentBox(), 0);
  m_h.Frame();
  EXPECT_EQ(Buttons(), "/");

  // The soda token dropped on W1's tile, then the water token on the same tile.
  Drop(configpg::BUTTON_SODA, kW1 + 1);
  EXPECT_EQ(At(soda), std::to_string(774 - 2 * 215) + ",64");
  EXPECT_EQ(Narrow(Page().GetWaterName(0).GetText()), "W1");
  m_h.Frame(2);
  EXPECT_EQ(Buttons(), "W1/");
  Drop(configpg::BUTTON_WATER, kW1 + 1);
  EXPECT_EQ(water.GetCurrentBox(), 0);  // sent home, its button cleared
  m_h.Frame(2);
  EXPECT_EQ(Buttons(), "W1/");
  EXPECT_EQ(soda.GetCurrentBox(), kW1 + 1);

  // A second drop before the write replaces the pending one.
  Drop(configpg::BUTTON_WATER, kW2 + 1);
  m_h.Frame();  // the first frame after the drop: counting down
  Drop(configpg::BUTTON_WATER, 0);
  m_h.Frame();
  EXPECT_EQ(Buttons(), "W1/");
  EXPECT_TRUE(Page().IsPending());
  m_h.Frame();
  EXPECT_EQ(Buttons(), "W1/");
  EXPECT_FALSE(Page().IsPending());

  // A real drop on W2's tile.
  m_h.Drag(195, 505, 360, 245, 5);
  EXPECT_EQ(water.GetCurrentBox(), kW2 + 1);
  m_h.Frame();
  EXPECT_EQ(Buttons(), "W1/W2");
  // Back in Configure the markers show the new buttons.
  ChooseTask(configpg::TASK_CONFIGURE);
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_SODA)), std::to_string(774 - 2 * 265) + ",64");
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_WATER)), std::to_string(774 - 2 * 265) + ",224");
}

TEST_F(ValveConfig, ScrollingMovesTheMarkersOffThePage) {
  Build();
  ASSERT_TRUE(vCfgSetting.GetValve(kB1).SetType(cfgvalve::WATER, cfgvalve::FCV));
  vCfgSetting.SetWaterButton(configpg::BUTTON_WATER, kB1);
  Open();
  EXPECT_TRUE(Page().GetScrollbar().IsVisible());  // 14 valves
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_WATER)), "774,64");
  Scroll(1);
  EXPECT_EQ(Page().GetFirstRow(), 1u);
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_WATER)), "-100,-100");
  EXPECT_EQ(At(Page().GetSurface(configpg::BUTTON_WATER)), "-100,-100");
  EXPECT_EQ(Page().GetSurface(configpg::BUTTON_WATER).GetCurrentBox(), -1);
  // W2 (soda), valve 9, is now tile 5.
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_SODA)), std::to_string(774 - 265) + ",224");
  EXPECT_EQ(Page().GetSurface(configpg::BUTTON_SODA).GetCurrentBox(), 6);
  EXPECT_FALSE(Page().GetTile(10).IsShown());  // valves 4 to 13 in tiles 0 to 9
  Scroll(0);
  EXPECT_EQ(At(Page().GetMarker(configpg::BUTTON_WATER)), "774,64");
  EXPECT_EQ(Page().GetSurface(configpg::BUTTON_WATER).GetCurrentBox(), 1);
}

TEST_F(ValveConfig, FewValvesHideTheRestWithoutDropBoxes) {
  std::string model = std::regex_replace(svctest::SampleFile("/etc/zerbix/conf.xml"),
                                         std::regex("    <valve><physical>F[0-9]</physical>[^\n]*\n"), "");
  Build(model);
  ASSERT_EQ(vCfgModel.GetValveCount(), 10u);
  Open();
  ChooseTask(configpg::TASK_WATER);
  EXPECT_FALSE(Page().GetScrollbar().IsVisible());
  EXPECT_TRUE(Page().GetTile(9).IsShown());
  EXPECT_FALSE(Page().GetTile(10).IsShown());
  EXPECT_EQ(Page().GetTile(10).Button().GetState(), cmnctl::menubtn::STATE_HIDDEN);
  // Tile 10 (column 2, row 2) has no box; W2's tile 9 has one.
  const drag& s = Page().GetSurface(0);
  EXPECT_EQ(s.FindBox(716 - 2 * 215 + 5, 37 + 2 * 160 + 5), -1);
  EXPECT_EQ(s.FindBox(716 - 2 * 215 + 5, 37 + 160 + 5), 10);
  EXPECT_EQ(s.FindBox(716 + 5, 37 + 5), -1);  // B1: a brand
}

TEST_F(ValveConfig, RatioModeResetsRatiosOnlyOnAChange) {
  Build();
  Open();
  const char* const own = "/settings/valves/valve[physical='B1']/ratio";
  vCfgSetting.GetValve(kB1).SetRatio(7.0f);
  ASSERT_EQ(Setting(own), "7");
  EXPECT_EQ(Page().GetRatio().GetSelection(), 0u);
  Notify(&Page().GetRatio(), MSG_CLICK, configpg::RATIO_ID, 0);  // No Ice again: nothing
  EXPECT_EQ(Setting(own), "7");
  Notify(&Page().GetRatio(), MSG_CLICK, configpg::RATIO_ID, 1);  // Ice
  EXPECT_EQ(Setting("/settings/modes/ratio"), "ice");
  EXPECT_EQ(Setting(own), "<missing>");
  const float ice = vCfgBrandDb.GetRatio(static_cast<uint32_t>(vCfgSetting.GetValve(kB1).GetSyrupId()), 1);
  EXPECT_FLOAT_EQ(vCfgSetting.GetValve(kB1).GetRatio(), ice);
  vCfgSetting.GetValve(kB1).SetRatio(7.0f);
  Notify(&Page().GetRatio(), MSG_CLICK, configpg::RATIO_ID, 1);  // Ice again: kept
  EXPECT_EQ(Setting(own), "7");
}

TEST_F(ValveConfig, Picture) {
  Build();
  Open();
  ChooseTask(configpg::TASK_WATER);
  m_h.Frame(3);  // every buffer drawn
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), rect{0, 0, 1024, 768}, "pages/ref/configpg_water.png"));
}

}  // namespace
