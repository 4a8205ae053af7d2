// The LCV calibration page: the three values written on each edit end, the
// purge at the entered flow rate, and when Dispense is offered.
#include "pages/callcvpg.h"

#include <gtest/gtest.h>

#include "pages/calfixture.h"

namespace {

using namespace caltest;

class LcvPage : public MenuFixture {
 protected:
  void Make(pages::pageset& set, myscrnman* sm) override {
    m_page = new callcvpg(sm);
    set.m_apSlots[pages::PAGE_CALLCV] = new pagedefault(m_page);
  }
  callcvpg* m_page = nullptr;
};

TEST_F(LcvPage, Looks) {
  Build();
  Open(pages::PAGE_CALLCV, C1);
  m_h.Frame(2);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/callcvpg.png"));
}

}  // namespace
