/*
 * Reads the machine model from /etc/zerbix/conf.xml and checks its attributes, delays, mounts and
 * valves, where a valve takes its accepted uses from the mount it names. The fixture writes the
 * document into a sandbox and loads it into the global vCfgModel, and the tests then compare that
 * object and the error lines on stderr. The remaining tests need no file: they pass single accept
 * descriptions to cfgmodelaccept::Read, call the static solenoid and calibration rules, and look
 * up the texts and icons of the water types.
 */
#include "cfgmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/xpathdoc.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "support/capture.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

struct ModelTest : ::testing::Test {
  testsupport::SandboxRoot box;
  testsupport::StderrCapture err;
  void SetUp() override { testsupport::OpenTestLog(); }
  // Wraps the body in a machine element, replaces conf.xml and returns the result of Load: 1 on
  // success, 0 for a file that is missing or does not parse.
  int Load(const std::string& machineBody) {
    box.WriteFile("/etc/zerbix/conf.xml", "<?xml version=\"1.0\"?>\n<machine>" + machineBody + "</machine>\n");
    return vCfgModel.Load();
  }
};

TEST_F(ModelTest, MissingFileFailsWithItsMessage) {
  // This message is expected on stdout, while the other tests look for their error lines on
  // stderr.
  testsupport::StdoutCapture out;
  EXPECT_EQ(vCfgModel.Load(), 0);
  EXPECT_NE(out.Text().find("Could not open conf.xml"), std::string::npos);
  EXPECT_EQ(vCfgModel.GetValveCount(), 0u);
  // A file that exists but breaks off before its closing tags has to fail like a missing one.
  box.WriteFile("/etc/zerbix/conf.xml", "<machine><valves>");
  EXPECT_EQ(vCfgModel.Load(), 0);
}

TEST_F(ModelTest, AttributesDelaysAndRatios) {
  ASSERT_EQ(Load("<attributes><name>Tower 8</name><valvectlcount>-3</valvectlcount>"
                 "<ratio><min>0.5</min><max>0.2</max></ratio></attributes>"
                 "<delays><WaterOn>12</WaterOn><BrandOn>-5</BrandOn><FlavorOn>70000</FlavorOn>"
                 "<VVFlavorOff>65535</VVFlavorOff></delays>"),
            1);
  EXPECT_TRUE(vCfgModel.GetName().IsEqualText(L"Tower 8"));
  EXPECT_EQ(vCfgModel.GetValveCtlCount(), 0u);
  // The stored limits 0.5 and 0.2 both come out as 1. The document has no flavor limits, so 2 and
  // 30 are the defaults.
  EXPECT_FLOAT_EQ(vCfgModel.m_fRatioMin, 1.0f);
  EXPECT_FLOAT_EQ(vCfgModel.m_fRatioMax, 1.0f);
  EXPECT_FLOAT_EQ(vCfgModel.m_fFlavRatioMin, 2.0f);
  EXPECT_FLOAT_EQ(vCfgModel.m_fFlavRatioMax, 30.0f);
  // Indexed like vDelayName. Plain narrowing to uint16_t would turn -5 into 65531 and 70000 into
  // 4464; neither may appear here, while 65535, the largest value of the type, is kept.
  const uint16_t expected[CFG_DELAY_CNT] = {12, 0, 50, 0, 65535, 0, 0, 0, 0, 0, 0, 65535};
  for (uint32_t i = 0; i < CFG_DELAY_CNT; ++i) {
    EXPECT_EQ(vCfgModel.GetDelay(i), expected[i]) << vDelayName[i];
    // Load also passes the delays on, so the controller logic must hold the same numbers as the
    // model.
    EXPECT_EQ(ctl::GetDelay(i), expected[i]) << "handed to the controller logic: " << vDelayName[i];
  }
  EXPECT_NE(err.Text().find("E: Delay FlavorOn"), std::string::npos);
  EXPECT_NE(err.Text().find("Model is \"Tower 8\""), std::string::npos);
}

