/*
 * Tests the machine settings from end to end: loading /var/zerbix/settings.xml, repairing bad
 * values, matching records with the valve model and the syrup databases, changing values through
 * setters, and saving. The settings refer to valves and syrups by name, so the fixture loads the
 * model, locales, brands and flavors first. A setting exists both in memory and in the XML
 * document that Save writes, so many tests check a getter and then an XPath query on that
 * document. Messages to the pages and error lines are recorded too. The vCfg objects are global
 * and keep their state between tests until Load runs again.
 */
#include "cfgsetting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgsyrup.h"
#include "dispctllib/ctl.h"
#include "pages.h"
#include "support/pagerecorder.h"
#include "support/capture.h"
#include "support/entitydoc.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

std::wstring W(const widestr& s) { return s.GetText(); }

// A small tower: brands B1 (FCV) and B2 (LVV), still water W1 and soda W2
// (FCV), an LVV still water W3 and two LVV flavor valves F1, F2.
const char* kModel =
    "<machine><mounts>"
    "<mount id='b'><accept><type>brand</type><tech>FCV</tech></accept>"
    "<accept><type>brand</type><tech>LVV</tech></accept><accept><type>water</type><tech>FCV</tech></accept></mount>"
    "<mount id='w'><accept><type>water</type><water>ncarb</water><flowmeter/></accept>"
    "<accept><type>water</type><tech>LVV</tech></accept></mount><mount id='s'><accept><type>soda</type></accept></mount>"
    "<mount id='f'><accept><type>flavor</type><tech>LVV</tech></accept></mount>"
    "</mounts><valves>"
    "<valve><physical>B1</physical><logical>0</logical><mount>b</mount><type>brand</type></valve>"
    "<valve><physical>B2</physical><logical>1</logical><logical2>2</logical2><mount>b</mount><type>brand</type><tech>LVV</tech></valve>"
    "<valve><physical>W1</physical><logical>3</logical><flowmeter>0</flowmeter><mount>w</mount><type>water</type><water>ncarb</water></valve>"
    "<valve><physical>W2</physical><logical>4</logical><mount>s</mount><type>soda</type></valve>"
    "<valve><physical>F1</physical><logical>5</logical><logical2>6</logical2><mount>f</mount><type>flavor</type><tech>LVV</tech></valve>"
    "<valve><physical>F2</physical><logical>7</logical><logical2>8</logical2><mount>f</mount><type>flavor</type><tech>LVV</tech></valve>"
    "<valve><physical>W3</physical><logical>9</logical><mount>w</mount><type>water</type><tech>LVV</tech></valve>"
    "</valves></machine>";

// Cola allows cherry alone and names no water type. Lemon has no flavor list and asks for still
// water with extra carbonation. The ratios 5.5 and 4 apply to a valve that stores none of its own.
const char* kBrands =
    "<brandlist><brand><id>cola</id><name>Cola</name><ratio>5.5</ratio><iceratio>6</iceratio><gfx>c.png</gfx>"
    "<flavcombo><use>whitelist</use><whitelist>cherry</whitelist></flavcombo></brand>"
    "<brand><id>lemon</id><name>Lemon</name><ratio>4</ratio><ncarb/><xcarb/><gfx>l.png</gfx></brand></brandlist>";
// Cherry is on cola's whitelist and vanilla is not, which gives the flavor tests one allowed and
// one excluded flavor.
const char* kFlavors =
    "<flavorlist><flavor><id>cherry</id><name>Cherry</name><ratio>20</ratio><textgfx>c.png</textgfx></flavor>"
    "<flavor><id>vanilla</id><name>Vanilla</name><ratio>25</ratio><textgfx>v.png</textgfx></flavor></flavorlist>";

// The tests address valves by their position in kModel: B1 is 0, B2 is 1, W1 is 2, W2 is 3, F1 is
// 4, F2 is 5 and W3 is 6.
struct SettingsTest : ::testing::Test {
  testsupport::PageRecorder sent;
  testsupport::SandboxRoot box;
  testsupport::StderrCapture err;
  // Prepares what the settings refer to, but leaves loading them to the test. The syrup databases
  // are global, so they are emptied before they are filled. The recorder is cleared last, so that
  // messages from this preparation are not counted.
  void SetUp() override {
    testsupport::OpenTestLog();
    vTextTable.SetBuiltin(vTextLanguages);
    box.WriteFile("/etc/zerbix/conf.xml", kModel);
    box.WriteFile("/var/zerbix/brands/b.xml", kBrands);
    box.WriteFile("/var/zerbix/flavors/f.xml", kFlavors);
    ASSERT_EQ(vCfgModel.Load(), 1);
    vCfgLocale.Load();
    vCfgBrandDb.Reset();
    vCfgFlavorDb.Reset();
    cfgsyrup::LoadBrands();
    cfgsyrup::LoadFlavors();
    sent.Clear();
  }
  // Without a body no file is written: Load then meets whatever is there, which is no file in a
  // fresh sandbox or the one an earlier Save has left.
  int Load(const std::string& body = "") {
    if (!body.empty()) box.WriteFile("/var/zerbix/settings.xml", "<settings>" + body + "</settings>");
    return vCfgSetting.Load();
  }
  // Tells an absent element, "<missing>", from an empty one, which gives an empty string. Several
  // tests depend on that difference.
  std::wstring Text(const char* path) {
    widestr out;
    if (!vCfgSetting.GetDocument()->GetString(path, out)) return L"<missing>";
    return out.GetText();
  }
  // Returns -1 if the query yields no iterator, so that a failed query does not pass for zero
  // matches. The caller owns the iterator and deletes it.
  int Count(const char* path) {
    xpathitt* it = vCfgSetting.GetDocument()->Select(path);
    int n = it ? static_cast<int>(it->GetCount()) : -1;
    delete it;
    return n;
  }
  // Counts messages of this code since the last sent.Clear(), whatever page they were addressed
  // to.
  int Sent(int32_t code) {
    int n = 0;
    for (const auto& m : sent.Sent()) n += m.m_iCode == code;
    return n;
  }
  static std::string Valve(const std::string& phys, const std::string& body) {
    return "<valve><physical>" + phys + "</physical>" + body + "</valve>";
  }
};

