// The Drink Options page over a tower of 12 brand valves (B1-B12) and 8
// flavor valves (F1-F8, the sample's four flavors twice over): the grid read
// from the flavor-valve sets, taps mapped to cells on the turned screen,
// scrolling, toggles written to the settings, Use Defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/matrixpg.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"

namespace {

const char* const kBrands[] = {"cola", "cola-zero", "lemon-lime", "orange", "root-beer", "iced-tea", "ginger-ale"};
const char* const kFlavors[] = {"cherry", "vanilla", "lime", "raspberry"};

std::string Model() {
  std::string m =
      "<machine><attributes><name>Wide tower</name><valvectlcount>2</valvectlcount></attributes><mounts>"
      "<mount id='brand'><accept><type>brand</type><tech>FCV</tech></accept></mount>"
      "<mount id='flavor'><accept><type>flavor</type><tech>FCV</tech></accept></mount>"
      "<mount id='water'><accept><type>water</type><tech>FCV</tech><water>ncarb</water></accept></mount>"
      "<mount id='soda'><accept><type>soda</type><tech>FCV</tech></accept></mount></mounts><valves>"
      "<valve><physical>W1</physical><logical>20</logical><mount>water</mount><type>water</type><water>ncarb</water></valve>"
      "<valve><physical>W2</physical><logical>21</logical><mount>soda</mount><type>soda</type></valve>";
  for (int i = 0; i < 20; ++i) {
    const bool brand = i < 12;
    const std::string name = (brand ? "B" : "F") + std::to_string(brand ? i + 1 : i - 11);
    const char* kind = brand ? "brand" : "flavor";
    m += "<valve><physical>" + name + "</physical><logical>" + std::to_string(i) + "</logical><mount>" + kind +
         "</mount><type>" + kind + "</type><tech>FCV</tech></valve>";
  }
  return m + "</valves></machine>";
}

// Water valves W1 and W2 come first in the settings (brand valves need a
// water to pour with). B1 starts with F1 and F2, B12 with F8; every other set is empty.
std::string Settings() {
  std::string s = "<settings><waterbtns><soda>W2</soda><water>W1</water></waterbtns><valves>"
                  "<valve><physical>W1</physical><type>water</type><tech>FCV</tech><water>ncarb</water></valve>"
                  "<valve><physical>W2</physical><type>water</type><tech>FCV</tech><water>carb</water></valve>";
  for (int i = 1; i <= 12; ++i) {
    s += "<valve><physical>B" + std::to_string(i) + "</physical><type>brand</type><tech>FCV</tech><brand>" +
         kBrands[(i - 1) % 7] + "</brand>";
    if (i == 1) s += testsupport::FlavorValves({"F1", "F2"});
    if (i == 12) s += testsupport::FlavorValves({"F8"});
    s += "</valve>";
  }
  for (int i = 1; i <= 8; ++i)
    s += "<valve><physical>F" + std::to_string(i) + "</physical><type>flavor</type><tech>FCV</tech><flavor>" +
         kFlavors[(i - 1) % 4] + "</flavor></valve>";
  return s + "</valves></settings>";
}

// The flavor valves in a brand valve's settings element, in document order.
std::string FlavorsOf(const char* brandValve) {
  widestr out;
  const std::string expr = std::string("string(/settings/valves/valve[physical='") + brandValve + "']/flavorvalves)";
  vCfgSetting.GetDocument()->GetString(expr.c_str(), out);
  std::string s;
  for (const wchar_t* p = out.GetText(); p && *p; ++p) s += static_cast<char>(*p);
  return s;
}

std::wstring Text(const cmnctl::txtctl& t) { return t.GetText().GetText() ? t.GetText().GetText() : L""; }

class DrinkOptions : public ::testing::Test {
 protected:
  void Build(const std::string& model, const std::string& settings) {
    tower = std::make_unique<testsupport::SampleTower>(model, settings);
    myscrnman::CreateAll();
    sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, sm);
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n)
      if (n != pages::PAGE_MATRIX) set.m_apSlots[n] = new pagestest::fakepage(&j, "p" + std::to_string(n));
    pg = new matrixpg(sm);
    set.m_apSlots[pages::PAGE_MATRIX] = pg;
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    pages::Start();
    pages::ShowPage(pages::PAGE_MATRIX);
    h.Frame(2);
  }
  void SetUp() override { Build(Model(), Settings()); }
  void TearDown() override {
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    tower.reset();
  }
  void Scroll(cmnctl::scrollbar& bar, uint32_t id, int32_t to) {
    control::SendMessage(&bar, MSGMODE_BUBBLE, &bar, MSG_SCROLL, id, to);
  }
  // The centre of a grid cell on the screen: line r runs from x 781 - 73 r,
  // column c from y 208 + 73 c, both 72 wide.
  void TapCell(uint32_t r, uint32_t c) { h.Tap(781 - 73 * int32_t(r) + 36, 208 + 73 * int32_t(c) + 36); }
  // One line of the grid as text: 1 where the cell is set.
  std::string Line(uint32_t r) {
    std::string s;
    for (uint32_t c = 0; c < pg->GetGrid().GetColumns(); ++c) s += pg->GetGrid().GetCell(r, c) ? '1' : '0';
    return s;
  }

  testsupport::ControlHarness h;
  std::unique_ptr<testsupport::SampleTower> tower;
  pagestest::journal j;
  myscrnman* sm = nullptr;
  matrixpg* pg = nullptr;
};

