// The timed-pour panel: what each setup shows, the amounts of timed runs in
// seconds and by volume, held runs following the button, and the flow rate
// reported to the parent only when it changed.
#include "pages/caltimeprsubpg.h"

#include <gtest/gtest.h>

#include <memory>

#include "cmnctl/screenman.h"
#include "pages/calfixture.h"

namespace {

using namespace caltest;

// Drives one panel through messages and frames against a fake controller, whose log of calls and
// settable slot states stand in for the hardware. A test sets the panel up for a module, sends it
// a button message, runs a frame so the request is acted on, compares the logged calls, then marks
// slot 0 idle to let the run end. The panel is built in the constructor body, after the text table
// and calibration it is set up with, and is declared after its screen manager and parent so that
// it is destroyed before them.
class TimedPanel : public ::testing::Test {
 protected:
  TimedPanel() : m_sm(vScreenMetrics, 5), m_parent(nullptr, controlstack::FLAT, {0, 0, 1024, 768}) {
    vTextTable.SetBuiltin(vTextLanguages);
    Calibrate();
    m_panel = std::make_unique<caltimeprsubpg>(&m_sm, 5, &m_parent, 5, rect{396, 60, 568, 648});
  }
  // Delivers a child control's message straight to the panel, with a as the control's id and b as
  // its value. The control itself is bypassed, so a test that needs its state changed must set
  // that separately.
  void Send(int32_t code, uint32_t a, int32_t b = 0) {
    control::SendMessage(m_panel.get(), MSGMODE_BUBBLE, m_panel.get(), code, a, b);
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) m_panel->OnFrame();
  }
  // MSG_EDIT_DONE notices the panel sent its parent.
  int FlowNotices() {
    int n = 0;
    // Send also passes MSG_EDIT_DONE with the panel at both ends, so the target is what singles
    // out a report to the parent.
    for (const testsupport::notice& x : m_notices.Of(MSG_EDIT_DONE, m_panel.get())) n += x.m_pTarget == &m_parent;
    return n;
  }

  testsupport::SampleTower m_tower{kModel, Settings()};
  FakeController m_ctl;
  cmnctl::screenman m_sm;
  controlstack m_parent;
  std::unique_ptr<caltimeprsubpg> m_panel;
  testsupport::noticelog m_notices;
};

TEST_F(TimedPanel, WhatEachSetupShows) {
  caltimeprsubpg& p = *m_panel;
  // The panel's own flow is the water flow divided by the ratio: 74 / 5 = 14.8 ml/s.
  p.SetupWithWater(B1, true, cfgcarb::CARB, 74.0f, 5.0f);
  EXPECT_EQ(Narrow(p.GetLine(0).GetText()), "Carbonated Water: 74.00 ml/s");
  EXPECT_EQ(Narrow(p.GetLine(1).GetText()), "Ratio: 5.00:1");
  EXPECT_EQ(Narrow(p.GetLine(2).GetText()), "Required flow rate: 14.80 ml/s");
  EXPECT_FLOAT_EQ(p.GetFlowRate(), 14.8f);
  EXPECT_TRUE(p.IsFlowLocked());
  EXPECT_FALSE(p.GetFlow().IsVisible());
  EXPECT_EQ(p.GetDispense().GetState(), cmnctl::menubtn::STATE_NORMAL);
  EXPECT_EQ(p.GetTimerUnit().GetOptionCount(), 2u);
  EXPECT_EQ(p.GetModulePosition(), 1u);

  p.SetupFlowRate(W1, false, 77, 74.0f, 0.0f);
  EXPECT_EQ(Narrow(p.GetLine(0).GetText()), "Please specify water flow rate");
  EXPECT_FALSE(p.GetLine(1).IsVisible() || p.GetLine(2).IsVisible());
  EXPECT_TRUE(p.GetFlow().IsVisible() && !p.GetFlow().IsDisabled());
  EXPECT_EQ(Narrow(p.GetFlow().GetText()), "74.00");
  EXPECT_FLOAT_EQ(p.GetFlow().GetMinimum(), 0.1f);
  EXPECT_FLOAT_EQ(p.GetFlow().GetMaximum(), 99.99f);
  EXPECT_EQ(p.GetDispense().GetState(), cmnctl::menubtn::STATE_HIDDEN);
  EXPECT_EQ(p.GetModulePosition(), 0u);

  // Nothing to calibrate: the timer counts seconds only.
  p.GetTimerUnit().SetSelection(1);
  // The volume option was selected just before, so this setup has to drop that option and also
  // move the selection back to seconds.
  p.SetupMessage(B3, false, 81);
  EXPECT_EQ(Narrow(p.GetLine(0).GetText()), "Please select a brand before calibrating");
  EXPECT_EQ(p.GetTimerUnit().GetOptionCount(), 1u);
  EXPECT_EQ(p.GetTimerUnit().GetSelection(), 0u);
  EXPECT_FLOAT_EQ(p.GetFlowRate(), 1.0f);
  // Every setup stops slot 0 first.
  EXPECT_EQ(m_ctl->Calls(), "stop 0; stop 0; stop 0");

  // The timer switch: off hides the timer and turns the buttons to holding.
  Send(MSG_CLICK, caltimeprsubpg::ID_TIMER_SWITCH, 0);
  EXPECT_FALSE(p.GetTimer().IsVisible() || p.GetTimerUnit().IsVisible());
  EXPECT_EQ(Narrow(p.GetPurge().GetText()), "Purge");
  EXPECT_EQ(p.GetStop().GetState(), cmnctl::menubtn::STATE_HIDDEN);
  Send(MSG_CLICK, caltimeprsubpg::ID_TIMER_SWITCH, 1);
  EXPECT_TRUE(p.GetTimer().IsVisible());
  EXPECT_EQ(Narrow(p.GetPurge().GetText()), "Start\r\nPurge");
  EXPECT_EQ(p.GetStop().GetState(), cmnctl::menubtn::STATE_NORMAL);
}

