/*
 * Checks how messages, frame hooks and presses travel through a tree of controls, and which areas
 * are repainted in each of three rotating buffers. The recording controls write what reaches them
 * into one shared journal, and the tests compare its lines, draws and frame numbers. Each buffer
 * keeps its own snapshot of a control, so a change has to show up in three successive frames.
 * Repaint tests therefore render enough frames to settle first, clear the journal, make one change
 * and then render one frame more than the rotation needs, or just one to see a single step.
 */
#include "winman/control.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/capture.h"
#include "support/target.h"
#include "support/recorder.h"

namespace {

using testsupport::journal;
using testsupport::NewControl;
using testsupport::Press;
using testsupport::reccontrol;
using testsupport::recstack;

// A root stack rendered into a small surface; each Frame() is one render.
class Tree : public ::testing::Test {
 protected:
  Tree() : target(240, 200), root(&log, "root", nullptr, controlstack::FLAT, rect{0, 0, 240, 200}) {
    // Keeps the root's own draws out of the journal, so draw lists and counts hold just the
    // controls a test adds.
    root.m_bLogDraws = false;
    set.SetRoot(&root);
  }
  ~Tree() override { set.SetRoot(nullptr); }

  void Frame() {
    ++log.m_uFrame;
    set.Render(&target, nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The frames in which name was drawn, counted from the next one.
  std::vector<uint32_t> FramesFromNext(const std::string& name, int n) {
    // Frame() raises the number before it renders, so the next render carries the current number
    // plus one and comes back as 0.
    uint32_t first = log.m_uFrame + 1;
    log.Clear();
    Frames(n);
    std::vector<uint32_t> out;
    for (uint32_t f : log.FramesOf(name)) out.push_back(f - first);
    return out;
  }

  // The order of these members matters: log is built before root takes its address, and
  // destruction runs the other way, so set and root are gone before log.
  journal log;
  gfxdc target;
  recstack root;
  controlset set;
};

// ---- messages ----

TEST_F(Tree, TreeDeliveryReachesEachControlOnceDepthFirstInListOrder) {
  reccontrol* a = NewControl(&log, "a", &root, {0, 0, 10, 10});
  recstack* s = new recstack(&log, "s", &root, controlstack::HIERARCHICAL, rect{0, 0, 50, 50});
  reccontrol* s1 = NewControl(&log, "s1", s, {0, 0, 5, 5});
  reccontrol* a1 = NewControl(&log, "a1", a, {0, 0, 5, 5});  // in root's list, after s
  reccontrol* s2 = NewControl(&log, "s2", s1, {0, 0, 5, 5});
  // A control is listed in the nearest stack above it, not in its parent: a1 joins root's list
  // behind s, and s2 joins the list of s. When the walk reaches s it runs through that inner list
  // before going on, which puts s1 and s2 ahead of a1.
  control::SendMessage(&root, MSGMODE_TREE, nullptr, 42, 0, 0);
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"root msg 42", "a msg 42", "s msg 42", "s1 msg 42",
                                                     "s2 msg 42", "a1 msg 42"}));
  log.Clear();
  // A plain target gets it alone; its children live in the stack's list.
  control::SendMessage(a, MSGMODE_TREE, nullptr, 7, 0, 0);
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"a msg 7"}));
  delete s2;
  delete a1;
  delete s1;
  delete s;
  delete a;
}

TEST_F(Tree, BubbleStopsAtTheFirstNonzeroAnswer) {
  struct bubblecase {
    uint32_t grandparentResult;
    uint32_t expected;
    std::vector<std::string> called;
  };
  // With 0 throughout, the message climbs to the root and 0 comes back. With 7 from grand, the
  // climb ends there, root is not asked and 7 is the result.
  const bubblecase cases[] = {
      {0, 0, {"button msg 5", "parent msg 5", "grand msg 5", "root msg 5"}},
      {7, 7, {"button msg 5", "parent msg 5", "grand msg 5"}},
  };
  for (const bubblecase& c : cases) {
    reccontrol* grand = NewControl(&log, "grand", &root, {0, 0, 100, 100});
    reccontrol* parent = NewControl(&log, "parent", grand, {0, 0, 50, 50});
    reccontrol* button = NewControl(&log, "button", parent, {0, 0, 10, 10});
    grand->m_uMsgResult = c.grandparentResult;
    log.Clear();
    EXPECT_EQ(control::SendMessage(button, MSGMODE_BUBBLE, nullptr, 5, 0, 0), c.expected);
    EXPECT_EQ(log.m_asLines, c.called);
    log.Clear();
    button->m_uMsgResult = 3;
    // Direct delivery hands back the button's own 3 and goes no further, although the button has a
    // chain of parents.
    EXPECT_EQ(control::SendMessage(button, MSGMODE_DIRECT, nullptr, 5, 0, 0), 3u);
    EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"button msg 5"}));
    delete button;
    delete parent;
    delete grand;
  }
}

