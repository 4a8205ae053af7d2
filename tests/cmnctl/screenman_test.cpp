// The screen manager's docking and layout passes, with panels whose Measure
// is scripted and counted.
#include "cmnctl/screenman.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmnctl/genimg.h"
#include "cmnctl/orient.h"
#include "msgcodes.h"
#include "support/rectstr.h"
#include "support/capture.h"
#include "support/target.h"

namespace {

using testsupport::RectText;
using cmnctl::keypad;
using cmnctl::panel;
using cmnctl::screenman;

class fakepanel : public panel {
 public:
  explicit fakepanel(int32_t extent) : panel(controlstack::FLAT), m_iExtent(extent) {}
  int32_t Measure(uint32_t edge, int32_t length, uint8_t prospective) override {
    ++m_iMeasures;
    m_vLengths.push_back(length);
    m_vEdges.push_back(edge);
    if (prospective) ++m_iProspective;
    std::function<void()> fn = m_fnMeasure;  // a copy: the hook may replace itself
    if (fn) fn();
    return m_iExtent;
  }
  void OnScreenmanChanged(screenman* oldMan, screenman* newMan) override {
    m_vChanges.push_back({oldMan, newMan});
    if (m_pOrder) m_pOrder->push_back(this);
  }

  int32_t m_iExtent;
  int m_iMeasures = 0;
  int m_iProspective = 0;
  std::vector<int32_t> m_vLengths;
  std::vector<uint32_t> m_vEdges;
  std::vector<std::pair<screenman*, screenman*>> m_vChanges;
  std::vector<panel*>* m_pOrder = nullptr;
  std::function<void()> m_fnMeasure;
};

class fakekeypad : public keypad {
 public:
  fakekeypad(cmnctl::keypadkind kind, uint32_t places, int32_t extent)
      : keypad(controlstack::FLAT, kind, places), m_iExtent(extent) {}
  int32_t MeasureFor(uint32_t, int32_t length, uint8_t prospective, cmnctl::keypadkind kind,
                     uint32_t count) override {
    ++m_iMeasures;
    if (prospective) ++m_iProspective;
    m_vLengths.push_back(length);
    m_uKind = kind;
    m_uCount = count;
    return m_iExtent;
  }
  void RefreshKeys() override { ++m_iRefreshes; }
  void OnFocusChanged() override { ++m_iFocusChanges; }

  int32_t m_iExtent;
  int m_iMeasures = 0;
  int m_iProspective = 0;
  int m_iRefreshes = 0;
  int m_iFocusChanges = 0;
  cmnctl::keypadkind m_uKind = 0;
  uint32_t m_uCount = 0;
  std::vector<int32_t> m_vLengths;
};

// A screen manager that counts its hook and its callback.
class countingman : public screenman {
 public:
  countingman(uint32_t flags = 0) : screenman(vScreenMetrics, flags) { SetLayoutCallback(&Callback, this); }
  void OnClientRectChanged() override {
    ++m_iChanged;
    m_vLog.push_back("changed");
  }
  static void Callback(void* context, int32_t code, uint32_t a, int32_t b) {
    countingman* self = static_cast<countingman*>(context);
    EXPECT_EQ(code, MSG_LAYOUT);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0);
    ++self->m_iCallbacks;
    self->m_vLog.push_back("callback");
    rect r;
    self->GetClientRect(&r);
    self->m_vRects.push_back(r);
  }

  int m_iChanged = 0;
  int m_iCallbacks = 0;
  std::vector<std::string> m_vLog;
  std::vector<rect> m_vRects;
};

TEST(ScreenmanTest, ConstructedEmpty) {
  screenman man(vScreenMetrics, 5);
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{0, 0, 1024, 768}");
  man.GetScreenRect(&r);
  EXPECT_EQ(RectText(r), "{0, 0, 1024, 768}");
  EXPECT_EQ(RectText(man.GetRoot().GetRect()), "{0, 0, 1024, 768}");
  EXPECT_EQ(man.GetRoot().GetParent(), nullptr);
  EXPECT_EQ(man.GetOrientation(), 5u);
  EXPECT_EQ(man.GetFocus(), nullptr);
  EXPECT_EQ(man.GetKeyCount(), 0u);
  // The copy is the manager's own.
  man.GetMetrics().iUnitX = 40;
  EXPECT_EQ(vScreenMetrics.iUnitX, 50);
}