TEST_F(TimedPanel, TimedAmountsInSecondsAndByVolume) {
  caltimeprsubpg& p = *m_panel;
  struct row {
    const char* what;
    uint32_t unit;   // settings' volume unit
    uint32_t timer;  // timer unit option
    uint32_t button;
    const char* call;
  };
  // Volumes become seconds at 29.57353 ml per oz, so 4 oz is 118.294 ml. A purge runs B1 alone:
  // 118.294 / 10 = 11.8294 s. A dispense adds the 50 ml/s of water: 118.294 / 60 = 1.97157 s.
  const row rows[] = {
      {"purge 4 s", 0, 0, caltimeprsubpg::ID_PURGE, "cal 0 m2 0 4 0"},
      {"purge 4.00 oz at 10 ml/s", 1, 1, caltimeprsubpg::ID_PURGE, "cal 0 m2 0 11.8294 0"},
      {"dispense 4 s", 0, 0, caltimeprsubpg::ID_DISPENSE, "pour 0 [1,2,-1,-1,-1,-1,-1] 4 4 5"},
      {"dispense 4.00 oz with 50 ml/s of water", 1, 1, caltimeprsubpg::ID_DISPENSE,
       "pour 0 [1,2,-1,-1,-1,-1,-1] 4 1.97157 5"},
  };
  for (const row& r : rows) {
    vCfgSetting.SetVolumeUnit(r.unit);
    // B1 at ratio 5 on 50 ml/s of soda: 10 ml/s of its own.
    p.SetupWithWater(B1, true, cfgcarb::CARB, 50.0f, 5.0f);
    p.GetTimerUnit().SetSelection(r.timer);
    // SetSelection alone sends the panel nothing here, so the click is delivered as well, before
    // the timer value is set.
    Send(MSG_CLICK, caltimeprsubpg::ID_TIMER_UNIT, static_cast<int32_t>(r.timer));
    p.GetTimer().SetValue(4.0f);
    Frame();
    m_ctl->Clear();
    Send(MSG_CLICK, r.button);
    Frame();
    EXPECT_EQ(m_ctl->Calls(), r.call) << r.what;
    EXPECT_EQ(p.GetRunState(), caltimeprsubpg::RUN_TIMED) << r.what;
    // The run ends only once the slot reads idle, and each row has to finish idle for the next one
    // to start.
    m_ctl->state[0] = ctl::SLOT_IDLE;
    Frame(2);
    EXPECT_EQ(p.GetRunState(), caltimeprsubpg::RUN_IDLE) << r.what;
  }
  // The volume timer's range follows the unit: 0.01 to 100.00 oz.
  EXPECT_EQ(p.GetTimer().GetPrecision(), 2u);
  // Reads what the last row left behind, so that row must keep volume unit 1 and timer option 1.
  EXPECT_FLOAT_EQ(p.GetTimer().GetMaximum(), 100.0f);
}

TEST_F(TimedPanel, TapsDuringARunAreDropped) {
  caltimeprsubpg& p = *m_panel;
  p.SetupWithWater(B1, true, cfgcarb::CARB, 50.0f, 5.0f);
  Frame();
  Send(MSG_CLICK, caltimeprsubpg::ID_PURGE);
  Frame();
  EXPECT_EQ(p.GetPurge().GetState(), cmnctl::menubtn::STATE_SELECTED);
  EXPECT_EQ(p.GetDispense().GetState(), cmnctl::menubtn::STATE_DISABLED);
  // This second tap arrives while the first purge runs. Had it been queued, the frames after the
  // slot goes idle would log another cal call.
  Send(MSG_CLICK, caltimeprsubpg::ID_PURGE);
  m_ctl->state[0] = ctl::SLOT_IDLE;
  m_ctl->Clear();
  Frame(3);
  EXPECT_EQ(m_ctl->Calls(), "");
  EXPECT_EQ(p.GetPurge().GetState(), cmnctl::menubtn::STATE_NORMAL);
  EXPECT_EQ(p.GetDispense().GetState(), cmnctl::menubtn::STATE_NORMAL);
  // Stop ends a timed run.
  Send(MSG_CLICK, caltimeprsubpg::ID_PURGE);
  Frame();
  m_ctl->Clear();
  Send(MSG_CLICK, caltimeprsubpg::ID_STOP);
  // No frame is run after the click: stop reaches the controller at once, unlike a start, which
  // waits for the next frame.
  EXPECT_EQ(m_ctl->Calls(), "stop 0");
}