// A handler that destroys the control after it, adds a new one and moves
// itself to the end: every control still in the list gets the message once,
// the destroyed one and the one added during the walk do not.
TEST_F(Tree, TreeDeliveryAndFrameHooksSurviveHandlersThatChangeTheList) {
  reccontrol* a = NewControl(&log, "a", &root, {0, 0, 10, 10});
  reccontrol* b = NewControl(&log, "b", &root, {0, 0, 10, 10});
  reccontrol* c = NewControl(&log, "c", &root, {0, 0, 10, 10});
  std::unique_ptr<reccontrol> added;
  // Traced on the list: a, b, c becomes a, c after the delete, then a, c, new, and finally c, new,
  // a. The walk must still deliver to c, and must not reach a again at its new place at the end.
  a->m_fnMessage = [&] {
    delete b;
    b = nullptr;
    if (!added) added.reset(NewControl(&log, "new", &root, {0, 0, 1, 1}));
    a->SetParent(&root);
  };
  control::SendMessage(&root, MSGMODE_TREE, nullptr, 1, 0, 0);
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"root msg 1", "a msg 1", "c msg 1"}));
  a->m_fnMessage = nullptr;

  // A control that destroys itself in its frame hook; the next one still runs.
  log.Clear();
  for (reccontrol* r : {a, c, added.get()}) r->m_bLogFrames = true;
  a->m_fnFrame = [&] {
    delete a;
    a = nullptr;
  };
  Frame();
  // The message walk left the list as c, new, a, so the frame hooks run in that order. After a
  // destroys itself, c and new remain, hence the count of 2.
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"frame c", "frame new", "frame a"}));
  EXPECT_EQ(root.GetCount(), 2);
  delete c;
}

// ---- list operations ----

TEST_F(Tree, RemovingAControlRemovesItsSubtreeAndRepaintsItsAreaInEachBuffer) {
  reccontrol* back = NewControl(&log, "back", &root, {0, 0, 240, 200}, -1);
  reccontrol* panel = NewControl(&log, "panel", &root, {20, 20, 50, 50});
  reccontrol* label = NewControl(&log, "label", panel, {5, 5, 10, 10});
  reccontrol* icon = NewControl(&log, "icon", label, {1, 1, 2, 2});
  reccontrol* other = NewControl(&log, "other", &root, {100, 100, 10, 10});
  Frames(3);
  ASSERT_EQ(root.GetCount(), 5);

  // All five controls sit in root's list, and label and icon leave it together with panel. The
  // parent links inside the subtree are cut as well, unlike in SetParent, which keeps them.
  root.RemoveChild(panel);
  EXPECT_EQ(root.GetCount(), 2);
  EXPECT_EQ(root.GetChild(0), back);
  EXPECT_EQ(root.GetChild(1), other);
  for (control* c : {static_cast<control*>(panel), static_cast<control*>(label), static_cast<control*>(icon)})
    EXPECT_EQ(c->GetParent(), nullptr);

  log.Clear();
  uint32_t first = log.m_uFrame + 1;
  Frames(4);
  // The background repaints exactly the vacated area once per buffer.
  ASSERT_EQ(log.FramesOf("back"), (std::vector<uint32_t>{first, first + 1, first + 2}));
  // label and icon lay inside panel, so the vacated area is just panel's rect. The fourth frame
  // adds no draw because the three buffers are up to date by then.
  for (const testsupport::drawcall& d : log.m_aDraws) EXPECT_EQ(d.m_rClip, (rect{20, 20, 50, 50}));
  EXPECT_TRUE(log.FramesOf("other").empty());
  EXPECT_TRUE(log.FramesOf("panel").empty());
  delete icon;
  delete label;
  delete panel;
  delete other;
  delete back;
}