TEST_F(ModelTest, ValvesMountsAndDefaults) {
  ASSERT_EQ(Load("<mounts>"
                 "<mount id='std'><accept><type>brand</type><tech>FCV</tech><calibration>0</calibration></accept>"
                 "<accept><type>brand</type><tech>FCV</tech><calibration>40</calibration></accept>"
                 "<accept><type>flavor</type><tech>LVV</tech></accept>"
                 "<accept><type>soda</type><fmcalibration>0.05</fmcalibration><flowmeter/></accept></mount>"
                 "<mount id=\"it's\"><accept><type>water</type><water>ncarb</water></accept></mount>"
                 "</mounts><valves>"
                 "<valve><physical>A</physical><logical>1</logical><mount>std</mount><type>brand</type></valve>"
                 "<valve><physical>B</physical><logical>2</logical><logical2>3</logical2><mount>std</mount>"
                 "<type>flavor</type><tech>LVV</tech></valve>"
                 "<valve><physical>C</physical><logical>4</logical><type>brand</type><tech>LVV</tech></valve>"
                 "<valve><physical>D</physical><logical>256</logical><flowmeter>-1</flowmeter>"
                 "<type>water</type></valve>"
                 "<valve><logical>5</logical><mount>it's</mount><type>water</type><water>ncarb</water></valve>"
                 "<valve><physical>F</physical><logical>6</logical><mount>nothing</mount><type>brand</type></valve>"
                 "</valves>"),
            1);
  ASSERT_EQ(vCfgModel.GetValveCount(), 6u);

  const cfgmodelvalve& a = vCfgModel.GetValve(0);
  EXPECT_EQ(a.GetAcceptCount(), 2u);  // the duplicate brand/FCV pair and the LVV flavor (one solenoid) are dropped
  ASSERT_NE(a.FindAccept(cfgvalve::BRAND, cfgvalve::FCV), nullptr);
  // The first of two equal pairs is kept. Its calibration 0 is not valid for FCV and becomes the
  // default 36.97; the 40 of the second pair is not used.
  EXPECT_FLOAT_EQ(a.FindAccept(cfgvalve::BRAND, cfgvalve::FCV)->m_afCal[0], 36.97f);
  // A soda accept is stored as water with the type CARB, and its missing tech means FCV. The flow
  // meter calibration 0.05 lies below the smallest valid value, 0.1, and is replaced by 100.
  const cfgmodelaccept* soda = a.FindAccept(cfgvalve::WATER, cfgvalve::FCV);
  ASSERT_NE(soda, nullptr);
  EXPECT_EQ(soda->m_iWater, cfgcarb::CARB);
  EXPECT_FLOAT_EQ(soda->m_fFmCal, 100.0f);
  EXPECT_EQ(soda->m_bHasFlowmeter, 1);
  EXPECT_EQ(a.m_iDefFunction, cfgvalve::BRAND);
  EXPECT_EQ(a.m_iDefTech, cfgvalve::FCV);

  const cfgmodelvalve& b = vCfgModel.GetValve(1);
  // Same mount as valve A, but logical2 gives this valve the second solenoid that LVV flavor
  // needs, so the third accept stays.
  EXPECT_EQ(b.GetAcceptCount(), 3u);
  EXPECT_EQ(b.m_iDefFunction, cfgvalve::FLAVOR);
  EXPECT_EQ(b.m_iDefTech, cfgvalve::LVV);

  const cfgmodelvalve& c = vCfgModel.GetValve(2);  // LVV brand without its second solenoid
  EXPECT_EQ(c.m_iDefFunction, cfgvalve::NONE);
  EXPECT_EQ(c.GetAcceptCount(), 0u);

  const cfgmodelvalve& d = vCfgModel.GetValve(3);
  // A refused logical number is stored as -1, which then counts as having no solenoid.
  EXPECT_EQ(d.m_iLogical, -1);
  EXPECT_EQ(d.m_iFlowmeter, -1);
  EXPECT_EQ(d.m_iDefFunction, cfgvalve::NONE);  // no solenoid for the water use
  EXPECT_NE(err.Text().find("E: Invalid logical solenoid 256"), std::string::npos);
  EXPECT_NE(err.Text().find("E: Invalid flowmeter index -1"), std::string::npos);

  // The apostrophe would end a single-quoted XPath literal, so the id needs care in a lookup. The
  // same valve has no physical name: that is reported, but the valve stays in the list.
  const cfgmodelvalve& e = vCfgModel.GetValve(4);  // a mount id with an apostrophe is found
  EXPECT_EQ(e.m_iDefFunction, cfgvalve::WATER);
  EXPECT_NE(err.Text().find("E: Valve has no name"), std::string::npos);

  const cfgmodelvalve& f = vCfgModel.GetValve(5);  // unknown mount: no accepts, no default use
  EXPECT_EQ(f.GetAcceptCount(), 0u);
  EXPECT_EQ(f.m_iDefFunction, cfgvalve::NONE);

  // Names are compared with regard to case, and -1 means not found.
  EXPECT_EQ(vCfgModel.FindValve(widestr(L"B")), 1);
  EXPECT_EQ(vCfgModel.FindValve(widestr(L"b")), -1);
}