TEST_F(SettingsTest, MissingFileGivesTheDefaultDocument) {
  ASSERT_EQ(Load(), 1);
  EXPECT_NE(err.Text().find("Could not open settings.xml"), std::string::npos);
  EXPECT_FALSE(vCfgSetting.IsCrewMode());
  EXPECT_EQ(vCfgSetting.GetRatioMode(), cfgsetting::RATIO_NOICE);
  EXPECT_EQ(Text("/settings/modes/ratio"), L"no ice");
  EXPECT_EQ(Text("/settings/modes/interface"), L"self");
  for (uint32_t l = 0; l < LIGHT_COUNT; ++l) EXPECT_EQ(vCfgSetting.GetLight(l, UI_DISPENSE), 100u);
  // The default light is written into the document as well as held in memory.
  EXPECT_EQ(Count("/settings/lighting/*/idle[.='100']"), 4);
  const float pours[] = {248, 343, 493, 730};
  for (uint32_t s = 0; s < 4; ++s) {
    EXPECT_FLOAT_EQ(vCfgSetting.GetPortion(s).m_fPour, pours[s]);
    EXPECT_FLOAT_EQ(vCfgSetting.GetPortion(s).m_fSettle, 0);
  }
  EXPECT_EQ(Text("/settings/portions/s/pour"), L"248");
  EXPECT_EQ(Text("/settings/portions/x/topoff"), L"0");
  // The predicate selects elements without any child node, text included, so the ten sold-out
  // inputs are present but empty.
  EXPECT_EQ(Count("/settings/so/*[not(node())]"), 10);
  EXPECT_EQ(Count("/settings/ssdayparts"), 1);
  EXPECT_EQ(Count("/settings/valves/valve/physical"), 7);
  EXPECT_EQ(Text("/settings/waterbtns/soda"), L"");
  EXPECT_EQ(vCfgSetting.GetScreenSaverDelay(), 60000u);
  EXPECT_EQ(vCfgSetting.GetAutoSleepDelay(), 7200000u);
  EXPECT_EQ(vCfgSetting.GetBrandTimeout(), 5000u);
  EXPECT_EQ(vCfgSetting.GetDispenseTimeout(), 30000u);
  // Loading defaults does not create the file; that is left to Save.
  EXPECT_FALSE(box.Exists("/var/zerbix/settings.xml"));
  EXPECT_EQ(Sent(pages::MSG_VALVES_CHANGED), 1);
  EXPECT_EQ(Sent(pages::MSG_FORMATS_CHANGED), 1);
  ASSERT_EQ(vCfgSetting.Save(), 1);
  EXPECT_FALSE(box.Exists("/var/zerbix/settings.xml.refused")) << "nothing to keep of a missing file";
  EXPECT_EQ(err.Text().find("kept as"), std::string::npos);
}