TEST_F(Tree, DestroyingAStackDetachesItsListAndLeavesItsParent) {
  recstack* s = new recstack(&log, "s", &root, controlstack::FLAT, rect{0, 0, 50, 50});
  reccontrol* inner = NewControl(&log, "inner", s, {0, 0, 5, 5});
  ASSERT_EQ(inner->GetParent(), s);
  // A stack does not own what it lists: inner loses its parent but stays alive, and the test still
  // has to delete it.
  delete s;
  EXPECT_EQ(inner->GetParent(), nullptr);
  EXPECT_EQ(root.GetCount(), 0);
  delete inner;  // detached: touches nothing
}

TEST_F(Tree, SetParentMovesBetweenStacksAndToTheEndOfItsOwnList) {
  recstack* s = new recstack(&log, "s", &root, controlstack::FLAT, rect{0, 0, 50, 50});
  reccontrol* a = NewControl(&log, "a", &root, {0, 0, 5, 5});
  reccontrol* a1 = NewControl(&log, "a1", a, {0, 0, 5, 5});
  reccontrol* b = NewControl(&log, "b", &root, {0, 0, 5, 5});
  // Within one stack: the subtree moves behind b.
  a->SetParent(&root);
  ASSERT_EQ(root.GetCount(), 4);
  EXPECT_EQ(root.GetChild(1), b);
  EXPECT_EQ(root.GetChild(2), a);
  EXPECT_EQ(root.GetChild(3), a1);
  // Into a nested stack: the subtree follows, parent links stay inside it.
  a->SetParent(s);
  EXPECT_EQ(root.GetCount(), 2);
  ASSERT_EQ(s->GetCount(), 2);
  EXPECT_EQ(a->GetParent(), s);
  EXPECT_EQ(a1->GetParent(), a);
  // Below a parentless plain control: detached.
  reccontrol loose(&log, "loose", nullptr, 1);
  // There is no stack above loose whose list could take the subtree, so a ends up with no parent
  // at all rather than with loose. a1 leaves the list of s along with it. Constructing a control
  // under such a parent gives the same result, as orphan shows.
  a->SetParent(&loose);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(s->GetCount(), 0);
  reccontrol* orphan = new reccontrol(&log, "orphan", &loose, 1);
  EXPECT_EQ(orphan->GetParent(), nullptr);
  delete orphan;
  delete a1;
  delete a;
  delete b;
  delete s;
}

