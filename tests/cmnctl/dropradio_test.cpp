// The drop-down choice: the face and its states, opening with the selected
// option over the face, choices and presses outside, the paging list of a
// tall popup and a MSG_DROP_OPEN handler that cancels the opening.
#include "cmnctl/dropradio.h"

#include <gtest/gtest.h>

#include <string>

#include "base/widestr.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"

namespace {

using cmnctl::dropradio;
using cmnctl::menubtn;
using testsupport::RectText;

std::string At(const control& c) {
  rect r;
  c.GetScreenRect(&r);
  return RectText(r);
}

class DropRadioTest : public ::testing::Test {
 protected:
  DropRadioTest() : m_sm(vScreenMetrics, 0) {}
  // A dropradio of count options "0", "1", ... at x, y.
  void Fill(dropradio& d, uint32_t count) {
    d.SetOptionCount(count);
    for (uint32_t i = 0; i < count; ++i) d.SetOptionText(i, widestr(std::to_string(i).c_str()));
  }
  void TapOn(const control& c) {
    rect r;
    c.GetScreenRect(&r);
    m_h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }

  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  testsupport::noticelog m_log;
};

TEST_F(DropRadioTest, FaceStatesAndOneOptionNeverOpens) {
  dropradio d(&m_sm, 0, &m_h.Root(), 7);
  d.SetRect({100, 100, 10, 10});
  EXPECT_EQ(RectText(d.GetRect()), "{100, 100, 150, 50}");
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_DISABLED);
  m_h.Frame();
  TapOn(d.GetFace());
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(m_log.Count(MSG_DROP_OPEN), 0);

  Fill(d, 3);
  d.SetSelection(2);
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_NORMAL);
  EXPECT_EQ(d.GetFace().GetText(), widestr("2"));
  d.SetDisabled(1);
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_DISABLED);
  TapOn(d.GetFace());
  EXPECT_FALSE(d.IsOpen());
  d.SetDisabled(0);

  // Renaming the selected option renames the face.
  d.SetOptionText(2, widestr("two"));
  EXPECT_EQ(d.GetFace().GetText(), widestr("two"));
  d.SetSize(200, 60);
  EXPECT_EQ(RectText(d.GetRect()), "{100, 100, 200, 60}");
  EXPECT_EQ(RectText(d.GetFace().GetRect()), "{0, 0, 200, 60}");
  d.ClearSize();
  EXPECT_EQ(RectText(d.GetRect()), "{100, 100, 150, 50}");
}

TEST_F(DropRadioTest, OpenChooseAndCloseOrder) {
  dropradio d(&m_sm, 0, &m_h.Root(), 7);
  Fill(d, 4);
  d.SetRect({300, 300, 0, 0});
  m_h.Frame();
  TapOn(d.GetFace());
  ASSERT_TRUE(d.IsOpen());
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_HIDDEN);
  EXPECT_EQ(d.GetPopup().GetParent(), &m_h.Root());
  EXPECT_EQ(RectText(d.GetPopup().GetRect()), "{0, 0, 1024, 768}");
  EXPECT_EQ(m_log.Count(MSG_DROP_OPEN, &d), 1);
  m_h.Frame();

  m_log.Clear();
  TapOn(*d.GetRadio().GetOption(3));
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.GetSelection(), 3u);
  EXPECT_EQ(d.GetFace().GetText(), widestr("3"));
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_NORMAL);
  EXPECT_EQ(d.GetPopup().GetParent(), &d);
  EXPECT_FALSE(d.GetRadio().IsVisible());
  std::vector<int32_t> codes;
  for (const testsupport::notice& n : m_log.All())
    if (n.m_pSource == &d) codes.push_back(n.m_iCode);
  EXPECT_EQ(codes, (std::vector<int32_t>{MSG_DROP_CLOSE, MSG_CLICK}));
  ASSERT_EQ(m_log.Count(MSG_CLICK, &d), 1);
  EXPECT_EQ(m_log.Of(MSG_CLICK, &d)[0].m_uA, 7u);
  EXPECT_EQ(m_log.Of(MSG_CLICK, &d)[0].m_iB, 3);

  // The option already selected still reports.
  m_log.Clear();
  m_h.Frame();
  TapOn(d.GetFace());
  m_h.Frame();
  TapOn(*d.GetRadio().GetOption(3));
  EXPECT_EQ(m_log.Count(MSG_DROP_CLOSE, &d), 1);
  EXPECT_EQ(m_log.Count(MSG_CLICK, &d), 1);

  // Disabling an open dropradio closes it first.
  d.SetOpen(1);
  m_log.Clear();
  d.SetDisabled(1);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(m_log.Count(MSG_DROP_CLOSE, &d), 1);
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_DISABLED);
}

TEST_F(DropRadioTest, PressOutsideClosesAndReachesTheControlBelow) {
  testsupport::journal j;
  testsupport::reccontrol* below = testsupport::NewControl(&j, "below", &m_h.Root(), {600, 600, 200, 100});
  below->m_uAccept = 1;
  below->m_uWant = inputevent::WANT_TAP;
  dropradio d(&m_sm, 0, &m_h.Root(), 7);
  Fill(d, 3);
  d.SetRect({100, 100, 0, 0});
  m_h.Frame();
  TapOn(d.GetFace());
  ASSERT_TRUE(d.IsOpen());
  m_h.Frame();
  m_log.Clear();
  // A press on the list's margin is swallowed and keeps it open.
  const rect& list = d.GetPopup().GetListRect();
  m_h.Tap(list.x, list.y);
  EXPECT_TRUE(d.IsOpen());
  EXPECT_TRUE(below->m_aEvents.empty());

  m_h.Tap(650, 650);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(m_log.Count(MSG_DROP_CLOSE, &d), 1);
  EXPECT_EQ(m_log.Count(MSG_CLICK, &d), 0);
  ASSERT_FALSE(below->m_aEvents.empty());
  EXPECT_EQ(below->m_aEvents[0].m_uType, inputevent::PRESS);
  delete below;
}

