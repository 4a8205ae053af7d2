// The radio group: fixed and scrollable layouts, paging with clamped arrows,
// selection through taps, a locked group, and the option-count rules.
#include "cmnctl/radio.h"

#include <gtest/gtest.h>

#include <string>

#include "cmnctl/screenman.h"
#include "cmnctl/scrollbar.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"
#include "winman/simplecontrols.h"

namespace {

using cmnctl::menubtn;
using cmnctl::radio;
using testsupport::RectText;

// Shared fixture for the group tests: a harness root that parents the groups, an unrotated screen
// manager and a notice log. The tests build their groups as locals, so the groups are destroyed
// before the manager and the root they were given. Rects are compared as text in the order x, y,
// width, height.
class RadioTest : public ::testing::Test {
 protected:
  RadioTest() : m_sm(vScreenMetrics, 0) {}
  // Screen rect of a control.
  static std::string At(const control& c) {
    rect r;
    c.GetScreenRect(&r);
    return RectText(r);
  }
  // Commands 0 and 1 go to the back and forward arrows, 2 and up to option command - 2, so
  // Click(g, 2) presses option 0. The message is sent straight from the button, without a tap's
  // coordinates, so a test can also press an arrow that is disabled.
  void Click(radio& g, uint32_t command) {
    menubtn* b = command >= 2 ? g.GetOption(command - 2) : command ? &g.ForwardArrow() : &g.BackArrow();
    control::SendMessage(b, MSGMODE_BUBBLE, b, MSG_CLICK, command, 0);
  }

