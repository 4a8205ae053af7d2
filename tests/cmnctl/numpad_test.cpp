// The numeric keypad docked at the logical bottom of a flags-5 screen
// manager, driven through the control harness.
#include "cmnctl/numpad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmnctl/orient.h"
#include "msgcodes.h"
#include "support/rectstr.h"
#include "support/ctlharness.h"
#include "texttable.h"

namespace {

using testsupport::RectText;
using cmnctl::keypadkind;
using cmnctl::menubtn;
using cmnctl::numpad;
using cmnctl::screenman;
using testsupport::ControlHarness;
using testsupport::journal;
using testsupport::reccontrol;

// Rows of the key table.
enum : uint32_t {
  CLEAR = 0, MINUS = 1, DIGIT0 = 2, DIGIT1 = 3, DIGIT5 = 7, DIGIT7 = 9, DIGIT9 = 11, SEPARATOR = 12,
  BACKSPACE = 13, ENTER = 14, PLACE0 = 15, PLACE1 = 16,
};

struct numpadfixture : ::testing::Test {
  ControlHarness h;
  screenman man{vScreenMetrics, ORIENT_MIRRORX | ORIENT_ROTATE};
  numpad pad{31, 29, 30};
  journal log;
  controlstack page{&h.Root(), controlstack::FLAT, rect{0, 0, 1024, 768}};
  reccontrol field{&log, "field", &page, 1};
  keypadkind request = 5;
  // Command keys the field adds on MSG_FOCUS_IN, following the focus: (code,
  // enabled).
  std::vector<std::pair<uint32_t, uint8_t>> keys;

