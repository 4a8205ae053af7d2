// The long text: its line table and height, which lines a repaint draws, and
// that a partial repaint paints exactly what a full one paints there.
#include "cmnctl/txtlong.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "linux/linuxgfx.h"

namespace {

using cmnctl::txtlong;

std::vector<uint32_t> Table(txtlong& t) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < t.GetEntryCount(); ++i) out.push_back(t.GetEntry(i));
  return out;
}

// The height from the font's metrics: one line advances (L + G) / 2 pixels.
int32_t ExpectedHeight(const bmpfont::fontdef* f, uint32_t lines, int32_t marginY) {
  if (lines == 0) return 2 * marginY;
  const int32_t L = f->uLineHeight, G = f->iLineGap, X = f->aiMetric[2];
  return 2 * marginY + static_cast<int32_t>(static_cast<uint32_t>(G + X + 1 + (L + G) * int32_t(lines - 1)) >> 1);
}

std::wstring Numbered(int n) {
  std::wstring s;
  for (int i = 0; i < n; ++i) s += L"Line " + std::to_wstring(i) + L"\n";
  return s;
}

class TxtLongTest : public ::testing::Test {
 protected:
  TxtLongTest() : m_sm(vScreenMetrics, 5) {}
  cmnctl::screenman m_sm;
};

TEST_F(TxtLongTest, LineTableAndHeight) {
  struct row {
    const wchar_t* text;
    uint8_t wrap;
    std::vector<uint32_t> table;
  };
  const row rows[] = {
      {L"", 1, {0}},
      {L"ab\ncd", 1, {0, 3, 5}},
      {L"ab\n", 1, {0, 3}},  // no entry after the empty last line
      {L"ab\n\ncd", 1, {0, 3, 4, 6}},
      {L"one two three four five six seven eight nine ten", 0, {0, 48}},
  };
  txtlong t(&m_sm, 0, nullptr);
  t.SetRect({0, 0, 400, 300});
  t.SetMarginY(4);
  for (const row& r : rows) {
    t.SetWrapMode(r.wrap);
    t.SetText(r.text);
    EXPECT_EQ(Table(t), r.table) << std::wstring(r.text).size();
    EXPECT_EQ(t.GetTextHeight(), ExpectedHeight(vFontDefault, uint32_t(r.table.size() - 1), 4));
  }
  t.SetText(nullptr);
  EXPECT_EQ(Table(t), std::vector<uint32_t>{0});
  EXPECT_EQ(t.GetTextHeight(), 8);
}

TEST_F(TxtLongTest, WrapsAtTheWidthLessTheMargins) {
  const std::wstring text =
      L"Permission is hereby granted to use, copy and modify this software for any purpose, provided that the "
      L"above notice appears in all copies.\nNo warranty.";
  txtlong t(&m_sm, 0, nullptr);
  t.SetText(text.c_str());
  uint32_t previous = 0;
  for (int32_t width : {600, 300, 150}) {
    t.SetRect({0, 0, width, 100});
    t.SetMarginX(10);
    const std::vector<uint32_t> table = Table(t);
    ASSERT_GE(table.size(), 3u) << width;
    EXPECT_EQ(table.back(), text.size()) << width;
    for (size_t i = 0; i + 1 < table.size(); ++i) {
      ASSERT_LT(table[i], table[i + 1]) << width;
      // Each line fits in the width left between the margins.
      rect box;
      bmpfont::DrawTextN(&box, nullptr, 0, 0, 0, 0, text.c_str() + table[i], vFontDefault, table[i + 1] - table[i]);
      EXPECT_LE(box.w, width - 20) << width << " line " << i;
    }
    EXPECT_GT(table.size(), previous) << "narrower gives more lines";
    previous = static_cast<uint32_t>(table.size());
    EXPECT_EQ(t.GetTextHeight(), ExpectedHeight(vFontDefault, uint32_t(table.size() - 1), 0));
  }
}