TEST(ScreenmanTest, DockingOrderAtEachEdgeAndTheClientRect) {
  // Unrotated: left and right first, then top and bottom; order 0 nearest the
  // border, docking order within one order.
  countingman man(0);
  fakepanel top1(30), top0(20), top0b(10), bottom(40), left(100), right(60);
  man.AddPanel(&top1, EDGE_TOP, 1);
  man.AddPanel(&top0, EDGE_TOP, 0);
  man.AddPanel(&top0b, EDGE_TOP, 0);
  man.AddPanel(&bottom, EDGE_BOTTOM, 0);
  man.AddPanel(&left, EDGE_LEFT, 0);
  man.AddPanel(&right, EDGE_RIGHT, 3);
  EXPECT_EQ(RectText(left.GetRect()), "{0, 0, 100, 768}");
  EXPECT_EQ(RectText(right.GetRect()), "{964, 0, 60, 768}");
  EXPECT_EQ(RectText(top0.GetRect()), "{100, 0, 864, 20}");
  EXPECT_EQ(RectText(top0b.GetRect()), "{100, 20, 864, 10}");
  EXPECT_EQ(RectText(top1.GetRect()), "{100, 30, 864, 30}");
  EXPECT_EQ(RectText(bottom.GetRect()), "{100, 728, 864, 40}");
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{100, 60, 864, 668}");
  // Top and bottom panels were measured along the width left by the sides.
  EXPECT_EQ(top0.m_vLengths.back(), 864);
  EXPECT_EQ(left.m_vLengths.back(), 768);
  // Docked panels live under the root stack and know their manager.
  EXPECT_EQ(top0.GetParent(), &man.GetRoot());
  EXPECT_EQ(top0.GetScreenman(), &man);
  ASSERT_EQ(top0.m_vChanges.size(), 1u);
  EXPECT_EQ(top0.m_vChanges[0].first, nullptr);
  EXPECT_EQ(top0.m_vChanges[0].second, &man);
}

TEST(ScreenmanTest, AnOversizedPanelGetsTheRemainingDepth) {
  countingman man(0);
  fakepanel a(700), b(200);
  man.AddPanel(&a, EDGE_TOP, 0);
  man.AddPanel(&b, EDGE_BOTTOM, 0);
  EXPECT_EQ(RectText(a.GetRect()), "{0, 0, 1024, 700}");
  EXPECT_EQ(RectText(b.GetRect()), "{0, 700, 1024, 68}");
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(r.h, 0);
  // A negative extent takes no room.
  fakepanel c(-5);
  man.AddPanel(&c, EDGE_LEFT, 0);
  EXPECT_EQ(c.GetRect().w, 0);
}

TEST(ScreenmanTest, CallbackOnlyWhenTheClientRectChanged) {
  countingman man(0);
  fakepanel p(50), empty(0);
  man.AddPanel(&p, EDGE_TOP, 0);
  EXPECT_EQ(man.m_iChanged, 1);
  EXPECT_EQ(man.m_iCallbacks, 1);
  EXPECT_EQ(man.m_vLog, (std::vector<std::string>{"changed", "callback"}));
  EXPECT_EQ(RectText(man.m_vRects.back()), "{0, 50, 1024, 718}");
  // A panel that takes no room changes nothing.
  man.AddPanel(&empty, EDGE_BOTTOM, 0);
  man.RequestLayout();
  EXPECT_EQ(man.m_iChanged, 1);
  EXPECT_EQ(man.m_iCallbacks, 1);
  p.SetVisible(0);
  EXPECT_EQ(man.m_iCallbacks, 2);
  EXPECT_EQ(RectText(man.m_vRects.back()), "{0, 0, 1024, 768}");
  // Without a callback only the hook runs.
  man.SetLayoutCallback(nullptr, nullptr);
  p.SetVisible(1);
  EXPECT_EQ(man.m_iChanged, 3);
  EXPECT_EQ(man.m_iCallbacks, 2);
}

