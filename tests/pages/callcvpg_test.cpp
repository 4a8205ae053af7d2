// The LCV calibration page: the three values written on each edit end, the
// purge at the entered flow rate, and when Dispense is offered.
#include "pages/callcvpg.h"

#include <gtest/gtest.h>

#include "cmnctl/screenman.h"
#include "pages/calfixture.h"

namespace {

using namespace caltest;

class LcvPage : public MenuFixture {
 protected:
  void Make(pages::pageset& set, myscrnman* sm) override {
    m_page = new callcvpg(sm);
    set.m_apSlots[pages::PAGE_CALLCV] = new pagedefault(m_page);
  }
  void Click(uint32_t id) {
    control::SendMessage(m_page, MSGMODE_BUBBLE, m_page, MSG_CLICK, id, 0);
  }
  void EditDone(cmnctl::numedit& e, uint32_t id, int32_t b) {
    control::SendMessage(&e, MSGMODE_BUBBLE, &e, MSG_EDIT_DONE, id, b);
  }
  callcvpg* m_page = nullptr;
};

TEST_F(LcvPage, Looks) {
  Build();
  Open(pages::PAGE_CALLCV, C1);
  m_h.Frame(2);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/callcvpg.png"));
}

TEST_F(LcvPage, ValuesWrittenOnEachEditEnd) {
  Build();
  Open(pages::PAGE_CALLCV, C1);
  EXPECT_EQ(Title(), "Calibrate C1");
  const char* names[] = {"value", "value2", "value3"};
  for (uint32_t i = 0; i < 3; ++i) {
    cmnctl::numedit& e = m_page->GetValue(i);
    EXPECT_EQ(e.GetPrecision(), 9u);
    e.SetValue(-1.5f - static_cast<float>(i));
    EditDone(e, callcvpg::ID_VALUE0 + i, 1);
    EXPECT_FLOAT_EQ(vCfgSetting.GetValve(C1).GetCalibration(i), -1.5f - static_cast<float>(i));
    EXPECT_EQ(Setting(std::string("/settings/valves/valve[physical='C1']/calibration/") + names[i]),
              std::to_string(-1.5 - i).substr(0, 4));
  }
  // Enter moves the keypad on: value 0, 1, 2, then the timer.
  EditDone(m_page->GetValue(0), callcvpg::ID_VALUE0, 0);
  EXPECT_TRUE(m_page->GetValue(1).HasFocus());
  EditDone(m_page->GetValue(2), callcvpg::ID_VALUE2, 0);
  EXPECT_TRUE(m_page->GetTimer().HasFocus());
  EditDone(m_page->GetTimer(), callcvpg::ID_TIMER, 0);
  EXPECT_FALSE(m_page->GetTimer().HasFocus());
  // A new show reads the stored values back.
  vMenuTemplate.UnwindToLevel(0);
  Open(pages::PAGE_CALLCV, C1);
  EXPECT_FLOAT_EQ(m_page->GetValue(2).GetValue(), -3.5f);
}

TEST_F(LcvPage, PurgeAtTheFlowRateAndDispenseWithWater) {
  Build();
  Open(pages::PAGE_CALLCV, C1);
  const int32_t water = vCfgSetting.GetBrandWaterValve(C1, vCfgSetting.GetValve(C1).GetCarbonation());
  ASSERT_GE(water, 0);
  EXPECT_EQ(m_page->GetWaterValve(), water);
  EXPECT_FLOAT_EQ(m_page->GetFlow().GetMinimum(), 3.0f);
  EXPECT_FLOAT_EQ(m_page->GetFlow().GetMaximum(), 45.0f);
  m_page->OnFrame();
  Click(callcvpg::ID_PURGE);
  m_page->OnFrame();
  // 7.39 ml/s passed on as fluid ounces per second.
  char want[64];
  snprintf(want, sizeof want, "cal 0 m%d 0 4 %g", C1, 7.39f * 0.033814024f);
  EXPECT_EQ(m_ctl->Calls(), want);
  EXPECT_EQ(m_page->GetPurge().GetState(), cmnctl::menubtn::STATE_SELECTED);
  EXPECT_EQ(m_page->GetDispense().GetState(), cmnctl::menubtn::STATE_DISABLED);
  // Stop, then idle once the slot is.
  Click(callcvpg::ID_STOP);
  EXPECT_EQ(m_ctl->calls.back(), "stop 0");
  m_ctl->state[0] = ctl::SLOT_IDLE;
  m_page->OnFrame();
  m_page->OnFrame();
  EXPECT_EQ(m_page->GetPurge().GetState(), cmnctl::menubtn::STATE_NORMAL);
  // Dispense: the brand with its soda for the timer's seconds.
  m_ctl->Clear();
  m_page->GetTimer().SetValue(2.5f);
  Click(callcvpg::ID_DISPENSE);
  m_page->OnFrame();
  snprintf(want, sizeof want, "pour 0 [%d,%d,-1,-1,-1,-1,-1] 12 2.5 %g", water, C1, vCfgSetting.GetValve(C1).GetRatio());
  EXPECT_EQ(m_ctl->Calls(), want);
  EXPECT_EQ(m_page->GetPurge().GetState(), cmnctl::menubtn::STATE_DISABLED);
  // The way back stops the slot.
  m_ctl->Clear();
  control::SendMessage(m_page, MSGMODE_BUBBLE, m_page, MSG_MENU_BACK, 1, 0);
  EXPECT_EQ(m_ctl->Calls(), "stop 0");
  EXPECT_EQ(m_iShown, static_cast<int32_t>(pages::PAGE_SERVICE));
}

TEST_F(LcvPage, WhenDispenseIsOffered) {
  struct row {
    const char* what;
    int32_t valve;
    bool withoutWater;
    bool back;
    bool dispense;
  };
  const row rows[] = {
      {"brand with water", C1, false, false, true},
      {"water valve", W1, false, false, false},
      {"brand without its water", C1, true, true, false},
      {"no valve", -1, false, true, false},
      {"valve without function", N1, false, true, false},
  };
  // One tower for each settings text; the page reads the valve on every show.
  for (bool withoutWater : {false, true}) {
    Build(Settings(!withoutWater));
    // Loading drops the brand of a valve without any water; set it again.
    if (withoutWater) {
      vCfgSetting.GetValve(C1).SetSyrupId(0);
      vCfgSetting.GetValve(C1).SetCarbonation(cfgcarb::CARB);
    }
    for (const row& r : rows) {
      if (r.withoutWater != withoutWater) continue;
      Open(pages::PAGE_CALLCV, r.valve);
      EXPECT_EQ(m_iShown == static_cast<int32_t>(pages::PAGE_SERVICE), r.back) << r.what;
      if (!r.back) {
        EXPECT_EQ(m_page->GetDispense().GetState() != cmnctl::menubtn::STATE_HIDDEN, r.dispense) << r.what;
        // A tap where Dispense would be starts nothing.
        m_page->OnFrame();
        m_ctl->Clear();
        Click(callcvpg::ID_DISPENSE);
        m_page->OnFrame();
        EXPECT_EQ(m_ctl->calls.empty(), !r.dispense) << r.what;
        m_ctl->state[0] = ctl::SLOT_IDLE;
      }
      vMenuTemplate.UnwindToLevel(0);
    }
    if (!withoutWater) {
      // A premix brand has no water to dispense with.
      vCfgSetting.GetValve(C1).SetCarbonation(cfgcarb::PREMIX);
      Open(pages::PAGE_CALLCV, C1);
      EXPECT_EQ(m_page->GetDispense().GetState(), cmnctl::menubtn::STATE_HIDDEN);
    }
    Destroy();
  }
}

}  // namespace
