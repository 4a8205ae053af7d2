/*
 * Checks the pour logic one poll at a time against a scripted controller slot, without boards or
 * real waiting. The fixture installs a table of slot operations that work on a FakeSlot; a test
 * sets the slot's fields, advances the fake clock and calls pour::Poll(), which reads the slot
 * through that table. Results are read from three places: the starts and stops the slot counted,
 * the state and messages of the pour, and the records queued for the data log. The slot and the
 * pour are separate states, so pour::Reset() leaves the slot's fields as they were, and loops over
 * table rows set back what the next row depends on.
 */
#include "pour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/osutil.h"
#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "datalog.h"
#include "dispctllib/ctl.h"
#include "pages.h"
#include "so.h"
#include "support/pagerecorder.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "pour/tower.h"
#include "support/sampletower.h"

namespace {

// Slot 0 of the controller as the pour sees it.
struct FakeSlot {
  // The arguments of one start request, kept so that a test can compare the valve list, flags,
  // amount and rate the pour chose.
  struct start {
    std::vector<int32_t> list;
    uint32_t flags;
    float amount;
    float rate;
  };
  std::vector<start> starts;
  int stops = 0;
  // Changes by itself only on a start, an abandon, or when a failure or refusal is read; a test
  // sets the other steps, such as pending to running.
  int32_t state = ctl::SLOT_IDLE;
  // The unit depends on the pour: seconds of valve time for a timed one, ounces for a metered one.
  // So 2.5 becomes 2500 ms in the first case and 2.5 oz in the second.
  float amount = 0;
  bool noFlow = false;
  int abandons = 0;
  bool recovering = false;
  uint32_t resets = 0;
  bool hasAmount = true;
  int32_t givenUp = ctl::GIVENUP_NONE;  // what the controller tells of a given-up dispense
  float givenUpAmount = 0;
};
// The operations below are lambdas without captures, so they can reach the current test's slot
// only through a global. It must point to a live slot while they are installed.
FakeSlot* vFake = nullptr;

// The entries are positional and follow the member order of pourslotops. The stop entry only
// counts: the slot keeps its state until the test moves it on, which lets a test hold a stop
// unanswered.
const pourslotops kFakeOps = {
    [](uint32_t, const int32_t* list, uint32_t flags, float amount, float rate) {
      // Copies all POUR_VALVES entries, so the recorded list stays as it was at the start even if
      // the pour's own list changes later.
      vFake->starts.push_back({std::vector<int32_t>(list, list + POUR_VALVES), flags, amount, rate});
      vFake->state = ctl::SLOT_PENDING;
    },
    [](uint32_t) { ++vFake->stops; },
    [](uint32_t) {
      int32_t s = vFake->state;
      // A failure is a negative state and is told once: the read that returns it also makes the
      // slot idle. A refusal is told once too, but then reads as running, so the pour still has to
      // be stopped.
      if (s < 0) vFake->state = ctl::SLOT_IDLE;
      if (s == ctl::SLOT_REFUSED) vFake->state = ctl::SLOT_RUNNING;
      return s;
    },
    [](uint32_t) { return vFake->amount; },
    [](uint32_t) { return vFake->noFlow; },
    [](uint32_t) {
      ++vFake->abandons;
      vFake->state = ctl::SLOT_IDLE;
    },
    [] { return vFake->recovering; },
    [] { return vFake->resets; },
    [](uint32_t) { return vFake->hasAmount; },
    [](uint32_t, float* a) {
      int32_t n = vFake->givenUp;
      // The output is written only when there is an amount to tell; for the other answers the
      // caller's variable keeps its value.
      if (n == ctl::GIVENUP_AMOUNT) *a = vFake->givenUpAmount;
      // A final answer is handed out once and then reads as GIVENUP_NONE, while GIVENUP_WAITING
      // stays until the test replaces it. A pour that missed the answer could not ask for it
      // again.
      if (n != ctl::GIVENUP_WAITING) vFake->givenUp = ctl::GIVENUP_NONE;
      return n;
    },
};

// Each test gets its own slot, clock and sample tower, but the pour, sold-out, settings and
// data-log state is global, which is why SetUp and TearDown reset parts of it.
class Pour : public ::testing::Test {
 protected:
  testsupport::PageRecorder sent;
  Pour() : tower(pourtest::kModel, pourtest::Settings()) {}
  void SetUp() override {
    // Set before the table is installed, because each operation dereferences it.
    vFake = &slot;
    pour::SetSlotOps(&kFakeOps);
    pour::Reset();
    so::Init();
    so::Update();
    pourtest::Calibrate();
    // Empties the data-log queue, since Records() counts whatever is in it and would otherwise see
    // records of an earlier test.
    datalog::Shutdown();
    sent.Clear();
  }
  void TearDown() override {
    // Takes the table out while the slot it works on still exists; the slot is a member and goes
    // away with the fixture.
    pour::SetSlotOps(nullptr);
    datalog::Shutdown();
  }