TEST_F(Tree, ListsGrowPastTheirFirstCapacity) {
  // The pointers free their controls at the end of the test body, while the fixture's root still
  // exists for them to leave.
  std::vector<std::unique_ptr<reccontrol>> many;
  for (int i = 0; i < 25; ++i) many.emplace_back(NewControl(&log, "c", &root, {i, 0, 1, 1}));
  ASSERT_EQ(root.GetCount(), 25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(root.GetChild(i), many[i].get());
  many[3].reset();
  EXPECT_EQ(root.GetCount(), 24);
}

// ---- hit testing ----

TEST_F(Tree, HitTestTakesTheTopmostAcceptingControlAndTruncatesThePoint) {
  reccontrol* under = NewControl(&log, "under", &root, {10, 10, 20, 20});
  reccontrol* over = NewControl(&log, "over", &root, {10, 10, 20, 20});  // same z, added later
  for (reccontrol* c : {under, over}) c->m_uAccept = 1;
  Frame();
  struct hitcase {
    float x, y;
    control* expected;
  };
  // The rects cover 10 up to but not including 30. The coordinates lose their fraction first, so
  // 29.9 counts as 29 and hits, 30 misses, and 9.9 becomes 9 and misses.
  const hitcase cases[] = {
      {10, 10, over}, {29.9f, 29.9f, over}, {30, 15, nullptr}, {15, 30, nullptr}, {9.9f, 15, nullptr},
  };
  for (const hitcase& c : cases) {
    inputevent ev = Press(c.x, c.y);
    uint32_t r = set.DispatchInput(ev);
    EXPECT_EQ(r != 0, c.expected != nullptr) << c.x << "," << c.y;
    EXPECT_EQ(ev.m_pTarget, c.expected) << c.x << "," << c.y;
  }
  // A higher z wins over insertion order once the frame has sorted it.
  under->SetZ(1);
  Frame();
  inputevent ev = Press(15, 15);
  set.DispatchInput(ev);
  EXPECT_EQ(ev.m_pTarget, under);
  // Only presses are hit-tested.
  inputevent move = Press(15, 15);
  move.m_uType = inputevent::MOVE;
  // The qualified name bypasses the override in recstack and calls the base method directly, so
  // the answer is that of controlstack itself.
  EXPECT_EQ(root.controlstack::OnInput(move), 0u);
  delete over;
  delete under;
}

TEST_F(Tree, HitTestSkipsControlsUnderAHiddenAncestorAndOffersTheNextOne) {
  reccontrol* back = NewControl(&log, "back", &root, {0, 0, 100, 100});
  reccontrol* parent = NewControl(&log, "parent", &root, {0, 0, 100, 100});
  reccontrol* child = NewControl(&log, "child", parent, {0, 0, 50, 50});
  back->m_uAccept = 1;
  child->m_uAccept = 1;
  // No frame is rendered in this test, so hit testing must take visibility from the controls as
  // they are now, not from the snapshots. The child's own flag stays set; the hidden parent alone
  // rules it out, and the press falls through to back.
  parent->SetVisible(0);
  inputevent ev = Press(5, 5);
  EXPECT_EQ(set.DispatchInput(ev), 1u);
  EXPECT_EQ(ev.m_pTarget, back);
  parent->SetVisible(1);
  ev = Press(5, 5);
  set.DispatchInput(ev);
  EXPECT_EQ(ev.m_pTarget, child);
  delete child;
  delete parent;
  delete back;
}

// A handler that refuses the press but destroys the next control in the
// walk: the walk goes on with what is left.
TEST_F(Tree, HitTestsSurviveHandlersThatDestroyTheNextCandidate) {
  // Flat and hierarchical stacks must both survive this.
  for (uint8_t kind : {controlstack::FLAT, controlstack::HIERARCHICAL}) {
    recstack* s = new recstack(&log, "s", &root, kind, rect{0, 0, 100, 100});
    reccontrol* bottom = NewControl(&log, "bottom", s, {0, 0, 50, 50});
    reccontrol* mid = NewControl(&log, "mid", s, {0, 0, 50, 50});
    reccontrol* top = NewControl(&log, "top", s, {0, 0, 50, 50});
    bottom->m_uAccept = 1;
    mid->m_uAccept = 1;
    // top was added last, so it is offered the press first. It removes mid, which would have
    // accepted, and itself refuses; the walk may not touch mid and has to arrive at bottom.
    top->m_fnInput = [&](inputevent&) {
      delete mid;
      mid = nullptr;
    };
    log.Clear();
    inputevent ev = Press(5, 5);
    EXPECT_EQ(set.DispatchInput(ev), 1u) << int(kind);
    EXPECT_EQ(ev.m_pTarget, bottom) << int(kind);
    EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"top input 0", "bottom input 0"})) << int(kind);
    delete top;
    delete bottom;
    delete s;
  }
}

TEST_F(Tree, HierarchicalHitTestOffersChildrenBeforeTheirParent) {
  recstack* h = new recstack(&log, "h", &root, controlstack::HIERARCHICAL, rect{0, 0, 200, 200});
  reccontrol* p = NewControl(&log, "p", h, {0, 0, 50, 50}, 1);
  reccontrol* c = NewControl(&log, "c", p, {60, 0, 20, 20});  // outside its parent
  reccontrol* q = NewControl(&log, "q", h, {0, 0, 50, 50}, 0);
  // With each control refusing, the journal shows the full order of offers instead of ending at
  // the first taker.
  for (reccontrol* r : {p, c, q}) r->m_uAccept = 0;
  // x 65 lies outside p, which ends at 50, but inside c, which spans 60 to 80: a parent's rect
  // does not limit where its children can be hit. After the controls, the stack and then the root
  // are offered the press.
  inputevent ev = Press(65, 5);
  EXPECT_EQ(set.DispatchInput(ev), 0u);
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"c input 0", "h input 0", "root input 0"}));
  // p lies above q by z after a frame: p's child first, then p, then q.
  Frame();
  log.Clear();
  ev = Press(5, 5);
  set.DispatchInput(ev);
  // c is missing because x 5 is outside it. p precedes q although q was added later, since the
  // frame has sorted p's z of 1 above 0.
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"p input 0", "q input 0", "h input 0", "root input 0"}));
  delete c;
  delete p;
  delete q;
  delete h;
}

