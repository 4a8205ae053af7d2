// The drag surface through the real gesture recogniser: following the
// finger, the notices of a gesture, and what each drop mode does with the
// box found at the release.
#include "controls/drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgcodes.h"
#include "support/capture.h"
#include "support/ctlharness.h"

namespace {

constexpr uint32_t kId = 7;

class DragTest : public ::testing::Test {
 protected:
  DragTest() : m_drag(&m_h.Root(), kId) {
    m_drag.SetRect(rect{100, 100, 56, 56});
    m_drag.SetBox(0, rect{100, 100, 0, 56}, 100, 100);  // home: never hit
    m_drag.SetBox(1, rect{300, 100, 100, 100}, 320, 120);
    m_drag.SetBox(2, rect{350, 100, 100, 100}, 360, 120);  // overlaps box 1
    m_drag.SelectBox(0, 1);
  }
  // Picks the surface up 5, 5 inside its corner and lets it go with the
  // corner at x, y.
  void DropAt(int32_t x, int32_t y) {
    const rect& r = m_drag.GetRect();
    m_h.Drag(r.x + 5, r.y + 5, x + 5, y + 5, 4);
  }
  // "code:b" of every drag notice since the last call.
  std::string Notices() {
    std::string s;
    for (const testsupport::notice& n : m_log.All()) {
      if (n.m_iCode < MSG_DRAG_START || n.m_iCode > MSG_DRAG_DONE) continue;
      EXPECT_EQ(n.m_pSource, &m_drag);
      EXPECT_EQ(n.m_uA, kId);
      EXPECT_EQ(n.m_iMode, MSGMODE_BUBBLE);
      const char* names[] = {"start", "over", "drop", "done"};
      if (!s.empty()) s += ' ';
      s += std::string(names[n.m_iCode - MSG_DRAG_START]) + ":" + std::to_string(n.m_iB);
    }
    m_log.Clear();
    return s;
  }
  std::string Position() const {
    return std::to_string(m_drag.GetRect().x) + "," + std::to_string(m_drag.GetRect().y);
  }

