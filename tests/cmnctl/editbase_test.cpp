// The edit field base, through the number field: focus states and their
// notices, the caret blink on the program clock, taps, disabling, the
// done notices, drawing and the mirror proxies.
#include "cmnctl/editbase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmnctl/numedit.h"
#include "msgcodes.h"
#include "support/editfixture.h"
#include "support/sandbox.h"
#include "winman/simplecontrols.h"

namespace {

using cmnctl::editbase;
using cmnctl::editproxy;
using cmnctl::numedit;
using testsupport::noticelog;
using testsupport::TextOf;

// The focus and edit notices of a log as "code:a:b" (target or source named).
std::vector<std::string> EditNotices(const noticelog& log, const std::vector<std::pair<const control*, std::string>>& names) {
  auto name = [&](const control* c) {
    for (const auto& n : names)
      if (n.first == c) return n.second;
    return std::string("?");
  };
  std::vector<std::string> out;
  for (const testsupport::notice& n : log.All()) {
    std::string code;
    switch (n.m_iCode) {
      case MSG_FOCUS_IN: code = "in"; break;
      case MSG_FOCUS_OUT: code = "out"; break;
      case MSG_SHOW_CONTROL: code = "show"; break;
      case MSG_EDIT_BEGIN: code = "begin"; break;
      case MSG_EDIT_DONE: code = "done"; break;
      case MSG_CLICK: code = "click"; break;
      default: continue;
    }
    const control* who = n.m_iCode == MSG_FOCUS_IN || n.m_iCode == MSG_FOCUS_OUT ? n.m_pTarget : n.m_pSource;
    out.push_back(code + " " + name(who) + " " + std::to_string(n.m_uA) + " " + std::to_string(n.m_iB));
  }
  return out;
}

class EditBaseTest : public testsupport::EditFixture {
 protected:
  // Two fields beside each other, clear of the keypad (physical left).
  EditBaseTest() {
    m_a.Move(600, 100);
    m_b.Move(700, 100);
  }
  std::vector<std::string> Notices() const { return EditNotices(m_log, {{&m_a, "A"}, {&m_b, "B"}}); }

  numedit m_a{&m_man, FLAGS, &m_page, 1};
  numedit m_b{&m_man, FLAGS, &m_page, 2};
  noticelog m_log;
};

TEST_F(EditBaseTest, FocusMovesWithItsNoticesInOrder) {
  EXPECT_EQ(m_a.GetState(), editbase::STATE_ENABLED);
  EXPECT_FALSE(m_pad.IsVisible());
  m_man.SetFocus(&m_a);
  EXPECT_TRUE(m_a.HasFocus());
  EXPECT_TRUE(m_a.IsCaretOn());
  EXPECT_TRUE(m_pad.IsVisible());
  EXPECT_EQ(m_man.GetRequestKind(), 5u);

  m_man.SetFocus(&m_b);
  EXPECT_EQ(m_a.GetState(), editbase::STATE_ENABLED);
  EXPECT_FALSE(m_a.IsCaretOn());
  EXPECT_TRUE(m_b.HasFocus());
  EXPECT_EQ(Notices(), (std::vector<std::string>{"in A 0 0", "show A 0 0", "begin A 1 0", "out A 0 0",
                                                 "done A 1 1", "in B 0 0", "show B 0 0", "begin B 2 0"}));

  m_man.ReleaseFocus(&m_b);
  EXPECT_EQ(m_b.GetState(), editbase::STATE_ENABLED);
  EXPECT_FALSE(m_pad.IsVisible());
}

TEST_F(EditBaseTest, DoneOnceOnEnterAndOnceOnFocusLoss) {
  m_a.SetValue(12.5f);
  m_man.SetFocus(&m_a);
  m_log.Clear();
  Key("Enter");
  EXPECT_EQ(Notices(), (std::vector<std::string>{"done A 1 0"}));
  EXPECT_TRUE(m_a.HasFocus());

  // Losing the focus without typing formats the value again.
  m_a.StartEdit();
  EXPECT_EQ(TextOf(m_a.GetText()), "");
  m_log.Clear();
  m_man.ReleaseFocus(&m_a);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"out A 0 0", "done A 1 1"}));
  EXPECT_EQ(TextOf(m_a.GetText()), "12.5");
  EXPECT_EQ(m_a.GetHeldValue(), 12.5f);
}

TEST_F(EditBaseTest, CaretBlinksEvery700MsWhileFocused) {
  m_man.SetFocus(&m_a);
  std::vector<int> toggles;  // frames at which the caret changed
  bool on = m_a.IsCaretOn();
  EXPECT_TRUE(on);
  for (int f = 1; f <= 150; ++f) {
    m_h.Frame();
    if (m_a.IsCaretOn() != on) toggles.push_back(f);
    on = m_a.IsCaretOn();
  }
  EXPECT_EQ(toggles, (std::vector<int>{70, 140}));  // 10 ms frames

  // A key turns the caret on and starts the period again.
  m_h.Frame(60);
  EXPECT_FALSE(m_a.IsCaretOn());
  Key("3");
  EXPECT_TRUE(m_a.IsCaretOn());
  m_h.Frame(69);
  EXPECT_TRUE(m_a.IsCaretOn());
  m_h.Frame();
  EXPECT_FALSE(m_a.IsCaretOn());
  m_h.Frame(70);
  EXPECT_TRUE(m_a.IsCaretOn());

  // Once the focus goes the caret stays off.
  m_man.SetFocus(&m_b);
  EXPECT_FALSE(m_a.IsCaretOn());
  for (int f = 0; f < 150; ++f) {
    m_h.Frame();
    ASSERT_FALSE(m_a.IsCaretOn()) << f;
  }
}