// ---- snapshots and repainting ----

TEST_F(Tree, EffectiveZAccumulatesInFlatStacksOnly) {
  recstack* h = new recstack(&log, "h", &root, controlstack::HIERARCHICAL, rect{0, 0, 100, 100});
  for (recstack* s : {&root, h}) {
    reccontrol* parent = NewControl(&log, "parent", s, {0, 0, 10, 10}, 10);
    reccontrol* child = NewControl(&log, "child", parent, {0, 0, 5, 5}, 5);
    Frame();
    int32_t stackZ = s->GetSnapshot(set.GetCurrentBuffer()).m_iZ;
    // Subtracting the stack's own z leaves the part that the parent and child add. In the flat
    // root that is 10 + 5 = 15; in the hierarchical stack the child keeps its own 5, which ranks
    // it among its siblings.
    EXPECT_EQ(child->GetSnapshot(set.GetCurrentBuffer()).m_iZ - stackZ, s == &root ? 15 : 5);
    delete child;
    delete parent;
  }
  delete h;
}

// In a hierarchical stack a new z reorders siblings with their subtrees: the
// control and its children (even outside its rect) repaint in each buffer.
TEST_F(Tree, ANewZInAHierarchicalStackRepaintsTheSubtree) {
  recstack* h = new recstack(&log, "h", &root, controlstack::HIERARCHICAL, rect{0, 0, 200, 200});
  reccontrol* p = NewControl(&log, "p", h, {0, 0, 20, 20});
  reccontrol* c = NewControl(&log, "c", p, {100, 100, 10, 10});
  reccontrol* other = NewControl(&log, "other", h, {50, 50, 10, 10});
  // Finishes the first paint in all the buffers, so the draws counted below come from SetZ alone.
  Frames(4);
  p->SetZ(9);
  log.Clear();
  uint32_t first = log.m_uFrame + 1;
  Frames(4);
  const std::vector<uint32_t> threeFrames{first, first + 1, first + 2};
  EXPECT_EQ(log.FramesOf("p"), threeFrames);
  EXPECT_EQ(log.FramesOf("c"), threeFrames);
  // other overlaps neither p nor c, so a repaint of the whole stack would show up here.
  EXPECT_TRUE(log.FramesOf("other").empty());
  delete other;
  delete c;
  delete p;
  delete h;
}

TEST_F(Tree, BuffersAreUsedInRotationFromIndexOne) {
  std::vector<uint32_t> seen;
  for (int i = 0; i < 5; ++i) {
    Frame();
    seen.push_back(set.GetCurrentBuffer());
  }
  // The index starts at 0 and moves on before drawing, so the first frame uses 1 and the third
  // wraps to 0. After a render, GetCurrentBuffer names the buffer just drawn.
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 0, 1, 2}));
  controlset empty;
  empty.Render(&target, nullptr);  // advances without a root
  EXPECT_EQ(empty.GetCurrentBuffer(), 1u);
}

TEST_F(Tree, AnInvalidatedControlIsRepaintedOncePerBuffer) {
  for (int32_t frames : {3, 2, 1}) {
    set.SetFrameCount(frames);
    reccontrol* c = NewControl(&log, "c", &root, {10, 10, 20, 20});
    Frames(4);
    c->Invalidate();
    // Five frames are more than the largest count of 3, so a repaint too many would be seen as
    // well as one too few.
    EXPECT_EQ(FramesFromNext("c", 5).size(), static_cast<size_t>(frames)) << frames;
    for (const testsupport::drawcall& d : log.m_aDraws) EXPECT_EQ(d.m_rClip, (rect{10, 10, 20, 20}));
    delete c;
    // Lets the area vacated by the delete be repainted before the next round starts counting.
    Frames(4);
  }
}