// A file that does not parse, is too large to be read, or holds no settings
// document loads the defaults with an error line that quotes nothing of the
// file, and leaves the file as it was; a setter's change is then saved, after
// the refused file is kept unchanged beside it (one kept copy: each case
// replaces the one before).
TEST_F(SettingsTest, UnusableFilesGiveTheDefaultDocument) {
  // Well formed and far above the size limit.
  std::string huge = "<settings><valves>";
  // The word zq83 is a marker placed in file contents; finding it in the log would mean that an
  // error line quotes the file.
  const std::string valve = "<valve><physical>zq83</physical><brand>zq83</brand></valve>";
  huge.reserve(50u << 20);
  while (huge.size() < (50u << 20) - 64) huge += valve;
  huge += "</valves></settings>";
  // The message gives the exact size, which depends on how many valve elements were added, so it
  // is taken from the finished string.
  const std::string hugeLine = "E: /var/zerbix/settings.xml is " + std::to_string(huge.size()) +
                               " bytes, above the limit of 3145728 bytes for an XML document; not read";
  // The field line holds the start of the expected error. For parse errors it stops before the
  // position details that depend on the parser.
  const struct {
    const char* name;
    std::string content;
    std::string line;
  } cases[] = {
      {"not well formed", "<settings>\n<modes><ratio>zq83 ice</ratio>",
       "E: /var/zerbix/settings.xml does not parse: line 2, column "},
      {"binary", std::string("\x01\x02zq83\xff", 7), "E: /var/zerbix/settings.xml does not parse: line 1, column "},
      {"empty", "", "E: /var/zerbix/settings.xml does not parse: line "},
      {"another root", "<machine><modes><ratio>zq83</ratio></modes></machine>",
       "E: settings.xml holds no settings document"},
      {"a namespaced root", "<settings xmlns='urn:zq83'><modes><ratio>ice</ratio></modes></settings>",
       "E: settings.xml holds no settings document"},
      {"oversized", huge, hugeLine},
      {"a flat entity", testsupport::WithFlatEntity("<settings><modes><ratio>zq83</ratio></modes></settings>", "</ratio>"),
       "E: /var/zerbix/settings.xml refused: it carries an internal DTD subset"},
      {"an internal subset", testsupport::WithElementDecl("<settings><modes><ratio>ice</ratio></modes></settings>"),
       "E: /var/zerbix/settings.xml refused: it carries an internal DTD subset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box.WriteFile("/var/zerbix/settings.xml", c.content);
    // The capture keeps growing over the cases, so the length reached so far marks where this
    // case's output begins.
    size_t logged = err.Text().size();
    ASSERT_EQ(vCfgSetting.Load(), 1);
    std::string log = err.Text().substr(logged);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    // The file exists, so it must not be reported as one that could not be opened.
    EXPECT_EQ(log.find("Could not open settings.xml"), std::string::npos) << log;
    // The word settings is not in this list because the error lines contain the file name.
    for (const char* quoted : {"zq83", "ratio", "modes", "machine"}) EXPECT_EQ(log.find(quoted), std::string::npos) << log;
    // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both strings on failure,
    // and the oversized one is about 50 MB.
    EXPECT_TRUE(box.ReadFile("/var/zerbix/settings.xml") == c.content) << "the file is left as it was";
    EXPECT_EQ(vCfgSetting.GetRatioMode(), cfgsetting::RATIO_NOICE);
    EXPECT_EQ(Count("/settings/valves/valve/physical"), 7);
    EXPECT_EQ(vCfgSetting.GetValve(0).GetFunction(), static_cast<uint32_t>(cfgvalve::BRAND));
    // Makes a change that can be recognised after the reload below.
    vCfgSetting.SetBrandTimeout(2500);
    logged = err.Text().size();
    ASSERT_EQ(vCfgSetting.Save(), 1);
    EXPECT_NE(err.Text().substr(logged).find("E: /var/zerbix/settings.xml could not be used at start-up; it is kept "
                                              "as /var/zerbix/settings.xml.refused"),
              std::string::npos)
        << err.Text().substr(logged);
    EXPECT_TRUE(box.ReadFile("/var/zerbix/settings.xml.refused") == c.content) << "kept unchanged";
    // The file is now the one Save has written. As it loads without trouble, the next Save has
    // nothing to keep aside and must leave the refused copy from before alone.
    ASSERT_EQ(vCfgSetting.Load(), 1);
    EXPECT_EQ(vCfgSetting.GetBrandTimeout(), 2500u);
    ASSERT_EQ(vCfgSetting.Save(), 1);
    EXPECT_TRUE(box.ReadFile("/var/zerbix/settings.xml.refused") == c.content) << "a good file is not kept aside";
  }
}

// A refused file that cannot be kept aside is not replaced either; the save
// goes through once it can be kept.
TEST_F(SettingsTest, RefusedFileThatCannotBeKeptIsNotReplaced) {
  const std::string bad = "<settings><modes>";
  box.WriteFile("/var/zerbix/settings.xml", bad);
  // Writing a file below this path makes settings.xml.refused a directory that is not empty, so
  // the refused file cannot take that name.
  box.WriteFile("/var/zerbix/settings.xml.refused/in-the-way", "");
  ASSERT_EQ(Load(), 1);
  size_t logged = err.Text().size();
  // Save has to give up before it writes: going on would destroy the only copy of the refused
  // file.
  EXPECT_EQ(vCfgSetting.Save(), 0);
  EXPECT_EQ(box.ReadFile("/var/zerbix/settings.xml"), bad);
  EXPECT_NE(err.Text().substr(logged).find("keeping the refused /var/zerbix/settings.xml as "
                                            "/var/zerbix/settings.xml.refused; it is not replaced"),
            std::string::npos)
      << err.Text().substr(logged);
  // There is no Load in between. The refusal is still remembered after the failed Save, so the
  // next attempt keeps the file aside and then replaces it.
  testsupport::RemoveTree(box.Path("/var/zerbix/settings.xml.refused"));
  ASSERT_EQ(vCfgSetting.Save(), 1);
  EXPECT_EQ(box.ReadFile("/var/zerbix/settings.xml.refused"), bad);
}

// One document with many faults, each repaired by its own rule: some values move to the nearest
// limit, some fall back to a default, and some elements are removed.
TEST_F(SettingsTest, LoadClampsAndRepairs) {
  ASSERT_EQ(Load("<timing><ss>5000</ss><autosleep>86400000</autosleep><brandto>500</brandto><dispenseto>86400001</dispenseto></timing>"
                 "<portions><s><pour>100</pour></s><m><pour>-3</pour><settle>45</settle><topoff>12000</topoff></m></portions>"
                 "<lighting><screen><idle>0</idle></screen><nozzle><idle>40</idle><dispense>150</dispense></nozzle>"
                 "<ribbon><idle>120</idle><dispense>7</dispense></ribbon></lighting>"
                 "<so><so3>W2</so3><so4><valve>nothing</valve></so4><so5><co2/><valve>F1</valve></so5></so>"
                 "<pricing><tick>0.1</tick><drink><global>1.25</global></drink><portions><s>-1</s><m>2.50</m></portions></pricing>"
                 "<locale>zz</locale>"
                 "<valves>" + Valve("B1", "") + Valve("B1", "<brand>dup</brand>") + Valve("X9", "") + "<valve/></valves>"),
            1);
  // Values that are too small rise to the lower limit: 5000 becomes 10000 and 500 becomes 1000.
  // The dispense timeout is one above 86400000 and is not lowered to that limit but gets its
  // default, 30000.
  EXPECT_EQ(vCfgSetting.GetScreenSaverDelay(), 10000u);
  EXPECT_EQ(vCfgSetting.GetAutoSleepDelay(), 86400000u);  // what the setter accepts survives a load
  EXPECT_EQ(vCfgSetting.GetBrandTimeout(), 1000u);
  EXPECT_EQ(vCfgSetting.GetDispenseTimeout(), 30000u);
  EXPECT_FLOAT_EQ(vCfgSetting.GetPortion(0).m_fPour, 100);
  // Only the pour was stored. The two other steps now exist as empty elements, as "" and not
  // "<missing>" shows.
  EXPECT_EQ(Text("/settings/portions/s/settle"), L"");
  EXPECT_EQ(Text("/settings/portions/s/topoff"), L"");
  // The stored values are limited to the range of their step: -3 becomes 0, 45 becomes 30 and
  // 12000 becomes 9999.
  pourportion m = vCfgSetting.GetPortion(1);
  EXPECT_FLOAT_EQ(m.m_fPour, 0);
  EXPECT_FLOAT_EQ(m.m_fSettle, 30);
  EXPECT_FLOAT_EQ(m.m_fTopoff, 9999);
  // The idle light of the screen does not go down to 0; the lowest value is 2.
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_SCREEN, UI_IDLE), 2u);
  // A dispense light of 150 is not cut to 100. Its element is removed and the light follows the
  // idle value, 40. An idle light above the limit, like the ribbon's 120, is set to 100 in the
  // document too.
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_NOZZLE, UI_DISPENSE), 40u);
  EXPECT_EQ(Text("/settings/lighting/nozzle/dispense"), L"<missing>");
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_RIBBON, UI_IDLE), 100u);
  EXPECT_EQ(Text("/settings/lighting/ribbon/idle"), L"100");
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_RIBBON, UI_DISPENSE), 7u);
  // Sold-out inputs: the old form becomes a valve child; unknown names are dropped.
  EXPECT_EQ(vCfgSetting.GetSoldOutMask(2), uint64_t{1} << 4);
  EXPECT_EQ(Text("/settings/so/so3/valve"), L"W2");
  EXPECT_EQ(Count("/settings/so/so3/text()"), 0);
  EXPECT_EQ(vCfgSetting.GetSoldOutMask(3), 0u);
  EXPECT_EQ(Count("/settings/so/so4/*"), 0);
  // Bit 0 stands for CO2 and valve i has bit i + 1. F1 is valve 4, so together with CO2 the mask
  // is 1 + 32 = 33; W2, valve 3, has bit 4 above.
  EXPECT_EQ(vCfgSetting.GetSoldOutMask(4), 1u | (uint64_t{1} << 5));
  // Load replaces a tick that is too small by 10, while SetTick raises the same 0.1 to 0.5.
  EXPECT_FLOAT_EQ(vCfgSetting.GetTick(), 10);
  price expected;
  ASSERT_TRUE(price::Parse(expected, L"1.25"));
  EXPECT_TRUE(price::IsEqual(vCfgSetting.GetDrinkPrice(), expected));
  // The price 2.50 is only checked to lie above a default-constructed price. The negative price
  // for the small portion equals that default, and its element is dropped.
  EXPECT_TRUE(price::IsLess(price(), vCfgSetting.GetPortionPrice(1)));
  EXPECT_TRUE(price::IsEqual(vCfgSetting.GetPortionPrice(0), price()));
  EXPECT_EQ(Text("/settings/pricing/portions/s"), L"<missing>");
  // No loaded locale has the id zz, so the default locale at index 0 is used.
  EXPECT_EQ(vCfgSetting.GetLocale(), 0u);
  // Valves: the duplicate, the unknown and the unnamed element are gone; every model valve has one.
  EXPECT_EQ(Count("/settings/valves/valve"), 7);
  EXPECT_EQ(Count("/settings/valves/valve[physical='B1']"), 1);
  EXPECT_EQ(Count("/settings/valves/valve[brand='dup']"), 0);
}