TEST_F(EditBaseTest, TapTakesTheFocusThenReportsTheClick) {
  const rect& r = m_a.GetRect();
  m_h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  EXPECT_TRUE(m_a.HasFocus());
  EXPECT_EQ(Notices(), (std::vector<std::string>{"in A 0 0", "show A 0 0", "begin A 1 0", "click A 1 0"}));
  m_log.Clear();
  m_h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"click A 1 0"}));
}

TEST_F(EditBaseTest, KeypadKeysTypeIntoTheFocusedField) {
  m_man.SetFocus(&m_a);
  const rect& pad = m_pad.GetRect();
  auto tapKey = [&](uint32_t row) {
    const rect& k = m_pad.GetKey(row)->GetRect();
    m_h.Tap(pad.x + k.x + k.w / 2, pad.y + k.y + k.h / 2);
  };
  tapKey(0);   // Clear
  tapKey(9);   // 7
  tapKey(12);  // separator
  tapKey(4);   // 2
  EXPECT_EQ(TextOf(m_a.GetText()), "7.2");
  tapKey(14);  // Enter
  EXPECT_EQ(m_a.GetHeldValue(), 7.2f);
  EXPECT_EQ(Notices().back(), "done A 1 0");
}

TEST_F(EditBaseTest, DisabledFieldHandsTheFocusBack) {
  m_a.SetDisabled(1);
  EXPECT_TRUE(m_a.IsDisabled());
  m_log.Clear();
  m_man.SetFocus(&m_a);
  EXPECT_EQ(m_man.GetFocus(), nullptr);
  EXPECT_FALSE(m_pad.IsVisible());
  EXPECT_EQ(m_man.GetChosenKeypad(), nullptr);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"in A 0 0", "out A 0 0"}));
  EXPECT_TRUE(m_a.IsDisabled());  // and it stays so
  m_man.SetFocus(&m_a);
  EXPECT_TRUE(m_a.IsDisabled());

  // Touches do nothing either.
  m_log.Clear();
  const rect& r = m_a.GetRect();
  m_h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  EXPECT_TRUE(Notices().empty());

  m_a.SetDisabled(0);
  EXPECT_EQ(m_a.GetState(), editbase::STATE_ENABLED);
  m_man.SetFocus(&m_a);
  EXPECT_TRUE(m_a.HasFocus());
}

TEST_F(EditBaseTest, DisablingTheFocusedFieldEndsItsEdit) {
  m_man.SetFocus(&m_a);
  Key("Clear");
  Key("4");
  m_log.Clear();
  m_a.SetDisabled(1);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"out A 0 0", "done A 1 1"}));
  EXPECT_EQ(m_man.GetFocus(), nullptr);
  EXPECT_TRUE(m_a.IsDisabled());
  EXPECT_FALSE(m_a.IsCaretOn());
  EXPECT_EQ(TextOf(m_a.GetText()), "4.0");
  m_a.SetDisabled(0);
  m_a.SetDisabled(0);  // an enabled field stays as it is
  EXPECT_EQ(m_a.GetState(), editbase::STATE_ENABLED);
}

// The base destructor releases the focus; the field's own handlers are gone
// by then, so only the focus-out itself is seen.
TEST_F(EditBaseTest, DestroyingTheFocusedFieldReleasesTheFocus) {
  auto* c = new numedit(&m_man, FLAGS, &m_page, 5);
  m_man.SetFocus(c);
  EXPECT_TRUE(m_pad.IsVisible());
  m_log.Clear();
  delete c;
  EXPECT_EQ(m_man.GetFocus(), nullptr);
  EXPECT_FALSE(m_pad.IsVisible());
  EXPECT_EQ(m_log.Count(MSG_FOCUS_OUT), 1);
  EXPECT_EQ(m_log.Count(MSG_EDIT_DONE), 0);
}