  void SetUp() override {
    vTextTable.SetBuiltin(vTextLanguages);
    man.SetParent(&page);
    man.AddKeypad(&pad, EDGE_BOTTOM, 1);
    field.m_fnMessage = [this] {
      if (field.m_aNotices.back().m_iCode != MSG_FOCUS_IN) return;
      man.SetKeypadRequest(request);
      for (const auto& k : keys) man.AddKey(nullptr, k.first, 310 + k.first, k.second);
    };
  }
  void Focus(keypadkind kind) {
    man.ReleaseFocus(&field);
    request = kind;
    man.SetFocus(&field);
  }
  menubtn* Key(uint32_t row) { return pad.GetKey(row); }
  std::string Label(uint32_t row) {
    const widestr& t = Key(row)->GetText();
    return std::string(t.GetText(), t.GetText() + t.GetLength());
  }
  // Taps the middle of a key; the numpad's own rect is its screen place.
  void TapKey(uint32_t row) {
    const rect& k = Key(row)->GetRect();
    const rect& p = pad.GetRect();
    h.Tap(p.x + k.x + k.w / 2, p.y + k.y + k.h / 2);
  }
};

TEST_F(numpadfixture, KeyRectanglesUnderFlags5) {
  Focus(5);
  EXPECT_EQ(RectText(pad.GetRect()), "{0, 0, 432, 768}");
  rect client;
  man.GetClientRect(&client);
  EXPECT_EQ(RectText(client), "{432, 0, 592, 768}");
  // Logical x runs down the screen, logical y from the numpad's client side
  // (physical right) towards the screen edge.
  const char* expected[numpad::KEY_COUNT] = {
      "{213, 609, 215, 107}",  // Clear, tall
      nullptr,                 // minus: hidden
      "{-3, 285, 107, 215}",   // 0, wide
      "{105, 285, 107, 107}",  // 1
      "{105, 393, 107, 107}",  // 2
      "{105, 501, 107, 107}",  // 3
      "{213, 285, 107, 107}",  // 4
      "{213, 393, 107, 107}",  // 5
      "{213, 501, 107, 107}",  // 6
      "{321, 285, 107, 107}",  // 7
      "{321, 393, 107, 107}",  // 8
      "{321, 501, 107, 107}",  // 9
      "{-3, 501, 107, 107}",   // separator
      "{321, 51, 107, 215}",   // Backspace, alone in its column
      "{-3, 609, 215, 107}",   // Enter, tall
      nullptr,                 // places: no command keys
      nullptr,
  };
  for (uint32_t i = 0; i < numpad::KEY_COUNT; ++i) {
    ASSERT_NE(Key(i), nullptr) << i;
    EXPECT_EQ(Key(i)->GetId(), i);
    if (!expected[i]) {
      EXPECT_FALSE(Key(i)->IsVisible()) << i;
      continue;
    }
    EXPECT_TRUE(Key(i)->IsVisible()) << i;
    EXPECT_EQ(RectText(Key(i)->GetRect()), expected[i]) << i;
  }
  // Clear and Enter read along their long side; the fonts follow the table.
  EXPECT_EQ(Key(CLEAR)->GetOrientation(), ORIENT_MIRRORX);
  EXPECT_EQ(Key(DIGIT7)->GetOrientation(), ORIENT_MIRRORX | ORIENT_ROTATE);
  EXPECT_EQ(Key(DIGIT7)->GetFont(), vFont95);
  EXPECT_EQ(Key(BACKSPACE)->GetFont(), vFont61);

  // Minus and two command keys share the column, spread over its height.
  keys = {{0, 1}, {1, 1}};
  Focus(0x85);
  EXPECT_EQ(RectText(Key(BACKSPACE)->GetRect()), "{321, 51, 107, 215}");
  EXPECT_EQ(RectText(Key(PLACE0)->GetRect()), "{213, 51, 107, 215}");
  EXPECT_EQ(RectText(Key(PLACE1)->GetRect()), "{105, 51, 107, 215}");
  EXPECT_EQ(RectText(Key(MINUS)->GetRect()), "{-3, 51, 107, 215}");
  // Without command keys Backspace and minus take the ends of the column.
  keys.clear();
  Focus(0x85);
  EXPECT_FALSE(Key(PLACE0)->IsVisible());
  EXPECT_EQ(RectText(Key(MINUS)->GetRect()), "{-3, 51, 107, 215}");
  EXPECT_EQ(RectText(Key(BACKSPACE)->GetRect()), "{321, 51, 107, 215}");
}

TEST_F(numpadfixture, StatesAndLabelsForTheRequests) {
  Focus(5);
  for (uint32_t row : {DIGIT0, DIGIT9, SEPARATOR, CLEAR, BACKSPACE, ENTER})
    EXPECT_EQ(Key(row)->GetState(), menubtn::STATE_NORMAL) << row;
  EXPECT_FALSE(Key(MINUS)->IsVisible());
  EXPECT_EQ(Label(SEPARATOR), ".");
  EXPECT_EQ(Label(DIGIT7), "7");
  EXPECT_EQ(Label(BACKSPACE), "Backspace");
  EXPECT_EQ(Label(ENTER), "Enter");
  EXPECT_EQ(Label(CLEAR), "Clear");

  Focus(0x85);
  EXPECT_TRUE(Key(MINUS)->IsVisible());
  EXPECT_EQ(Key(MINUS)->GetState(), menubtn::STATE_NORMAL);
  EXPECT_EQ(Label(MINUS), "-");

  Focus(0x2001);
  EXPECT_FALSE(Key(MINUS)->IsVisible());
  EXPECT_EQ(Label(SEPARATOR), ":");
  EXPECT_EQ(Key(SEPARATOR)->GetState(), menubtn::STATE_NORMAL);

  // The separator: (request, shown, enabled).
  struct row {
    keypadkind q;
    const char* shown;
    bool enabled;
  } rows[] = {
      {1, ".", false}, {4, ".", true}, {32, ".", true}, {64, ",", true}, {0x2000, ":", true},
      {0x44, ".", true}, {0x60, ".", true}, {0x2041, ",", true},
  };
  for (const row& r : rows) {
    Focus(r.q);
    EXPECT_EQ(Label(SEPARATOR), r.shown) << r.q;
    EXPECT_EQ(Key(SEPARATOR)->GetState() == menubtn::STATE_NORMAL, r.enabled) << r.q;
    EXPECT_EQ(Key(DIGIT5)->GetState() == menubtn::STATE_NORMAL, (r.q & 1) != 0) << r.q;
  }

  // A refresh for the same request after a change of language composes the
  // phrases again.
  Focus(5);
  vTextTable.SelectLang(vTextTable.FindLang(L"de"));
  Focus(5);
  const bool german = Key(BACKSPACE)->GetText().IsEqualText(L"R\u00fccktaste");
  vTextTable.SelectLang(0);
  EXPECT_TRUE(german) << Label(BACKSPACE);

  // A shown request of 0 disables the command keys too.
  Focus(5);
  man.UpdateShownRequest(0);
  EXPECT_EQ(Key(ENTER)->GetState(), menubtn::STATE_DISABLED);
  EXPECT_EQ(Key(DIGIT1)->GetState(), menubtn::STATE_DISABLED);
}

TEST_F(numpadfixture, TapsBecomeKeyMessagesAtTheField) {
  Focus(5);
  h.Frame();
  testsupport::noticelog notices;
  TapKey(DIGIT7);
  TapKey(SEPARATOR);
  TapKey(BACKSPACE);
  TapKey(ENTER);
  TapKey(CLEAR);
  std::vector<std::pair<uint32_t, int32_t>> got;
  for (const testsupport::notice& n : field.m_aNotices)
    if (n.m_iCode == MSG_KEY) got.push_back({n.m_uA, n.m_iB});
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{
                     {0, '7'}, {0, '.'}, {1, cmnctl::KEYCMD_BACKSPACE}, {1, cmnctl::KEYCMD_ENTER},
                     {1, cmnctl::KEYCMD_CLEAR}}));

  // The separator key sends what it shows.
  Focus(0x2001);
  h.Frame();
  TapKey(SEPARATOR);
  EXPECT_EQ(field.m_aNotices.back().m_iCode, MSG_KEY);
  EXPECT_EQ(field.m_aNotices.back().m_iB, ':');

  // A disabled key sends nothing.
  Focus(1);
  h.Frame();
  const size_t focused = field.m_aNotices.size();
  TapKey(SEPARATOR);
  EXPECT_EQ(field.m_aNotices.size(), focused);
}