TEST(ScreenmanTest, TheCacheKeepsPassesFromMeasuringAgain) {
  countingman man(0);
  fakepanel side(100), top(30);
  man.AddPanel(&top, EDGE_TOP, 0);
  man.AddPanel(&side, EDGE_LEFT, 0);
  const int topBefore = top.m_iMeasures, sideBefore = side.m_iMeasures;
  const uint32_t passes = man.GetPassCount();
  man.RequestLayout();
  EXPECT_EQ(man.GetPassCount(), passes + 1);
  EXPECT_EQ(top.m_iMeasures, topBefore);
  EXPECT_EQ(side.m_iMeasures, sideBefore);

  // A hidden panel takes no room and keeps its cache; showing it again with
  // the same length measures nothing.
  top.SetVisible(0);
  top.SetVisible(1);
  EXPECT_EQ(top.m_iMeasures, topBefore);
  EXPECT_EQ(RectText(top.GetRect()), "{100, 0, 924, 30}");

  // A change of length measures again; so does an invalidated panel.
  side.SetVisible(0);
  EXPECT_EQ(top.m_iMeasures, topBefore + 1);
  EXPECT_EQ(top.m_vLengths.back(), 1024);
  man.InvalidatePanel(&top);
  EXPECT_EQ(top.m_iMeasures, topBefore + 2);
  EXPECT_EQ(side.m_iMeasures, sideBefore);
}

TEST(ScreenmanTest, KeypadCacheFollowsRequestKindAndKeyCount) {
  countingman man(0);
  fakekeypad pad(5, 2, 200);
  control field(nullptr, 1);
  man.AddKeypad(&pad, EDGE_BOTTOM, 0);
  EXPECT_FALSE(pad.IsVisible());
  EXPECT_EQ(pad.m_iMeasures, 0);
  man.SetFocus(&field);
  man.SetKeypadRequest(5);
  EXPECT_TRUE(pad.IsVisible());
  EXPECT_EQ(pad.m_iMeasures, 1);
  EXPECT_EQ(pad.m_uKind, 5u);
  EXPECT_EQ(RectText(pad.GetRect()), "{0, 568, 1024, 200}");
  man.RequestLayout();
  EXPECT_EQ(pad.m_iMeasures, 1);
  man.SetKeypadMode(0x80);
  EXPECT_EQ(pad.m_iMeasures, 2);
  EXPECT_EQ(pad.m_uKind, 0x85u);
  man.AddKey(nullptr, 7, 100, 1);
  EXPECT_EQ(pad.m_iMeasures, 3);
  EXPECT_EQ(pad.m_uCount, 1u);
  // Measuring lays the keys out as well: no separate refresh.
  EXPECT_EQ(pad.m_iRefreshes, 0);
}

TEST(ScreenmanTest, ARequestDuringAPassRunsExactlyOneMorePass) {
  countingman man(0);
  fakepanel a(10), b(20), c(30);
  man.AddPanel(&a, EDGE_TOP, 0);
  man.AddPanel(&b, EDGE_TOP, 1);
  const uint32_t passes = man.GetPassCount();
  // a's Measure docks c and hides b: two requests inside one pass.
  a.m_fnMeasure = [&] {
    a.m_fnMeasure = nullptr;
    man.AddPanel(&c, EDGE_BOTTOM, 0);
    b.SetVisible(0);
  };
  man.InvalidatePanel(&a);
  EXPECT_EQ(man.GetPassCount(), passes + 2);
  EXPECT_EQ(c.m_iMeasures, 1);
  EXPECT_EQ(RectText(c.GetRect()), "{0, 738, 1024, 30}");
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{0, 10, 1024, 728}");

  // The callback may change the layout too.
  man.SetLayoutCallback(
      [](void* ctx, int32_t, uint32_t, int32_t) {
        fakepanel* p = static_cast<fakepanel*>(ctx);
        p->SetVisible(0);
      },
      &c);
  const uint32_t before = man.GetPassCount();
  b.SetVisible(1);
  EXPECT_EQ(man.GetPassCount(), before + 2);
  EXPECT_FALSE(c.IsVisible());
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{0, 30, 1024, 738}");
  // The panels go before the manager: the callback must not reach c while it
  // is being destroyed.
  man.SetLayoutCallback(nullptr, nullptr);
}