TEST_F(EditBaseTest, ProxyMirrorsTheField) {
  editproxy proxy(&m_man, FLAGS, &m_page);
  proxy.SetRect({800, 100, 50, 100});
  proxy.SetTarget(&m_a);
  EXPECT_EQ(proxy.GetTarget(), &m_a);
  EXPECT_EQ(m_a.GetProxyCount(), 1u);
  EXPECT_EQ(m_log.Count(MSG_PROXY_ATTACH, &proxy), 1);

  // Moving the field tells the proxies; the same rect does not.
  m_a.SetRect({600, 300, 50, 100});
  m_a.SetRect({600, 300, 50, 100});
  EXPECT_EQ(m_log.Count(MSG_EDIT_MOVED, &proxy), 1);

  // A tap on the proxy edits the field; a change redraws the proxy too.
  m_h.Tap(825, 150);
  EXPECT_TRUE(m_a.HasFocus());
  EXPECT_EQ(m_log.Of(MSG_CLICK).back().m_pSource, &m_a);
  m_h.Frame(3);
  EXPECT_FALSE(proxy.IsDirty());
  Key("9");
  EXPECT_TRUE(proxy.IsDirty());

  // Both show the same pixels once every buffer has had its turn.
  m_h.Frame(3);
  const gfxdc& shown = m_h.Shown();
  int differing = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 50; ++x)
      differing += shown.GetPixel(600 + x, 300 + y) != shown.GetPixel(800 + x, 100 + y);
  EXPECT_EQ(differing, 0);

  proxy.SetTarget(nullptr);
  EXPECT_EQ(m_a.GetProxyCount(), 0u);
  EXPECT_EQ(m_log.Count(MSG_PROXY_DETACH, &proxy), 1);

  // A field going detaches its proxies; a proxy going leaves its field.
  auto* field = new numedit(&m_man, FLAGS, &m_page, 5);
  proxy.SetTarget(field);
  delete field;
  EXPECT_EQ(proxy.GetTarget(), nullptr);
  EXPECT_EQ(m_log.Count(MSG_PROXY_DETACH, &proxy), 2);
  {
    editproxy second(&m_man, FLAGS, &m_page);
    second.SetTarget(&m_b);
    EXPECT_EQ(m_b.GetProxyCount(), 1u);
  }
  EXPECT_EQ(m_b.GetProxyCount(), 0u);
}

// A right-aligned text longer than its field keeps its end and the caret in
// view; a left-aligned one starts at the field's start when it fits and is
// shown as right-aligned when it does not. On the application's turned
// screen and on a plain one.
TEST_F(EditBaseTest, DrawsAgainstTheReference) {
  controlfill white(&m_page);
  white.SetColor(0xFFFFFFFF, GFXMOV);
  m_a.SetVisible(0);
  m_b.SetVisible(0);
  cmnctl::screenman plainMan(vScreenMetrics, 0);

  auto setLong = [](numedit& e) {
    e.SetRange(0, 99999999);
    e.SetPrecision(3);
    e.SetValue(12345678.0f);
  };
  numedit turned(&m_man, FLAGS, &m_page, 10);
  turned.Move(460, 10);
  setLong(turned);
  numedit turnedIdle(&m_man, FLAGS, &m_page, 11);
  turnedIdle.Move(520, 10);
  numedit turnedOff(&m_man, FLAGS, &m_page, 12);
  turnedOff.Move(580, 10);
  turnedOff.SetDisabled(1);
  numedit plain(&plainMan, 0, &m_page, 20);
  plain.Move(460, 120);
  setLong(plain);
  numedit plainLeft(&plainMan, 0, &m_page, 21);
  plainLeft.Move(460, 180);
  plainLeft.SetLeftAlign(1);
  plainLeft.SetValue(42.0f);
  numedit plainLeftLong(&plainMan, 0, &m_page, 22);  // too long to start at the start
  plainLeftLong.Move(570, 180);
  plainLeftLong.SetLeftAlign(1);
  setLong(plainLeftLong);
  m_man.SetFocus(&turned);
  plainMan.SetFocus(&plain);
  ASSERT_TRUE(turned.IsCaretOn());
  m_h.Frame(3);
  ASSERT_TRUE(plain.IsCaretOn());
  // The long texts lost their start, not their end.
  EXPECT_EQ(TextOf(turned.GetText()), "12345678.000");
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {450, 0, 230, 240}, "cmnctl/ref/editbase.png"));
}

// On the board the screen's fills run on the engine, which moves the
// rectangle it is given: the face and the text must still land inside the
// frame.
TEST_F(EditBaseTest, DrawsInPlaceOnTheEngine) {
  testsupport::SandboxRoot box;
  box.WriteFile("/dev/fb0", "");
  linuxgfx screen;
  ASSERT_TRUE(screen.Open(widestr(L"/dev/fb0")));
  gfxdc surface(300, 200);
  ASSERT_TRUE(surface.GetFlags() & gfxdc_sw::FLAG_ENGINE);
  rect all = surface.GetView();
  surface.SetFillColorMode(0xFF0000FFu, GFXMOV);
  surface.FillRect(all);
  m_a.SetRect({40, 30, 120, 50});
  rect r = m_a.GetRect();
  surface.SetClipRect(r);
  surface.SetOrigin(r.x, r.y);
  m_a.Draw(surface, r, nullptr);
  EXPECT_EQ(surface.GetPixel(r.x, r.y), 0xFFB0B0B0u);          // the frame
  EXPECT_EQ(surface.GetPixel(r.x + 3, r.y + 3), 0xFFD4D4D4u);  // the face
  EXPECT_EQ(surface.GetPixel(r.x + r.w - 3, r.y + r.h - 3), 0xFFD4D4D4u);
  screen.Close();
}

}  // namespace
