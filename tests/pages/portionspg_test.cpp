// The Portions page over the sample's portions (s 250/0/0, m 350/2/20,
// l 500/3/30, x 730/3/40 disabled): which row is active and owns the keypad,
// Enter walking the steps and the sizes, the cut rules, the volume unit shown
// and stored, the Disable key and a tap that switches a size on again.
#include "pages/portionspg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "images.h"
#include "msgcodes.h"
#include "support/editfixture.h"
#include "support/pngread.h"
#include "support/sampletower.h"

namespace {

class PortionsPage : public testsupport::EditFixture {
 protected:
  void Build() {
    m_page_ = std::make_unique<portionspg>(&m_man);
    m_page_->SetParent(&m_page);
    Show();
  }
  void Show() {
    m_page_->OnMessage(nullptr, MSG_SHOW, 0, 0);
    m_h.Frame();
  }
  portionpgsub& Row(uint32_t s) { return m_page_->GetRow(s); }
  cmnctl::numedit& Field(uint32_t s, uint32_t k) { return Row(s).GetField(k); }
  bool HasDisableKey() {
    for (uint32_t i = 0; i < m_man.GetKeyCount(); ++i)
      if (m_man.GetKey(i)->uCode == portionpgsub::DISABLE_KEY) return true;
    return false;
  }
  // Clear, the keys, Enter, as a technician retypes a value.
  void Type(const std::string& keys) {
    Key("Clear");
    for (char c : keys) Key(std::string(1, c));
    Key("Enter");
  }
  void PressDisable() {
    for (uint32_t i = 0; i < m_man.GetKeyCount(); ++i)
      if (m_man.GetKey(i)->uCode == portionpgsub::DISABLE_KEY) return m_man.PressKey(i);
    ADD_FAILURE() << "no Disable key";
  }
  uint32_t Active() {
    for (uint32_t s = 0; s < 4; ++s)
      if (Row(s).IsActive()) return s;
    return 4;
  }
  void TearDown() override {
    if (m_page_) m_page_->SetParent(nullptr);
    m_page_.reset();
  }

  testsupport::SampleTower m_tower;
  std::unique_ptr<portionspg> m_page_;
};

TEST_F(PortionsPage, ShowActivatesTheFirstEnabledSizeWithItsPourFocused) {
  vCfgSetting.SetPortionEnabled(0, false);
  vCfgSetting.SetPortionEnabled(1, false);
  Build();
  EXPECT_EQ(Active(), 2u);
  EXPECT_EQ(m_man.GetFocus(), &Field(2, 0));
  EXPECT_TRUE(HasDisableKey());
  // Disabled rows show their fields disabled; x is the sample's disabled size.
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(Field(0, k).IsDisabled()) << k;
    EXPECT_TRUE(Field(3, k).IsDisabled()) << k;
    EXPECT_FALSE(Field(2, k).IsDisabled()) << k;
  }
}

TEST_F(PortionsPage, EnterWalksTheStepsAndTheCutRulesDisableWhatFollowsNoAmount) {
  Build();
  ASSERT_EQ(Active(), 0u);
  // s settles 0 s: its top-off is cut.
  EXPECT_FALSE(Field(0, 1).IsDisabled());
  EXPECT_TRUE(Field(0, 2).IsDisabled());
  // A settle typed: top-off opens and Enter moves there; above 30 s is stored as 30.
  m_man.SetFocus(&Field(0, 1));
  Type("45");
  EXPECT_EQ(vCfgSetting.GetPortion(0).m_fSettle, 30.0f);
  EXPECT_FALSE(Field(0, 2).IsDisabled());
  EXPECT_EQ(m_man.GetFocus(), &Field(0, 2));
  Type("12");
  EXPECT_EQ(vCfgSetting.GetPortion(0).m_fTopoff, 12.0f);
  EXPECT_EQ(Active(), 1u);  // Enter on the top-off: the next size
  EXPECT_EQ(m_man.GetFocus(), &Field(1, 0));
  // A pour below 0.5 ml is none: stored 0, settle and top-off cut, on to l.
  Type("0.3");
  EXPECT_EQ(vCfgSetting.GetPortion(1).m_fPour, 0.0f);
  EXPECT_TRUE(Field(1, 1).IsDisabled());
  EXPECT_TRUE(Field(1, 2).IsDisabled());
  EXPECT_EQ(Active(), 2u);
  // Focus lost stores the value but moves nothing.
  Key("Clear");
  Key("7");
  m_man.SetFocus(&Field(2, 2));
  EXPECT_EQ(vCfgSetting.GetPortion(2).m_fPour, 7.0f);
  EXPECT_EQ(Active(), 2u);
}

TEST_F(PortionsPage, TheVolumeUnitIsShownAndStored) {
  vCfgSetting.SetVolumeUnit(1);
  vCfgSetting.SetPortionStep(0, 0, 296.0f);
  Build();
  EXPECT_EQ(testsupport::TextOf(Field(0, 0).GetText()), "10.01");
  EXPECT_EQ(testsupport::TextOf(Field(0, 1).GetText()), "0.0");  // seconds keep one decimal
  Type("10");
  EXPECT_NEAR(vCfgSetting.GetPortion(0).m_fPour, 295.7353f, 0.001f);
  widestr stored;
  ASSERT_TRUE(vCfgSetting.GetDocument()->GetString("/settings/portions/s/pour", stored));
  EXPECT_EQ(std::wstring(stored.GetText()).substr(0, 6), L"295.73");
  // Back to metric: the next show has whole millilitres with one decimal.
  vCfgSetting.SetVolumeUnit(0);
  Show();
  EXPECT_EQ(testsupport::TextOf(Field(0, 0).GetText()), "295.7");
}

TEST_F(PortionsPage, DisableMovesOnWrappingAndATapSwitchesASizeOnAgain) {
  Build();
  // l disabled: x is disabled already, so the activity wraps to s.
  m_man.SetFocus(&Field(2, 0));
  control::SendMessage(&Row(2), MSGMODE_BUBBLE, &Row(2), MSG_CLICK, 0, 0);
  ASSERT_EQ(Active(), 2u);
  PressDisable();
  EXPECT_FALSE(vCfgSetting.IsPortionEnabled(2));
  EXPECT_EQ(Active(), 0u);
  widestr none;
  EXPECT_TRUE(vCfgSetting.GetDocument()->GetString("/settings/portions/l/disabled", none));
  // The last sizes switched off: no row active, no Disable key.
  PressDisable();
  PressDisable();
  EXPECT_EQ(Active(), 4u);
  EXPECT_FALSE(HasDisableKey());
  m_h.Frame();
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {604, 384, 174, 354}, "pages/ref/portions_disabled.png"));
  // A tap on x's picture: switched on and active with its pour focused.
  m_h.Tap(690, 460);
  EXPECT_TRUE(vCfgSetting.IsPortionEnabled(3));
  EXPECT_EQ(Active(), 3u);
  EXPECT_EQ(m_man.GetFocus(), &Field(3, 0));
  EXPECT_FALSE(Field(3, 0).IsDisabled());
  EXPECT_TRUE(HasDisableKey());
}

}  // namespace
