// The tree-layout page base: the row list fitted between the menu bars, a
// page without own controls showing plain rows, the doubled MSG_SHOW and the
// resize notices of other scrollers.
#include "pages/treelayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"
#include "texttable.h"

namespace {

using testsupport::RectText;

const cmnctl::hierlayoutrow kRows[] = {{0, 1, 179}, {1, 2, 48}, {1, 3, 249}};

// No controls of its own: the base's answer for every row; counts the
// layouts and, when told, answers one row with a height of its own.
class plainpage : public treelayout {
 public:
  explicit plainpage(cmnctl::screenman* sm) : treelayout(sm, 179, 3, kRows) {}
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override {
    ++m_iCalls;
    if (value == m_uOwnRow) return 30;
    return treelayout::LayoutRow(flags, value, p, w);
  }
  int m_iCalls = 0;
  uint32_t m_uOwnRow = 0;
};

class TreeLayoutTest : public ::testing::Test {
 protected:
  TreeLayoutTest() : m_sm(vScreenMetrics, 5) { vTextTable.SetBuiltin(vTextLanguages); }
  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
};

TEST_F(TreeLayoutTest, PlainRowsBetweenTheBars) {
  plainpage page(&m_sm);
  EXPECT_EQ(page.GetControl(0), &page.GetStack());
  EXPECT_EQ(page.GetControl(1), nullptr);
  EXPECT_EQ(RectText(page.GetStack().GetRect()), "{0, 0, 1024, 768}");
  // Turned screen: 55 off the logical start of x, 70 off each end of y.
  EXPECT_EQ(RectText(page.GetRows().GetRect()), "{70, 55, 884, 713}");
  EXPECT_EQ(page.GetGroup().GetParent(), page.GetRows().GetAnchor());
  EXPECT_TRUE(page.OnMessage(0, nullptr, MSG_SHOW, 0, 0));
  EXPECT_EQ(page.m_iCalls, 3);
  // Rows that place nothing take no space, headings included.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(page.GetRows().GetLabel(i)->IsVisible()) << i;
  EXPECT_EQ(page.GetRows().GetContentLength(), 0u);
  // One row with controls brings its heading and the heading above it.
  page.m_uOwnRow = 3;
  page.Relayout();
  EXPECT_TRUE(page.GetRows().GetLabel(0)->IsVisible());
  EXPECT_FALSE(page.GetRows().GetLabel(1)->IsVisible());
  EXPECT_TRUE(page.GetRows().GetLabel(2)->IsVisible());
  EXPECT_EQ(page.GetRows().GetContentLength(), 37u + 20 + 32 + 5 + 30);
}

TEST_F(TreeLayoutTest, SecondShowAndForeignResizes) {
  plainpage page(&m_sm);
  page.GetRows().SetContentLength(0, 5000);
  page.GetRows().SetScrollPos(300);
  ASSERT_EQ(page.GetRows().GetPosition(), 300u);
  // The second MSG_SHOW (through the stack) is not handled.
  EXPECT_FALSE(page.OnMessage(treelayout::STACK_ID, &page.GetStack(), MSG_SHOW, 0, 0));
  EXPECT_EQ(page.m_iCalls, 0);
  EXPECT_TRUE(page.OnMessage(0, nullptr, MSG_SHOW, 0, 0));
  EXPECT_EQ(page.GetRows().GetPosition(), 0u);
  EXPECT_EQ(page.m_iCalls, 3);
  // Another scroller's resize is swallowed without a layout; the list's own
  // lays out again.
  EXPECT_TRUE(page.OnMessage(treelayout::STACK_ID, nullptr, MSG_SCROLLER_RESIZED, 7, 0));
  EXPECT_EQ(page.m_iCalls, 3);
  EXPECT_TRUE(page.OnMessage(treelayout::STACK_ID, nullptr, MSG_SCROLLER_RESIZED, treelayout::ROWS_ID, 0));
  EXPECT_EQ(page.m_iCalls, 6);
  EXPECT_FALSE(page.OnMessage(treelayout::STACK_ID, nullptr, MSG_CLICK, 1, 0));
  EXPECT_FALSE(page.OnMessage(2, nullptr, MSG_SHOW, 0, 0));
}

}  // namespace
