/*
 * Checks text lookup, language choice and placeholder filling on the built-in rows and on a small
 * dictionary, then the built-in phrases themselves. A lookup tries the selected language and falls
 * back to language 0 when the phrase is empty or beyond that row's highest id; if both fail, the
 * result is an empty string. The last two tests read vTextLanguages directly, without a texttable,
 * so they catch a gap in a row that the fallback would hide.
 */
#include "texttable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <string>

namespace {

// Turns null into visible text, so a null result fails a comparison with L"" instead of passing as
// empty, and no std::wstring is built from null.
std::wstring W(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(L"<null>"); }

struct BuiltinTable : ::testing::Test {
  texttable t;
  void SetUp() override { t.SetBuiltin(vTextLanguages); }
};

TEST_F(BuiltinTable, LookupAndFallback) {
  EXPECT_EQ(t.GetLangCount(), 9u);
  const struct {
    const wchar_t* lang;
    textid id;
    const wchar_t* text;
  } cases[] = {
      {L"en", 0, L"Lighting"},
      {L"en", TEXTID_NONE, L""},
      {L"en", 314, L""},
      {L"en", 357, L""},
      {L"en", 356, L"Wireless"},
      {L"en", 17, L"Save Settings\r\nand Exit"},
      {L"en", 178, L"   {1}"},
      {L"ko", 330, L"Add a flavour?"},
      {L"ko", 28, L"ml"},
      {L"ko", 357, L""},
      {L"fr", 314, L"X"},
      {L"de", 314, L""},
      {L"Default", 4, L"Valve {1}"},
  };
  // ko ends at id 313, so 330 comes from English, while 28 lies within ko but is empty there and
  // falls back the same way. Only fr has a text for 314; de finds none in its own row or in
  // English.
  for (const auto& c : cases) {
    t.SelectLang(t.FindLang(c.lang));
    EXPECT_EQ(W(t.GetText(c.id)), W(c.text)) << W(c.lang) << " " << c.id;
  }
}

TEST_F(BuiltinTable, FindAndSelectLanguages) {
  EXPECT_EQ(t.FindLang(L"en"), 1u);
  EXPECT_EQ(t.FindLang(L"EN"), 0u);
  EXPECT_EQ(t.FindLang(L"ru"), 8u);
  EXPECT_EQ(t.FindLang(L"xx"), 0u);
  EXPECT_EQ(t.FindLang(nullptr), 0u);
  // SelectLang returns the index that was selected before: 0 here, then 5. Index 9 is one past the
  // last row, so that call selects 0.
  EXPECT_EQ(t.SelectLang(5), 0u);
  EXPECT_EQ(t.SelectLang(9), 5u);
  EXPECT_EQ(t.GetCurrentLang(), 0u);
  EXPECT_EQ(W(t.GetLangCode(5)), L"ko");
  EXPECT_EQ(t.GetLangCode(9), nullptr);
}

TEST_F(BuiltinTable, FormatFillsPlaceholders) {
  EXPECT_EQ(W(t.Format(4, L"3").GetText()), L"Valve 3");
  EXPECT_EQ(W(t.Format(252, L"a", L"b", L"c", nullptr).GetText()), L"ab/c");
  EXPECT_EQ(W(t.Format(57, L"x", L"y").GetText()), L"x\r\ny");
  EXPECT_EQ(W(t.Format(290, L"A", L"B", L"C").GetText()), L"C -- A (B)");
  EXPECT_TRUE(t.Format(TEXTID_NONE, L"x").IsSharedEmpty());
  EXPECT_TRUE(t.Format(178, nullptr).IsEqualText(L"   "));
}

TEST(TextTable, PlaceholderRules) {
  const struct {
    const wchar_t* pattern;
    uint32_t capacity;
    const wchar_t* out;
  } cases[] = {
      {L"{0}{1}{5}", 64, L"{0}ONE{5}"},
      {L"{{1}}", 64, L"{ONE}"},
      {L"{1", 64, L"{1"},
      {L"{a}{2}", 64, L"{a}TWO"},
      {L"{1}{1}", 64, L"ONEONE"},
      {L"{3}", 64, L"{1}"},  // arguments are not expanded again
      {L"{4}", 64, L""},
      {L"ab{1}cd", 4, L"abO"},
      {L"ab{1}cd", 3, L"ab"},
      {L"ab{1}cd", 1, L""},
      {L"abcdef", 4, L"abc"},
  };
  const wchar_t* const args[4] = {L"ONE", L"TWO", L"{1}", nullptr};
  for (const auto& c : cases) {
    wchar_t buf[80];
    // The capacity counts the terminator: with 4, "ab{1}cd" gives "abO" and a null, cutting the
    // argument short. The filler behind it must survive, so the buffer has to be longer than the
    // largest capacity, 64.
    wmemset(buf, L'#', 80);
    texttable::ExpandPlaceholders(buf, c.capacity, c.pattern, args);
    EXPECT_EQ(W(buf), W(c.out)) << W(c.pattern) << " cap " << c.capacity;
    EXPECT_EQ(buf[c.capacity], L'#') << "wrote past the capacity";
  }
}

TEST_F(BuiltinTable, FormatToCapacities) {
  wchar_t buf[8];
  wmemset(buf, L'#', 8);
  EXPECT_EQ(W(t.FormatTo(buf, 4, 4, L"3")), L"Val");
  wchar_t untouched[2] = {L'#', L'#'};
  // With capacity 0 there is no room even for a terminator, so the buffer is left alone and the
  // result is an empty string, not null.
  EXPECT_EQ(W(t.FormatTo(untouched, 0, 4, L"3")), L"");
  EXPECT_EQ(untouched[0], L'#');
}

TEST(TextTable, DictionaryFallsBackToDefault) {
  std::vector<textlang> dict(2);
  dict[0].m_vCode = widestr(L"Default");
  dict[0].m_avPhrases = {widestr(L"zero"), widestr(L"one"), widestr()};
  dict[1].m_vCode = widestr(L"de");
  dict[1].m_avPhrases = {widestr(L"null"), widestr(), widestr()};
  texttable t;
  t.SetDictionary(&dict);
  EXPECT_EQ(t.GetLangCount(), 2u);
  t.SelectLang(t.FindLang(L"de"));
  EXPECT_EQ(W(t.GetText(0)), L"null");
  EXPECT_EQ(W(t.GetText(1)), L"one");
  EXPECT_EQ(W(t.GetText(2)), L"");
  EXPECT_EQ(W(t.GetText(3)), L"");
  t.SetBuiltin(vTextLanguages);  // rows replace the dictionary
  EXPECT_EQ(W(t.GetText(0)), L"Lighting");
  t.Clear();
  EXPECT_EQ(W(t.GetText(0)), L"");
  EXPECT_EQ(t.GetLangCode(0), nullptr);
}

// The built-in rows: highest ids, English complete, and the language-neutral
// phrases left to English in every translation.
TEST(TextTable, BuiltinRowsIntegrity) {
  const struct {
    const wchar_t* code;
    uint32_t highest;
  } rows[] = {{L"Default", 356}, {L"en", 356}, {L"de", 339}, {L"es", 339}, {L"fr", 339},
              {L"ko", 313},      {L"nl", 339}, {L"sv", 338}, {L"ru", 339}};
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(W(vTextLanguages[i].m_pCode), W(rows[i].code));
    EXPECT_EQ(vTextLanguages[i].m_uHighest, rows[i].highest);
  }
  EXPECT_EQ(vTextLanguages[9].m_pCode, nullptr);
  EXPECT_EQ(vTextLanguages[0].m_ppPhrases, vTextLanguages[1].m_ppPhrases);
  for (textid id = 0; id <= 356; ++id) {
    const wchar_t* p = vTextLanguages[0].m_ppPhrases[id];
    bool expectEmpty = id == 159 || id == 314;
    EXPECT_EQ(!p || !p[0], expectEmpty) << id;
  }
  const std::set<textid> neutral = {27,  28,  52,  57,  62,  74,  79,  88,  89,  90,  124, 134, 135, 157, 159, 161,
                                    178, 185, 186, 187, 252, 254, 255, 256, 260, 261, 276, 279, 287, 290, 292};
  for (uint32_t i = 2; i < 9; ++i) {
    for (textid id : neutral) {
      // m_uHighest is the last valid index of the row's array, so a higher id must be skipped
      // before it is read.
      if (id > vTextLanguages[i].m_uHighest) continue;
      const wchar_t* p = vTextLanguages[i].m_ppPhrases[id];
      EXPECT_TRUE(!p || !p[0]) << W(vTextLanguages[i].m_pCode) << " " << id;
    }
    // ko has no entry 314; index 0 only keeps the read inside its array, and neither branch below
    // then checks the text.
    const wchar_t* p314 = vTextLanguages[i].m_ppPhrases[314 <= vTextLanguages[i].m_uHighest ? 314 : 0];
    if (i == 4) {
      EXPECT_EQ(W(p314), L"X");
    } else if (314 <= vTextLanguages[i].m_uHighest) {
      EXPECT_TRUE(!p314 || !p314[0]) << W(vTextLanguages[i].m_pCode);
    }
  }
}