TEST_F(Tree, AMovedControlRepaintsOldAndNewAreaInEachBufferInTurn) {
  reccontrol* back = NewControl(&log, "back", &root, {0, 0, 240, 200}, -1);
  reccontrol* c = NewControl(&log, "c", &root, {10, 10, 20, 20});
  Frames(3);
  c->Move(20, 10);
  log.Clear();
  Frames(4);
  std::vector<rect> clips;
  for (const testsupport::drawcall& d : log.m_aDraws)
    if (d.m_sName == "back") clips.push_back(d.m_rClip);
  // The old rect spans x 10 to 30 and the new one 20 to 40, which joins to 10, 10, 30, 20. All
  // three frames need this union, because each buffer still shows the old place until its own turn
  // comes.
  EXPECT_EQ(clips, (std::vector<rect>(3, rect{10, 10, 30, 20})));
  EXPECT_EQ(log.FramesOf("c").size(), 3u);
  // The control draws at its own origin.
  for (const testsupport::drawcall& d : log.m_aDraws) {
    if (d.m_sName != "c") continue;
    EXPECT_EQ(d.m_rScreen, (rect{20, 10, 20, 20}));
    EXPECT_EQ(d.m_iOriginX, 20);
    EXPECT_EQ(d.m_iOriginY, 10);
  }
  delete c;
  delete back;
}

TEST_F(Tree, AfterSetRootEveryControlIsDrawnInTheNextThreeFrames) {
  reccontrol* a = NewControl(&log, "a", &root, {0, 0, 10, 10});
  recstack* s = new recstack(&log, "s", &root, controlstack::HIERARCHICAL, rect{50, 50, 50, 50});
  reccontrol* b = NewControl(&log, "b", s, {0, 0, 10, 10});
  Frames(5);
  // After five frames nothing is pending. Setting a root marks the tree for repainting even when
  // it is the same root, nested stacks and their children included.
  set.SetRoot(&root);
  log.Clear();
  uint32_t first = log.m_uFrame + 1;
  Frames(4);
  for (const char* name : {"a", "s", "b"})
    EXPECT_EQ(log.FramesOf(name), (std::vector<uint32_t>{first, first + 1, first + 2})) << name;
  delete b;
  delete s;
  delete a;
}

TEST_F(Tree, NestedStacksClipTheirChildrenAndOffsetThem) {
  recstack* s = new recstack(&log, "s", &root, controlstack::FLAT, rect{100, 50, 40, 40});
  reccontrol* wide = NewControl(&log, "wide", s, {-10, 10, 100, 10});
  Frame();
  ASSERT_EQ(log.FramesOf("wide").size(), 1u);
  const testsupport::drawcall& d = log.m_aDraws.back();
  // s starts at 100, 50, so x -10 and y 10 land at 90, 60. The clip then cuts the width to the
  // stack's span from 100 to 140, while the screen rect keeps the full 100.
  EXPECT_EQ(d.m_rScreen, (rect{90, 60, 100, 10}));
  EXPECT_EQ(d.m_rClip, (rect{100, 60, 40, 10}));
  // A stack that moves repaints its old and new area; its children draw in
  // the new place only.
  reccontrol* back = NewControl(&log, "back", &root, {0, 0, 240, 200}, -1);
  Frames(3);
  s->Move(110, 50);
  log.Clear();
  Frame();
  std::vector<rect> clips;
  for (const testsupport::drawcall& c : log.m_aDraws)
    if (c.m_sName == "back") clips.push_back(c.m_rClip);
  // The stack's old span of 100 to 140 and new span of 110 to 150 join to a width of 50. wide now
  // starts at 100 and is clipped to the new span, giving 110 with width 40.
  EXPECT_EQ(clips, (std::vector<rect>{rect{100, 50, 50, 40}}));
  EXPECT_EQ(log.m_aDraws.back().m_rClip, (rect{110, 60, 40, 10}));
  delete back;
  delete wide;
  delete s;
}