TEST_F(ModelTest, AtMost32ValvesAndDistinctAccepts) {
  std::string valves, accepts;
  // One valve more than the model keeps. They have a single solenoid each, which decides how many
  // of the mount's accepts remain usable.
  for (int i = 0; i < 33; ++i) valves += "<valve><physical>V" + std::to_string(i) + "</physical><logical>1</logical><mount>m</mount></valve>";
  const char* types[] = {"water", "brand", "flavor"};
  const char* techs[] = {"FCV", "LVV", "LCV"};
  // Two passes over nine pairs write 18 accepts. The second pass differs only in its calibration,
  // 2 instead of 1, so a pair counts as a duplicate whatever its calibration is.
  for (int r = 0; r < 2; ++r)
    for (auto t : types)
      for (auto k : techs)
        accepts += std::string("<accept><type>") + t + "</type><tech>" + k + "</tech><calibration>" +
                   std::to_string(r + 1) + "</calibration></accept>";
  ASSERT_EQ(Load("<mounts><mount id='m'>" + accepts + "</mount></mounts><valves>" + valves + "</valves>"), 1);
  EXPECT_EQ(vCfgModel.GetValveCount(), 32u);
  // Nine pairs, of which water/LCV is unusable and LVV brand/flavor need two solenoids: 6 remain.
  EXPECT_EQ(vCfgModel.GetValve(0).GetAcceptCount(), 6u);
}

// Feeds Read one description at a time, without a mount or a valve, so the solenoid count plays no
// part here.
TEST(ModelAccept, DescriptionTable) {
  // The field usable is the expected return value; the others are what Read leaves in the accept,
  // also when it returns false. A missing tech means FCV, but an empty one gives TECH_NONE and an
  // unusable accept. A calibration of -1 for brand/LVV is replaced by 0.074, whereas 0 is valid
  // for brand/LCV and stays.
  const struct {
    const char* xml;
    bool usable;
    int32_t function, tech, water;
    float cal0, fmcal;
  } cases[] = {
      {"<type>soda</type>", true, cfgvalve::WATER, cfgvalve::FCV, cfgcarb::CARB, 36.97f, 100},
      {"<type>soda</type><water>ncarb</water>", true, cfgvalve::WATER, cfgvalve::FCV, cfgcarb::NCARB, 36.97f, 100},
      {"<type>flavor</type>", true, cfgvalve::FLAVOR, cfgvalve::FCV, cfgcarb::NCARB, 1.84f, 100},
      {"<type>water</type><tech>LVV</tech><water>midcarb</water>", true, cfgvalve::WATER, cfgvalve::LVV, cfgcarb::MIDCARB, 358, 100},
      {"<type>brand</type><tech>LVV</tech><calibration>-1</calibration>", true, cfgvalve::BRAND, cfgvalve::LVV, 0, 0.074f, 100},
      {"<type>brand</type><tech>LCV</tech><calibration>0</calibration>", true, cfgvalve::BRAND, cfgvalve::LCV, 0, 0, 100},
      {"<type>brand</type><calibration>12.5</calibration><fmcalibration>0.1</fmcalibration>", true, cfgvalve::BRAND, cfgvalve::FCV, 0, 12.5f, 0.1f},
      {"<type>water</type><tech>LCV</tech>", false, cfgvalve::WATER, cfgvalve::LCV, 0, 0, 100},
      {"<type>brand</type><tech></tech>", false, cfgvalve::BRAND, cfgvalve::TECH_NONE, 0, 0, 100},
      {"<type>juice</type>", false, cfgvalve::NONE, cfgvalve::FCV, 0, 0, 100},
      {"", false, cfgvalve::NONE, cfgvalve::FCV, 0, 0, 100},
  };
  for (const auto& c : cases) {
    std::string doc = std::string("<v>") + c.xml + "</v>";
    xpathdoc* d = xpathdoc::LoadMemory(doc.data(), static_cast<int32_t>(doc.size()));
    ASSERT_NE(d, nullptr);
    xpathcontext* node = d->OpenElement("/v");
    ASSERT_NE(node, nullptr);
    cfgmodelaccept a;
    EXPECT_EQ(cfgmodelaccept::Read(a, *node), c.usable) << c.xml;
    EXPECT_EQ(a.m_iFunction, c.function) << c.xml;
    EXPECT_EQ(a.m_iTech, c.tech) << c.xml;
    EXPECT_EQ(a.m_iWater, c.water) << c.xml;
    EXPECT_FLOAT_EQ(a.m_afCal[0], c.cal0) << c.xml;
    EXPECT_FLOAT_EQ(a.m_fFmCal, c.fmcal) << c.xml;
    // The context was opened from the document, so it is deleted first.
    delete node;
    delete d;
  }
}