// Every translation: a text for each phrase that is not language-neutral, the
// same placeholders as English, no stray braces and the same line breaks.
TEST(TextTable, TranslationsMatchTheEnglishPhrases) {
  const std::set<textid> neutral = {27,  28,  52,  57,  62,  74,  79,  88,  89,  90,  124, 134, 135, 157, 159, 161,
                                    178, 185, 186, 187, 252, 254, 255, 256, 260, 261, 276, 279, 287, 290, 292, 314};
  // Reduces a phrase to what a translation must keep: "{2} of {1}\r\n" gives "12", 0 and "\r\n".
  // Sorting lets a translation reorder the placeholders, but a dropped or repeated one still
  // shows. The phrase must not be null.
  auto shape = [](const wchar_t* p) {
    std::wstring placeholders, breaks;
    int braces = 0;
    for (const wchar_t* c = p; *c; ++c) {
      // The tests run left to right, so a brace at the very end meets the terminator in c[1] and
      // c[2] is not read past it.
      if (*c == L'{' && c[1] >= L'1' && c[1] <= L'4' && c[2] == L'}') {
        placeholders += c[1];
        c += 2;
      } else if (*c == L'{' || *c == L'}') {
        ++braces;
      } else if (*c == L'\r' || *c == L'\n') {
        breaks += *c;
      }
    }
    std::sort(placeholders.begin(), placeholders.end());
    return std::make_tuple(placeholders, braces, breaks);
  };
  const wchar_t* const* en = vTextLanguages[0].m_ppPhrases;
  for (uint32_t i = 2; i < 9; ++i) {
    const textlangrow& row = vTextLanguages[i];
    for (textid id = 0; id <= row.m_uHighest; ++id) {
      if (neutral.count(id)) continue;
      const wchar_t* p = row.m_ppPhrases[id];
      ASSERT_TRUE(p && p[0]) << W(row.m_pCode) << " lacks phrase " << id;
      EXPECT_EQ(shape(p), shape(en[id])) << W(row.m_pCode) << " phrase " << id << ": " << W(p);
    }
  }
}

}  // namespace