TEST_F(Tree, HiddenStacksDrawNothingAndStopWalkingAfterTheRotation) {
  recstack* s = new recstack(&log, "s", &root, controlstack::FLAT, rect{0, 0, 100, 100});
  reccontrol* c = NewControl(&log, "c", s, {0, 0, 10, 10});
  reccontrol* group = NewControl(&log, "group", s, {20, 20, 30, 30}, 0, 0);
  reccontrol* grouped = NewControl(&log, "grouped", group, {0, 0, 5, 5});
  Frame();
  // A grouping node is never drawn; its children are, at its offset.
  EXPECT_EQ(log.DrawnIn(log.m_uFrame), (std::vector<std::string>{"s", "c", "grouped"}));
  // The group's offset of 20, 20 plus the child's 0, 0.
  EXPECT_EQ(log.m_aDraws.back().m_rScreen, (rect{20, 20, 5, 5}));
  Frames(3);
  s->SetVisible(0);
  log.Clear();
  std::vector<int32_t> counters;
  for (int i = 0; i < 5; ++i) {
    Frame();
    counters.push_back(s->GetHiddenFrames());
  }
  EXPECT_TRUE(log.m_aDraws.empty());
  // The counter stops at 4, one past the three frames that the buffers need to learn of the
  // change, so a stack that stays hidden costs no further walks.
  EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 4, 4}));
  // Three walks told each buffer that c is gone; the fourth did not walk.
  EXPECT_FALSE(c->GetSnapshot(0).m_uVisible);
  EXPECT_FALSE(c->GetSnapshot(1).m_uVisible);
  EXPECT_FALSE(c->GetSnapshot(2).m_uVisible);
  s->SetVisible(1);
  // The snapshots say that the contents are not visible, so one frame after showing s again its
  // children are drawn without being invalidated themselves.
  Frame();
  EXPECT_EQ(log.DrawnIn(log.m_uFrame), (std::vector<std::string>{"s", "c", "grouped"}));
  delete grouped;
  delete group;
  delete c;
  delete s;
}

TEST_F(Tree, OutsideTheDirtyRegionNothingIsDrawn) {
  reccontrol* a = NewControl(&log, "a", &root, {0, 0, 10, 10});
  reccontrol* b = NewControl(&log, "b", &root, {50, 50, 10, 10});
  Frames(3);
  log.Clear();
  rgn extra;
  extra.AddRect({55, 55, 100, 100});
  // Frame() passes no extra region, so this test renders by hand and has to advance the journal's
  // frame number itself.
  ++log.m_uFrame;
  set.Render(&target, &extra);
  EXPECT_EQ(log.DrawnIn(log.m_uFrame), (std::vector<std::string>{"b"}));
  // b spans 50 to 60 and the region begins at 55, so a 5 by 5 corner is left to draw; a ends at 10
  // and is not touched.
  EXPECT_EQ(log.m_aDraws.back().m_rClip, (rect{55, 55, 5, 5}));
  // The full repaint draws everything under the root's rect.
  log.Clear();
  set.RenderAll(&target);
  EXPECT_EQ(log.m_aDraws.size(), 2u);
  delete b;
  delete a;
}

TEST_F(Tree, DispatchWithoutRootOrTargetReturnsZero) {
  controlset empty;
  inputevent press = Press(1, 1);
  EXPECT_EQ(empty.DispatchInput(press), 0u);
  inputevent move = Press(1, 1);
  move.m_uType = inputevent::MOVE;
  // Here a root exists, but the move has no target and, unlike a press, is not hit-tested to find
  // one.
  EXPECT_EQ(set.DispatchInput(move), 0u);
}

TEST(TreeDeathTest, FrameCountOutsideTheRotationIsFatal) {
  testsupport::UseThreadSafeDeathTests();
  controlset set;
  // EXPECT_EXIT runs this in a child process, so the test log and the fatal exit stay out of the
  // test run itself.
  auto fatal = [&](int32_t n) {
    testsupport::OpenTestLog();
    set.SetFrameCount(n);
  };
  // The accepted counts are 1 to 3, all used in the repaint test above; 0 and 4 are the nearest
  // values outside. The pattern leaves the line number open, so edits to the control source do not
  // break the match.
  EXPECT_EXIT(fatal(0), ::testing::ExitedWithCode(255), "winman/control:[0-9]+ Assertion failure iFrameCount>0");
  EXPECT_EXIT(fatal(4), ::testing::ExitedWithCode(255),
              "winman/control:[0-9]+ Assertion failure iFrameCount<=WINMAN_BUF_CNT");
}

}  // namespace
