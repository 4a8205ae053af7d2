// The text control: composition from literals and phrases, the notices it
// raises, recomposition after a change of language, and where each drawing
// mode starts.
#include "cmnctl/txtctl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgcodes.h"
#include "support/capture.h"
#include "support/recorder.h"
#include "support/target.h"
#include "texttable.h"

namespace {

using cmnctl::txtctl;

// A parent that records the notices reaching it.
class noticeparent : public testsupport::recorder<controlstack> {
 public:
  noticeparent() : recorder(&m_journal, "parent", nullptr, controlstack::FLAT, rect{0, 0, 1024, 768}) {}
  int Count(int32_t code) const {
    int n = 0;
    for (const testsupport::notice& x : m_aNotices) n += x.m_iCode == code;
    return n;
  }
  testsupport::journal m_journal;
};

std::wstring Shown(const txtctl& t) { return t.GetText().GetText(); }

class TxtCtlTest : public ::testing::Test {
 protected:
  void SetUp() override { vTextTable.SetBuiltin(vTextLanguages); }
  void TearDown() override { vTextTable.SelectLang(0); }
  uint32_t German() { return vTextTable.FindLang(L"de"); }

  noticeparent m_parent;
};

TEST_F(TxtCtlTest, LiteralNotices) {
  txtctl t(&m_parent, vFontDefault);
  t.SetText(widestr(L"Pour {1}"));
  EXPECT_EQ(Shown(t), L"Pour {1}");
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 2);  // the change and the one after every new literal
  for (const auto& n : m_parent.m_aNotices) EXPECT_EQ(n.m_pSource, &t);

  // A literal is shown unchanged: its arguments are not put in.
  t.SetArg(0, widestr(L"x"));
  EXPECT_EQ(Shown(t), L"Pour {1}");
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 2);

  t.SetText(widestr(L"Pour {1}"));
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 2);  // the same literal again: nothing

  t.SetUpperCase(1);
  EXPECT_EQ(Shown(t), L"POUR {1}");
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 3);
  t.SetUpperCase(1);
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 3);  // composed, but nothing changed

  // A new literal that composes to the same shown text still notifies once.
  t.SetUpperCase(1);
  t.SetText(widestr(L"pour {1}"));
  EXPECT_EQ(Shown(t), L"POUR {1}");
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 4);
}

TEST_F(TxtCtlTest, PhraseWithArguments) {
  txtctl t(&m_parent, vFontDefault);
  t.SetTextId(74);  // "{1}: {2} {3}"
  EXPECT_EQ(Shown(t), L":  ");  // unset arguments are empty text
  t.SetArgId(0, 4);  // "Valve {1}", itself not formatted
  t.SetArg(1, widestr(L"12"));
  t.SetArgId(2, 29);  // "Enter"
  EXPECT_EQ(Shown(t), L"Valve {1}: 12 Enter");
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 4);  // each step changed the text once

  // Switching from a phrase back to a literal and back again.
  t.SetText(widestr(L"plain"));
  EXPECT_EQ(Shown(t), L"plain");
  t.SetTextId(74);
  EXPECT_EQ(Shown(t), L"Valve {1}: 12 Enter");
}

TEST_F(TxtCtlTest, LanguageSwitchRecomposesEveryText) {
  ASSERT_NE(German(), 0u);
  txtctl phrase(&m_parent, vFontDefault);
  phrase.SetTextId(4);  // "Valve {1}"
  phrase.SetArg(0, widestr(L"3"));
  txtctl composed(&m_parent, vFontDefault);
  composed.SetTextId(74);  // no German row: falls back to the default language
  composed.SetArgId(0, 30);
  composed.SetArgId(1, 31);
  composed.SetArg(2, widestr(L"!"));
  txtctl upper(&m_parent, vFontDefault);
  upper.SetTextId(29);
  upper.SetUpperCase(1);
  txtctl literal(&m_parent, vFontDefault);
  literal.SetText(widestr(L"Valve"));
  EXPECT_EQ(Shown(phrase), L"Valve 3");
  EXPECT_EQ(Shown(composed), L"Clear: Backspace !");
  EXPECT_EQ(Shown(upper), L"ENTER");

  m_parent.m_aNotices.clear();
  vTextTable.SelectLang(German());
  control::SendMessage(&m_parent, MSGMODE_TREE, nullptr, MSG_TEXT_RELOAD, 0, 0);
  EXPECT_EQ(Shown(phrase), L"Ventil 3");
  EXPECT_EQ(Shown(composed), L"L\u00f6schen: R\u00fccktaste !");
  EXPECT_EQ(Shown(upper), L"EINGABE");
  EXPECT_EQ(Shown(literal), L"Valve");
  // The parent's own copy of the broadcast, and one notice per changed text.
  EXPECT_EQ(m_parent.Count(MSG_TEXT_RELOAD), 1);
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 3);

  // Reloading in the same language changes nothing and says nothing.
  m_parent.m_aNotices.clear();
  EXPECT_EQ(phrase.OnMessage(nullptr, MSG_TEXT_RELOAD, 0, 0), 1u);
  EXPECT_EQ(phrase.OnMessage(nullptr, MSG_CLICK, 0, 0), 0u);
  EXPECT_EQ(m_parent.Count(MSG_TEXT_CHANGED), 0);
}

