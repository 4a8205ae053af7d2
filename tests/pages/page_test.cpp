// The page classes: delivery to both kinds of page, the pagestack's input
// routing, the empty adapter and the dialog layer.
#include "pages/page.h"

#include <gtest/gtest.h>

#include "msgcodes.h"
#include "support/fakepages.h"

namespace {

using pagestest::fakepage;
using pagestest::fakestack;
using pagestest::journal;

// Sets type and position only; the target is left to the routing, which fills it in when a control
// takes the event.
inputevent Event(uint32_t type, float x, float y) {
  inputevent ev;
  ev.m_uType = type;
  ev.m_fX = x;
  ev.m_fY = y;
  return ev;
}

// A page-type page journals name:id:code, with id 0 for the direct call and id 1 for what arrives
// through its stack. A stack page journals name:code. MSG_SHOW is 20, so one send gives
// typed:0:20, typed:1:20, then child:20.
TEST(PageClasses, PageTypePageHearsARegistryMessageTwiceAndAStackPageOnce) {
  journal j;
  fakepage typed(&j, "typed");
  fakestack child(&j, "child", &typed.Stack(), rect{0, 0, 10, 10});
  pages::SendToPage(&typed, MSG_SHOW, 0, 0);
  EXPECT_EQ(j, (journal{"typed:0:20", "typed:1:20", "child:20"}));

  j.clear();
  pagedefault adapter(new fakestack(&j, "held"));
  pages::SendToPage(&adapter, MSG_SHOW, 0, 0);
  EXPECT_EQ(j, (journal{"held:20"}));

  // The second form makes the tree step only in tree mode.
  j.clear();
  // Direct mode leaves only the id 0 call: neither the page's stack nor the child hears the
  // reload.
  pages::SendToPageFrom(&typed, MSGMODE_DIRECT, &child, MSG_TEXT_RELOAD, 0, 0);
  EXPECT_EQ(j, (journal{"typed:0:2"}));
}

TEST(PageClasses, ABubblingNoticeReachesThePageWithStackIdOne) {
  journal j;
  fakepage typed(&j, "typed");
  fakestack child(&j, "child", &typed.Stack(), rect{0, 0, 10, 10});
  // The click starts at the child and climbs to the page's stack, which passes it on with id 1. No
  // id 0 entry appears because the page itself was not addressed.
  control::SendMessage(&child, MSGMODE_BUBBLE, &child, MSG_CLICK, 3, 0);
  EXPECT_EQ(j, (journal{"child:10", "typed:1:10"}));
}

TEST(PageClasses, HiddenPagestackRefusesAPressButPassesARelease) {
  journal j;
  fakepage typed(&j, "typed");
  fakestack child(&j, "child", &typed.Stack(), rect{0, 0, 100, 100});
  child.m_uAccept = 1;

  inputevent press = Event(inputevent::PRESS, 5, 5);
  EXPECT_EQ(typed.Stack().OnInput(press), 1u);  // default page::OnInput keeps the controls' answer
  EXPECT_EQ(j, (journal{"child:input0", "typed:1:input0+"}));

  j.clear();
  typed.Stack().SetVisible(0);
  // Built afresh because routing writes into the event it is given.
  press = Event(inputevent::PRESS, 5, 5);
  EXPECT_EQ(typed.Stack().OnInput(press), 0u);
  EXPECT_TRUE(j.empty());
  // The release still reaches the page while hidden, but not the child. The trailing minus, where
  // the accepted press had a plus, goes with the answer 0.
  inputevent release = Event(inputevent::RELEASE, 0, 0);
  EXPECT_EQ(typed.Stack().OnInput(release), 0u);
  EXPECT_EQ(j, (journal{"typed:1:input3-"}));
}

TEST(PageClasses, AdapterAnswersScreenZeroOnlyAndTheEmptyAdapterNothing) {
  journal j;
  fakestack* held = new fakestack(&j, "held");
  pagedefault adapter(held);
  EXPECT_EQ(adapter.GetControl(0), held);
  EXPECT_EQ(adapter.GetControl(1), nullptr);
  // An adapter may hold no stack, so even screen 0 can answer null and callers have to check.
  pagedefault empty(nullptr);
  EXPECT_EQ(empty.GetControl(0), nullptr);
  EXPECT_EQ(empty.GetControl(1), nullptr);
  pages::SendToPage(&empty, MSG_SHOW, 0, 0);  // nothing to reach, no crash
}

TEST(PageClasses, DialogLayerGivesFramesAndInputToTheDialogOnly) {
  journal j;
  fakepage below(&j, "page");
  fakestack pageChild(&j, "pagechild", &below.Stack(), rect{0, 0, 1024, 768});
  pageChild.m_uAccept = 1;
  fakestack dialog(&j, "dialog", nullptr, rect{400, 300, 200, 100});
  dialog.m_uAccept = 1;

  pagesdlgshim shim;
  shim.SetPageControl(&below.Stack());
  shim.SetDialog(&dialog);
  EXPECT_EQ(below.Stack().GetParent()->GetStack(0), &shim);
  EXPECT_EQ(dialog.GetParent()->GetParent(), &shim);

  shim.OnFrame();
  EXPECT_EQ(j, (journal{"dialog:frame"}));

  // A press on the page's area outside the dialog reaches nothing below.
  j.clear();
  // (50, 50) lies inside pagechild, which would accept it, but outside the dialog's 400 to 600 by
  // 300 to 400.
  inputevent outside = Event(inputevent::PRESS, 50, 50);
  EXPECT_EQ(shim.OnInput(outside), 0u);
  EXPECT_TRUE(j.empty());
  inputevent inside = Event(inputevent::PRESS, 450, 350);
  EXPECT_EQ(shim.OnInput(inside), 1u);
  EXPECT_EQ(j, (journal{"dialog:input0"}));
  EXPECT_EQ(inside.m_pTarget, &dialog);

  // Both stacks are locals of this test, so detaching must clear their parents without deleting
  // them.
  shim.SetDialog(nullptr);
  shim.SetPageControl(nullptr);
  EXPECT_EQ(dialog.GetParent(), nullptr);
  EXPECT_EQ(below.Stack().GetParent(), nullptr);
}

}  // namespace
