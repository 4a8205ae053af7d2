// The measured-pour panel: the dialogue from the test pour to Set
// Calibration, the unit conversion of the entered volume, the judgement
// icons and the legend.
#include "pages/calmeasprsubpg.h"

#include <gtest/gtest.h>

#include <memory>

#include "cmnctl/screenman.h"
#include "images.h"
#include "pages/calfixture.h"
#include "pages/calpgclasses.h"

namespace {

using namespace caltest;

// Drives one panel directly, without the page or menu around it. A test calls Setup, starts a
// pour, sets the fake controller's slot count and state by hand, and calls OnFrame so the panel
// notices. Each test gets its own panel and controller, but the pourers are globals, so they are
// assigned afresh before use.
class MeasuredPanel : public ::testing::Test {
 protected:
  MeasuredPanel() : m_sm(vScreenMetrics, 5), m_parent(nullptr, controlstack::FLAT, {0, 0, 1024, 768}) {
    vTextTable.SetBuiltin(vTextLanguages);
    m_panel = std::make_unique<calmeasprsubpg>(&m_sm, 5, &m_parent, 6, rect{396, 60, 568, 648});
    vVvwmPourer = calpgclasses::vvwmpourer();
    // The module number comes back as m7 in the controller's call log, which shows that the panel
    // poured through this pourer.
    vVvwmPourer.m_iModule = 7;
  }
  // The click goes to the panel itself, not through the button, so a disabled Start cannot swallow
  // it. Ignoring a tap at the wrong time has to be the panel's own doing.
  void Click(uint32_t id) {
    control::SendMessage(m_panel.get(), MSGMODE_BUBBLE, m_panel.get(), MSG_CLICK, id, 0);
  }
  // The technician types the volume and presses Enter.
  void Enter(float volume) {
    m_panel->GetVolume().SetValue(volume);
    control::SendMessage(&m_panel->GetVolume(), MSGMODE_BUBBLE, &m_panel->GetVolume(), MSG_EDIT_DONE,
                         calmeasprsubpg::ID_VOLUME, 0);
  }
  // A test pour that counts this much.
  void Pour(float counts) {
    Click(calmeasprsubpg::ID_START);
    // This frame runs before the slot is set idle. The count must be in place before the next
    // frame, because that is the one where the panel sees the idle slot and judges the pour.
    m_panel->OnFrame();
    m_ctl->amount[0] = counts;
    m_ctl->state[0] = ctl::SLOT_IDLE;
    m_panel->OnFrame();
  }
  int SetNotices() {
    int n = 0;
    // Id 6 is the one given to the panel in the constructor, so this counts the panel's own
    // notices to its parent.
    for (const testsupport::notice& x : m_notices.Of(MSG_EDIT_DONE, m_panel.get())) n += x.m_uA == 6 && x.m_iB == 0;
    return n;
  }
  bool Shown(control& c) { return c.IsVisible() != 0; }
  uint32_t State(cmnctl::menubtn& b) { return b.GetState(); }

