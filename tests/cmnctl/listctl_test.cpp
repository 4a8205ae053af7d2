// The list control: when its bars appear, taps on the header and the rows,
// scrolling with both bars, the cells asked for and an empty list.
#include "cmnctl/listctl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"

namespace {

using cmnctl::listcell;
using cmnctl::listctl;
using testsupport::RectText;

// The cells the list asked for, and texts "r<row>c<col>" to show.
struct cellowner {
  std::vector<std::pair<int32_t, uint32_t>> asked;
  std::vector<std::wstring> texts;
  static void Cell(void* context, int32_t row, uint32_t col, listcell* cell) {
    cellowner* o = static_cast<cellowner*>(context);
    o->asked.push_back({row, col});
    o->texts.push_back(row < 0 ? L"Head " + std::to_wstring(col)
                               : L"r" + std::to_wstring(row) + L"c" + std::to_wstring(col));
    cell->uKind = listcell::KIND_TEXT;
    cell->uAlign = col == 1 ? 2 : 0;
    cell->pText = o->texts.back().c_str();
  }
};

class ListCtlTest : public ::testing::Test {
 protected:
  ListCtlTest() : m_sm(vScreenMetrics, 0) {}
  void Columns(listctl& l, const std::vector<int32_t>& widths) {
    l.SetColumnCount(static_cast<uint32_t>(widths.size()));
    for (uint32_t i = 0; i < widths.size(); ++i) l.SetColumn(i, widths[i], nullptr);
  }
  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  testsupport::noticelog m_log;
};

TEST_F(ListCtlTest, WhenTheBarsAppear) {
  struct barcase {
    const char* name;
    uint32_t rows;
    std::vector<int32_t> widths;
    uint8_t always, overlay;
    bool vertical, horizontal;
    const char* vrect;  // the vertical bar's rect in the list when shown
  };
  // The list is 300 x 400 with a 50-px header: seven rows of 51 fit.
  const barcase cases[] = {
      {"three rows fit", 3, {100}, 0, 0, false, false, ""},
      {"eight rows need the bar", 8, {100}, 0, 0, true, false, "{250, 0, 50, 400}"},
      {"always, nothing to scroll", 3, {100}, 1, 0, true, false, "{250, 0, 50, 400}"},
      {"always with overlay hangs outside", 3, {100}, 1, 1, true, false, "{300, 0, 50, 400}"},
      {"wide columns", 3, {200, 200}, 0, 0, false, true, ""},
      {"wide and tall", 20, {200, 200}, 0, 0, true, true, "{250, 0, 50, 350}"},
      {"no columns", 3, {}, 0, 0, false, false, ""},
      {"the bar's room makes columns too wide", 8, {260}, 0, 0, true, true, "{250, 0, 50, 350}"},
  };
  for (const barcase& c : cases) {
    listctl l(&m_sm, 0, &m_h.Root(), 4);
    l.SetHeader(1);
    Columns(l, c.widths);
    l.SetRowCount(c.rows);
    l.SetScrollbarAlways(c.always);
    l.SetScrollbarOverlay(c.overlay);
    l.SetRect({100, 100, 300, 400});
    EXPECT_EQ(l.VerticalBar().IsVisible() != 0, c.vertical) << c.name;
    EXPECT_EQ(l.HorizontalBar().IsVisible() != 0, c.horizontal) << c.name;
    if (c.vertical) {
      EXPECT_EQ(RectText(l.VerticalBar().GetRect()), c.vrect) << c.name;
    }
  }
}

TEST_F(ListCtlTest, RowHeightsAndSelectionRules) {
  listctl l(&m_sm, 0, &m_h.Root(), 4);
  l.SetRowHeight(30, 20);
  l.SetRowHeight(0, -1);
  EXPECT_EQ(l.GetRowHeight(), 50u);
  EXPECT_EQ(l.GetHeaderHeight(), 50u);
  l.SetRect({0, 0, 300, 200});
  l.SetRowCount(10);
  l.SetSelection(9);
  EXPECT_EQ(l.GetSelection(), 9);
  // Row 9's bottom on the bottom edge: 10 x 51 - 1 - 200.
  EXPECT_EQ(l.VerticalBar().GetPosition(), 309u);
  const uint32_t before = l.VerticalBar().GetPosition();
  l.SetSelection(-5);
  EXPECT_EQ(l.GetSelection(), -1);
  EXPECT_EQ(l.VerticalBar().GetPosition(), before);
  l.SetSelection(0);
  EXPECT_EQ(l.VerticalBar().GetPosition(), 0u);
}

TEST_F(ListCtlTest, TapsOnTheHeaderAndOnRows) {
  cellowner owner;
  listctl l(&m_sm, 0, &m_h.Root(), 4);
  l.SetCellCallback(&cellowner::Cell, &owner);
  Columns(l, {100, 100});
  l.SetHeader(1);
  l.SetRowCount(20);
  l.SetRect({100, 100, 300, 400});
  m_h.Frame();
  m_h.Tap(150, 110);  // 10 px into the header
  EXPECT_EQ(l.GetSelection(), -1);
  EXPECT_EQ(m_log.Count(MSG_CLICK, &l), 0);
  m_h.Tap(150, 100 + 50 + 51 * 2 + 10);
  EXPECT_EQ(l.GetSelection(), 2);
  ASSERT_EQ(m_log.Count(MSG_CLICK, &l), 1);
  EXPECT_EQ(m_log.Of(MSG_CLICK, &l)[0].m_uA, 4u);
  EXPECT_EQ(m_log.Of(MSG_CLICK, &l)[0].m_iB, 2);

  // Scrolled by two lines of the vertical bar (50 px each): the same place
  // is row 4 now (2 x 51 + 10 + 100 = 212 = 4 x 51 + 8).
  cmnctl::menubtn& down = l.VerticalBar().Arrow2();
  rect r;
  down.GetScreenRect(&r);
  m_h.Tap(r.x + 10, r.y + 10);
  m_h.Tap(r.x + 10, r.y + 10);
  EXPECT_EQ(l.VerticalBar().GetPosition(), 100u);
  m_log.Clear();
  m_h.Tap(150, 100 + 50 + 51 * 2 + 10);
  EXPECT_EQ(l.GetSelection(), 4);
  // A tap past the last row selects nothing.
  l.SetRowCount(2);
  m_log.Clear();
  m_h.Tap(150, 480);
  EXPECT_EQ(m_log.Count(MSG_CLICK, &l), 0);
}

TEST_F(ListCtlTest, BothBarsScrollAndTheirScrollStopsAtTheList) {
  testsupport::journal j;
  testsupport::recstack owner(&j, "owner", &m_h.Root(), controlstack::FLAT, rect{0, 0, 1024, 768});
  cellowner cells;
  listctl l(&m_sm, 0, &owner, 4);
  l.SetCellCallback(&cellowner::Cell, &cells);
  Columns(l, {200, 200, 200});
  l.SetRowCount(30);
  l.SetRect({100, 100, 400, 300});
  ASSERT_TRUE(l.HorizontalBar().IsVisible());
  ASSERT_TRUE(l.VerticalBar().IsVisible());
  m_h.Frame();
  m_h.Drag(100 + 400 - 25, 100 + 60, 100 + 400 - 25, 100 + 200, 10);
  EXPECT_GT(l.VerticalBar().GetPosition(), 0u);
  m_h.Frame();
  rect r;
  l.HorizontalBar().Arrow2().GetScreenRect(&r);
  m_h.Tap(r.x + 10, r.y + 10);
  EXPECT_EQ(l.HorizontalBar().GetPosition(), 50u);
  int scrolls = 0, ends = 0;
  for (const testsupport::notice& n : owner.m_aNotices) {
    scrolls += n.m_iCode == MSG_SCROLL || n.m_iCode == MSG_SCROLL_DRAG;
    ends += n.m_iCode == MSG_SCROLL_END;
  }
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(ends, 1);
  // The cells drawn now start past the scrolled rows and columns.
  cells.asked.clear();
  m_h.Frame(3);
  ASSERT_FALSE(cells.asked.empty());
  EXPECT_GT(cells.asked.front().first, 0);
}

TEST_F(ListCtlTest, NoRowsAsksForNoCellAndDrawsTheBackground) {
  cellowner cells;
  listctl l(&m_sm, 0, &m_h.Root(), 4);
  l.SetCellCallback(&cellowner::Cell, &cells);
  Columns(l, {100});
  l.SetRect({0, 0, 200, 200});
  m_h.Frame(3);
  EXPECT_TRUE(cells.asked.empty());
  EXPECT_EQ(m_h.Shown().GetPixel(100, 100) & 0xFFFFFF, 0x606060u);
  m_h.Tap(100, 10);
  EXPECT_EQ(m_log.Count(MSG_CLICK, &l), 0);
  EXPECT_EQ(l.GetSelection(), -1);
}

TEST_F(ListCtlTest, Picture) {
  cellowner cells;
  listctl l(&m_sm, 0, &m_h.Root(), 4);
  l.SetCellCallback(&cellowner::Cell, &cells);
  Columns(l, {120, -1, 100});
  l.SetHeader(1);
  l.SetRowCount(12);
  l.SetRect({10, 10, 400, 300});
  l.SetSelection(1);
  m_h.Frame(3);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 420, 320}, "cmnctl/ref/listctl.png"));
}

}  // namespace

namespace {

// The primary screen's turned and mirrored orientation: logical x runs down
// the screen, logical y from right to left.
TEST_F(ListCtlTest, TurnedPicture) {
  cellowner cells;
  listctl l(&m_sm, 5, &m_h.Root(), 4);
  l.SetCellCallback(&cellowner::Cell, &cells);
  Columns(l, {120, -1, 100});
  l.SetHeader(1);
  l.SetRowCount(12);
  l.SetRect({10, 10, 300, 400});
  l.SetSelection(1);
  m_h.Frame(3);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 320, 420}, "cmnctl/ref/listctl_turned.png"));
  // A tap 10 px below the header's edge (logical y runs leftward) is row 0.
  m_h.Tap(10 + 300 - 50 - 10, 100);
  EXPECT_EQ(l.GetSelection(), 0);
}

}  // namespace