  testsupport::ControlHarness m_h;
  drag m_drag;
  testsupport::noticelog m_log;
};

TEST_F(DragTest, FollowsTheFingerAndReportsEveryStep) {
  m_drag.SetDropMode(drag::DROP_SELECT);
  m_h.Down(110, 110);
  m_h.Frame();
  m_h.Down(200, 110);
  m_h.Frame();  // the drag starts at the press point: no move yet
  EXPECT_EQ(Position(), "100,100");
  m_h.Down(320, 130);
  m_h.Frame();
  EXPECT_EQ(Position(), "310,120");  // the grab offset 10, 10 kept
  m_h.Frame();                       // a step without a move reports again
  m_h.Down(370, 130);
  m_h.Frame();
  m_h.Up();
  m_h.Frame();
  // Overlapping boxes: the lower index wins while both contain the corner.
  EXPECT_EQ(Notices(), "start:-1 over:1 over:1 over:1 drop:1 done:1");
  EXPECT_EQ(Position(), "360,120");  // mode 0 does not snap
  EXPECT_EQ(m_drag.GetCurrentBox(), 1);
}

TEST_F(DragTest, GesturesThatNeverStartOrNeverMove) {
  m_h.Tap(20, 20);  // outside
  m_drag.SetVisible(0);
  m_h.Tap(110, 110);
  m_drag.SetVisible(1);
  m_h.Down(110, 110);  // lifted before the recogniser's next step
  m_h.Frame();
  m_h.Up();
  m_h.Frame();
  EXPECT_EQ(Notices(), "");
  // Held for one step, released where it was.
  m_drag.SetBox(3, rect{90, 90, 50, 50}, 90, 90);
  m_drag.SetDropMode(drag::DROP_HOME);
  m_h.Down(110, 110);
  m_h.Frame(2);
  m_h.Up();
  m_h.Frame();
  EXPECT_EQ(Notices(), "start:3 drop:3 done:3");
  EXPECT_EQ(Position(), "90,90");
}

struct dropcase {
  const char* name;
  uint32_t mode;
  int32_t current;    // selected before the drop
  int32_t removed;    // box removed before the drop, -1 none
  int32_t x, y;       // corner at the release
  int32_t done;       // MSG_DRAG_DONE's b
  int32_t after;      // current box afterwards
  const char* where;  // position afterwards
};

TEST_F(DragTest, DropModes) {
  const dropcase cases[] = {
      {"0 hit", 0, 0, -1, 330, 150, 1, 1, "330,150"},
      {"0 miss", 0, 1, -1, 600, 400, -1, -1, "600,400"},
      {"1 hit snaps", 1, 0, -1, 330, 150, 1, 1, "320,120"},
      {"1 miss stays", 1, 1, -1, 600, 400, -1, -1, "600,400"},
      {"2 hit snaps", 2, 0, -1, 430, 150, 2, 2, "360,120"},
      {"2 miss snaps back", 2, 1, -1, 600, 400, 1, 1, "320,120"},
      {"2 miss, none current", 2, -1, -1, 600, 400, -1, -1, "600,400"},
      {"2 miss, current removed", 2, 1, 1, 600, 400, -1, -1, "600,400"},
      {"3 hit snaps", 3, 0, -1, 330, 150, 1, 1, "320,120"},
      {"3 miss goes home (width 0)", 3, 1, -1, 600, 400, 0, 0, "100,100"},
      {"3 miss, home removed", 3, 1, 0, 600, 400, -1, -1, "600,400"},
  };
  for (const dropcase& c : cases) {
    m_drag.SetBox(0, rect{100, 100, 0, 56}, 100, 100);
    m_drag.SetBox(1, rect{300, 100, 100, 100}, 320, 120);
    m_drag.Move(200, 300);
    m_drag.SelectBox(c.current, 0);
    if (c.removed >= 0) m_drag.RemoveBox(static_cast<uint32_t>(c.removed));
    m_drag.SetDropMode(c.mode);
    DropAt(c.x, c.y);
    std::vector<testsupport::notice> done = m_log.Of(MSG_DRAG_DONE);
    ASSERT_EQ(done.size(), 1u) << c.name;
    EXPECT_EQ(done[0].m_iB, c.done) << c.name;
    EXPECT_EQ(m_drag.GetCurrentBox(), c.after) << c.name;
    EXPECT_EQ(Position(), c.where) << c.name;
    m_log.Clear();
  }
}

TEST(Drag, HomeModeWithoutAnyBoxGrowsTheArrayAndStays) {
  testsupport::ControlHarness h;
  drag d(&h.Root(), 1);
  d.SetRect(rect{100, 100, 56, 56});
  d.SetDropMode(drag::DROP_HOME);
  testsupport::noticelog log;
  h.Drag(105, 105, 405, 305, 3);
  EXPECT_EQ(d.GetBoxCount(), 1u);
  ASSERT_EQ(log.Count(MSG_DRAG_DONE), 1);
  EXPECT_EQ(log.Of(MSG_DRAG_DONE)[0].m_iB, -1);
  EXPECT_EQ(d.GetCurrentBox(), -1);
  EXPECT_EQ(d.GetRect().x, 400);
  EXPECT_EQ(d.GetRect().y, 300);
}

TEST_F(DragTest, SelectAndRemoveBoxes) {
  m_drag.Move(200, 300);
  m_drag.SelectBox(0, 1);  // width 0: never found, still selectable
  EXPECT_EQ(m_drag.GetCurrentBox(), 0);
  EXPECT_EQ(Position(), "100,100");
  EXPECT_EQ(m_drag.FindBox(100, 120), -1);
  m_drag.SelectBox(3, 1);  // equal to the count
  EXPECT_EQ(m_drag.GetCurrentBox(), -1);
  EXPECT_EQ(Position(), "100,100");
  m_drag.SelectBox(2, 0);
  m_drag.RemoveBox(2);
  EXPECT_EQ(m_drag.GetCurrentBox(), 2);  // left naming the empty slot
  m_drag.SelectBox(2, 1);
  EXPECT_EQ(m_drag.GetCurrentBox(), -1);
  m_drag.SelectBox(-4, 1);
  EXPECT_EQ(m_drag.GetCurrentBox(), -4);
  EXPECT_EQ(Position(), "100,100");
  m_drag.RemoveBox(40);  // grows the array, never shrinks it
  EXPECT_EQ(m_drag.GetBoxCount(), 41u);
  m_drag.SetBox(5, rect{0, 0, 10, 10}, 1, 2);
  EXPECT_EQ(m_drag.GetBoxCount(), 41u);
  EXPECT_EQ(m_drag.FindBox(3, 3), 5);
}

TEST(Drag, BoxesAreInTheParentsCoordinates) {
  testsupport::ControlHarness h;
  controlstack inner(&h.Root(), controlstack::FLAT, rect{50, 40, 500, 500});
  drag d(&inner, 1);
  d.SetBox(0, rect{10, 10, 20, 20}, 0, 0);
  EXPECT_EQ(d.FindBox(60, 50), 0);
  EXPECT_EQ(d.FindBox(10, 10), -1);
}

TEST(DragDeath, ReleaseInAnUnknownModeIsFatal) {
  EXPECT_DEATH(
      {
        testsupport::OpenTestLog();
        testsupport::ControlHarness h;
        drag d(&h.Root(), 1);
        d.SetRect(rect{100, 100, 56, 56});
        d.SetDropMode(9);
        h.Drag(105, 105, 305, 305, 3);
      },
      "controls/drag:144 Assertion failure 0");
}

}  // namespace