  testsupport::SampleTower m_tower{kModel, Settings()};
  FakeController m_ctl;
  cmnctl::screenman m_sm;
  controlstack m_parent;
  // Declared after the screen manager and the parent whose addresses it receives, so it is
  // destroyed before them.
  std::unique_ptr<calmeasprsubpg> m_panel;
  testsupport::noticelog m_notices;
};

TEST_F(MeasuredPanel, FromTestPourToSetCalibration) {
  calmeasprsubpg& p = *m_panel;
  p.Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  // Idle.
  EXPECT_EQ(State(p.GetStart()), cmnctl::menubtn::STATE_NORMAL);
  EXPECT_FALSE(Shown(p.GetMessage()) || Shown(p.GetVolume()) || Shown(p.GetVolumeCaption()) || Shown(p.GetNewValue()));
  EXPECT_EQ(State(p.GetSet()), cmnctl::menubtn::STATE_HIDDEN);
  EXPECT_EQ(Narrow(p.GetCurrentValue().GetText()), "358.0 CPO");
  EXPECT_TRUE(Shown(p.GetCurrentIcon()));
  EXPECT_EQ(p.GetCurrentIcon().GetImageId(), static_cast<uint32_t>(IMG_MENU_SYM_UP_G));
  EXPECT_EQ(Narrow(p.GetLegend(0).GetText()), "Normal value (~358.0)");
  EXPECT_EQ(Narrow(p.GetLegend(1).GetText()), "Unexpected value");
  EXPECT_TRUE(Shown(p.GetLegendCaption()) && Shown(p.GetLegend(1)) && Shown(p.GetLegendIcon(1)));
  // The CPO table fills two of the three legend rows; the spare row has to stay hidden.
  EXPECT_FALSE(Shown(p.GetLegend(2)) || Shown(p.GetLegendIcon(2)));

  // Pouring: Start disabled, a second tap ignored.
  Click(calmeasprsubpg::ID_START);
  Click(calmeasprsubpg::ID_START);
  // Two taps, yet a single cal call: the second must not restart the pour or queue another.
  EXPECT_EQ(m_ctl->Calls(), "cal 0 m7 0 6 0");
  EXPECT_EQ(State(p.GetStart()), cmnctl::menubtn::STATE_DISABLED);
  p.OnFrame();
  EXPECT_TRUE(p.IsPouring());

  // Asking: the volume edit comes up focused at 0.
  m_ctl->amount[0] = 400.0f;
  m_ctl->state[0] = ctl::SLOT_IDLE;
  p.OnFrame();
  EXPECT_FALSE(p.IsPouring());
  EXPECT_EQ(State(p.GetStart()), cmnctl::menubtn::STATE_NORMAL);
  EXPECT_TRUE(Shown(p.GetVolume()) && Shown(p.GetVolumeCaption()) && Shown(p.GetVolumeUnit()));
  EXPECT_TRUE(p.GetVolume().HasFocus());
  EXPECT_EQ(p.GetVolume().GetValue(), 0.0f);
  EXPECT_EQ(Narrow(p.GetVolumeUnit().GetText()), "ml");

  // Result: a factor outside the normal range gets the catch-all icon; a
  // second volume replaces it; nothing reaches the parent yet.
  Enter(1000.0f);
  EXPECT_FALSE(p.GetVolume().HasFocus());
  // 400 counts over 1000 ml, which is 33.81 fluid ounces, gives 11.8 counts per ounce, far from
  // the expected 358.
  EXPECT_EQ(Narrow(p.GetNewValue().GetText()), "11.8 CPO");
  EXPECT_EQ(p.GetNewIcon().GetImageId(), static_cast<uint32_t>(IMG_MENU_SYM_EX_R));
  EXPECT_EQ(State(p.GetSet()), cmnctl::menubtn::STATE_NORMAL);
  Enter(33.0f);
  // 33 ml is about 1.116 fluid ounces, so 400 counts give about 358.47, close enough to 358 for
  // the normal icon.
  EXPECT_FLOAT_EQ(p.GetNewFactor(), 400.0f / (33.0f * 0.033814024f));
  EXPECT_EQ(Narrow(p.GetNewValue().GetText()), "358.5 CPO");
  EXPECT_EQ(p.GetNewIcon().GetImageId(), static_cast<uint32_t>(IMG_MENU_SYM_UP_G));
  EXPECT_EQ(SetNotices(), 0);
  // Until Set is tapped the result is only a proposal, and the current factor stays as Setup gave
  // it.
  EXPECT_FLOAT_EQ(p.GetFactor(), 358.0f);

  // Set: the current value takes it, the result goes, the parent is told.
  Click(calmeasprsubpg::ID_SET);
  EXPECT_EQ(SetNotices(), 1);
  EXPECT_FLOAT_EQ(p.GetFactor(), p.GetNewFactor());
  EXPECT_EQ(Narrow(p.GetCurrentValue().GetText()), "358.5 CPO");
  EXPECT_FALSE(Shown(p.GetVolume()) || Shown(p.GetNewValue()) || Shown(p.GetNewIcon()));
  EXPECT_EQ(State(p.GetSet()), cmnctl::menubtn::STATE_HIDDEN);
}

TEST_F(MeasuredPanel, VolumeUnitsAndLimits) {
  struct row {
    uint32_t unit;
    uint32_t decimals;
    float max;
    float entered;
    float ml;
  };
  // Both rows describe nearly the same volume. The factor is per ounce whichever unit is entered:
  // 59.1 ml gives about 200.2 and 2 oz gives 200. The unit is set before Setup, which adapts the
  // edit's precision, maximum and caption to it.
  for (const row& r : {row{0, 1, 9999.9f, 59.1f, 59.1f}, row{1, 2, 999.99f, 2.0f, 59.14706f}}) {
    vCfgSetting.SetVolumeUnit(r.unit);
    m_panel->Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
    EXPECT_EQ(m_panel->GetVolume().GetPrecision(), r.decimals);
    EXPECT_FLOAT_EQ(m_panel->GetVolume().GetMaximum(), r.max);
    EXPECT_EQ(Narrow(m_panel->GetVolumeUnit().GetText()), r.unit ? "oz" : "ml");
    Pour(400.0f);
    Enter(r.entered);
    EXPECT_FLOAT_EQ(m_panel->GetNewFactor(), 400.0f / (r.ml * 0.033814024f)) << r.unit;
  }
}

TEST_F(MeasuredPanel, VolumeOfZeroHidesTheResult) {
  m_panel->Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  Pour(400.0f);
  Enter(33.0f);
  ASSERT_TRUE(Shown(m_panel->GetNewValue()));
  // The factor is counts divided by volume, so zero has no result. The earlier one must go too, or
  // Set could still store a factor that no longer matches the entry.
  Enter(0.0f);
  EXPECT_FALSE(Shown(m_panel->GetNewValue()) || Shown(m_panel->GetNewIcon()));
  EXPECT_EQ(State(m_panel->GetSet()), cmnctl::menubtn::STATE_HIDDEN);
  EXPECT_FLOAT_EQ(m_panel->GetFactor(), 358.0f);
}

TEST_F(MeasuredPanel, NoFlowShowsTheMessageAndAsksNothing) {
  m_panel->Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  // A few counts are not enough: 5 is treated as no flow, so no volume is asked for and no factor
  // can come of it.
  Pour(5.0f);
  EXPECT_TRUE(Shown(m_panel->GetMessage()));
  EXPECT_EQ(Narrow(m_panel->GetMessage().GetText()), "No water flow detected.");
  EXPECT_FALSE(Shown(m_panel->GetVolume()) || m_panel->GetVolume().HasFocus());
  // A new test pour hides the message again.
  Click(calmeasprsubpg::ID_START);
  EXPECT_FALSE(Shown(m_panel->GetMessage()));
}

TEST_F(MeasuredPanel, TableWithoutEntriesShowsNoLegendOrIcons) {
  vFcvfmPourer = calpgclasses::fcvfmpourer();
  vFcvfmPourer.m_iModule = 2;
  vFcvfmPourer.m_iFlowmeter = 1;
  // After a table with entries, so what it showed has to go.
  m_panel->Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  m_panel->Setup(&vFcvfmPourer, &vCalRangesCml, 98.5f);
  EXPECT_FALSE(Shown(m_panel->GetLegendCaption()) || Shown(m_panel->GetCurrentIcon()));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(Shown(m_panel->GetLegend(i)) || Shown(m_panel->GetLegendIcon(i)));
  EXPECT_EQ(Narrow(m_panel->GetCurrentValue().GetText()), "98.50 C/ml");
  Click(calmeasprsubpg::ID_START);
  // This pourer uses two slots, 0 for the pour and 3 for the flow meter. Both go idle here, and
  // the count is taken from slot 3.
  m_ctl->state[0] = m_ctl->state[3] = ctl::SLOT_IDLE;
  m_ctl->amount[3] = 600.0f;
  m_panel->OnFrame();
  Enter(6.0f);
  // This factor is per millilitre, so no ounce conversion applies: 600 counts over 6 ml is 100.
  EXPECT_EQ(Narrow(m_panel->GetNewValue().GetText()), "100.00 C/ml");
  EXPECT_FALSE(Shown(m_panel->GetNewIcon()));
}

// Stop drops the pourer: the panel polls nothing and starts nothing until
// the next Setup.
TEST_F(MeasuredPanel, StopLeavesThePanelInert) {
  m_panel->Setup(&vVvwmPourer, &vCalRangesCpo, 358.0f);
  Click(calmeasprsubpg::ID_START);
  // Stopping in mid-pour must also stop the controller's slot, hence the stop 0 after the cal
  // call.
  m_panel->Stop();
  EXPECT_EQ(m_ctl->Calls(), "cal 0 m7 0 6 0; stop 0");
  // Emptying the log leaves only what the panel does after Stop for the last check.
  m_ctl->Clear();
  m_panel->OnFrame();
  Click(calmeasprsubpg::ID_START);
  EXPECT_EQ(m_ctl->Calls(), "");
}

}  // namespace
