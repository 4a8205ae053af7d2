// The calibration page over a tower with every kind of valve: the method and
// panel chosen for each valve, the flow-meter switch behind the controller's
// capability, what is written into the valve records, and the way back.
#include "pages/calpg.h"

#include <gtest/gtest.h>

#include "cfgmodel.h"
#include "pages/calpgclasses.h"
#include "pages/calfixture.h"

namespace {

using namespace caltest;

struct choice;

class CalPage : public MenuFixture {
 public:
  void Make(pages::pageset& set, myscrnman* sm) override {
    m_page = new calpg(sm);
    set.m_apSlots[pages::PAGE_CAL] = m_page;
  }
  calpg* m_page = nullptr;
};

TEST_F(CalPage, WaterValveLooks) {
  Build();
  Open(pages::PAGE_CAL, W1);
  m_h.Frame(2);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/calpg_water.png"));
}

TEST_F(CalPage, LvvValveLooks) {
  Build();
  Open(pages::PAGE_CAL, L2);
  m_h.Frame(2);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/calpg_lvv.png"));
}

struct choice {
  const char* what;
  int32_t valve;
  bool withoutWater;
  bool caps;
  bool back;  // the menu goes back at once
  uint32_t kind;
  bool store;
  bool method;        // the flow-meter switch shows
  const char* shows;  // the timed panel's first line, or the measured pourer
};

// Opens the page on the row's valve and checks what it chose.
void CheckChoice(CalPage& t, const choice& r) {
  t.m_ctl->caps = r.caps;
  t.Open(pages::PAGE_CAL, r.valve);
  if (r.back) {
    EXPECT_EQ(t.m_iShown, static_cast<int32_t>(pages::PAGE_SERVICE)) << r.what;
    EXPECT_EQ(vMenuTemplate.GetDepth(), 1u) << r.what;
    return;
  }
  calpg& page = *t.m_page;
  EXPECT_EQ(vMenuTemplate.GetDepth(), 2u) << r.what;
  EXPECT_EQ(t.Title(), "Calibrate " + Narrow(vCfgModel.GetValve(static_cast<uint32_t>(r.valve)).m_vPhysical)) << r.what;
  EXPECT_EQ(page.GetKind(), r.kind) << r.what;
  EXPECT_EQ(page.GetStoreFlag(), r.store) << r.what;
  EXPECT_EQ(page.GetMethod().IsVisible() != 0, r.method) << r.what;
  const bool timed = r.kind == calpg::KIND_TIMED;
  EXPECT_EQ(page.GetTimed().IsVisible() != 0, timed) << r.what;
  EXPECT_EQ(page.GetMeasured().IsVisible() != 0, !timed) << r.what;
  if (timed) {
    EXPECT_EQ(Narrow(page.GetTimed().GetLine(0).GetText()), r.shows) << r.what;
  } else {
    EXPECT_NE(Narrow(page.GetMeasured().GetCurrentValue().GetText()).find(r.shows), std::string::npos) << r.what;
    EXPECT_EQ(page.GetMeasured().GetPourer(),
              r.valve == L1 ? static_cast<calmeasprsubpg::pourer*>(&vVvwmPourer) : &vVvsmPourer)
        << r.what;
  }
  if (r.method) {
    EXPECT_EQ(page.GetMeasured().GetPourer(), &vFcvfmPourer) << r.what;
    EXPECT_EQ(vFcvfmPourer.m_iModule, r.valve) << r.what;
    EXPECT_EQ(vFcvfmPourer.m_iFlowmeter, vCfgModel.GetValve(static_cast<uint32_t>(r.valve)).m_iFlowmeter) << r.what;
  }
}

TEST_F(CalPage, MethodChosenForEachValve) {
  const choice rows[] = {
      {"FCV water with meter", W1, false, true, false, calpg::KIND_TIMED, true, true, "Please specify water flow rate"},
      {"FCV water, controller without meters", W1, false, false, false, calpg::KIND_TIMED, true, false,
       "Please specify water flow rate"},
      {"premix brand", B2, false, true, false, calpg::KIND_TIMED, true, false, "Please specify premix flow rate"},
      {"brand with water", B1, false, true, false, calpg::KIND_TIMED, false, true, "Carbonated Water: 50.00 ml/s"},
      {"brand without water", B1, true, true, true, 0, false, false, ""},
      {"brand not chosen", B3, false, true, false, calpg::KIND_TIMED, false, false,
       "Please select a brand before calibrating"},
      {"flavor with still water", F1, false, true, false, calpg::KIND_TIMED, false, false, "Still Water: 74.00 ml/s"},
      {"flavor without still water", F1, true, true, true, 0, false, false, ""},
      {"flavor not chosen", F2, false, true, false, calpg::KIND_TIMED, false, false,
       "Please select a flavor before calibrating"},
      {"LVV water", L1, false, true, false, calpg::KIND_LVV, true, false, "CPO"},
      {"LVV brand", L2, false, true, false, calpg::KIND_LVV, true, false, "OPP"},
      {"LCV", C1, false, true, true, 0, false, false, ""},
      {"none", N1, false, true, true, 0, false, false, ""},
      {"no valve", -1, false, true, true, 0, false, false, ""},
  };
  // One tower for each settings text; the page reads the valve on every show.
  for (bool withoutWater : {false, true}) {
    Build(Settings(!withoutWater));
    // Loading drops the brand of a valve without any water; a brand whose
    // water valve went missing is set up here.
    if (withoutWater) {
      vCfgSetting.GetValve(B1).SetSyrupId(0);
      vCfgSetting.GetValve(B1).SetCarbonation(cfgcarb::CARB);
    }
    for (const choice& r : rows) {
      if (r.withoutWater != withoutWater) continue;
      CheckChoice(*this, r);
      vMenuTemplate.UnwindToLevel(0);
    }
    Destroy();
  }
}

// The calibration element of a valve in the settings document.
std::string Cal(CalPage& t, const char* physical, const char* element) {
  return t.Setting(std::string("/settings/valves/valve[physical='") + physical + "']/calibration/" + element);
}

void Click(control& source, uint32_t id, int32_t b = 0) {
  control::SendMessage(&source, MSGMODE_BUBBLE, &source, MSG_CLICK, id, b);
}

// A measured test pour counting this much, with this volume entered.
void MeasuredPour(CalPage& t, float counts, float ml) {
  calmeasprsubpg& m = t.m_page->GetMeasured();
  Click(m.GetStart(), calmeasprsubpg::ID_START);
  m.OnFrame();
  t.m_ctl->state[0] = t.m_ctl->state[3] = ctl::SLOT_IDLE;
  t.m_ctl->amount[0] = t.m_ctl->amount[3] = counts;
  m.OnFrame();
  m.GetVolume().SetValue(ml);
  control::SendMessage(&m.GetVolume(), MSGMODE_BUBBLE, &m.GetVolume(), MSG_EDIT_DONE, calmeasprsubpg::ID_VOLUME, 0);
  Click(m.GetSet(), calmeasprsubpg::ID_SET);
}

TEST_F(CalPage, ValuesWrittenIntoTheValveRecord) {
  Build();
  // Water valve: each committed flow rate is calibration value 0.
  Open(pages::PAGE_CAL, W1);
  caltimeprsubpg& timed = m_page->GetTimed();
  timed.GetFlow().SetValue(80.5f);
  control::SendMessage(&timed.GetFlow(), MSGMODE_BUBBLE, &timed.GetFlow(), MSG_EDIT_DONE, caltimeprsubpg::ID_FLOW, 1);
  EXPECT_EQ(Cal(*this, "W1", "value"), "80.5");
  EXPECT_FLOAT_EQ(vCfgSetting.GetValve(W1).GetCalibration(0), 80.5f);
  // A pending edit is committed on the way back, before storing ends.
  timed.GetFlow().SetValue(81.25f);
  control::SendMessage(&m_page->GetStack(), MSGMODE_BUBBLE, &m_page->GetStack(), MSG_MENU_BACK, 1, 0);
  EXPECT_EQ(Cal(*this, "W1", "value"), "81.25");
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  vMenuTemplate.UnwindToLevel(0);

  // Water valve, flow-meter method: the meter's factor is stored apart.
  Open(pages::PAGE_CAL, W1);
  Click(m_page->GetMethod(), calpg::ID_METHOD, 1);
  EXPECT_EQ(m_page->GetKind(), calpg::KIND_FLOWMETER);
  EXPECT_TRUE(m_page->GetMeasured().IsVisible() && !m_page->GetTimed().IsVisible());
  MeasuredPour(*this, 600.0f, 6.0f);
  EXPECT_EQ(Cal(*this, "W1", "flowmeter"), "100");
  EXPECT_EQ(Cal(*this, "W1", "value"), "81.25");
  vMenuTemplate.UnwindToLevel(0);

  // Brand valve with water: no flow rate of its own, but the flow-meter
  // factor it measures is stored.
  Open(pages::PAGE_CAL, B1);
  const std::string before = Cal(*this, "B1", "value");
  Click(m_page->GetMethod(), calpg::ID_METHOD, 1);
  MeasuredPour(*this, 450.0f, 5.0f);
  EXPECT_EQ(Cal(*this, "B1", "flowmeter"), "90");
  EXPECT_FLOAT_EQ(vCfgSetting.GetValve(B1).GetFlowmeterCalibration(), 90.0f);
  EXPECT_EQ(Cal(*this, "B1", "value"), before);
  vMenuTemplate.UnwindToLevel(0);

  // Volumetric valve: the factor is calibration value 0.
  Open(pages::PAGE_CAL, L1);
  MeasuredPour(*this, 400.0f, 33.0f);
  EXPECT_EQ(Cal(*this, "L1", "value"), "358.467");
}

TEST_F(CalPage, MethodSwitchAndTheWayBack) {
  Build();
  Open(pages::PAGE_CAL, B1);
  m_ctl->Clear();
  // The same option does nothing.
  Click(m_page->GetMethod(), calpg::ID_METHOD, 0);
  EXPECT_EQ(m_ctl->Calls(), "");
  // Leaving the timed method stops it.
  Click(m_page->GetMethod(), calpg::ID_METHOD, 1);
  EXPECT_EQ(m_ctl->Calls(), "stop 0");
  // A flow-meter test pour keeps running when the switch goes back.
  m_ctl->Clear();
  Click(m_page->GetMeasured().GetStart(), calmeasprsubpg::ID_START);
  Click(m_page->GetMethod(), calpg::ID_METHOD, 0);
  EXPECT_EQ(m_ctl->Calls(), "mon 0 m1 3 0 1 1 1; cal 0 m2 0 6 0");
  EXPECT_TRUE(m_page->GetTimed().IsVisible() && !m_page->GetMeasured().IsVisible());
  // The way back stops the running panel and the test pour.
  m_ctl->Clear();
  control::SendMessage(&m_page->GetStack(), MSGMODE_BUBBLE, &m_page->GetStack(), MSG_MENU_BACK, 1, 0);
  EXPECT_EQ(m_ctl->Calls(), "stop 0; stop 0; stop 3");
  EXPECT_EQ(m_iShown, static_cast<int32_t>(pages::PAGE_SERVICE));
  EXPECT_FALSE(m_page->GetStoreFlag());

  // A volumetric valve's way back stops its test pour.
  Open(pages::PAGE_CAL, L2);
  Click(m_page->GetMeasured().GetStart(), calmeasprsubpg::ID_START);
  m_ctl->Clear();
  control::SendMessage(&m_page->GetStack(), MSGMODE_BUBBLE, &m_page->GetStack(), MSG_MENU_BACK, 1, 0);
  EXPECT_EQ(m_ctl->Calls(), "stop 0");
}

}  // namespace