TEST_F(SettingsTest, ValveRecordsReconcileWithModelAndDatabases) {
  ASSERT_EQ(Load("<valves>" +
                 Valve("B1", "<brand>cola</brand><ratio>99</ratio><calibration><type>water</type><tech>FCV</tech>"
                             "<value>5</value></calibration>") +
                 Valve("B2", "<type>brand</type><tech>LCV</tech><brand>lemon</brand><ratio>0.5</ratio>") +
                 Valve("W1", "<calibration><type>water</type><tech>FCV</tech><value>0</value><flowmeter>80</flowmeter></calibration>") +
                 Valve("W2", "") + Valve("F1", "<flavor>cherry</flavor><managerso>out</managerso>") +
                 Valve("F2", "<flavor>unknown</flavor>") + "</valves><waterbtns><soda>W2</soda><water>B1</water></waterbtns>"),
            1);
  cfgvalve& b1 = vCfgSetting.GetValve(0);
  EXPECT_EQ(b1.GetFunction(), static_cast<uint32_t>(cfgvalve::BRAND));
  EXPECT_EQ(W(vCfgBrandDb.GetId(static_cast<uint32_t>(b1.GetSyrupId()))), L"cola");
  // The model's range ends at 12 for this valve. The stored 99 is limited only in memory;
  // SetRatio, in contrast, writes the limited value to the document.
  EXPECT_FLOAT_EQ(b1.GetRatio(), 12);  // limited to the model's range in memory
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/ratio"), L"99");
  // The stored calibration is for water/FCV, but B1 runs as brand/FCV. It does not belong to the
  // current use, so it is removed and the default 36.97 applies.
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/calibration"), L"<missing>");
  EXPECT_FLOAT_EQ(b1.GetCalibration(0), 36.97f);
  EXPECT_EQ(b1.GetCarbonation(), static_cast<uint32_t>(cfgcarb::CARB));
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/managerso"), L"auto");
  EXPECT_TRUE(b1.HasFlavorValve(4) == false);  // memberships are set by the service pages, not read here

  // With the refused pair, the stored type and the ratio 0.5 leave the document too. The brand
  // lemon stays and supplies the ratio 4.
  cfgvalve& b2 = vCfgSetting.GetValve(1);  // LCV is not accepted: the default pair applies
  EXPECT_EQ(b2.GetTech(), static_cast<uint32_t>(cfgvalve::LVV));
  EXPECT_EQ(Text("/settings/valves/valve[physical='B2']/type"), L"<missing>");
  EXPECT_EQ(Count("/settings/valves/valve[physical='B2']/ratio"), 0);
  EXPECT_FLOAT_EQ(b2.GetRatio(), 4);  // the brand's default, not limited
  // Lemon wants still water; the LVV row supplies only W3 (still).
  EXPECT_EQ(b2.GetCarbonation(), static_cast<uint32_t>(cfgcarb::NCARB));
  EXPECT_TRUE(b2.GetExtraCarb());
  // Load also sets up the controller's module for the valve, so the repaired pair has to be
  // visible there.
  ASSERT_NE(ctl::GetModule(1), nullptr);
  EXPECT_EQ(ctl::GetModule(1)->nType, MODTYPE::VOLSM);

  cfgvalve& w1 = vCfgSetting.GetValve(2);
  // The two values of one calibration element are judged separately: 0 is not valid for water/FCV
  // and its element is removed, while the flow meter value 80 beside it stays.
  EXPECT_TRUE(w1.HasFlowmeter());
  EXPECT_FLOAT_EQ(w1.GetFlowmeterCalibration(), 80);
  EXPECT_EQ(Count("/settings/valves/valve[physical='W1']/calibration/value"), 0);
  EXPECT_EQ(Text("/settings/valves/valve[physical='W1']/calibration/flowmeter"), L"80");

  EXPECT_EQ(vCfgSetting.GetValve(4).GetSoldOutOverride(), static_cast<uint32_t>(cfgvalve::SO_OUT));
  // A flavor that the database does not know gives syrup id -1. Its element is emptied, not
  // removed.
  EXPECT_EQ(vCfgSetting.GetValve(5).GetSyrupId(), -1);
  EXPECT_EQ(Text("/settings/valves/valve[physical='F2']/flavor"), L"");

  // Slots: brands and flavors with a syrup; the water button naming a brand valve is dropped.
  EXPECT_EQ(vCfgSetting.GetBrandCount(), 2u);
  // F2 has lost its unknown flavor, so F1 is the only flavor valve that counts.
  EXPECT_EQ(vCfgSetting.GetFlavorCount(), 1u);
  // Button 0 is soda and button 1 is water. W2 is a water valve and is kept as index 3; B1 is a
  // brand valve, so button 1 gets -1 and its element is emptied.
  EXPECT_EQ(vCfgSetting.GetWaterButton(0), 3);
  EXPECT_EQ(vCfgSetting.GetWaterButton(1), -1);
  EXPECT_EQ(Text("/settings/waterbtns/water"), L"");
  EXPECT_EQ(vCfgSetting.GetWaterCount(), 1u);
  EXPECT_TRUE(vCfgSetting.IsSodaWaterSlot(0));
}