TEST_F(numpadfixture, CommandKeysInTheirPlaces) {
  keys = {{0, 1}, {1, 0}};
  Focus(5);
  h.Frame();
  EXPECT_TRUE(Key(PLACE0)->IsVisible());
  EXPECT_TRUE(Key(PLACE1)->IsVisible());
  EXPECT_EQ(Key(PLACE0)->GetState(), menubtn::STATE_NORMAL);
  EXPECT_EQ(Key(PLACE1)->GetState(), menubtn::STATE_DISABLED);
  // Their labels are the keys' phrases (310 "AM", 311 "PM").
  EXPECT_EQ(Label(PLACE0), "AM");
  EXPECT_EQ(Label(PLACE1), "PM");
  TapKey(PLACE0);
  EXPECT_EQ(field.m_aNotices.back().m_iCode, MSG_CLICK);
  EXPECT_EQ(field.m_aNotices.back().m_uA, 0u);
  const size_t clicks = field.m_aNotices.size();
  TapKey(PLACE1);
  EXPECT_EQ(field.m_aNotices.size(), clicks);

  // Enabling it through the screen manager refreshes the shown keypad.
  man.SetKeyEnabled(nullptr, 1, 1);
  EXPECT_EQ(Key(PLACE1)->GetState(), menubtn::STATE_NORMAL);
  h.Frame();
  TapKey(PLACE1);
  EXPECT_EQ(field.m_aNotices.back().m_iCode, MSG_CLICK);
  EXPECT_EQ(field.m_aNotices.back().m_uA, 1u);

  // The keys go with the focus: the places hide again.
  man.ReleaseFocus(&field);
  request = 5;
  keys.clear();
  man.SetFocus(&field);
  EXPECT_EQ(man.GetKeyCount(), 0u);
  EXPECT_FALSE(Key(PLACE0)->IsVisible());
  EXPECT_TRUE(Label(PLACE0).empty());
}