  // The dispense records queued for the data log: pour time, and whether the
  // brand entry's volume is marked as derived from time.
  struct record {
    std::wstring pourtime;
    bool brandFromTime;
  };
  static std::vector<record> Records() {
    std::vector<record> out;
    for (uint32_t n = 0; n < datalog::GetQueueCount(); ++n) {
      uint32_t kind = 0;
      xpathdoc* doc = const_cast<xpathdoc*>(datalog::GetQueued(n, &kind));
      // The queue also carries other kinds of documents, and only dispense records count here.
      if (!doc || kind != datalog::DLOGKIND_DISPENSE) continue;
      widestr t, from;
      doc->GetString("/dispense/pourtime", t);
      doc->GetString("/dispense/modules/module[role='brand']/volume/@from", from);
      // Anything other than "time" in the attribute, or no attribute at all, reads as a measured
      // volume.
      out.push_back({t.GetText(), from.GetText() == std::wstring(L"time")});
    }
    return out;
  }

  // The MSG_POUR_DONE outcomes sent so far.
  std::vector<uint32_t> Done() const {
    std::vector<uint32_t> out;
    for (const auto& m : sent.Sent())
      if (m.m_iCode == pages::MSG_POUR_DONE) {
        // Checked on each message found, so every test that asks for outcomes also verifies that
        // they go to all pages.
        EXPECT_EQ(m.m_uPage, pages::PAGE_ALL);
        out.push_back(m.m_uA);
      }
    return out;
  }
  // The pour runs in slot state `state` for ms, then the controller goes into
  // recovery with the dispense given up and its amount awaited.
  void GiveUpAfter(int32_t state, uint32_t ms) {
    // The first poll lets the pour see the slot in this state, the clock then gives it a measured
    // time, and the second poll meets the recovery. Setting the recovery before the first poll
    // would leave no measured time to record.
    slot.state = state;
    pour::Poll();
    clock.Advance(ms);
    slot.recovering = true;
    slot.givenUp = ctl::GIVENUP_WAITING;
    pour::Poll();
  }
  // The controller finished the dispense with the measured amount.
  void Finished(float amount) {
    slot.state = ctl::SLOT_IDLE;
    slot.amount = amount;
  }
  static std::vector<int32_t> List() {
    const pourstate& p = pour::GetState();
    return std::vector<int32_t>(p.m_aiValves, p.m_aiValves + POUR_VALVES);
  }