// Follows the set of flavor valves a brand valve may mix from: built from the brand's
// combinations, adjusted when a flavor valve changes its syrup, and restored by a reload.
TEST_F(SettingsTest, FlavorValveSetsFollowTheBrandsCombinations) {
  ASSERT_EQ(Load("<valves>" + Valve("B1", "<brand>cola</brand>") + Valve("B2", "<brand>lemon</brand>") +
                 Valve("F1", "<flavor>cherry</flavor>") + Valve("F2", "<flavor>vanilla</flavor>") + "</valves>"),
            1);
  cfgvalve& b1 = vCfgSetting.GetValve(0);
  cfgvalve& b2 = vCfgSetting.GetValve(1);
  // Loading does not build the sets. ResetFlavorValves derives them from the brand and writes the
  // names of the chosen valves into the document.
  b1.ResetFlavorValves();
  b2.ResetFlavorValves();
  EXPECT_TRUE(b1.HasFlavorValve(4));   // cola whitelists cherry
  EXPECT_FALSE(b1.HasFlavorValve(5));  // and nothing else
  EXPECT_TRUE(b2.HasFlavorValve(4) && b2.HasFlavorValve(5));  // lemon: no list, every flavor
  EXPECT_EQ(Count("/settings/valves/valve[physical='B2']/flavorvalves/physical"), 2);
  EXPECT_EQ(Text("/settings/valves/valve[physical='B2']/flavorvalves/physical[1]"), L"F1");
  vCfgSetting.GetValve(3).ResetFlavorValves();
  EXPECT_FALSE(vCfgSetting.GetValve(3).HasFlavorValve(4));  // water valves never mix flavors
  // F1 changes from cherry to vanilla, which cola does not allow. B1 loses the valve at once, in
  // memory and in the document, without another ResetFlavorValves.
  vCfgSetting.GetValve(4).SetSyrupId(vCfgFlavorDb.FindId(widestr(L"vanilla")));
  EXPECT_FALSE(b1.HasFlavorValve(4));
  EXPECT_EQ(Count("/settings/valves/valve[physical='B1']/flavorvalves/physical"), 0);
  EXPECT_TRUE(vCfgSetting.HasBrandFlavor(1, 0));
  // Reloading reads the sets back from the document.
  ASSERT_EQ(vCfgSetting.Save(), 1);
  // Load is called without a body, so it reads the file just saved and not a new one.
  ASSERT_EQ(Load(), 1);
  EXPECT_TRUE(vCfgSetting.GetValve(1).HasFlavorValve(5));
}