  // Members are built in this order and destroyed in reverse, so the harness outlives the manager
  // and the log.
  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  testsupport::noticelog m_log;
};

// One worked layout: the settings to apply and the geometry they must give. The expected numbers
// follow from options of 150 by 50 with gaps of 1.
struct layoutcase {
  const char* name;
  uint32_t count, direction;
  uint8_t scrollable, paging, margin;
  rect given;
  const char* group;    // the group's rect
  const char* client;   // the option area, in the group
  const char* option;   // the last option's screen rect at line 0
  bool arrows;
  uint32_t lastLine, lastOffset;
};

TEST_F(RadioTest, WorkedLayouts) {
  // Three options in a fixed column take 3 * 50 + 2 = 152, and the margin of 1 makes the group 154
  // high whatever rect was given. Ten options need 509, but the paging column has 200 - 2 * 51 =
  // 98 between its arrows, so it scrolls by at most 509 - 98 = 411. Three options need 152, which
  // fits in 200, and the arrows stay hidden.
  const layoutcase cases[] = {
      {"fixed column", 3, 1, 0, 0, 1, {0, 0, 10, 10}, "{0, 0, 152, 154}", "{1, 1, 150, 152}",
       "{1, 103, 150, 50}", false, 0, 0},
      {"fixed row", 2, 0, 0, 0, 0, {0, 0, 10, 10}, "{0, 0, 301, 50}", "{0, 0, 301, 50}", "{151, 0, 150, 50}",
       false, 0, 0},
      {"paging column", 10, 1, 1, 1, 0, {0, 0, 300, 200}, "{0, 0, 300, 200}", "{0, 51, 150, 98}",
       "{0, 510, 150, 50}", true, 9, 411},
      {"paging column that fits", 3, 1, 1, 1, 0, {0, 0, 300, 200}, "{0, 0, 300, 200}", "{0, 0, 150, 152}",
       "{0, 102, 150, 50}", false, 0, 0},
      {"rows beside two arrows", 9, 0, 1, 0, 0, {0, 0, 400, 100}, "{0, 0, 400, 100}", "{0, 0, 150, 50}",
       "{0, 408, 150, 50}", true, 8, 0},
  };
  for (const layoutcase& c : cases) {
    radio g(&m_sm, 0, &m_h.Root(), 5);
    g.SetMargin(c.margin);
    g.SetOptionCount(c.count);
    g.SetDirection(c.direction);
    g.SetPagingLayout(c.paging);
    g.SetScrollable(c.scrollable);
    g.SetRect(c.given);
    if (c.scrollable) g.ScrollTo(0);
    EXPECT_EQ(RectText(g.GetRect()), c.group) << c.name;
    EXPECT_EQ(RectText(g.GetClient().GetRect()), c.client) << c.name;
    EXPECT_EQ(At(*g.GetOption(c.count - 1)), c.option) << c.name;
    EXPECT_EQ(g.BackArrow().IsVisible(), c.arrows) << c.name;
    EXPECT_EQ(g.GetLastLine(), c.lastLine) << c.name;
    EXPECT_EQ(g.GetLastOffset(), c.lastOffset) << c.name;
    // The anchor sits at the origin of the option area, which the margin of 1 moves to (1, 1).
    if (!c.scrollable && c.margin) {
      EXPECT_EQ(At(g.GetAnchor()), "{1, 1, 1, 1}") << c.name;
    }
  }
}

TEST_F(RadioTest, ArrowPlacesAndPictures) {
  radio paging(&m_sm, 0, &m_h.Root(), 5);
  paging.SetMargin(0);
  paging.SetOptionCount(10);
  paging.SetDirection(1);
  paging.SetPagingLayout(1);
  paging.SetScrollable(1);
  paging.SetRect({0, 0, 300, 200});
  EXPECT_EQ(RectText(paging.BackArrow().GetRect()), "{0, 0, 150, 50}");
  // The forward arrow starts at 200 - 50 = 150. Both arrows are as wide as an option, not as the
  // group.
  EXPECT_EQ(RectText(paging.ForwardArrow().GetRect()), "{0, 150, 150, 50}");
  // Rows in a group only 100 high: the two arrows stand side by side after
  // the one option a line that leaves room for them.
  radio rows(&m_sm, 0, &m_h.Root(), 6);
  rows.SetMargin(0);
  rows.SetOptionCount(9);
  rows.SetScrollable(1);
  rows.SetRect({0, 300, 400, 100});
  // Two options a line would need 301 plus 2 * 51 for the arrows, 403 of the 400 there are. With
  // one option the arrows start at 150 + 1 = 151 and 151 + 51 = 202.
  EXPECT_EQ(RectText(rows.BackArrow().GetRect()), "{151, 0, 50, 50}");
  EXPECT_EQ(RectText(rows.ForwardArrow().GetRect()), "{202, 0, 50, 50}");
}

TEST_F(RadioTest, PagingAndClampedArrows) {
  radio g(&m_sm, 0, &m_h.Root(), 5);
  g.SetMargin(0);
  g.SetOptionCount(10);
  g.SetDirection(1);
  g.SetPagingLayout(1);
  g.SetScrollable(1);
  g.SetRect({0, 0, 300, 200});
  EXPECT_EQ(g.GetFirstLine(), 0u);
  EXPECT_EQ(g.BackArrow().GetState(), menubtn::STATE_DISABLED);
  Click(g, 0);
  EXPECT_EQ(g.GetFirstLine(), 0u);
  Click(g, 1);
  EXPECT_EQ(g.GetFirstLine(), 1u);
  EXPECT_EQ(At(g.GetAnchor()), "{0, 0, 1, 1}");  // one line of 51 up inside the area at 51
  for (int i = 0; i < 12; ++i) Click(g, 1);
  EXPECT_EQ(g.GetFirstLine(), 9u);
  EXPECT_EQ(g.ForwardArrow().GetState(), menubtn::STATE_DISABLED);
  // The last line ends at the edge of the option area.
  EXPECT_EQ(At(*g.GetOption(9)), "{0, 99, 150, 50}");
  // Selecting scrolls the option into view.
  g.SetSelection(2);
  EXPECT_EQ(g.GetFirstLine(), 2u);
  EXPECT_EQ(g.GetOption(2)->GetState(), menubtn::STATE_SELECTED);
}

TEST_F(RadioTest, TapsSelectUnlessLocked) {
  radio g(&m_sm, 0, &m_h.Root(), 5);
  g.SetOptionCount(3);
  g.SetDirection(1);
  g.Move(100, 100);
  m_h.Frame();
  m_log.Clear();
  // With the default margin of 1, option 1 starts at y = 100 + 1 + 51 = 152, so 180 falls within
  // its height of 50.
  m_h.Tap(150, 180);  // option 1
  EXPECT_EQ(g.GetSelection(), 1u);
  std::vector<testsupport::notice> clicks = m_log.Of(MSG_CLICK, &g);
  ASSERT_EQ(clicks.size(), 1u);
  // The group's own notice carries its id, the 5 given to the constructor, and the index of the
  // option.
  EXPECT_EQ(clicks[0].m_uA, 5u);
  EXPECT_EQ(clicks[0].m_iB, 1);
  m_h.Tap(150, 180);  // again: reported again
  EXPECT_EQ(m_log.Count(MSG_CLICK, &g), 2);
  EXPECT_EQ(g.GetOption(0)->GetState(), menubtn::STATE_NORMAL);

  // Locking disables the options that are not selected, while the selected one keeps its state so
  // that the choice stays readable.
  g.SetLocked(1);
  EXPECT_EQ(g.GetOption(0)->GetState(), menubtn::STATE_DISABLED);
  EXPECT_EQ(g.GetOption(1)->GetState(), menubtn::STATE_SELECTED);
  m_log.Clear();
  Click(g, 2);
  EXPECT_EQ(g.GetSelection(), 1u);
  EXPECT_EQ(m_log.Count(MSG_CLICK, &g), 0);

  // A locked scrollable group still scrolls.
  radio s(&m_sm, 0, &m_h.Root(), 6);
  s.SetMargin(0);
  s.SetOptionCount(10);
  s.SetDirection(1);
  s.SetPagingLayout(1);
  s.SetScrollable(1);
  s.SetRect({500, 0, 300, 200});
  s.SetLocked(1);
  Click(s, 1);
  EXPECT_EQ(s.GetFirstLine(), 1u);
}

TEST_F(RadioTest, OptionCountKeepsOrResetsTheSelection) {
  radio g(&m_sm, 0, &m_h.Root(), 5);
  g.SetOptionCount(5);
  g.SetSelection(4);
  g.SetOptionCount(2);
  // Index 4 no longer exists among two options, so the selection falls back to option 0.
  EXPECT_EQ(g.GetSelection(), 0u);
  EXPECT_EQ(g.GetOption(0)->GetState(), menubtn::STATE_SELECTED);
  EXPECT_EQ(g.GetOptionCount(), 2u);
  rect preferred;
  g.GetPreferredRect(&preferred);
  // Two options in a row take 2 * 150 + 1 = 301, and the default margin adds 1 on each side.
  EXPECT_EQ(RectText(preferred), "{0, 0, 303, 52}");
}

}  // namespace

