// The valve type page over mount fixtures: the functions and techs offered
// for a valve's mount, the warning for a brand without water, and what
// leaving the page stores.
#include "pages/vtypepg.h"

#include <memory>
#include <regex>
#include <string>

#include "cfgmodel.h"
#include "cfgvalve.h"
#include "valvepagefixture.h"
#include "winman/refresh.h"

namespace {

// The sample with a valve X1 on a mount that takes (water, FCV), (brand,
// FCV) and (brand, LVV), and a marker after W1's water element.
std::string Model() {
  std::string m = svctest::SampleFile("/etc/zerbix/conf.xml");
  m = std::regex_replace(m, std::regex("  </mounts>"),
                         "    <mount id=\"mix\"><accept><type>water</type><tech>FCV</tech></accept>"
                         "<accept><type>brand</type><tech>FCV</tech></accept>"
                         "<accept><type>brand</type><tech>LVV</tech></accept></mount>\n  </mounts>");
  return std::regex_replace(m, std::regex("  </valves>"),
                            "    <valve><physical>X1</physical><logical>18</logical><logical2>19</logical2>"
                            "<mount>mix</mount><type>none</type></valve>\n  </valves>");
}

std::string Settings() {
  std::string s = svctest::SampleFile("/var/zerbix/settings.xml");
  s = std::regex_replace(s, std::regex("<water>ncarb</water></valve>\n    <valve><physical>W2"),
                         "<water>ncarb</water><managerso>out</managerso></valve>\n    <valve><physical>W2");
  return std::regex_replace(s, std::regex("  </valves>"),
                            "    <valve><physical>X1</physical><type>none</type></valve>\n  </valves>");
}

constexpr int32_t kB1 = 0, kB8 = 7, kW1 = 8, kF1 = 10, kX1 = 14;

class ValveType : public svctest::ServicePageTest {
 protected:
  void SetUp() override {
    Build(pages::PAGE_VTYPE, [this](myscrnman* sm) { return m_pType = new vtypepg(sm); }, Model(), Settings());
  }
  vtypepg& Page() { return *m_pType; }
  void Open(int32_t valve) {
    pages::SetPageArg(valve);
    ServicePageTest::Open();
  }
  static void Choose(cmnctl::radio& r, uint32_t option) { Notify(r.GetOption(option), MSG_CLICK, option + 2, 0); }
  // The options of a radio as their texts, "|" between.
  static std::string Options(const cmnctl::radio& r) {
    std::string s;
    for (uint32_t i = 0; i < r.GetOptionCount(); ++i) s += (i ? "|" : "") + Narrow(r.GetOptionText(i));
    return s;
  }
  static bool OnScreen(const control& c) { return c.GetRect().x >= 0; }
  vtypepg* m_pType = nullptr;
};

TEST_F(ValveType, OffersWhatTheMountTakes) {
  struct row {
    const char* name;
    int32_t valve;
    int32_t choose;  // function option tapped, -1 none
    const char* functions;
    uint32_t functionSel;
    const char* types;  // "" when the type radio is off screen
    uint32_t typeSel;
    bool water;    // water radio shown
    bool warning;  // "No compatible water modules found!"
  };
  const row rows[] = {
      {"brand valve as it is", kB1, -1, "Unused|Water|Brand", 2, "FCV", 0, false, false},
      {"brand valve made water", kB1, 1, "Unused|Water|Brand", 1, "FCV", 0, true, false},
      {"unused valve", kB8, -1, "Unused|Water|Brand", 0, "", 0, false, false},
      {"LVV flavor", kF1, -1, "Unused|Flavor", 1, "FCV|LVV", 1, false, false},
      {"flavor made unused", kF1, 0, "Unused|Flavor", 0, "", 0, false, false},
      {"mixed mount, brand", kX1, 2, "Unused|Water|Brand", 2, "FCV|LVV", 0, false, false},
      {"mixed mount, water", kX1, 1, "Unused|Water|Brand", 1, "FCV", 0, true, false},
  };
  for (const row& r : rows) {
    Open(r.valve);
    if (r.choose >= 0) Choose(Page().GetFunctionRadio(), static_cast<uint32_t>(r.choose));
    EXPECT_EQ(Options(Page().GetFunctionRadio()), r.functions) << r.name;
    EXPECT_EQ(Page().GetFunctionRadio().GetSelection(), r.functionSel) << r.name;
    const bool typed = *r.types != 0;
    EXPECT_EQ(OnScreen(Page().GetTypeRadio()), typed) << r.name;
    EXPECT_EQ(Page().GetTypeLabel().IsVisible() != 0, typed) << r.name;
    if (typed) {
      EXPECT_EQ(Options(Page().GetTypeRadio()), r.types) << r.name;
      EXPECT_EQ(Page().GetTypeRadio().GetSelection(), r.typeSel) << r.name;
    }
    EXPECT_EQ(OnScreen(Page().GetWaterRadio()), r.water) << r.name;
    EXPECT_EQ(Page().GetWaterLabel().IsVisible() != 0, r.water) << r.name;
    EXPECT_EQ(Page().GetMessage().IsVisible() != 0, r.warning) << r.name;
  }
  // The function radio grows leftwards from 934 by 51 per option.
  Open(kF1);
  EXPECT_EQ(Page().GetFunctionRadio().GetRect().x, 934 - 2 * 51);
  EXPECT_EQ(Page().GetTypeRadio().GetRect().x, 934 - 2 * 51);
}

TEST_F(ValveType, BrandWithoutWaterOnlyWarns) {
  Open(kX1);
  Choose(Page().GetFunctionRadio(), 2);
  EXPECT_FALSE(Page().GetMessage().IsVisible());
  Choose(Page().GetTypeRadio(), 1);  // LVV: the sample has no LVV water valve
  EXPECT_TRUE(Page().GetMessage().IsVisible());
  EXPECT_EQ(Narrow(Page().GetMessage().GetText()), "No compatible water modules found!");
  Back();
  EXPECT_EQ(Setting("/settings/valves/valve[physical='X1']/type"), "brand");
  EXPECT_EQ(Setting("/settings/valves/valve[physical='X1']/tech"), "LVV");
  // Shown again, the stored brand LVV warns at once.
  Open(kX1);
  EXPECT_TRUE(Page().GetMessage().IsVisible());
  EXPECT_EQ(Page().GetTypeRadio().GetSelection(), 1u);
}

TEST_F(ValveType, LeavingStoresTheChoice) {
  Open(kB8);
  Choose(Page().GetFunctionRadio(), 2);
  Back();
  EXPECT_EQ(vCfgSetting.GetValve(kB8).GetFunction(), static_cast<uint32_t>(cfgvalve::BRAND));
  EXPECT_EQ(Setting("/settings/valves/valve[physical='B8']/type"), "brand");
  EXPECT_EQ(Setting("/settings/valves/valve[physical='B8']/tech"), "FCV");

  Open(kF1);
  Choose(Page().GetFunctionRadio(), 0);  // Unused
  Back();
  EXPECT_EQ(vCfgSetting.GetValve(kF1).GetFunction(), static_cast<uint32_t>(cfgvalve::NONE));
  EXPECT_EQ(Setting("/settings/valves/valve[physical='F1']/type"), "none");
  EXPECT_EQ(Setting("/settings/valves/valve[physical='F1']/tech"), "<missing>");

  // Only the water type changed: stored in place, the valve's type left
  // alone (its other elements keep their order).
  const char* const after = "count(/settings/valves/valve[physical='W1']/water/following-sibling::*)";
  ASSERT_EQ(Setting(after), "1");
  Open(kW1);
  EXPECT_EQ(Page().GetWaterRadio().GetSelection(), 0u);
  Choose(Page().GetWaterRadio(), 1);
  EXPECT_EQ(Setting("/settings/valves/valve[physical='W1']/water"), "ncarb");  // nothing before leaving
  Back();
  EXPECT_EQ(Setting("/settings/valves/valve[physical='W1']/water"), "carb");
  EXPECT_EQ(Setting(after), "1");
  EXPECT_EQ(vCfgSetting.GetValve(kW1).GetCarbonation(), 1u);
}

TEST_F(ValveType, NoValveGoesBack) {
  for (int32_t arg : {-1, 99}) {
    vMenuTemplate.GoToPage(pages::PAGE_CONFIG);
    m_journal.clear();
    pages::SetPageArg(arg);
    vMenuTemplate.GoToPage(pages::PAGE_VTYPE);
    EXPECT_EQ(vMenuTemplate.GetDepth(), 1u) << arg;
    EXPECT_TRUE(Shown(pages::PAGE_CONFIG)) << arg;
    vMenuTemplate.UnwindToLevel(0);
  }
}

}  // namespace

namespace {

TEST_F(ValveType, Picture) {
  Open(kW1);
  m_h.Frame(3);  // every buffer drawn
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), rect{0, 0, 1024, 768}, "pages/ref/vtypepg_water.png"));
}

}  // namespace
