// The conditioning page: which valves run in which group, the timing of the
// dispenses and pauses with the bar and countdown, stopping, and the
// hand-over to the calibration page.
#include "pages/conditionpg.h"

#include <gtest/gtest.h>

#include "pages/calfixture.h"

namespace {

using namespace caltest;

class ConditionPage : public MenuFixture {
 protected:
  void Make(pages::pageset& set, myscrnman* sm) override {
    m_page = new conditionpg(sm);
    set.m_apSlots[pages::PAGE_CONDITION] = new pagedefault(m_page);
  }
  conditionpg* m_page = nullptr;
};

TEST_F(ConditionPage, Looks) {
  Build();
  Open(pages::PAGE_CONDITION, L2);
  m_h.Frame(2);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/conditionpg_idle.png"));
  control::SendMessage(&m_page->GetButton(1), MSGMODE_BUBBLE, &m_page->GetButton(1), MSG_CLICK, 1, 0);
  m_h.Frame(300);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/conditionpg_run.png"));
}

}  // namespace