TEST_F(numpadfixture, ScoresAndEdges) {
  struct row {
    keypadkind q;
    keypadkind offered;
    uint32_t hits, misses;
  } rows[] = {
      {5, 5, 11, 0},
      {0x85, 0x85, 12, 0},
      {0x2001, 0x2001, 11, 0},
      {1, 5, 10, 1},
      {0x61, 0x21, 11, 0},
      {0x80000000u, 0x80000004u, 0, 11},
  };
  for (const row& r : rows) {
    keypadkind k = r.q;
    uint32_t count = 5, hits = 99, misses = 99;
    pad.ScoreRequest(&k, &count, &hits, &misses);
    EXPECT_EQ(k, r.offered) << r.q;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(hits, r.hits) << r.q;
    EXPECT_EQ(misses, r.misses) << r.q;
  }
  // A bit-31 request alone still chooses it through the tie rule.
  EXPECT_EQ(man.ChooseKeypad(0x80000000u, 0), &pad);

  EXPECT_EQ(pad.MeasureFor(EDGE_LEFT, 768, 0, 5, 0), 0);
  EXPECT_EQ(pad.MeasureFor(EDGE_RIGHT, 768, 0, 5, 0), 0);
  EXPECT_EQ(pad.MeasureFor(EDGE_TOP, 768, 1, 5, 0), 432);
  // Docked at a side it takes no room.
  man.AddKeypad(&pad, EDGE_LEFT, 0);
  Focus(5);
  EXPECT_TRUE(pad.IsVisible());
  rect client;
  man.GetClientRect(&client);
  EXPECT_EQ(RectText(client), "{0, 0, 1024, 768}");
}

TEST_F(numpadfixture, ButtonsLiveWhileDocked) {
  EXPECT_NE(Key(DIGIT0), nullptr);
  EXPECT_EQ(Key(DIGIT0)->GetParent(), &pad);
  man.RemovePanel(&pad);
  for (uint32_t i = 0; i < numpad::KEY_COUNT; ++i) EXPECT_EQ(Key(i), nullptr);
  EXPECT_EQ(pad.MeasureFor(EDGE_BOTTOM, 768, 0, 5, 0), 0);
  pad.RefreshKeys();  // nothing to refresh
  EXPECT_EQ(pad.OnMessage(nullptr, MSG_CLICK, 2, 0), 1u);
  EXPECT_EQ(pad.OnMessage(nullptr, MSG_TEXT_CHANGED, 2, 0), 0u);
}

TEST(NumpadGlobalTest, BuiltBeforeMainWithTheThreeLabels) {
  EXPECT_EQ(vNumpad.GetKind(), 0x20E5u);
  EXPECT_EQ(vNumpad.GetPlaces(), 2u);
  EXPECT_EQ(vNumpad.GetKey(0), nullptr);
  vTextTable.SetBuiltin(vTextLanguages);
  screenman man(vScreenMetrics, 5);
  man.AddKeypad(&vNumpad, EDGE_BOTTOM, 1);
  control field(nullptr, 1);
  man.SetFocus(&field);
  man.SetKeypadRequest(5);
  const widestr& t = vNumpad.GetKey(BACKSPACE)->GetText();
  EXPECT_TRUE(t.IsEqualText(L"Backspace"));
  EXPECT_TRUE(vNumpad.GetKey(ENTER)->GetText().IsEqualText(L"Enter"));
  EXPECT_TRUE(vNumpad.GetKey(CLEAR)->GetText().IsEqualText(L"Clear"));
  man.RemovePanel(&vNumpad);
  EXPECT_EQ(vNumpad.GetKey(0), nullptr);
}

}  // namespace