TEST(ModelRules, SolenoidsAndCalibrationValidity) {
  EXPECT_EQ(cfgmodel::GetSolenoidCount(cfgvalve::NONE, cfgvalve::LVV), 0u);
  EXPECT_EQ(cfgmodel::GetSolenoidCount(cfgvalve::WATER, cfgvalve::LVV), 1u);
  EXPECT_EQ(cfgmodel::GetSolenoidCount(cfgvalve::FLAVOR, cfgvalve::LVV), 2u);
  EXPECT_EQ(cfgmodel::GetSolenoidCount(cfgvalve::BRAND, cfgvalve::FCV), 1u);
  // Zero is refused for brand/FCV but allowed for brand/LCV, and NaN is refused. The first
  // argument is the calibration index: at index 1 brand/FCV accepts even -1.
  EXPECT_FALSE(cfgmodel::IsCalibrationValid(0, cfgvalve::BRAND, cfgvalve::FCV, 0.0f));
  EXPECT_FALSE(cfgmodel::IsCalibrationValid(0, cfgvalve::BRAND, cfgvalve::LVV, NAN));
  EXPECT_TRUE(cfgmodel::IsCalibrationValid(0, cfgvalve::BRAND, cfgvalve::LCV, 0.0f));
  EXPECT_TRUE(cfgmodel::IsCalibrationValid(1, cfgvalve::BRAND, cfgvalve::FCV, -1.0f));
  // The lower limit 0.1 is itself valid.
  EXPECT_TRUE(cfgmodel::IsFlowmeterCalibrationValid(0, 0, 0.1f));
  EXPECT_FALSE(cfgmodel::IsFlowmeterCalibrationValid(0, 0, 0.09f));
}

}  // namespace

// What the pages show for each water type: the long and short phrases (in the
// default language) and the built-in icon; premix has no long name and shares
// still water's icon.
TEST(ModelVocabulary, WaterTypeTextsAndIcons) {
  // The table is global and may still hold the language another test selected, so the default is
  // set here.
  vTextTable.SetBuiltin(vTextLanguages);
  vTextTable.SelectLang(0);
  struct row {
    const wchar_t* text;
    const wchar_t* shortText;
    uint32_t icon;
  };
  // The rows are in the order of the water type values. A type added without a row would leave
  // null texts here, and the comparison would fail.
  const row rows[cfgcarb::COUNT] = {{L"Still Water", L"Still", IMG_MENU_WATER},
                                    {L"Carbonated Water", L"Carb", IMG_MENU_SODA},
                                    {L"Midcarb Water", L"Midcarb", IMG_MENU_MIDCARB},
                                    {L"", L"PreMix", IMG_MENU_WATER}};
  for (uint32_t t = 0; t < cfgcarb::COUNT; ++t) {
    EXPECT_STREQ(vTextTable.GetText(vCarbText[t]), rows[t].text) << t;
    EXPECT_STREQ(vTextTable.GetText(vCarbShortText[t]), rows[t].shortText) << t;
    EXPECT_EQ(vCarbIcon[t], rows[t].icon) << t;
  }
  // The loop compares one constant with another and would not notice a renumbering, so the icon
  // numbers are fixed here.
  EXPECT_EQ(IMG_MENU_SODA, 20u);
  EXPECT_EQ(IMG_MENU_WATER, 21u);
  EXPECT_EQ(IMG_MENU_MIDCARB, 22u);
}
