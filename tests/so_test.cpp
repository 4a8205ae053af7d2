/*
 * Checks how sold-out inputs turn into the state reported for valves, brands, flavors and CO2. A
 * test pulls tower lines low, adds mappings or override modes in vCfgSetting, runs so::Poll or
 * so::Update, and then reads the result through the query calls. SetUp clears the state and the
 * recorded pages first. Tests undo their own changes to vCfgSetting, which they share with the
 * code they check.
 */
#include "so.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfgsetting.h"
#include "pages.h"
#include "support/pagerecorder.h"
#include "support/sampletower.h"

namespace {

// The sample tower: brand slots 0..6 are B1..B7 (valves 0..6; B6 pours still
// water, the others carbonated), W1 still (8), W2 carbonated (9), flavor
// slots 0..3 are F1..F4 (10..13). Inputs SO1 -> B1, SO2 -> B2, SO9 -> CO2.
class SoldOut : public ::testing::Test {
 protected:
  testsupport::PageRecorder sent;
  void SetUp() override {
    so::Init();
    sent.Clear();
  }
  // Counts the sold-out messages sent to all pages, which serves as the number of recomputes since
  // the last Clear.
  size_t Broadcasts() const {
    size_t n = 0;
    for (const auto& m : sent.Sent())
      if (m.m_iCode == pages::MSG_SOLDOUT && m.m_uPage == pages::PAGE_ALL) ++n;
    return n;
  }
  static std::string Valves() {
    std::string s;
    // Index 0 is the leftmost character, so a failed comparison shows which valve differs.
    for (uint32_t v = 0; v < 14; ++v) s += so::IsValveSoldOut(v) ? '1' : '0';
    return s;
  }
  static std::string Brands() {
    std::string s;
    for (uint32_t b = 0; b < 7; ++b) s += so::IsBrandSoldOut(b) ? '1' : '0';
    return s;
  }
  static std::string Flavors() {
    std::string s;
    for (uint32_t f = 0; f < 4; ++f) s += so::IsFlavorSoldOut(f) ? '1' : '0';
    return s;
  }
  testsupport::SampleTower tower;
};

TEST_F(SoldOut, InputsMapThroughSettingsAndOverrides) {
  // Inputs count from 0, so SO3 is input 2, and target -1 means CO2. Extra targets add to the
  // sample mapping: with {0, -1} and {0, 2}, SO1 keeps B1, so valves 0 and 2 and CO2 all go out.
  // Valve 9 takes every brand but B6 with it, hence 1111101.
  struct row {
    const char* name;
    std::vector<const wchar_t*> low;
    std::vector<std::pair<uint32_t, int32_t>> extraTargets;  // input, target
    std::vector<std::pair<uint32_t, uint32_t>> overrides;    // valve, mode
    const char* valves;
    const char* brands;
    const char* flavors;
    uint8_t co2;
  } rows[] = {
      {"all inputs high", {}, {}, {}, "00000000000000", "0000000", "0000", 0},
      {"syrup of B1 out", {L"SO1"}, {}, {}, "10000000000000", "1000000", "0000", 0},
      {"CO2 is not folded into brands", {L"SO9"}, {}, {}, "00000000000000", "0000000", "0000", 1},
      {"carbonated water out", {L"SO3"}, {{2, 9}}, {}, "00000000010000", "1111101", "0000", 0},
      {"still water out only hits B6", {L"SO3"}, {{2, 8}}, {}, "00000000100000", "0000010", "0000", 0},
      {"one input, CO2 and a valve", {L"SO1"}, {{0, -1}, {0, 2}}, {}, "10100000000000", "1010000", "0000", 1},
      {"override ready hides the sensor", {L"SO1"}, {}, {{0, cfgvalve::SO_READY}}, "00000000000000", "0000000", "0000", 0},
      {"override out without a sensor", {}, {}, {{11, cfgvalve::SO_OUT}}, "00000000000100", "0000000", "0100", 0},
      {"flavor input", {L"SO4"}, {{3, 12}}, {}, "00000000000010", "0000000", "0010", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const auto& t : r.extraTargets) vCfgSetting.SetSoldOutTarget(t.first, t.second, true);
    for (const auto& o : r.overrides) vCfgSetting.GetValve(o.first).SetSoldOutOverride(o.second);
    for (const wchar_t* l : r.low) tower.SetLine(l, false);
    // The previous row's lines went high again without a poll, so its sold-out state is still
    // held; Init clears it.
    so::Init();
    so::Poll();
    so::Update();  // no input change for the all-high row: recompute anyway
    EXPECT_EQ(Valves(), r.valves);
    EXPECT_EQ(Brands(), r.brands);
    EXPECT_EQ(Flavors(), r.flavors);
    EXPECT_EQ(so::IsCo2SoldOut(), r.co2);
    // Everything is put back before the next row, which expects the plain sample tower.
    for (const wchar_t* l : r.low) tower.SetLine(l, true);
    for (const auto& t : r.extraTargets) vCfgSetting.SetSoldOutTarget(t.first, t.second, false);
    for (const auto& o : r.overrides) vCfgSetting.GetValve(o.first).SetSoldOutOverride(cfgvalve::SO_AUTO);
  }
}

TEST_F(SoldOut, TargetQueriesIgnoreOverrides) {
  vCfgSetting.GetValve(0).SetSoldOutOverride(cfgvalve::SO_READY);
  tower.SetLine(L"SO1", false);
  so::Poll();
  EXPECT_EQ(so::IsValveSoldOut(0), 0);
  EXPECT_TRUE(so::IsTargetSoldOut(0));  // the data log still shows the hardware out
  EXPECT_FALSE(so::IsTargetSoldOut(1));
  EXPECT_FALSE(so::IsTargetSoldOut(-1));
  // Being mapped depends on the settings alone: targets 0, 1 and -1 have an input although only
  // SO1 is low, and target 2 has none.
  EXPECT_TRUE(so::IsTargetMapped(0));
  EXPECT_TRUE(so::IsTargetMapped(1));
  EXPECT_TRUE(so::IsTargetMapped(-1));
  EXPECT_FALSE(so::IsTargetMapped(2));
  // A low line reads as 1.
  EXPECT_EQ(so::GetInput(0), 1);
  EXPECT_EQ(so::GetInput(1), 0);
  vCfgSetting.GetValve(0).SetSoldOutOverride(cfgvalve::SO_AUTO);
}

TEST_F(SoldOut, PollRecomputesOnlyOnAnInputChange) {
  so::Poll();
  so::Poll();
  EXPECT_EQ(Broadcasts(), 0u);  // every input reads fine, as the cleared state says
  tower.SetLine(L"SO2", false);
  so::Poll();
  so::Poll();
  EXPECT_EQ(Broadcasts(), 1u);
  EXPECT_EQ(so::IsBrandSoldOut(1), 1);
  // A new mapping takes effect through Update alone.
  vCfgSetting.SetSoldOutTarget(1, 3, true);
  // SO2 is still low, so only the mapping has changed; a Poll would see no new input and skip the
  // work.
  so::Update();
  EXPECT_EQ(so::IsBrandSoldOut(3), 1);
  EXPECT_EQ(Broadcasts(), 2u);
  tower.SetLine(L"SO2", true);
  so::Poll();
  EXPECT_EQ(Brands(), "0000000");
  EXPECT_EQ(Broadcasts(), 3u);
  vCfgSetting.SetSoldOutTarget(1, 3, false);
}

TEST_F(SoldOut, OutOfRangeReadsAreNotSoldOut) {
  // Slot 0 is out on purpose: a bad valve or brand index that fell back to slot 0 would then read
  // 1.
  vCfgSetting.GetValve(0).SetSoldOutOverride(cfgvalve::SO_OUT);
  so::Update();
  EXPECT_EQ(so::IsValveSoldOut(0), 1);
  EXPECT_EQ(so::IsValveSoldOut(MAX_VALVES), 0);
  EXPECT_EQ(so::IsBrandSoldOut(CFG_BRAND_SLOTS), 0);
  EXPECT_EQ(so::IsFlavorSoldOut(CFG_FLAVOR_SLOTS), 0);
  vCfgSetting.GetValve(0).SetSoldOutOverride(cfgvalve::SO_AUTO);
}

}  // namespace