TEST(ScreenmanTest, MeasureMayUndockAndDestroyPanels) {
  countingman man(0);
  fakepanel* doomed = new fakepanel(40);
  fakepanel a(10), b(20);
  man.AddPanel(&a, EDGE_TOP, 0);
  man.AddPanel(doomed, EDGE_TOP, 0);
  man.AddPanel(&b, EDGE_TOP, 0);
  a.m_fnMeasure = [&] {
    a.m_fnMeasure = nullptr;
    delete doomed;
  };
  man.InvalidatePanel(&a);
  EXPECT_EQ(man.GetPanelCount(), 2u);
  EXPECT_EQ(RectText(b.GetRect()), "{0, 10, 1024, 20}");
  a.m_fnMeasure = [&] {
    a.m_fnMeasure = nullptr;
    man.RemovePanel(&b);
  };
  man.InvalidatePanel(&a);
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{0, 10, 1024, 758}");
  EXPECT_EQ(b.GetParent(), nullptr);
}

TEST(ScreenmanTest, UnderFlags5AKeypadAtTheBottomLiesAlongAPhysicalSide) {
  countingman man(ORIENT_MIRRORX | ORIENT_ROTATE);
  fakekeypad pad(5, 2, 432);
  fakepanel left(50), right(60), top(70);
  man.AddPanel(&left, EDGE_LEFT, 0);
  man.AddPanel(&right, EDGE_RIGHT, 0);
  man.AddPanel(&top, EDGE_TOP, 0);
  man.AddKeypad(&pad, EDGE_BOTTOM, 1);
  control field(nullptr, 1);
  man.SetFocus(&field);
  man.SetKeypadRequest(5);
  // Logical y runs along physical x backwards: the top edge is the physical
  // right side, the bottom edge the physical left side.
  EXPECT_EQ(RectText(top.GetRect()), "{954, 0, 70, 768}");
  EXPECT_EQ(RectText(pad.GetRect()), "{0, 0, 432, 768}");
  EXPECT_EQ(pad.m_vLengths.back(), 768);
  // Left and right (physical top and bottom) come after and span what the
  // keypad and the top bar left.
  EXPECT_EQ(left.m_vLengths.back(), 522);
  EXPECT_EQ(RectText(left.GetRect()), "{432, 0, 522, 50}");
  EXPECT_EQ(RectText(right.GetRect()), "{432, 708, 522, 60}");
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{432, 50, 522, 658}");
}

TEST(ScreenmanTest, ClientRectForAProspectiveRequestChangesNothing) {
  countingman man(ORIENT_MIRRORX | ORIENT_ROTATE);
  fakekeypad pad(5, 2, 432);
  fakepanel top(70);
  man.AddPanel(&top, EDGE_TOP, 0);
  man.AddKeypad(&pad, EDGE_BOTTOM, 1);
  const int topMeasures = top.m_iMeasures;
  rect r;
  man.GetClientRectFor(&r, 5, 0);
  EXPECT_EQ(RectText(r), "{432, 0, 522, 768}");
  EXPECT_EQ(pad.m_iProspective, 1);
  EXPECT_FALSE(pad.IsVisible());
  EXPECT_EQ(top.m_iMeasures, topMeasures);
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{0, 0, 954, 768}");
  // Nothing was cached: the real pass measures, and the prospective walk
  // then uses that cache.
  control field(nullptr, 1);
  man.SetFocus(&field);
  man.SetKeypadRequest(5);
  EXPECT_EQ(pad.m_iMeasures, 2);
  EXPECT_EQ(pad.m_iProspective, 1);
  man.GetClientRectFor(&r, 5, 0);
  EXPECT_EQ(pad.m_iMeasures, 2);
  EXPECT_EQ(RectText(r), "{432, 0, 522, 768}");
  // No keypad for an empty request.
  man.GetClientRectFor(&r, 0, 0);
  EXPECT_EQ(RectText(r), "{0, 0, 954, 768}");
}