TEST_F(TxtCtlTest, FontChangeOnlyRedraws) {
  txtctl t(&m_parent, vFontDefault);
  t.SetText(widestr(L"a"));
  m_parent.m_aNotices.clear();
  EXPECT_FALSE(t.IsDirty());
  t.SetFont(vFont61);
  EXPECT_TRUE(t.IsDirty());
  EXPECT_EQ(t.GetFont(), vFont61);
  EXPECT_TRUE(m_parent.m_aNotices.empty());
}

std::string Str(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}

// Each mode's call of the font renderer, seen through the box it measures:
// the box of DrawText equals the box of the renderer called with the start
// point, width and flags that the mode must choose.
TEST_F(TxtCtlTest, StartPointOfEachDrawMode) {
  txtctl t(&m_parent, vFontDefault);
  t.SetText(widestr(L"Two words\nand a line"));
  const rect R{10, 0, 100, 20};
  struct row {
    uint32_t mode, code;
    int32_t x, y, width;
    uint32_t flags;
  };
  const row rows[] = {
      // One aligned line: the along point from direction and alignment.
      {1, 1, 59, 0, 100, 1},         // left to right, centred: 10 + 99 / 2
      {1, 9, 60, 19, 100, 9},        // upside down, centred: 10 + 100 / 2
      {1, 0, 10, 0, 100, 0},
      {1, 2, 109, 0, 100, 2},
      {1, 8, 109, 19, 100, 8},       // upside down: the glyph top is the bottom edge
      {1, 10, 10, 19, 100, 10},
      {1, 5 | 32, 60, 9, 20, 37},    // top to bottom, middle: x = 10 + 100 / 2, y = 19 / 2
      {1, 4, 109, 0, 20, 4},
      {1, 6, 109, 19, 20, 6},
      {1, 13, 10, 10, 20, 13},
      {1, 12 | 48, 109, 19, 20, 60},
      {1, 0x180 | 32, 10, 9, 100, 32},  // multi-line bits are dropped for one line
      {1, 40, 109, 10, 100, 40},
      {1, 44 | 1, 59, 10, 20, 45},
      {1, 64, 10, 19, 100, 64},
      {1, 72 | 2, 10, 0, 100, 74},
      {1, 16, 10, 0, 100, 16},
      // Wrapped text: the line start of the direction, the width along it.
      {2, 32, 10, 9, 100, 32 | 0x180},
      {2, 8 | 2, 109, 19, 100, 10 | 0x180},
      {2, 4, 109, 0, 20, 4 | 0x180},
      {2, 12, 10, 19, 20, 12 | 0x180},
      {3, 0x100 | 16, 10, 0, 100, 16 | 0x80},  // line feeds only
      {3, 36 | 1, 60, 0, 20, 37 | 0x80},
  };
  for (const row& r : rows) {
    rect got, want;
    t.DrawText(&got, nullptr, R, r.mode, r.code);
    bmpfont::DrawTextN(&want, nullptr, r.x, r.y, r.width, r.flags, t.GetText().GetText(), vFontDefault, 0);
    EXPECT_EQ(Str(got), Str(want)) << "mode " << r.mode << " code " << r.code;
  }
  // Mode 0 hands the code through unchanged at the corner.
  rect got, want;
  t.DrawText(&got, nullptr, R, 0, 0x180 | 32);
  bmpfont::DrawText(&want, nullptr, 10, 0, 0x180 | 32, t.GetText().GetText(), vFontDefault);
  EXPECT_EQ(Str(got), Str(want));
}

TEST(TxtCtlDeathTest, BoundsAreFatal) {
  testsupport::UseThreadSafeDeathTests();
  auto fatal = [](int which) {
    testsupport::OpenTestLog();
    txtctl t(nullptr, vFontDefault);
    rect box;
    if (which == 0) t.SetArg(4, widestr(L"x"));
    if (which == 1) t.SetArgId(7, 1);
    if (which == 2) t.DrawText(&box, nullptr, {0, 0, 10, 10}, 1, 80);
    if (which == 3) t.DrawText(&box, nullptr, {0, 0, 10, 10}, 2, 12 | 64 | 16);
  };
  const char* kArg = "cmnctl/txtctl:[0-9]+ Assertion failure uIdx<4";
  const char* kCross = "cmnctl/txtctl:[0-9]+ Assertion failure 0";
  EXPECT_EXIT(fatal(0), ::testing::ExitedWithCode(255), kArg);
  EXPECT_EXIT(fatal(1), ::testing::ExitedWithCode(255), kArg);
  EXPECT_EXIT(fatal(2), ::testing::ExitedWithCode(255), kCross);
  EXPECT_EXIT(fatal(3), ::testing::ExitedWithCode(255), kCross);
}

}  // namespace