TEST_F(SettingsTest, ValveSetters) {
  ASSERT_EQ(Load("<valves>" + Valve("B1", "<brand>cola</brand>") + "</valves>"), 1);
  cfgvalve& b1 = vCfgSetting.GetValve(0);
  // Mount b accepts brand and water but no flavor, so the change is refused.
  EXPECT_FALSE(b1.SetType(cfgvalve::FLAVOR, cfgvalve::FCV));
  // For brand/FCV zero, a negative value and NaN are refused, and the default calibration stays in
  // force.
  EXPECT_FALSE(b1.SetCalibration(0, 0.0f));
  EXPECT_FALSE(b1.SetCalibration(0, -2.0f));
  EXPECT_FALSE(b1.SetCalibration(0, NAN));
  EXPECT_FLOAT_EQ(b1.GetCalibration(0), 36.97f);
  // An accepted value goes to three places: memory, the document and the controller's module. The
  // document stores the type beside it, because Load drops a calibration that was made for another
  // use.
  EXPECT_TRUE(b1.SetCalibration(0, 40.5f));
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/calibration/value"), L"40.5");
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/calibration/type"), L"brand");
  EXPECT_FLOAT_EQ(ctl::GetModule(0)->afCal[0], 40.5f);
  b1.SetFlowmeterCalibration(50);  // no flow meter: nothing
  EXPECT_EQ(Count("/settings/valves/valve[physical='B1']/calibration/flowmeter"), 0);
  b1.SetRatio(100);
  EXPECT_FLOAT_EQ(b1.GetRatio(), 12);
  // The setter stores the limited ratio, whereas Load leaves a ratio that is too high in the
  // document.
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/ratio"), L"12");
  // The valve goes back to the ratio of its brand, cola.
  b1.ResetRatio();
  EXPECT_FLOAT_EQ(b1.GetRatio(), 5.5f);
  b1.SetSoldOutOverride(cfgvalve::SO_READY);
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/managerso"), L"ready");
  b1.SetDrinkPriceMode(cfgvalve::PRICE_INDEPENDENT);
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/drinkpricemode"), L"independent");
  // No price mode has the number 7, so the element written just before is removed.
  b1.SetDrinkPriceMode(7);
  EXPECT_EQ(Count("/settings/valves/valve[physical='B1']/drinkpricemode"), 0);
  sent.Clear();
  // Switching a valve off is allowed though its mount lists no such use. The type is written out
  // as none, because a record without a type gets the model's default use at the next load.
  EXPECT_TRUE(b1.SetType(cfgvalve::NONE, 0));
  EXPECT_EQ(Text("/settings/valves/valve[physical='B1']/type"), L"none");
  EXPECT_EQ(b1.GetFunction(), static_cast<uint32_t>(cfgvalve::NONE));
  EXPECT_EQ(ctl::GetModule(0)->nType, MODTYPE::NONE);
  EXPECT_EQ(vCfgSetting.GetBrandCount(), 0u);
  EXPECT_EQ(Sent(pages::MSG_VALVES_CHANGED), 1);
}