namespace {

// Bars and groups with their arrows: a vertical and a reversed horizontal
// bar, a paging column group and a group of rows scrolled sideways.
TEST_F(RadioTest, ArrowsMatchTheReference) {
  // The backdrop covers exactly the compared area, so the pixels between the controls are defined
  // too.
  controlfill backdrop(&m_h.Root());
  backdrop.SetRect({0, 0, 700, 420});
  backdrop.SetColor(0xFFFFFFFF, GFXMOV);
  cmnctl::scrollbar vertical(&m_sm, 0, &m_h.Root(), 1);
  vertical.SetRect({10, 10, 50, 400});
  vertical.SetRange(200, 150, 0);
  vertical.SetPosition(20);
  cmnctl::scrollbar horizontal(&m_sm, 0, &m_h.Root(), 2);
  horizontal.PlaceAlong({690, 10}, {80, 10}, 0);
  horizontal.SetRange(1000, 100, 0);
  radio paging(&m_sm, 0, &m_h.Root(), 3);
  paging.SetOptionCount(10);
  // Numbered labels make the scroll position show in the picture.
  for (uint32_t i = 0; i < 10; ++i) paging.SetOptionText(i, widestr(std::to_wstring(i + 1).c_str()));
  paging.SetDirection(1);
  paging.SetPagingLayout(1);
  paging.SetScrollable(1);
  paging.SetRect({80, 80, 154, 250});
  paging.SetSelection(3);
  radio columns(&m_sm, 0, &m_h.Root(), 4);
  columns.SetOptionCount(9);
  for (uint32_t i = 0; i < 9; ++i) columns.SetOptionText(i, widestr(std::to_wstring(i + 1).c_str()));
  columns.SetDirection(1);
  columns.SetScrollable(1);
  columns.SetRect({260, 80, 420, 156});
  columns.ScrollTo(1);
  m_h.Frame();
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 700, 420}, "cmnctl/ref/scrollarrows.png"));
}

}  // namespace