TEST_F(TxtLongTest, RebuildsOnlyForTextDirectionMarginXAndExtent) {
  // The text is not copied: changing the buffer shows only after a rebuild.
  wchar_t buffer[] = L"aaaa\nbbbb";
  txtlong t(&m_sm, 0, nullptr);
  t.SetRect({0, 0, 400, 200});
  t.SetText(buffer);
  const std::vector<uint32_t> before{0, 5, 9};
  ASSERT_EQ(Table(t), before);
  buffer[2] = L'\n';
  t.SetMarginY(7);
  t.Move(30, 40);
  t.SetRect({10, 10, 400, 300});  // height only: not the reading extent
  EXPECT_EQ(Table(t), before);
  EXPECT_EQ(t.GetTextHeight(), ExpectedHeight(vFontDefault, 2, 7));
  const std::vector<uint32_t> after{0, 3, 5, 9};
  t.SetMarginX(1);
  EXPECT_EQ(Table(t), after);
  buffer[2] = L'a';
  t.SetRect({10, 10, 401, 300});
  EXPECT_EQ(Table(t), before);
  buffer[2] = L'\n';
  t.SetTextDirection(4);  // turned: the extent is now the height
  EXPECT_EQ(Table(t), after);
  buffer[2] = L'a';
  t.SetRect({10, 10, 200, 300});  // the width no longer matters
  EXPECT_EQ(Table(t), after);
  t.SetText(buffer);
  EXPECT_EQ(Table(t), before);
}

TEST_F(TxtLongTest, RepaintAreaPicksTheLines) {
  const std::wstring text = Numbered(10);
  txtlong t(&m_sm, 0, nullptr);
  t.SetRect({0, 0, 400, 600});
  t.SetMarginY(5);
  t.SetText(text.c_str());
  const bmpfont::fontdef* f = vFontDefault;
  const int32_t pitch2 = f->uLineHeight + f->iLineGap;  // two lines, in pixels
  const int32_t top = 5 - ((f->aiMetric[0] - f->aiMetric[2]) + 1) / 2;
  // y of the top of line k within the control.
  auto lineY = [&](int k) { return top + k * pitch2 / 2; };
  auto start = [&](int k) { return t.GetEntry(static_cast<uint32_t>(k)); };
  struct row {
    const char* name;
    int32_t y, h;
    bool draws;
    int first;    // entry of the first line drawn
    int endLine;  // the line whose start ends the drawing (10: the text's end)
  };
  const row rows[] = {
      {"whole control", 0, 600, true, 0, 10},
      {"from above into line 0", -200, 200 + lineY(0) + 3, true, 0, 1},
      {"wholly above", -400, 300, false, 0, 0},
      {"inside line 3", lineY(3) + 2, 3, true, 2, 4},
      {"lines 4 to 6", lineY(4), lineY(7) - lineY(4) - 1, true, 4, 7},
      {"below the last line", lineY(11), 40, false, 0, 0},
  };
  for (const row& r : rows) {
    uint32_t first = 99, end = 99;
    const bool draws = t.GetDrawRange({0, r.y, 400, r.h}, &first, &end);
    EXPECT_EQ(draws, r.draws) << r.name;
    if (!draws || !r.draws) continue;
    EXPECT_EQ(first, uint32_t(r.first)) << r.name;
    EXPECT_EQ(end, r.endLine >= 10 ? uint32_t(text.size()) : start(r.endLine)) << r.name;
  }
}

// Pixels of a partial repaint equal those of a full one inside the area,
// on the plain and on the screen's turned orientation.
TEST_F(TxtLongTest, PartialRepaintMatchesFullRepaint) {
  const std::wstring text = Numbered(40);
  for (uint32_t orientation : {0u, 5u}) {
    txtlong t(&m_sm, orientation, nullptr);
    const rect own = orientation & ORIENT_ROTATE ? rect{0, 0, 700, 300} : rect{0, 0, 300, 700};
    t.SetRect(own);
    t.SetMarginX(5);
    t.SetMarginY(5);
    t.SetBackground(0xFFFFFFFF);
    t.SetText(text.c_str());
    gfxdc full, part;
    full.Create(own.w, own.h);
    part.Create(own.w, own.h);
    t.Draw(full, own, nullptr);
    for (int32_t at : {0, 97, 301, 640}) {
      rect area = orientation & ORIENT_ROTATE ? rect{own.w - at - 43, 0, 43, own.h} : rect{0, at, own.w, 43};
      rect whole{0, 0, own.w, own.h};
      part.SetClipRect(whole);
      part.SetFillColor(0xFF123456);
      part.FillRect(whole);
      part.SetClipRect(area);
      t.Draw(part, own, nullptr);
      int mismatches = 0, ink = 0;
      for (int32_t y = area.y; y < area.y + area.h; ++y)
        for (int32_t x = area.x; x < area.x + area.w; ++x) {
          const uint32_t a = full.GetPixel(x, y), b = part.GetPixel(x, y);
          mismatches += a != b;
          ink += a != 0xFFFFFFFF;
        }
      EXPECT_EQ(mismatches, 0) << "orientation " << orientation << " at " << at;
      EXPECT_GT(ink, 0) << "orientation " << orientation << " at " << at;
    }
  }
}

}  // namespace