// Setters: value in, value stored, document effect.
TEST_F(SettingsTest, SettingSetters) {
  ASSERT_EQ(Load(), 1);
  cfgsetting& s = vCfgSetting;
  // The arguments are portion, step and value, with step 0 for pour and 1 for settle. The limits
  // are those Load applies: 45 becomes 30, and 12345 becomes 9999.
  s.SetPortionStep(0, 1, 45);
  EXPECT_FLOAT_EQ(s.GetPortion(0).m_fSettle, 30);
  EXPECT_EQ(Text("/settings/portions/s/settle"), L"30");
  s.SetPortionStep(2, 0, 12345);
  EXPECT_FLOAT_EQ(s.GetPortion(2).m_fPour, 9999);
  // The state is stored by the mere presence of the disabled element, so enabling the portion
  // removes it.
  s.SetPortionEnabled(3, false);
  EXPECT_EQ(Count("/settings/portions/x/disabled"), 1);
  s.SetPortionEnabled(3, true);
  EXPECT_EQ(Count("/settings/portions/x/disabled"), 0);

  // Target -1 is the CO2 supply; 0 and above are valve indexes. The targets are independent:
  // clearing CO2 leaves F1, valve 4, with its bit 5.
  s.SetSoldOutTarget(0, -1, true);
  EXPECT_EQ(Count("/settings/so/so1/co2"), 1);
  s.SetSoldOutTarget(0, 4, true);
  EXPECT_EQ(Text("/settings/so/so1/valve"), L"F1");
  s.SetSoldOutTarget(0, -1, false);
  EXPECT_EQ(Count("/settings/so/so1/co2"), 0);
  EXPECT_EQ(s.GetSoldOutMask(0), uint64_t{1} << 5);
  s.SetSoldOutTarget(0, 99, true);  // beyond the valves: ignored
  EXPECT_EQ(s.GetSoldOutMask(0), uint64_t{1} << 5);
  s.ClearSoldOutTargets();
  EXPECT_EQ(Count("/settings/so/*[not(node())]"), 10);

  // Crew mode is not allowed by the default document, so the request has no effect.
  s.SetCrewMode(true);
  EXPECT_FALSE(s.IsCrewMode());
  EXPECT_FALSE(s.IsCrewModeAllowed());
  // The background can be switched on only while it is allowed: the first call is ignored and the
  // one after the permission works. Taking the permission away switches the setting off and
  // removes its element.
  s.SetCustomBackground(true);
  EXPECT_FALSE(s.IsCustomBackground());
  s.SetCustomBackgroundAllowed(true);
  s.SetCustomBackground(true);
  EXPECT_EQ(Count("/settings/modes/custbg"), 1);
  s.SetCustomBackgroundAllowed(false);
  EXPECT_EQ(Count("/settings/modes/custbg"), 0);

  s.SetBrandTimeout(500);
  EXPECT_EQ(s.GetBrandTimeout(), 1000u);
  // The value is lowered to 86400000 before it is stored, so memory and document agree.
  s.SetScreenSaverDelay(90000000);
  EXPECT_EQ(s.GetScreenSaverDelay(), 86400000u);
  EXPECT_EQ(Text("/settings/timing/ss"), L"86400000");
  // The document records the exception: noss is present while the screen saver is off.
  s.SetScreenSaverEnabled(false);
  EXPECT_EQ(Count("/settings/modes/noss"), 1);
  s.SetTick(0.1f);
  EXPECT_FLOAT_EQ(s.GetTick(), 0.5f);
  s.SetLight(LIGHT_NOZZLE, UI_IDLE, 150);
  EXPECT_EQ(s.GetLight(LIGHT_NOZZLE, UI_IDLE), 100u);

  sent.Clear();
  // Unit 0 is already in use, so setting it again must not make the pages rebuild their formats.
  s.SetVolumeUnit(0);
  EXPECT_EQ(Sent(pages::MSG_FORMATS_CHANGED), 0);
  s.SetVolumeUnit(1);
  EXPECT_EQ(Sent(pages::MSG_FORMATS_CHANGED), 1);
  EXPECT_EQ(Text("/settings/units/volume"), L"US");
  // The button refuses the brand valve and holds -1, yet one message about changed valves is on
  // record since the Clear.
  s.SetWaterButton(1, 0);  // a brand valve
  EXPECT_EQ(s.GetWaterButton(1), -1);
  EXPECT_EQ(Sent(pages::MSG_VALVES_CHANGED), 1);

  // Times are given in seconds and stored as hours, minutes and seconds: 3600 becomes 01:00:00.
  s.SetDaypart(widestr(L"list.txt"), true, 3600, 7200);
  EXPECT_EQ(Text("/settings/ssdayparts/daypart[file='list.txt']/from"), L"01:00:00");
  EXPECT_EQ(Count("/settings/ssdayparts/daypart[file='list.txt']/active"), 1);
  // The file name is the key: a second call with the same name updates the entry instead of adding
  // one, and an inactive entry has no active element.
  s.SetDaypart(widestr(L"list.txt"), false, 0, 60);
  EXPECT_EQ(Count("/settings/ssdayparts/daypart"), 1);
  EXPECT_EQ(Count("/settings/ssdayparts/daypart/active"), 0);
  // The variables start with values that differ from the stored ones, so the checks below show
  // that FindDaypart has written to them.
  bool active = true;
  uint32_t from = 9, to = 9;
  ASSERT_TRUE(s.FindDaypart(widestr(L"list.txt"), &active, &from, &to));
  EXPECT_FALSE(active);
  EXPECT_EQ(to, 60u);
  s.RemoveDaypart(widestr(L"list.txt"));
  EXPECT_EQ(s.GetDaypartCount(), 0u);
  EXPECT_EQ(Count("/settings/ssdayparts/daypart"), 0);

  // Colors are counted from 0 in the code and from 1 in XPath, so index 2 is color[3]. An index
  // equal to the count is still accepted; index 3 is beyond it, so the call is ignored and reading
  // it gives 0. Setting a color does not change the count of 2.
  cfglightseq& seq = s.GetLightSequence(LIGHT_RIBBON, UI_IDLE);
  seq.SetColorCount(2);
  seq.SetColor(2, rgbcolor::Make(255, 0, 16));
  EXPECT_EQ(Text("/settings/lighting/rgbribbon/idle/sequence/color[3]"), L"#FF0010");
  seq.SetColor(3, rgbcolor::Make(1, 1, 1));
  EXPECT_EQ(seq.GetColor(3).GetRgb(), 0u);
  EXPECT_EQ(Text("/settings/lighting/rgbribbon/idle/sequence/active"), L"2");
}

// The ribbon's numbers: missing values take their defaults, values beyond
// the limits (also beyond 32 bits) the limit's rule.
TEST_F(SettingsTest, RibbonSequenceLoadRules) {
  // Out-of-range speeds such as 250 give the default 20 and not the limit, while a color count is
  // moved into its range: 0 becomes 1 and 1000 becomes MAX_COLORS. The large numbers test for
  // wrapping: 4294967297 is 2^32 + 1 and, cut to 32 bits, would pass as a brightness of 1.
  const struct {
    const char* name;
    const char* body;
    uint32_t brightness, speed, count;
  } cases[] = {
      {"nothing stored", "", 100, 20, 1},
      {"in range", "<brightness>40</brightness><speed>7</speed><sequence><active>2</active></sequence>", 40, 7, 2},
      {"above 100", "<brightness>101</brightness><speed>250</speed>", 100, 20, 1},
      {"beyond 32 bits", "<brightness>4294967297</brightness><speed>4294967296</speed>", 100, 20, 1},
      {"no colours in use", "<sequence><active>0</active></sequence>", 100, 20, 1},
      {"more colours than the bound", "<sequence><active>1000</active></sequence>", 100, 20, cfglightseq::MAX_COLORS},
      {"a colour count beyond 32 bits", "<sequence><active>4294967296</active></sequence>", 100, 20,
       cfglightseq::MAX_COLORS},
  };
  // Each case replaces the file and loads it, so no value is left over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Load(std::string("<lighting><rgbribbon><idle>") + c.body + "</idle></rgbribbon></lighting>"), 1);
    cfglightseq& seq = vCfgSetting.GetLightSequence(LIGHT_RIBBON, UI_IDLE);
    EXPECT_EQ(seq.GetBrightness(), c.brightness);
    EXPECT_EQ(seq.GetSpeed(), c.speed);
    EXPECT_EQ(seq.GetColorCount(), c.count);
  }
}