TEST_F(TimedPanel, HeldRunsFollowTheButton) {
  caltimeprsubpg& p = *m_panel;
  p.SetupWithWater(B1, true, cfgcarb::CARB, 50.0f, 5.0f);
  Send(MSG_CLICK, caltimeprsubpg::ID_TIMER_SWITCH, 0);
  Frame();
  m_ctl->Clear();
  // A press released before the next frame starts nothing.
  Send(MSG_HOLD, caltimeprsubpg::ID_PURGE);
  Send(MSG_HOLD_END, caltimeprsubpg::ID_PURGE);
  Frame(2);
  EXPECT_EQ(m_ctl->Calls(), "");
  // Held purge: starts on the next frame, stops on release.
  Send(MSG_HOLD, caltimeprsubpg::ID_PURGE);
  Frame();
  // A held run passes amount 0 because the release ends it, not a time. The purge names only
  // module 2, B1's own, while the dispense below also names module 1 in the first position.
  EXPECT_EQ(m_ctl->Calls(), "disp 0 [-1,2,-1,-1,-1,-1,-1] 0 0 0");
  m_ctl->state[0] = ctl::SLOT_RUNNING;
  // Further frames with the button still held must not start the run again; the exact call list
  // after the release checks this.
  Frame(3);
  EXPECT_EQ(p.GetRunState(), caltimeprsubpg::RUN_HELD);
  Send(MSG_HOLD_END, caltimeprsubpg::ID_PURGE);
  Frame();
  EXPECT_EQ(m_ctl->Calls(), "disp 0 [-1,2,-1,-1,-1,-1,-1] 0 0 0; stop 0");
  m_ctl->state[0] = ctl::SLOT_IDLE;
  Frame(2);
  EXPECT_EQ(p.GetRunState(), caltimeprsubpg::RUN_IDLE);
  // Held dispense that the controller ends by itself.
  m_ctl->Clear();
  Send(MSG_HOLD, caltimeprsubpg::ID_DISPENSE);
  Frame();
  EXPECT_EQ(m_ctl->Calls(), "pour 0 [1,2,-1,-1,-1,-1,-1] 0 0 5");
  // No MSG_HOLD_END is sent, so the button still counts as held. The request must be cleared
  // anyway, or the next frame would pour again; the unchanged call list also shows that no stop is
  // sent.
  m_ctl->state[0] = ctl::SLOT_IDLE;
  Frame(2);
  EXPECT_EQ(p.GetRunState(), caltimeprsubpg::RUN_IDLE);
  EXPECT_EQ(p.GetRequest(), caltimeprsubpg::REQ_NONE);
  EXPECT_EQ(m_ctl->Calls(), "pour 0 [1,2,-1,-1,-1,-1,-1] 0 0 5");
}

TEST_F(TimedPanel, FlowRateToldOnlyWhenItChanged) {
  struct row {
    uint32_t unit;
    float flow;
  };
  // In US units 10 ml/s shows as 0.338 oz/s, which is not 10 ml/s again.
  for (const row& r : {row{0, 74.0f}, row{1, 10.0f}}) {
    vCfgSetting.SetVolumeUnit(r.unit);
    m_panel->SetupFlowRate(W1, false, 77, r.flow, 0.0f);
    // Drops whatever the setup itself sent, so the counts below cover edits only.
    m_notices.Clear();
    // The field was not edited. Taking its rounded text as the new rate would turn 10 ml/s into
    // 0.338 * 29.57353 = 9.996 ml/s and report a false change.
    Send(MSG_EDIT_DONE, caltimeprsubpg::ID_FLOW, 1);
    m_panel->Stop();
    EXPECT_EQ(FlowNotices(), 0) << r.unit;
    EXPECT_FLOAT_EQ(m_panel->GetFlowRate(), r.flow) << r.unit;
    m_panel->GetFlow().SetValue(r.unit ? 2.0f : 80.0f);
    Send(MSG_EDIT_DONE, caltimeprsubpg::ID_FLOW, 0);
    EXPECT_EQ(FlowNotices(), 1) << r.unit;
    // An edited value is converted back to ml/s: 2 oz/s becomes 59.147.
    EXPECT_FLOAT_EQ(m_panel->GetFlowRate(), r.unit ? 2.0f * 29.57353f : 80.0f) << r.unit;
    // Enter moves on to the timer.
    EXPECT_TRUE(m_panel->GetTimer().HasFocus()) << r.unit;
    // The same value confirmed again is compared with the rate just stored, so the count stays at
    // 1.
    Send(MSG_EDIT_DONE, caltimeprsubpg::ID_FLOW, 0);
    EXPECT_EQ(FlowNotices(), 1) << r.unit;
  }
}

}  // namespace