  testsupport::FakeClock clock;
  testsupport::SampleTower tower;
  FakeSlot slot;
};

// Factors are in ml per second. Valve numbers outside the table, such as -1 and 40, give 0 just
// like valves without a factor, so callers have to treat 0 as "cannot convert to time".
TEST_F(Pour, FlowFactorsByTechAndFunction) {
  struct row {
    int32_t valve;
    float flow;
  } rows[] = {{0, 10}, {1, 98.57843f}, {2, 60}, {3, 50}, {4, 0}, {5, 3}, {6, 0}, {7, 6}, {8, 12}, {9, 0}, {-1, 0}, {40, 0}};
  for (const row& r : rows) EXPECT_NEAR(pour::GetFlowFactor(r.valve), r.flow, 1e-3) << r.valve;
}

// List entry 0 is the water valve, entry 1 the brand valve and entries 2 to 6 the flavors, with -1
// for an unused entry. Flavor bits 0, 1 and 2 are valves 5, 6 and 7 in this tower, so 0b11 gives
// 3, 0, 5, 6. A start that cannot find its valves must return false without touching the slot.
TEST_F(Pour, BrandPourListsValvesFlagsAndRate) {
  struct row {
    const char* name;
    uint32_t brand;
    uint32_t flavors;
    bool override;
    uint32_t water;
    bool ok;
    std::vector<int32_t> list;
    uint32_t flags;
    float rate;
  } rows[] = {
      {"two flavors", 0, 0b11, false, 0, true, {3, 0, 5, 6, -1, -1, -1}, 0, 5},
      {"all eight flavor bits take slots 0 to 4", 0, 0xFF, false, 0, true, {3, 0, 5, 6, 7, -1, -1}, 0, 5},
      {"high flavor bits take free entries", 0, 0b10000100, false, 0, true, {3, 0, 7, -1, -1, -1, -1}, 0, 5},
      {"carbonation override", 0, 0, true, 0, true, {2, 0, -1, -1, -1, -1, -1}, 0, 5},
      {"LVV water mixes by ratio and meters", 1, 0, false, 0, true, {4, 1, -1, -1, -1, -1, -1}, 0x18, 5},
      {"premix has no water valve and rate 0", 2, 0b1, false, 0, true, {-1, 8, 5, -1, -1, -1, -1}, 0, 0},
      {"no water valve for the type", 0, 0, true, 2, false, {}, 0, 0},
      {"unknown water type", 0, 0, true, 7, false, {}, 0, 0},
      {"brand slot without a valve", 5, 0, false, 0, false, {}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pour::Reset();
    // The slot outlives pour::Reset(), and the checks below look at the first and only start of
    // this row.
    slot.starts.clear();
    EXPECT_EQ(pour::StartBrandPour(r.brand, r.flavors, nullptr, 0, r.override, r.water), r.ok);
    if (!r.ok) {
      EXPECT_TRUE(slot.starts.empty());
      EXPECT_TRUE(pour::IsIdle());
      continue;
    }
    ASSERT_EQ(slot.starts.size(), 1u);
    EXPECT_EQ(slot.starts[0].list, r.list);
    EXPECT_EQ(slot.starts[0].flags, r.flags);
    EXPECT_EQ(slot.starts[0].rate, r.rate);
    EXPECT_EQ(slot.starts[0].amount, 0);
    EXPECT_EQ(pour::GetState().m_iState, POUR_FREE);
    EXPECT_EQ(pour::GetState().m_iSize, 0);
  }
}

TEST_F(Pour, SoldOutValveRefusesTheStart) {
  // Valve 6 belongs to flavor bit 1. The same brand is refused with that flavor and accepted with
  // bit 0, so only the valves a pour would open count.
  vCfgSetting.GetValve(6).SetSoldOutOverride(cfgvalve::SO_OUT);
  so::Update();
  EXPECT_FALSE(pour::StartBrandPour(0, 0b10, nullptr, 0, false, 0));
  EXPECT_TRUE(pour::StartBrandPour(0, 0b01, nullptr, 0, false, 0));
  EXPECT_EQ(slot.starts.size(), 1u);
  vCfgSetting.GetValve(6).SetSoldOutOverride(cfgvalve::SO_AUTO);
}

// One free pour run to its end: started, running, released, stopped, then
// idle with the measured amount after stageMs.
TEST_F(Pour, AccountsTimeAndVolumePerValve) {
  struct row {
    const char* name;
    bool water;  // a water pour of slot `index`, else a brand pour
    uint32_t index;
    uint32_t flavors;
    // Seconds for the timed rows, ounces for the metered ones. One ounce is 29.5735 ml, and at
    // ratio 5 the water gets 5/6 of it, 24.6446 ml, and the brand 1/6, 4.92892 ml. Flavors go by
    // time even in a metered pour: 4 s at 3 ml/s is 12 ml.
    float amount;
    uint32_t stageMs;
    // A timed pour takes its time from the measured amount, 2.5 s being 2500 ms although the stage
    // lasted 3000. A metered amount holds no time, so the clock's stage time is used.
    uint32_t elapsed;
    std::vector<uint32_t> times;
    std::vector<float> volumes;
  } rows[] = {
      {"timed: seconds times flow factors", false, 0, 0b101, 2.5f, 3000, 2500,
       {2500, 2500, 2500, 2500, 0, 0, 0}, {125, 25, 7.5f, 15, 0, 0, 0}},
      {"metered by ratio 5: 1 oz splits 5 to 1", false, 1, 0b1, 1.0f, 4000, 4000,
       {4000, 4000, 4000, 0, 0, 0, 0}, {24.6446f, 4.92892f, 12, 0, 0, 0, 0}},
      {"metered water: all of it to the water", true, 1, 0b100, 2.0f, 1500, 1500,
       {1500, 0, 1500, 0, 0, 0, 0}, {59.14706f, 0, 9, 0, 0, 0, 0}},
      {"premix: the brand valve alone", false, 2, 0, 2.0f, 2500, 2000,
       {0, 2000, 0, 0, 0, 0, 0}, {0, 24, 0, 0, 0, 0, 0}},
      {"a negative measurement counts nothing", false, 0, 0, -1.0f, 1000, 0,
       {0, 0, 0, 0, 0, 0, 0}, {-50, -10, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pour::Reset();
    sent.Clear();
    ASSERT_TRUE(r.water ? pour::StartWaterPour(r.index, r.flavors, nullptr, 0)
                        : pour::StartBrandPour(r.index, r.flavors, nullptr, 0, false, 0));
    slot.state = ctl::SLOT_RUNNING;
    pour::Poll();
    pour::Release();
    pour::Poll();
    EXPECT_GE(slot.stops, 1);
    slot.state = ctl::SLOT_STOPPING;
    clock.Advance(r.stageMs);
    pour::Poll();
    // Asking for the stop does not end the pour; it stays busy until the slot is idle, because the
    // final amount is known only then.
    EXPECT_FALSE(pour::IsIdle());
    Finished(r.amount);
    pour::Poll();
    EXPECT_TRUE(pour::IsIdle());
    const pourstate& p = pour::GetState();
    EXPECT_EQ(p.m_uElapsed, r.elapsed);
    for (uint32_t i = 0; i < POUR_VALVES; ++i) {
      EXPECT_EQ(p.m_auTimes[i], r.times[i]) << i;
      EXPECT_NEAR(p.m_afVolumes[i], r.volumes[i], 1e-3) << i;
    }
    EXPECT_EQ(Done(), std::vector<uint32_t>{0});
  }
}

TEST_F(Pour, FreePourStopsOnReleaseSoldOutNoFlowOrTimeout) {
  struct row {
    const char* name;
    int what;  // 0 release, 1 sold out, 2 no flow, 3 time-out
    uint32_t outcome;
  } rows[] = {{"release", 0, 0}, {"sold out", 1, 1}, {"no flow", 2, 2}, {"time-out", 3, 0}};
  vCfgSetting.SetDispenseTimeoutEnabled(true);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pour::Reset();
    sent.Clear();
    slot.stops = 0;
    slot.noFlow = false;
    ASSERT_TRUE(pour::StartBrandPour(0, 0b1, nullptr, 0, false, 0));
    slot.state = ctl::SLOT_RUNNING;
    // One millisecond short of the 30000 ms dispense time-out, so the time-out row needs just one
    // more, and the other rows show that nothing stops the pour earlier.
    clock.Advance(29999);
    pour::Poll();
    EXPECT_EQ(slot.stops, 0);
    switch (r.what) {
      case 0: pour::Release(); break;
      case 1:
        vCfgSetting.GetValve(5).SetSoldOutOverride(cfgvalve::SO_OUT);
        so::Update();
        break;
      case 2: slot.noFlow = true; break;
      default: clock.Advance(1); break;
    }
    // This poll finds the reason and asks for one stop. The outcome is sent only after the slot
    // has gone idle, and a time-out reports 0 like a release.
    pour::Poll();
    EXPECT_EQ(slot.stops, 1);
    Finished(1.0f);
    pour::Poll();
    EXPECT_TRUE(pour::IsIdle());
    EXPECT_EQ(Done(), std::vector<uint32_t>{r.outcome});
    vCfgSetting.GetValve(5).SetSoldOutOverride(cfgvalve::SO_AUTO);
    so::Update();
  }
  slot.noFlow = false;
}

TEST_F(Pour, ReleaseBeforeTheStartWasAcceptedStopsOnceItRuns) {
  ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
  // The slot is still pending, so the stop cannot be sent yet. The release has to be remembered
  // and acted on by the first poll that sees the slot running.
  pour::Release();
  pour::Poll();
  EXPECT_EQ(slot.stops, 0);
  EXPECT_FALSE(pour::StartBrandPour(1, 0, nullptr, 0, false, 0));  // one pour at a time
  EXPECT_EQ(slot.starts.size(), 1u);
  // The refused second start must leave the running pour's list alone: entry 1 is still valve 0 of
  // brand 0, not valve 1 of brand 1.
  EXPECT_EQ(pour::GetState().m_aiValves[1], 0);
  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  EXPECT_EQ(slot.stops, 1);
}

TEST_F(Pour, RefusedOrFailedDispenseIsLoggedAndEndsWithOutcomeZero) {
  for (int32_t failure : {ctl::SLOT_FAILED, ctl::SLOT_FAILED_CODE4, ctl::SLOT_REFUSED}) {
    SCOPED_TRACE(failure);
    pour::Reset();
    sent.Clear();
    testsupport::StderrCapture err;
    ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
    slot.state = failure;
    slot.amount = 3.0f;  // what the slot last measured belongs to another dispense
    pour::Poll();
    // A refused start does not end the pour in this case: the slot runs on after the refusal, so
    // it takes a release and an idle slot to finish. The two failures end it on the first poll.
    if (failure == ctl::SLOT_REFUSED) {
      EXPECT_FALSE(pour::IsIdle());
      pour::Release();
      pour::Poll();
      Finished(3.0f);
      pour::Poll();
    }
    EXPECT_TRUE(pour::IsIdle());
    EXPECT_TRUE(pour::GetState().m_bFailed);
    EXPECT_EQ(Done(), std::vector<uint32_t>{0});
    std::string log = err.Text();
    EXPECT_NE(log.find(failure < 0 ? "E: Dispense failed by the controller" : "E: Dispense refused by the controller"),
              std::string::npos)
        << log;
  }
}

// The boards stop answering: the pour gives slot 0 up and ends with outcome 2
// instead of waiting for an idle slot for ever.
TEST_F(Pour, PourThatCannotBeFollowedEndsWithOutcomeTwo) {
  // 31000 ms, counted from the stop and not from the start: the stop comes at 100 ms, so the pour
  // is still busy at 31099 ms and given up at 31100.
  const uint32_t deadline = 30000 + 1000;  // the dispense time-out plus the message time-out
  struct row {
    const char* name;
    int32_t state;  // slot 0 when the boards go quiet
    bool recovering;
    uint32_t afterStopMs;  // still a pour this long after the stop
  } rows[] = {
      {"recovering, start pending", ctl::SLOT_PENDING, true, 0},
      {"recovering, running", ctl::SLOT_RUNNING, true, 0},
      {"stop never answered", ctl::SLOT_STOPPING, false, deadline - 1},
      {"start never accepted", ctl::SLOT_PENDING, false, deadline - 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pour::Reset();
    sent.Clear();
    slot.abandons = 0;
    testsupport::StderrCapture err;
    ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
    slot.state = r.state;
    clock.Advance(100);
    pour::Poll();
    pour::Release();
    slot.recovering = r.recovering;
    pour::Poll();
    if (!r.recovering) {
      clock.Advance(r.afterStopMs);
      pour::Poll();
      EXPECT_FALSE(pour::IsIdle());
      clock.Advance(1);
      pour::Poll();
    }
    EXPECT_TRUE(pour::IsIdle());
    EXPECT_EQ(slot.abandons, 1);
    EXPECT_EQ(Done(), std::vector<uint32_t>{2});
    EXPECT_NE(err.Text().find("E: Pour on slot 0 ended: "), std::string::npos) << err.Text();
    // The flag belongs to the slot and would otherwise end the next row's pour at its first poll,
    // before the release.
    slot.recovering = false;
  }
  // Once the controller answers again the next pour runs as usual.
  sent.Clear();
  ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  pour::Release();
  pour::Poll();
  Finished(1.0f);
  pour::Poll();
  EXPECT_EQ(Done(), std::vector<uint32_t>{0});
}

TEST_F(Pour, PortionRunsItsStages) {
  // 250 ml of B1 with soda: 60 ml/s, so 4.1667 s, a 2 s settle, a 20 ml top-off.
  pourportion portion{250, 2, 20};
  ASSERT_TRUE(pour::StartBrandPour(0, 0, &portion, 0, false, 0));
  // The size argument was 0, yet a portion records size 1; a free pour with the same argument
  // records 0.
  EXPECT_EQ(pour::GetState().m_iSize, 1);
  EXPECT_EQ(pour::GetState().m_iState, POUR_FIRST);
  ASSERT_EQ(slot.starts.size(), 1u);
  EXPECT_EQ(slot.starts[0].flags, POUR_PORTION);
  EXPECT_NEAR(slot.starts[0].amount, 250.0f / 60, 1e-4);

  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  // Deliberately differs from the 4.1667 s asked for. The total must come from what was measured,
  // 4.0 s plus 0.5 s, giving 4500 ms and 225 ml of water at 50 ml/s.
  Finished(4.0f);
  pour::Poll();
  EXPECT_EQ(pour::GetState().m_iState, POUR_SETTLE);
  clock.Advance(1999);
  pour::Poll();
  EXPECT_EQ(slot.starts.size(), 1u);
  clock.Advance(1);
  pour::Poll();
  ASSERT_EQ(slot.starts.size(), 2u);
  EXPECT_NEAR(slot.starts[1].amount, 20.0f / 60, 1e-4);
  EXPECT_EQ(pour::GetState().m_iState, POUR_LAST);
  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  Finished(0.5f);
  pour::Poll();
  EXPECT_TRUE(pour::IsIdle());
  EXPECT_EQ(pour::GetState().m_uElapsed, 4500u);
  EXPECT_NEAR(pour::GetState().m_afVolumes[0], 4.5f * 50, 1e-3);
  EXPECT_EQ(slot.stops, 0);
  EXPECT_EQ(Done(), std::vector<uint32_t>{0});
}

TEST_F(Pour, PortionVariants) {
  // Without settle or top-off a portion is one stage; metered portions go in ounces.
  pourportion single{250, 0, 20};
  ASSERT_TRUE(pour::StartBrandPour(0, 0, &single, 3, false, 0));
  // With no settle time the first stage is already the last, and the top-off of 20 is not poured.
  EXPECT_EQ(pour::GetState().m_iState, POUR_LAST);
  EXPECT_EQ(pour::GetState().m_iSize, 3);
  pour::Reset();
  pourportion metered{100, 1, 10};
  ASSERT_TRUE(pour::StartBrandPour(1, 0, &metered, 0, false, 0));
  EXPECT_EQ(slot.starts.back().flags, POUR_PORTION | POUR_MIXED | POUR_METERED);
  // 100 ml divided by 29.5735 ml per ounce. The top-off of 10 ml is converted in the same way, so
  // both stages use the slot's unit.
  EXPECT_NEAR(slot.starts.back().amount, 3.3814024f, 1e-5);
  EXPECT_NEAR(pour::GetState().m_vPortion.m_fTopoff, 0.33814024f, 1e-6);
  pour::Reset();

  // Refused: no positive pour amount, or no flow factor to turn it into a time.
  size_t starts = slot.starts.size();
  pourportion empty{0, 1, 10};
  EXPECT_FALSE(pour::StartBrandPour(0, 0, &empty, 0, false, 0));
  testsupport::StderrCapture err;
  pourportion lcv{250, 0, 0};
  EXPECT_FALSE(pour::StartBrandPour(3, 0, &lcv, 0, false, 0));
  EXPECT_NE(err.Text().find("no flow factor"), std::string::npos);
  EXPECT_EQ(slot.starts.size(), starts);
  EXPECT_TRUE(pour::StartBrandPour(3, 0, nullptr, 0, false, 0));  // a free pour needs none
}

TEST_F(Pour, ReleaseDuringSettleEndsWithoutTopOff) {
  pourportion portion{250, 2, 20};
  ASSERT_TRUE(pour::StartBrandPour(0, 0, &portion, 0, false, 0));
  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  Finished(4.0f);
  pour::Poll();
  ASSERT_EQ(pour::GetState().m_iState, POUR_SETTLE);
  pour::Release();
  pour::Poll();
  EXPECT_TRUE(pour::IsIdle());
  EXPECT_EQ(slot.starts.size(), 1u);
  EXPECT_EQ(pour::GetState().m_uElapsed, 4000u);
  // A further poll on the finished pour must not send its outcome again.
  pour::Poll();
  EXPECT_EQ(Done(), std::vector<uint32_t>{0});
}

TEST_F(Pour, StopDuringFirstStageGoesToTheLastStage) {
  pourportion portion{250, 2, 20};
  ASSERT_TRUE(pour::StartBrandPour(0, 0, &portion, 0, false, 0));
  slot.state = ctl::SLOT_RUNNING;
  slot.noFlow = true;
  pour::Poll();
  EXPECT_EQ(slot.stops, 1);
  // A stop in the first stage moves the pour straight to the last one, so when the slot goes idle
  // there is no settle and no top-off start.
  EXPECT_EQ(pour::GetState().m_iState, POUR_LAST);
  Finished(1.0f);
  pour::Poll();
  EXPECT_TRUE(pour::IsIdle());
  EXPECT_EQ(slot.starts.size(), 1u);
  EXPECT_EQ(Done(), std::vector<uint32_t>{2});
}

TEST_F(Pour, PurgesAndServiceDispenses) {
  ASSERT_TRUE(pour::PurgeFlavor(0b110));
  // A flavor purge opens a single valve: of bits 1 and 2 the lower one wins, which is valve 6.
  EXPECT_EQ(List(), (std::vector<int32_t>{-1, -1, 6, -1, -1, -1, -1}));
  EXPECT_EQ(pour::GetState().m_iKind, POURKIND_PURGE);
  EXPECT_FALSE(pour::PurgeBrand(0));  // a pour runs
  pour::Reset();
  ASSERT_TRUE(pour::PurgeBrand(1));
  EXPECT_EQ(List(), (std::vector<int32_t>{-1, 1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(slot.starts.back().amount, 0);
  pour::Reset();
  EXPECT_FALSE(pour::PurgeBrand(7));
  EXPECT_FALSE(pour::PurgeFlavor(0));

  struct row {
    int32_t valve;
    bool byAmount;
    bool ok;
    std::vector<int32_t> list;
    uint32_t flags;
    float rate;
  } rows[] = {
      {0, true, true, {3, 0, -1, -1, -1, -1, -1}, POUR_PORTION, 5},
      {1, false, true, {4, 1, -1, -1, -1, -1, -1}, POUR_MIXED, 5},
      {8, true, true, {-1, 8, -1, -1, -1, -1, -1}, POUR_PORTION, 4},  // the service dispense keeps the ratio
      {6, true, true, {2, -1, 6, -1, -1, -1, -1}, POUR_PORTION | POUR_MIXED, 25},
      {5, false, true, {2, -1, 5, -1, -1, -1, -1}, 0, 20},
      {2, true, true, {2, -1, -1, -1, -1, -1, -1}, POUR_PORTION, 1},
      {-1, true, false, {}, 0, 0},
      {31, true, false, {}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.valve);
    size_t n = slot.starts.size();
    // With the second argument true the call only tells whether the dispense is possible; the next
    // line shows that nothing was started. Both calls must agree on the result.
    EXPECT_EQ(pour::DispenseValve(r.valve, true, r.byAmount, 6.0f), r.ok);
    EXPECT_EQ(slot.starts.size(), n);
    EXPECT_EQ(pour::DispenseValve(r.valve, false, r.byAmount, 6.0f), r.ok);
    if (!r.ok) continue;
    ASSERT_EQ(slot.starts.size(), n + 1);
    EXPECT_EQ(slot.starts.back().list, r.list);
    EXPECT_EQ(slot.starts.back().flags, r.flags);
    EXPECT_EQ(slot.starts.back().amount, 6.0f);
    EXPECT_EQ(slot.starts.back().rate, r.rate);
  }
  // Service dispenses go to the slot without becoming a pour, so several can follow each other
  // here without a reset.
  EXPECT_TRUE(pour::IsIdle());
}

}  // namespace

namespace {

// The boards stop answering mid-pour: the pour ends at once (outcome 2, an
// "E: " line), and its one record is written once the controller tells what
// the given-up stage poured: its final amount, else the time measured until
// the give-up; nothing when nothing shows the boards poured it.
TEST_F(Pour, GivenUpPourLeavesOneRecordWithTheBestAmountKnown) {
  // For a timed pour a positive amount replaces the measured 1500 ms, as 6.5 s becomes 6500,
  // because the boards may pour on after the link is lost. A metered amount changes only the
  // volumes and leaves the time at 1500. An amount of 0 counts as unknown. A start that was still
  // pending leaves a record only if an amount proves that it ran.
  struct row {
    const char* name;
    uint32_t brand;  // 0 timed, 1 metered (mixed by ratio 5)
    int32_t state;   // slot 0 when the link fails
    int32_t told;    // what the controller tells afterwards
    float amount;
    const wchar_t* pourtime;  // nullptr: no record
    bool fromTime;
  } rows[] = {
      {"running, final amount read", 0, ctl::SLOT_RUNNING, ctl::GIVENUP_AMOUNT, 6.5f, L"6500", true},
      {"running, amount lost", 0, ctl::SLOT_RUNNING, ctl::GIVENUP_NONE, 0, L"1500", true},
      {"running, amount 0", 0, ctl::SLOT_STOPPING, ctl::GIVENUP_AMOUNT, 0, L"1500", true},
      {"metered, final amount read", 1, ctl::SLOT_RUNNING, ctl::GIVENUP_AMOUNT, 3.0f, L"1500", false},
      {"metered, amount lost", 1, ctl::SLOT_RUNNING, ctl::GIVENUP_NONE, 0, L"1500", true},
      {"start out, the boards ran it", 0, ctl::SLOT_PENDING, ctl::GIVENUP_AMOUNT, 2.0f, L"2000", true},
      {"start out, never ran", 0, ctl::SLOT_PENDING, ctl::GIVENUP_NONE, 0, nullptr, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    pour::Reset();
    datalog::Shutdown();
    sent.Clear();
    testsupport::StderrCapture err;
    ASSERT_TRUE(pour::StartBrandPour(r.brand, 0, nullptr, 0, false, 0));
    GiveUpAfter(r.state, 1500);
    EXPECT_TRUE(pour::IsIdle());
    EXPECT_EQ(Done(), std::vector<uint32_t>{2});
    EXPECT_NE(err.Text().find("; its record's amounts may be short"), std::string::npos) << err.Text();
    pour::Release();
    // Time after the give-up must not count: the rows that fall back on the measured time still
    // expect 1500, not 6500.
    clock.Advance(5000);
    pour::Poll();
    EXPECT_TRUE(Records().empty()) << "waits for the boards";
    slot.recovering = false;
    slot.givenUp = r.told;
    slot.givenUpAmount = r.amount;
    pour::Poll();
    // The second poll shows that the record is written once and not again on later polls.
    pour::Poll();
    std::vector<record> got = Records();
    ASSERT_EQ(got.size(), r.pourtime ? 1u : 0u);
    if (r.pourtime) {
      EXPECT_EQ(got[0].pourtime, r.pourtime);
      EXPECT_EQ(got[0].brandFromTime, r.fromTime);
    }
  }
}

// A record still waiting for the boards when slot 0 is needed again is
// written first, from the time measured; the new pour leaves its own.
TEST_F(Pour, WaitingRecordIsWrittenBeforeTheNextPourStarts) {
  testsupport::StderrCapture err;
  ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
  GiveUpAfter(ctl::SLOT_RUNNING, 1200);
  ASSERT_TRUE(pour::IsIdle());
  slot.recovering = false;
  // The controller's answer is still awaited at this point. The start has to write the old record
  // before it takes the slot, or the two dispenses could no longer be told apart.
  ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].pourtime, L"1200");
  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  pour::Release();
  pour::Poll();
  Finished(2.0f);
  // If the new pour took up this late answer, its record would show 9000 ms or a third record
  // would appear.
  slot.givenUp = ctl::GIVENUP_AMOUNT;  // too late: the record was written
  slot.givenUpAmount = 9.0f;
  pour::Poll();
  pour::Poll();
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[1].pourtime, L"2000");
}

// A stage that ends without an amount from the controller is recorded with
// the time measured, its volumes derived from time, and one "W: " line.
TEST_F(Pour, StageWithoutAnAmountTakesTheMeasuredTime) {
  testsupport::StderrCapture err;
  ASSERT_TRUE(pour::StartBrandPour(1, 0, nullptr, 0, false, 0));
  slot.state = ctl::SLOT_RUNNING;
  pour::Poll();
  clock.Advance(2000);
  pour::Release();
  pour::Poll();
  // The slot goes idle with an amount of 0 that is not a measurement. Taking it at face value
  // would record a pour of no volume.
  slot.hasAmount = false;
  Finished(0);
  pour::Poll();
  ASSERT_TRUE(pour::IsIdle());
  const pourstate& p = pour::GetState();
  EXPECT_EQ(p.m_uElapsed, 2000u);
  EXPECT_NEAR(p.m_afVolumes[1], 2 * 98.57843f, 1e-2);
  // The water valve of this pour has a flow factor of 0, so time alone would give it nothing. Its
  // volume is five times the brand's: 2 s at 98.57843 ml/s is about 197 ml of brand and 986 ml of
  // water.
  EXPECT_NEAR(p.m_afVolumes[0], 5 * 2 * 98.57843f, 1e-1) << "the water by the ratio";
  std::vector<record> got = Records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pourtime, L"2000");
  EXPECT_TRUE(got[0].brandFromTime);
  std::string log = err.Text();
  size_t w = log.find("W: Pour on slot 0: no amount from the controller");
  EXPECT_NE(w, std::string::npos) << log;
  EXPECT_EQ(log.find("W: ", w + 1), std::string::npos) << log;
}

}  // namespace
