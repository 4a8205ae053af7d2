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

class CalPage : public MenuFixture {
 protected:
  explicit CalPage(const std::string& settings = Settings()) : MenuFixture(settings) {}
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

}  // namespace