TEST_F(DrinkOptions, ShowsTenBrandsAndSevenFlavorsWithBothScrollbars) {
  matrix& grid = pg->GetGrid();
  EXPECT_EQ(grid.GetLines(), 10u);
  EXPECT_EQ(grid.GetColumns(), 7u);
  EXPECT_TRUE(pg->GetBrandScroll().IsVisible());
  EXPECT_TRUE(pg->GetFlavorScroll().IsVisible());
  EXPECT_EQ(Line(0), "1100000");
  EXPECT_EQ(Line(1), "0000000");
  EXPECT_EQ(Text(pg->GetBrandTag(0).GetFirst()), L"B1");
  EXPECT_EQ(Text(pg->GetBrandTag(9).GetFirst()), L"B10");
  EXPECT_EQ(Text(pg->GetFlavorTag(6).GetFirst()), L"F7");
  // Column 4 (F5) shows the cherry picture, as column 0 does.
  EXPECT_EQ(grid.GetColumnSlot(4), grid.GetColumnSlot(0));
  EXPECT_NE(grid.GetColumnSlot(1), grid.GetColumnSlot(0));

  // Scrolled to the end on both axes: B3..B12 and F2..F8, B12 holding F8.
  Scroll(pg->GetBrandScroll(), matrixpg::BRAND_SCROLL_ID, 2);
  Scroll(pg->GetFlavorScroll(), matrixpg::FLAVOR_SCROLL_ID, 1);
  EXPECT_EQ(Text(pg->GetBrandTag(0).GetFirst()), L"B3");
  EXPECT_EQ(Text(pg->GetFlavorTag(6).GetFirst()), L"F8");
  EXPECT_EQ(Line(9), "0000001");
  EXPECT_EQ(Line(0), "0000000");

  // Every show starts again from the first brand and flavor.
  pages::ShowPage(pages::PAGE_MATRIX);
  EXPECT_EQ(pg->GetFirstBrand(), 0u);
  EXPECT_EQ(Text(pg->GetBrandTag(0).GetFirst()), L"B1");
  EXPECT_EQ(Line(0), "1100000");
}