// The colour count is bounded, and with it how far SetColor can grow the
// colours and the document.
TEST_F(SettingsTest, RibbonColorCountIsBounded) {
  ASSERT_EQ(Load(), 1);
  cfglightseq& seq = vCfgSetting.GetLightSequence(LIGHT_RIBBON, UI_IDLE);
  // The count is cut to the bound before it is stored, so the document never names more colors
  // than Load would accept.
  seq.SetColorCount(4000000000u);
  EXPECT_EQ(seq.GetColorCount(), cfglightseq::MAX_COLORS);
  EXPECT_EQ(Text("/settings/lighting/rgbribbon/idle/sequence/active"), std::to_wstring(cfglightseq::MAX_COLORS));
  seq.SetColor(cfglightseq::MAX_COLORS, rgbcolor::Make(1, 2, 3));  // one past the count, as for any count
  EXPECT_EQ(seq.GetColor(cfglightseq::MAX_COLORS).GetRgb(), rgbcolor::Make(1, 2, 3).GetRgb());
  // The index is within the count asked for above but far beyond the one granted, so nothing is
  // stored and nothing grows.
  seq.SetColor(3999999999u, rgbcolor::Make(1, 2, 3));
  EXPECT_EQ(seq.GetColor(3999999999u).GetRgb(), 0u);
  // Indexes 0 to MAX_COLORS are in use, because the index equal to the count was accepted; that
  // makes one element more than the bound.
  EXPECT_EQ(Count("/settings/lighting/rgbribbon/idle/sequence/color"), static_cast<int>(cfglightseq::MAX_COLORS) + 1);
}

TEST_F(SettingsTest, SaveRoundTripAndFailedSave) {
  ASSERT_EQ(Load(), 1);
  vCfgSetting.SetBrandTimeout(2500);
  ASSERT_EQ(vCfgSetting.Save(), 1);
  EXPECT_FALSE(box.Exists("/var/zerbix/settings.tmp"));
  vCfgSetting.SetBrandTimeout(9000);
  // Nothing has saved the 9000, so loading again brings back the 2500 from the file.
  ASSERT_EQ(Load(), 1);  // discard: back to the file
  EXPECT_EQ(vCfgSetting.GetBrandTimeout(), 2500u);

  std::string before = box.ReadFile("/var/zerbix/settings.xml");
  // A directory under the name of the temporary file keeps Save from writing there. It has to fail
  // with the old settings.xml unchanged.
  box.MakeDir("/var/zerbix/settings.tmp");
  vCfgSetting.SetBrandTimeout(4000);
  EXPECT_EQ(vCfgSetting.Save(), 0);
  EXPECT_EQ(box.ReadFile("/var/zerbix/settings.xml"), before);
  testsupport::RemoveTree(box.Path("/var/zerbix/settings.tmp"));

  // A document that would be refused at the next start is not saved.
  ASSERT_TRUE(vCfgSetting.GetDocument()->SetText("/settings/note", std::string(xpathdoc::MAX_FILE_SIZE, 'n').c_str()));
  // The note alone is as long as the largest file allowed, so the document with its tags is above
  // the limit. Save must refuse it without leaving a temporary file, and the search starts at this
  // offset to see only new output.
  size_t logged = err.Text().size();
  EXPECT_EQ(vCfgSetting.Save(), 0);
  EXPECT_EQ(box.ReadFile("/var/zerbix/settings.xml"), before);
  EXPECT_FALSE(box.Exists("/var/zerbix/settings.tmp"));
  EXPECT_NE(err.Text().find("E: settings.xml would pass the limit of 3145728 bytes", logged), std::string::npos);
}

TEST_F(SettingsTest, WaterTypeChoice) {
  ASSERT_EQ(Load(), 1);
  // FCV row: still W1 and soda W2; LVV row: still W3.
  const struct {
    // The fields are the brand valve, the water type asked for and the one chosen. No valve
    // supplies midcarb or premix: for B1 midcarb becomes carbonated and premix becomes still. B2
    // is LVV, where W3 offers only still water, so even carbonated becomes still.
    uint32_t valve, wanted, result;
  } cases[] = {
      {0, cfgcarb::NCARB, cfgcarb::NCARB}, {0, cfgcarb::MIDCARB, cfgcarb::CARB}, {0, cfgcarb::PREMIX, cfgcarb::NCARB},
      {1, cfgcarb::CARB, cfgcarb::NCARB},
  };
  for (const auto& c : cases) EXPECT_EQ(vCfgSetting.ChooseBrandWaterType(c.valve, c.wanted), c.result);
  EXPECT_EQ(vCfgSetting.FindWaterValve(cfgcarb::CARB, cfgvalve::FCV), 3);
  // The tech has to match, but the water type may give way: W3 is returned for carbonated water
  // although it is still. No water valve is LCV, so that search ends with -1.
  EXPECT_EQ(vCfgSetting.FindWaterValve(cfgcarb::CARB, cfgvalve::LVV), 6);
  EXPECT_EQ(vCfgSetting.FindWaterValve(cfgcarb::MIDCARB, cfgvalve::LCV), -1);
  // B1 is an FCV valve, so carbonated water comes from W2, valve 3.
  EXPECT_EQ(vCfgSetting.GetBrandWaterValve(0, cfgcarb::CARB), 3);
}

}  // namespace