TEST_F(DropRadioTest, SelectedOptionLiesOverTheFace) {
  struct placecase {
    const char* name;
    rect at;
    const char* list;  // the radio's screen rect when open
  };
  // Eight options of 150 x 50 with a gap: the radio is 152 x 409, option i
  // at 1 + 51 i inside it.
  const placecase cases[] = {
      {"in the middle", {400, 300, 0, 0}, "{399, 95, 152, 409}"},
      {"near the top: shifted down", {400, 20, 0, 0}, "{399, 0, 152, 409}"},
      {"near the bottom right: shifted up and left", {900, 700, 0, 0}, "{872, 359, 152, 409}"},
  };
  for (const placecase& c : cases) {
    dropradio d(&m_sm, 0, &m_h.Root(), 7);
    Fill(d, 8);
    d.SetSelection(4);
    d.SetRect(c.at);
    d.SetOpen(1);
    EXPECT_EQ(At(d.GetRadio()), c.list) << c.name;
    EXPECT_FALSE(d.GetRadio().BackArrow().IsVisible()) << c.name;
    if (std::string(c.name) == "in the middle") {
      EXPECT_EQ(At(*d.GetRadio().GetOption(4)), At(d)) << c.name;
    }
    d.SetOpen(0);
  }
}

TEST_F(DropRadioTest, TallListPagesOverTheWholeHeight) {
  dropradio d(&m_sm, 0, &m_h.Root(), 7);
  Fill(d, 20);
  d.SetSelection(15);
  d.SetRect({400, 300, 0, 0});
  m_h.Frame();
  TapOn(d.GetFace());
  ASSERT_TRUE(d.IsOpen());
  rect r;
  d.GetRadio().GetScreenRect(&r);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.h, 768);
  EXPECT_TRUE(d.GetRadio().BackArrow().IsVisible());
  EXPECT_TRUE(d.GetRadio().ForwardArrow().IsVisible());
  // The selection is on the page shown, and a choice there closes the list.
  m_h.Frame();
  menubtn* sel = d.GetRadio().GetOption(15);
  rect s;
  sel->GetScreenRect(&s);
  EXPECT_TRUE(s.y >= 50 && s.y + s.h <= 718) << RectText(s);
  TapOn(*sel);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(m_log.Of(MSG_CLICK, &d).at(0).m_iB, 15);
  // A later opening with a short list is fixed again.
  d.SetOptionCount(3);
  d.SetOpen(1);
  EXPECT_FALSE(d.GetRadio().BackArrow().IsVisible());
  EXPECT_EQ(d.GetRadio().GetRect().h, 3 * 51 - 1 + 2);
}

TEST_F(DropRadioTest, OpenHandlerThatDisablesCancelsTheOpening) {
  testsupport::journal j;
  testsupport::recstack parent(&j, "parent", &m_h.Root(), controlstack::FLAT, rect{0, 0, 1024, 768});
  dropradio d(&m_sm, 0, &parent, 7);
  Fill(d, 3);
  parent.m_fnMessage = [&] {
    if (parent.m_aNotices.back().m_iCode == MSG_DROP_OPEN) d.SetDisabled(1);
  };
  d.SetRect({100, 100, 0, 0});
  m_h.Frame();
  TapOn(d.GetFace());
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.GetPopup().GetParent(), &d);
  EXPECT_FALSE(d.GetRadio().IsVisible());
  EXPECT_EQ(d.GetFace().GetState(), menubtn::STATE_DISABLED);
  EXPECT_EQ(m_log.Count(MSG_DROP_CLOSE, &d), 1);
}

TEST_F(DropRadioTest, DestroyedWhileOpenLeavesNothingOnTheScreen) {
  {
    dropradio d(&m_sm, 0, &m_h.Root(), 7);
    Fill(d, 3);
    d.SetOpen(1);
    ASSERT_EQ(d.GetPopup().GetParent(), &m_h.Root());
    m_h.Frame();
  }
  m_h.Frame();
  m_h.Tap(500, 500);
}

}  // namespace

namespace {

// Open on the primary screen's turned orientation: the list runs along
// logical y (leftward) and its selected option covers the face.
TEST_F(DropRadioTest, TurnedOpenPicture) {
  dropradio d(&m_sm, 5, &m_h.Root(), 7);
  Fill(d, 5);
  d.SetSelection(1);
  d.SetRect({300, 100, 0, 0});
  EXPECT_EQ(RectText(d.GetRect()), "{250, 100, 50, 150}");
  m_h.Frame();
  TapOn(d.GetFace());
  ASSERT_TRUE(d.IsOpen());
  EXPECT_EQ(At(*d.GetRadio().GetOption(1)), At(d));
  m_h.Frame(3);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 600, 300}, "cmnctl/ref/dropradio_turned.png"));
}

}  // namespace