TEST_F(DrinkOptions, TapsHitTheirCellAndTheGapCountsForTheSmallerCoordinate) {
  // Line 0 covers x 781..852 and line 1 x 708..779, so x 780 is the gap;
  // column 0 covers y 208..279, column 1 y 281..352.
  struct row {
    int32_t x, y;
    int r, c;  // -1: no cell
  };
  const row rows[] = {
      {852, 208, 0, 0}, {781, 279, 0, 0}, {780, 230, 1, 0},  // the gap between lines 0 and 1
      {816, 280, 0, 0},                                      // the gap between columns 0 and 1
      {816, 281, 0, 1}, {130, 700, 9, 6},  {853, 230, -1, 0}, // the brand tag beside the grid
      {816, 719, -1, 0},                                     // the brand scrollbar below it
  };
  for (const row& t : rows) {
    std::string before[10];
    for (uint32_t r = 0; r < 10; ++r) before[r] = Line(r);
    h.Tap(t.x, t.y);
    for (uint32_t r = 0; r < 10; ++r) {
      std::string want = before[r];
      if (int(r) == t.r) want[t.c] = want[t.c] == '1' ? '0' : '1';
      EXPECT_EQ(Line(r), want) << t.x << "," << t.y << " line " << r;
    }
  }
  // A held press is no tap.
  const std::string before = Line(0);
  h.Hold(816, 243, 400);
  EXPECT_EQ(Line(0), before);
}

TEST_F(DrinkOptions, TapAfterScrollingTogglesTheShownSlot) {
  Scroll(pg->GetBrandScroll(), matrixpg::BRAND_SCROLL_ID, 2);
  Scroll(pg->GetFlavorScroll(), matrixpg::FLAVOR_SCROLL_ID, 1);
  h.Frame();
  TapCell(0, 0);  // brand slot 2 (B3), flavor slot 1 (F2)
  EXPECT_EQ(FlavorsOf("B3"), "F2");
  EXPECT_EQ(Line(0), "1000000");
  TapCell(9, 6);  // B12, F8: taken off
  EXPECT_EQ(FlavorsOf("B12"), "");
  EXPECT_FALSE(vCfgSetting.HasBrandFlavor(11, 7));
  EXPECT_EQ(FlavorsOf("B1"), "F1F2");
}

TEST_F(DrinkOptions, TwoTogglesRestoreTheSetAndItsElement) {
  struct row {
    uint32_t c;
    const char* between;
  };
  // F2 is B1's last flavor valve, F3 is not in its set.
  const row rows[] = {{1, "F1"}, {2, "F1F2F3"}};
  for (const row& t : rows) {
    TapCell(0, t.c);
    EXPECT_EQ(FlavorsOf("B1"), t.between);
    TapCell(0, t.c);
    EXPECT_EQ(FlavorsOf("B1"), "F1F2") << t.c;
    EXPECT_EQ(Line(0), "1100000");
  }
}

TEST_F(DrinkOptions, UseDefaultsGivesEveryBrandItsPackageSet) {
  TapCell(0, 3);  // a change of our own first, undone by the defaults
  Scroll(pg->GetBrandScroll(), matrixpg::BRAND_SCROLL_ID, 2);
  h.Frame();
  rect r;
  pg->GetDefaults().GetScreenRect(&r);
  h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  // cola (B1, B8) takes cherry, vanilla and lime; iced tea (B6) all but
  // vanilla; the list is in valve order.
  EXPECT_EQ(FlavorsOf("B1"), "F1F2F3F5F6F7");
  EXPECT_EQ(FlavorsOf("B6"), "F1F3F4F5F7F8");
  EXPECT_EQ(Line(5), "1110111");  // B8 on line 5, F1..F7
  EXPECT_EQ(Line(3), "1011101");  // B6
}

// The sample tower with its flavor valves made type none.
class DrinkOptionsWithoutFlavors : public DrinkOptions {
 protected:
  void SetUp() override {
    testsupport::settingsvariant v;
    v.none = {"F1", "F2", "F3", "F4"};
    Build("", testsupport::SampleSettings(v));
  }
};

TEST_F(DrinkOptionsWithoutFlavors, GridIsEmptyAndIgnoresTaps) {
  EXPECT_EQ(pg->GetGrid().GetLines(), 7u);
  EXPECT_EQ(pg->GetGrid().GetColumns(), 0u);
  EXPECT_FALSE(pg->GetFlavorScroll().IsVisible());
  EXPECT_FALSE(pg->GetBrandScroll().IsVisible());
  EXPECT_FALSE(pg->GetFlavorTag(0).GetBackground().IsVisible());
  TapCell(0, 0);
  pg->ToggleCell(0, 0);
  EXPECT_EQ(FlavorsOf("B1"), "");
}

}  // namespace
