// The row layout: the worked example of headings and rows, groups whose rows
// show nothing, levels beyond the style table and the level-count check.
#include "cmnctl/hierlayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"
#include "support/target.h"
#include "texttable.h"

namespace {

using cmnctl::hierlayout;
using cmnctl::hierlayoutrow;
using testsupport::RectText;

// A phrase that is not empty in the built-in table.
textid SomePhrase() {
  for (textid id = 0; id < 400; ++id)
    if (id != TEXTID_NONE && !vTextTable.GetPhrase(id).IsEmpty()) return id;
  return TEXTID_NONE;
}

struct rowcall {
  uint32_t value;
  int32_t x, y, w;
};

struct owner {
  std::vector<int32_t> heights;  // by row value
  std::vector<rowcall> calls;
  static int32_t Row(void* context, uint32_t, uint32_t value, int32_t x, int32_t y, int32_t w) {
    owner* o = static_cast<owner*>(context);
    o->calls.push_back({value, x, y, w});
    return o->heights[value];
  }
};

class HierLayoutTest : public ::testing::Test {
 protected:
  HierLayoutTest() : m_sm(vScreenMetrics, 0) {
    vTextTable.SetBuiltin(vTextLanguages);
    m_uText = SomePhrase();
  }
  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  textid m_uText = TEXTID_NONE;
};

TEST_F(HierLayoutTest, HeadingsAndRowsOfTheDefaultTable) {
  ASSERT_NE(m_uText, TEXTID_NONE);
  const hierlayoutrow rows[] = {{0, 0, m_uText}, {1, 1, m_uText}, {1, 2, m_uText}};
  owner o{{-1, -1, 50}, {}};
  hierlayout hl(&m_sm, 0, &m_h.Root(), 4, {0, 0, 600, 400}, owner::Row, &o, rows, 3, nullptr, 0);
  hl.Relayout();
  EXPECT_EQ(RectText(hl.GetLabel(0)->GetRect()), "{0, 0, 549, 40}");
  EXPECT_TRUE(hl.GetLabel(0)->IsVisible());
  EXPECT_FALSE(hl.GetLabel(1)->IsVisible());  // its row shows nothing
  EXPECT_EQ(RectText(hl.GetLabel(2)->GetRect()), "{35, 57, 514, 35}");
  EXPECT_TRUE(hl.GetLabel(2)->IsVisible());
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[0].y, 42);  // the heading's own controls after 37 and the gap
  EXPECT_EQ(o.calls[2].x, 35);
  EXPECT_EQ(o.calls[2].y, 94);
  EXPECT_EQ(o.calls[2].w, 549 - 35);
  EXPECT_EQ(hl.GetContentLength(), 144u);
}

TEST_F(HierLayoutTest, EmptyGroupsVanish) {
  const hierlayoutrow rows[] = {{0, 0, m_uText}, {1, 1, m_uText}, {1, 2, m_uText},
                                {0, 3, m_uText}, {1, 4, TEXTID_NONE}};
  owner o{{-1, -1, -1, -1, 30}, {}};
  hierlayout hl(&m_sm, 0, &m_h.Root(), 4, {0, 0, 600, 400}, owner::Row, &o, rows, 5, nullptr, 0);
  hl.Relayout();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(hl.GetLabel(i)->IsVisible()) << i;
  // The second heading starts the content; its row without a phrase has no
  // label and its controls follow the heading after the gap.
  EXPECT_EQ(RectText(hl.GetLabel(3)->GetRect()), "{0, 0, 549, 40}");
  EXPECT_FALSE(hl.GetLabel(4)->IsVisible());
  EXPECT_EQ(o.calls.back().y, 37 + 5);
  EXPECT_EQ(hl.GetContentLength(), 37u + 5 + 30);
}

TEST_F(HierLayoutTest, LevelsBeyondTheTableUseTheLast) {
  const hierlayoutrow rows[] = {{0, 0, TEXTID_NONE}, {7, 1, m_uText}};
  owner o{{20, 10}, {}};
  hierlayout hl(&m_sm, 0, &m_h.Root(), 4, {0, 0, 600, 400}, owner::Row, &o, rows, 2, nullptr, 0);
  EXPECT_EQ(&hl.LevelStyle(7), &vLevelStyles[2]);
  EXPECT_EQ(hl.GetLabel(1)->GetFont(), vLevelStyles[2].pFont);
  hl.Relayout();
  EXPECT_EQ(hl.GetLabel(1)->GetRect().x, 60);
  EXPECT_EQ(hl.GetLabel(1)->GetRect().h, 27);
}

TEST(HierLayoutDeathTest, LevelCountOfAGivenTable) {
  testsupport::UseThreadSafeDeathTests();
  cmnctl::screenman sm(vScreenMetrics, 0);
  const hierlayoutrow rows[] = {{0, 0, TEXTID_NONE}};
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        hierlayout hl(&sm, 0, nullptr, 1, {0, 0, 100, 100}, nullptr, nullptr, rows, 1, vLevelStyles, 0);
      },
      ::testing::ExitedWithCode(255), "cmnctl/hierlayout:[0-9]+ Assertion failure m_uLevelCount");
  // Without a table the default one and its count hold.
  hierlayout hl(&sm, 0, nullptr, 1, {0, 0, 100, 100}, nullptr, nullptr, rows, 1, nullptr, 0);
  EXPECT_EQ(&hl.LevelStyle(0), &vLevelStyles[0]);
}

}  // namespace