TEST(ScreenmanTest, DockingAgainAndUndocking) {
  countingman man(0);
  countingman other(0);
  fakepanel p(30);
  man.AddPanel(&p, EDGE_TOP, 0);
  man.AddPanel(&p, EDGE_BOTTOM, 0);
  EXPECT_EQ(man.GetPanelCount(), 1u);
  EXPECT_EQ(RectText(p.GetRect()), "{0, 738, 1024, 30}");
  ASSERT_EQ(p.m_vChanges.size(), 3u);
  EXPECT_EQ(p.m_vChanges[1].first, &man);
  EXPECT_EQ(p.m_vChanges[1].second, nullptr);
  // Docking at another manager takes it from the first.
  other.AddPanel(&p, EDGE_TOP, 0);
  EXPECT_EQ(man.GetPanelCount(), 0u);
  EXPECT_EQ(p.GetScreenman(), &other);
  EXPECT_EQ(p.GetParent(), &other.GetRoot());
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(RectText(r), "{0, 0, 1024, 768}");
  // Removing a panel that is not docked does nothing.
  man.RemovePanel(&p);
  EXPECT_EQ(other.GetPanelCount(), 1u);
  other.RemovePanel(&p);
  EXPECT_EQ(p.GetScreenman(), nullptr);
  EXPECT_EQ(p.GetParent(), nullptr);
  // Undocked, visibility is the control's own.
  p.SetVisible(0);
  EXPECT_FALSE(p.IsVisible());
  man.SetPanelVisible(nullptr, 1);
}

TEST(ScreenmanTest, DestructorsUndock) {
  std::vector<panel*> order;
  fakepanel a(10), b(20);
  a.m_pOrder = &order;
  b.m_pOrder = &order;
  {
    countingman man(0);
    man.AddPanel(&a, EDGE_TOP, 0);
    man.AddPanel(&b, EDGE_TOP, 0);
    {
      fakepanel c(30);
      man.AddPanel(&c, EDGE_BOTTOM, 0);
      EXPECT_EQ(c.GetParent(), &man.GetRoot());
    }
    // c took its room with it, without a notice of its own.
    rect r;
    man.GetClientRect(&r);
    EXPECT_EQ(RectText(r), "{0, 30, 1024, 738}");
    EXPECT_EQ(man.GetPanelCount(), 2u);
    order.clear();
  }
  // The manager undocks the last panel first and tells each.
  EXPECT_EQ(order, (std::vector<panel*>{&b, &a}));
  EXPECT_EQ(a.GetScreenman(), nullptr);
  EXPECT_EQ(a.GetParent(), nullptr);
  EXPECT_EQ(a.m_vChanges.back().second, nullptr);
}

TEST(ScreenmanTest, DestructionDropsItsGeneratedImagesOnly) {
  screenman keep(vScreenMetrics, 5);
  genimg::Get(0, 5, &keep.GetMetrics());
  const uint32_t before = genimg::GetCount();
  const screenmetrics* goneRecord = nullptr;
  {
    screenman gone(vScreenMetrics, 5);
    goneRecord = &gone.GetMetrics();
    genimg::Get(0, 7, &gone.GetMetrics());
    EXPECT_GT(genimg::GetCount(), before);
  }
  EXPECT_EQ(genimg::GetCount(), before);
  for (uint32_t i = 0; i < genimg::GetCount(); ++i) {
    uint32_t set, id;
    const screenmetrics* record;
    ASSERT_TRUE(genimg::GetEntry(i, &set, &id, &record));
    EXPECT_NE(record, goneRecord);
  }
}

TEST(ScreenmanTest, RootStackGoesUnderThePage) {
  screenman man(vScreenMetrics, 5);
  controlstack page(nullptr, controlstack::FLAT, rect{0, 0, 1024, 768});
  fakepanel p(30);
  man.AddPanel(&p, EDGE_TOP, 0);
  man.SetParent(&page);
  EXPECT_EQ(man.GetRoot().GetParent(), &page);
  EXPECT_EQ(p.GetParent(), &man.GetRoot());
  man.SetParent(nullptr);
  EXPECT_EQ(man.GetRoot().GetParent(), nullptr);
}

TEST(ScreenmanDeathTest, DockingNullIsFatal) {
  testsupport::UseThreadSafeDeathTests();
  screenman man(vScreenMetrics, 0);
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        man.AddPanel(nullptr, EDGE_TOP, 0);
      },
      ::testing::ExitedWithCode(255), "cmnctl/screenman:[0-9]+ Assertion failure vpPanel");
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        man.AddKeypad(nullptr, EDGE_TOP, 0);
      },
      ::testing::ExitedWithCode(255), "cmnctl/screenman:[0-9]+ Assertion failure vpPanel");
}

}  // namespace
