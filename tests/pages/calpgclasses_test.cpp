// The calibration methods: the controller calls of each pourer, the factor
// formulas and range tables, and pours that failed, were refused or measured
// nothing reported as no flow rather than taken as a measurement.
#include "pages/calpgclasses.h"

#include <gtest/gtest.h>

#include "images.h"
#include "pages/calfixture.h"

namespace {

using namespace caltest;

class Pourers : public ::testing::Test {
 protected:
  void SetUp() override {
    vTextTable.SetBuiltin(vTextLanguages);
    vVvsmPourer = calpgclasses::vvsmpourer();
    vVvwmPourer = calpgclasses::vvwmpourer();
    vFcvfmPourer = calpgclasses::fcvfmpourer();
  }
  // Polls until the pour ends (at most n polls); the polls it took.
  int Run(calmeasprsubpg::pourer& p, int n = 10) {
    for (int i = 1; i <= n; ++i)
      if (!p.Poll()) return i;
    return -1;
  }
  std::string CheckText(calmeasprsubpg::pourer& p) {
    widestr m;
    return p.Check(m) ? Narrow(m) : "";
  }
  FakeController m_ctl;
};

TEST_F(Pourers, FactorsAndRanges) {
  vVvwmPourer.m_fAmount = 358.0f;
  vFcvfmPourer.m_fAmount = 300.0f;
  EXPECT_FLOAT_EQ(vVvsmPourer.Factor(100.0f), 100.0f * 0.033814024f / 80.0f);
  EXPECT_FLOAT_EQ(vVvwmPourer.Factor(100.0f), 358.0f / (100.0f * 0.033814024f));
  EXPECT_FLOAT_EQ(vFcvfmPourer.Factor(150.0f), 2.0f);

  struct row {
    const calrangetable* table;
    float value;
    int entry;  // -1: none
  };
  const row rows[] = {
      {&vCalRangesCpo, 322.2f, 0},   {&vCalRangesCpo, 393.8f, 0},   {&vCalRangesCpo, 358.0f, 0},
      {&vCalRangesCpo, 393.81f, 1},  {&vCalRangesCpo, 322.1f, 1},   {&vCalRangesOpp, 0.074f, 0},
      {&vCalRangesOpp, 0.0814f, 0},  {&vCalRangesOpp, 0.0333f, 1},  {&vCalRangesOpp, 0.0407f, 1},
      {&vCalRangesOpp, 0.05f, 2},    {&vCalRangesOpp, 0.0f, 2},     {&vCalRangesCml, 98.5f, -1},
  };
  for (const row& r : rows) {
    const calrange* e = r.table->Match(r.value);
    EXPECT_EQ(e ? static_cast<int>(e - r.table->pRanges) : -1, r.entry) << r.value;
  }
  // Without the catch-all only a real range matches.
  EXPECT_EQ(vCalRangesOpp.Match(0.05f, false), nullptr);
  EXPECT_EQ(vCalRangesCpo.Match(322.2f)->uImageId, static_cast<uint32_t>(IMG_MENU_SYM_UP_G));
  EXPECT_EQ(vCalRangesOpp.Match(0.0333f)->uImageId, static_cast<uint32_t>(IMG_MENU_SYM_DN_B));
  EXPECT_EQ(vCalRangesOpp.Match(1.0f)->uImageId, static_cast<uint32_t>(IMG_MENU_SYM_EX_R));
  EXPECT_EQ(vCalRangesCpo.uDecimals, 1u);
  EXPECT_EQ(vCalRangesOpp.uDecimals, 4u);
  EXPECT_EQ(vCalRangesCml.uDecimals, 2u);
}

TEST_F(Pourers, ControllerCallsOfEachMethod) {
  // Water module: one 6 s pour on slot 0, its count read at the end.
  vVvwmPourer.m_iModule = 7;
  vVvwmPourer.Start();
  EXPECT_TRUE(vVvwmPourer.Poll());
  m_ctl->amount[0] = 350.0f;
  m_ctl->state[0] = ctl::SLOT_IDLE;
  EXPECT_FALSE(vVvwmPourer.Poll());
  EXPECT_FALSE(vVvwmPourer.Poll());  // not running any more
  EXPECT_EQ(m_ctl->Calls(), "cal 0 m7 0 6 0");
  EXPECT_EQ(CheckText(vVvwmPourer), "");
  EXPECT_FLOAT_EQ(vVvwmPourer.m_fAmount, 350.0f);

  // Flow meter: the monitor on slot 3 wrapped around the 6 s pour on slot 0;
  // the meter's count is read from slot 3; a stop ends both.
  m_ctl->Clear();
  vFcvfmPourer.m_iModule = 2;
  vFcvfmPourer.m_iFlowmeter = 1;
  vFcvfmPourer.Start();
  EXPECT_EQ(m_ctl->Calls(), "mon 0 m1 3 0 1 1 1; cal 0 m2 0 6 0");
  m_ctl->state[0] = ctl::SLOT_IDLE;
  EXPECT_TRUE(vFcvfmPourer.Poll());
  m_ctl->amount[3] = 640.0f;
  m_ctl->state[3] = ctl::SLOT_IDLE;
  EXPECT_FALSE(vFcvfmPourer.Poll());
  EXPECT_FLOAT_EQ(vFcvfmPourer.m_fAmount, 640.0f);
  m_ctl->Clear();
  vFcvfmPourer.Start();
  vFcvfmPourer.Stop();
  EXPECT_EQ(m_ctl->Calls(), "mon 0 m1 3 0 1 1 1; cal 0 m2 0 6 0; stop 0; stop 3");

  // Stroke module: two pours of amount 0, one after the other.
  m_ctl->Clear();
  vVvsmPourer.m_iModule = 9;
  vVvsmPourer.Start();
  EXPECT_TRUE(vVvsmPourer.Poll());
  m_ctl->state[0] = ctl::SLOT_IDLE;
  EXPECT_TRUE(vVvsmPourer.Poll());  // the second pour starts
  EXPECT_EQ(m_ctl->Calls(), "cal 0 m9 0 0 0; cal 0 m9 0 0 0");
  m_ctl->state[0] = ctl::SLOT_FINISHED;
  EXPECT_TRUE(vVvsmPourer.Poll());
  m_ctl->state[0] = ctl::SLOT_IDLE;
  EXPECT_FALSE(vVvsmPourer.Poll());
  EXPECT_EQ(CheckText(vVvsmPourer), "");
}

TEST_F(Pourers, StopBetweenTheStrokePoursCancelsTheSecond) {
  vVvsmPourer.m_iModule = 9;
  vVvsmPourer.Start();
  vVvsmPourer.Stop();
  m_ctl->state[0] = ctl::SLOT_IDLE;
  EXPECT_EQ(Run(vVvsmPourer), 1);
  EXPECT_EQ(m_ctl->Calls(), "cal 0 m9 0 0 0; stop 0");
  // A stopped pourer that is idle again asks nothing of the controller.
  m_ctl->Clear();
  vVvsmPourer.Stop();
  EXPECT_EQ(m_ctl->Calls(), "");
}

TEST_F(Pourers, TooFewCountsIsNoFlow) {
  struct row {
    float counts;
    bool noFlow;
  };
  for (const row& r : {row{9.9f, true}, row{10.0f, false}, row{0.0f, true}}) {
    vVvwmPourer.m_iModule = 7;
    vVvwmPourer.Start();
    m_ctl->state[0] = ctl::SLOT_IDLE;
    m_ctl->amount[0] = r.counts;
    EXPECT_EQ(Run(vVvwmPourer), 1);
    EXPECT_EQ(CheckText(vVvwmPourer), r.noFlow ? "No water flow detected." : "") << r.counts;
    vFcvfmPourer.m_iModule = 2;
    vFcvfmPourer.m_iFlowmeter = 1;
    vFcvfmPourer.Start();
    m_ctl->state[0] = m_ctl->state[3] = ctl::SLOT_IDLE;
    m_ctl->amount[3] = r.counts;
    EXPECT_EQ(Run(vFcvfmPourer), 1);
    EXPECT_EQ(CheckText(vFcvfmPourer), r.noFlow ? "No flow detected." : "") << r.counts;
  }
}

// A pour that failed or was refused, or that could not start, is no flow:
// neither a count nor an earlier pour's amount is taken for it.
TEST_F(Pourers, FailedRefusedOrEmptyPoursAreNoFlow) {
  struct row {
    const char* what;
    int32_t state;  // the slot state seen while polling
  };
  const row rows[] = {{"failed", ctl::SLOT_FAILED_CODE4}, {"failed 6", ctl::SLOT_FAILED_CODE6},
                      {"refused", ctl::SLOT_REFUSED}};
  for (const row& r : rows) {
    // A good pour first, so its amount is kept when the next one fails.
    vVvwmPourer.m_iModule = 7;
    vVvwmPourer.Start();
    m_ctl->state[0] = ctl::SLOT_IDLE;
    m_ctl->amount[0] = 350.0f;
    EXPECT_EQ(Run(vVvwmPourer), 1);
    EXPECT_EQ(CheckText(vVvwmPourer), "");
    vVvwmPourer.Start();
    m_ctl->state[0] = r.state;
    EXPECT_TRUE(vVvwmPourer.Poll()) << r.what;
    m_ctl->state[0] = ctl::SLOT_IDLE;
    EXPECT_FALSE(vVvwmPourer.Poll()) << r.what;
    EXPECT_EQ(CheckText(vVvwmPourer), "No water flow detected.") << r.what;

    vFcvfmPourer.m_iModule = 2;
    vFcvfmPourer.m_iFlowmeter = 1;
    vFcvfmPourer.Start();
    m_ctl->state[3] = r.state;
    m_ctl->state[0] = ctl::SLOT_IDLE;
    m_ctl->amount[3] = 500.0f;
    EXPECT_TRUE(vFcvfmPourer.Poll()) << r.what;
    m_ctl->state[3] = ctl::SLOT_IDLE;
    EXPECT_FALSE(vFcvfmPourer.Poll()) << r.what;
    EXPECT_EQ(CheckText(vFcvfmPourer), "No flow detected.") << r.what;

    // The stroke module starts no second pour after a failed first one.
    m_ctl->Clear();
    vVvsmPourer.m_iModule = 9;
    vVvsmPourer.Start();
    m_ctl->state[0] = r.state;
    EXPECT_TRUE(vVvsmPourer.Poll()) << r.what;
    m_ctl->state[0] = ctl::SLOT_IDLE;
    EXPECT_FALSE(vVvsmPourer.Poll()) << r.what;
    EXPECT_EQ(m_ctl->Calls(), "cal 0 m9 0 0 0") << r.what;
    EXPECT_EQ(CheckText(vVvsmPourer), "No flow detected.") << r.what;
  }
  // The pour on slot 0 failing under the meter stops the meter.
  m_ctl->Clear();
  vFcvfmPourer.Start();
  m_ctl->state[0] = ctl::SLOT_FAILED;
  m_ctl->state[3] = ctl::SLOT_RUNNING;
  EXPECT_TRUE(vFcvfmPourer.Poll());
  EXPECT_EQ(m_ctl->Calls(), "mon 0 m1 3 0 1 1 1; cal 0 m2 0 6 0; stop 3");
  m_ctl->state[3] = ctl::SLOT_IDLE;
  EXPECT_FALSE(vFcvfmPourer.Poll());
  EXPECT_EQ(CheckText(vFcvfmPourer), "No flow detected.");

  // No module or flow meter: nothing is started, the pour ends at once as no flow.
  m_ctl->Clear();
  vVvwmPourer.m_iModule = -1;
  vFcvfmPourer.m_iFlowmeter = -1;
  vVvsmPourer.m_iModule = -1;
  for (calmeasprsubpg::pourer* p : {static_cast<calmeasprsubpg::pourer*>(&vVvwmPourer),
                                    static_cast<calmeasprsubpg::pourer*>(&vFcvfmPourer),
                                    static_cast<calmeasprsubpg::pourer*>(&vVvsmPourer)}) {
    p->Start();
    EXPECT_FALSE(p->Poll());
    EXPECT_NE(CheckText(*p), "");
  }
  EXPECT_EQ(m_ctl->Calls(), "");
}

}  // namespace
