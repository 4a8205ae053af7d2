#include "gfx/bmpfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfxdc.h"

namespace {

using namespace bmpfont;

class testdc : public gfxdc_sw {
 public:
  void Finish() override {}
};

// A tiny font built by the tests: cells of L = 4 samples, gap 1, metrics
// (3, 3, 2, 1, 1). Glyph rows are strings, 'X' for ink.
class tinyfont {
 public:
  struct glyph {
    std::vector<std::string> rows;  // L rows of equal length (the width)
  };

  explicit tinyfont(bool withReplacement = true) {
    const glyph full2{{"XX", "XX", "XX", "XX"}};
    const glyph empty1{{".", ".", ".", "."}};
    // Out of code-point order on purpose: the records are scanned in order.
    if (withReplacement) Add(0xFFFD, 0, 0, {glyph{{"XXX", "XXX", "XXX", "XXX"}}});
    Add(L' ', 0, 2, {glyph{{"", "", "", ""}}});
    Add(L'\r', 0, -1, {empty1});
    Add(0x200B, 0, -1, {empty1});
    Add(L'W', 0, 0, {glyph{{"XXXXXXXXXX", "XXXXXXXXXX", "XXXXXXXXXX", "XXXXXXXXXX"}}});
    Add(L'L', 0, 0, {glyph{{"X...", "X...", "X...", "XXXX"}}});
    Add(L'p', 0, 0, {glyph{{"XX", "X.", "..", ".."}}});
    Add(L'a', 1, 1, {full2, full2, full2});  // a, b, c share one record
    m_font = {4, 1, 32, static_cast<uint32_t>(m_ranges.size()), m_ranges.data(), m_widths.data(),
              m_atlas.data(), {3, 3, 2, 1, 1}, 0};
  }
  const fontdef* operator&() const { return &m_font; }

 private:
  void Add(uint32_t first, int8_t bearing, int8_t gap, const std::vector<glyph>& glyphs) {
    fontrange r{first, first + static_cast<uint32_t>(glyphs.size()) - 1, static_cast<uint16_t>(m_x), 0, bearing,
                gap, static_cast<uint16_t>(m_widths.size())};
    m_ranges.push_back(r);
    for (const glyph& g : glyphs) {
      for (int y = 0; y < 4; ++y)
        for (size_t k = 0; k < g.rows[y].size(); ++k)
          if (g.rows[y][k] == 'X') m_atlas[y * 32 + (m_x + k) / 32] |= 1u << ((m_x + k) % 32);
      m_widths.push_back(static_cast<uint8_t>(g.rows[0].size()));
      m_x += static_cast<int>(g.rows[0].size());
    }
  }

  std::vector<fontrange> m_ranges;
  std::vector<uint8_t> m_widths;
  std::vector<uint32_t> m_atlas = std::vector<uint32_t>(4 * 32, 0);
  int m_x = 0;
  fontdef m_font{};
};

struct foundline {
  std::wstring text;
  int32_t width;
  bool operator==(const foundline& o) const { return text == o.text && width == o.width; }
};
void PrintTo(const foundline& l, std::ostream* os) {
  *os << '"' << std::string(l.text.begin(), l.text.end()) << "\"/" << l.width;
}

std::vector<foundline> Lines(const fontdef* f, const wchar_t* text, uint32_t flags, int32_t width, uint32_t length = 0) {
  std::vector<foundline> out;
  linestate s{width, flags, f, text, length, nullptr, nullptr, 0};
  while (NextLine(&s)) {
    out.push_back({std::wstring(s.pText, s.pLineEnd), s.iLineWidth});
    if (length) {
      if (s.pNext >= text + length) break;
      s.uLength = static_cast<uint32_t>(text + length - s.pNext);
    }
    s.pText = s.pNext;
  }
  EXPECT_TRUE(out.empty() || s.pNext == nullptr || length);
  return out;
}

TEST(BmpFontLines, FindsLinesByTheBreakRules) {
  tinyfont f;
  // Widths in font units: a glyph is 2 wide; between two letters the gap and
  // the bearing add 2; a space adds the previous gap and then its own 2.
  struct tc {
    const wchar_t* text;
    uint32_t flags;
    int32_t width;  // pixels
    std::vector<foundline> lines;
  } cases[] = {
      {L"", BMPFONT_WRAP, 10, {}},
      {L"a\n", 0, 0, {{L"a", 2}}},
      {L"a\n\nb", 0, 0, {{L"a", 2}, {L"", 0}, {L"b", 2}}},
      {L"aa aa", 0, 1, {{L"aa aa", 16}}},                        // no wrapping without the flag
      {L"a ", 0, 0, {{L"a ", 3}}},                               // a trailing space counts at a natural end
      {L"aa aa", BMPFONT_WRAP, 4, {{L"aa", 6}, {L"aa", 6}}},     // break at the space
      // Spaces at a break are dropped; the line ends before the space that
      // does not fit, its width up to the last letter.
      {L"aa   aa", BMPFONT_WRAP, 4, {{L"aa ", 6}, {L"aa", 6}}},
      {L"aaaa", BMPFONT_WRAP, 4, {{L"aa", 6}, {L"aa", 6}}},      // a long word is cut
      {L"W", BMPFONT_WRAP, 2, {{L"W", 10}}},                     // a glyph wider than the width stands alone
      {L"aWa", BMPFONT_WRAP, 2, {{L"a", 2}, {L"W", 10}, {L"a", 2}}},
      {L"aa\x200B" L"bb", BMPFONT_WRAP, 4, {{L"aa", 6}, {L"bb", 6}}},  // U+200B breaks invisibly
      {L"aa \nbb", BMPFONT_WRAP, 3, {{L"aa", 6}, {L"bb", 6}}},         // the line feed after a width break is dropped
      {L"aa\n\nbb", BMPFONT_WRAP, 3, {{L"aa", 6}, {L"", 0}, {L"bb", 6}}},  // ... but not after a natural end
      {L"ab cab", BMPFONT_WRAP | BMPFONT_INBOX, 5, {{L"ab", 6}, {L"cab", 10}}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
    EXPECT_EQ(Lines(&f, c.text, c.flags, c.width), c.lines);
  }
}

TEST(BmpFontLines, LengthLimitsTheText) {
  tinyfont f;
  EXPECT_EQ(Lines(&f, L"aaaaa", 0, 0, 3), (std::vector<foundline>{{L"aaa", 10}}));
  EXPECT_EQ(Lines(&f, L"ab\ncd", 0, 0, 4), (std::vector<foundline>{{L"ab", 6}, {L"c", 2}}));
  linestate s{10, 0, &f, L"abc", 0, nullptr, nullptr, 0};
  s.pText += 3;
  EXPECT_FALSE(NextLine(&s));
  EXPECT_EQ(s.pNext, nullptr);
}

TEST(BmpFontGlyph, UncoveredCodePointsTakeTheReplacement) {
  tinyfont f, bare(false);
  uint16_t x, row;
  uint8_t w;
  int8_t bearing, gap;
  ASSERT_TRUE(GetGlyph(&f, L'c', &x, &row, &w, &bearing, &gap));
  EXPECT_EQ(x, 25) << "a's atlas x (21) + the widths of a and b";
  EXPECT_FALSE(GetGlyph(&f, L'z', &x, &row, &w, &bearing, &gap));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 3);
  EXPECT_FALSE(GetGlyph(&bare, L'z', &x, &row, &w, &bearing, &gap));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(bearing, 0);
  EXPECT_EQ(gap, 2);
  EXPECT_FALSE(GetGlyph(&bare, 0xFFFD, &x, &row, &w, &bearing, &gap));
  EXPECT_EQ(gap, 2);
}

TEST(BmpFontBox, FormulasForEveryDirectionAndAlignment) {
  tinyfont f;
  // Two lines, the widest 6 font units; block height 4 + 1 + 4 = 9.
  struct tc {
    uint32_t flags;
    int32_t width;
    rect box;
  } cases[] = {
      {0, 0, {10, 20, 3, 5}},
      {BMPFONT_DRAW_C, 0, {8, 20, 4, 5}},
      {BMPFONT_DRAW_R, 0, {7, 20, 3, 5}},
      {BMPFONT_INBOX | BMPFONT_DRAW_C, 10, {13, 20, 4, 5}},
      {BMPFONT_INBOX | BMPFONT_DRAW_R, 10, {17, 20, 3, 5}},
      {16, 0, {10, 19, 3, 5}},
      {32, 0, {10, 18, 3, 5}},
      {48, 0, {10, 16, 3, 5}},
      {64, 0, {10, 15, 3, 5}},
      {4, 0, {6, 20, 5, 3}},
      {8, 0, {7, 16, 4, 5}},
      {12, 0, {10, 17, 5, 4}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.flags);
    rect box;
    DrawTextN(&box, nullptr, 10, 20, c.width, c.flags, L"aa\na", &f, 0);
    EXPECT_EQ(box, c.box);
  }
}

TEST(BmpFontBox, EmptyTextAndZeroWidth) {
  tinyfont f;
  for (uint32_t dir : {0u, 4u, 8u, 12u}) {
    rect box;
    EXPECT_EQ(*DrawText(&box, nullptr, 7, 9, dir | 64, L"", &f), (rect{7, 9, 0, 0})) << dir;
  }
  rect box;
  EXPECT_EQ(*DrawTextN(&box, nullptr, 7, 9, 20, BMPFONT_INBOX | BMPFONT_DRAW_C, L"", &f, 0), (rect{17, 9, 0, 0}));
  EXPECT_EQ(*DrawTextBox(&box, nullptr, 7, 9, 0, 0, L"aaa", &f), (rect{7, 9, 0, 0}));
  EXPECT_EQ(*DrawTextN(&box, nullptr, 7, 9, 0, BMPFONT_INBOX, L"aaa", &f, 0), (rect{7, 9, 0, 0}));
}

TEST(BmpFontBox, InvalidCodesEndInTheAssertion) {
  tinyfont f;
  rect box;
  EXPECT_EXIT(DrawText(&box, nullptr, 0, 0, 3, L"a", &f), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(DrawText(&box, nullptr, 0, 0, 80, L"a", &f), ::testing::ExitedWithCode(255), "");
  // Without lines there is no vertical offset to compute.
  DrawText(&box, nullptr, 0, 0, 80, L"", &f);
}

// Coverage digits (0-4) of white text on black inside r.
std::string Image(const gfxdc_sw& dc, const rect& r) {
  std::string s;
  for (int y = r.y; y < r.y + r.h; ++y) {
    if (y != r.y) s += '/';
    for (int x = r.x; x < r.x + r.w; ++x) {
      uint32_t v = dc.GetPixel(x, y) & 0xFF;
      s += static_cast<char>('0' + (v == 255 ? 4 : v / 64));
    }
  }
  return s;
}

void Blank(testdc& dc, int w, int h) {
  dc.Create(w, h);
  rect all{0, 0, w, h};
  dc.SetFillColor(0xFF000000);
  dc.FillRect(all);
  dc.SetPenColor(0xFFFFFFFF);
}

TEST(BmpFontDraw, GlyphInEveryDirection) {
  tinyfont f;
  // The L glyph (4 x 4 samples) anchored at pixel (5, 5).
  struct tc {
    uint32_t dir;
    const char* image;
  } cases[] = {
      {0, "20/32"},
      {4, "221/200"},
      {8, "121/002/001"},
      {12, "01/02/22"},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.dir);
    testdc dc;
    Blank(dc, 12, 12);
    rect box;
    DrawText(&box, &dc, 5, 5, c.dir, L"L", &f);
    EXPECT_EQ(Image(dc, box), c.image);
    rect all{0, 0, 12, 12};
    std::string outside = Image(dc, all);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        if (!rect::Contains(box, x, y)) {
          EXPECT_EQ(outside[y * 13 + x], '0') << x << "," << y;
        }
  }
}

TEST(BmpFontDraw, MaskNibblesHoldTheCoverageOfEachPixel) {
  tinyfont f;
  // Glyph p puts samples (18, 6), (19, 6) and (18, 7) into screen pixel (9, 3):
  // bits 4, 6 and 5 of word 1 of mask row 3, reduced to coverage 3.
  std::unique_ptr<uint32_t[]> mask(NewMask());
  testdc dc;
  Blank(dc, 16, 8);
  rect box;
  DrawTextNInto(&box, mask.get(), &dc, 9, 3, 0, 0, L"p", &f, 0);
  EXPECT_EQ(mask[3 * MASK_WORDS_PER_ROW + 1] & 0xF0, 0x30u);
  EXPECT_EQ(dc.GetPixel(9, 3), 0xFFC0C0C0u) << "coverage 3 is alpha 192";
  EXPECT_EQ(vTextMask[3 * MASK_WORDS_PER_ROW + 1], 0u) << "the shared mask was not used";
}

// Direction, justification and vertical alignment, with anchors that put the
// block on odd and negative font units: the box is exactly the drawn pixels
// (the test glyphs are solid), and measuring gives the same box.
TEST(BmpFontDraw, BoxIsTheDrawnExtentAndMeasuringAgrees) {
  tinyfont f;
  for (uint32_t dir : {0u, 4u, 8u, 12u})
    for (uint32_t just : {0u, 1u, 2u})
      for (uint32_t valign : {0u, 16u, 32u, 48u, 64u})
        for (int ax : {-3, 4})
          for (int ay : {-4, 1}) {
            const uint32_t flags = dir | just | valign;
            SCOPED_TRACE(testing::Message() << flags << " at " << ax << "," << ay);
            testdc dc;
            Blank(dc, 40, 40);
            dc.SetOrigin(20, 20);
            rect box, measured;
            DrawText(&box, &dc, ax, ay, flags, L"ab c\naaW", &f);
            DrawText(&measured, nullptr, ax, ay, flags, L"ab c\naaW", &f);
            EXPECT_EQ(box, measured);
            rect ink{0, 0, 0, 0};
            for (int y = 0; y < 40; ++y)
              for (int x = 0; x < 40; ++x)
                if (dc.GetPixel(x, y) != 0xFF000000u) rect::Unite(ink, rect{x - 20, y - 20, 1, 1});
            EXPECT_EQ(ink, box);
          }
}

TEST(BmpFontDraw, ClipLimitsTheDrawAndNothingElse) {
  tinyfont f;
  testdc full, clipped;
  Blank(full, 24, 12);
  Blank(clipped, 24, 12);
  rect box;
  DrawText(&box, &full, 2, 2, 0, L"LaWb\nWW", &f);
  rect clip{5, 3, 4, 7};
  clipped.SetClipRect(clip);
  DrawText(&box, &clipped, 2, 2, 0, L"LaWb\nWW", &f);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(clipped.GetPixel(x, y), rect::Contains(clip, x, y) ? full.GetPixel(x, y) : 0xFF000000u)
          << x << "," << y;
}

TEST(BmpFontDraw, EachCallStartsFromACleanMask) {
  tinyfont f;
  testdc first, fresh, reused;
  Blank(first, 24, 12);
  Blank(fresh, 24, 12);
  Blank(reused, 24, 12);
  rect box;
  DrawText(&box, &fresh, 3, 3, 0, L"p", &f);
  DrawText(&box, &first, 0, 0, 0, L"WW\nWW\nWW", &f);  // fills the mask words that p uses
  DrawText(&box, &reused, 3, 3, 0, L"p", &f);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(reused.GetPixel(x, y), fresh.GetPixel(x, y)) << x << "," << y;
}

TEST(BmpFontDraw, NothingBeyondTheMaskFromTheClipCorner) {
  tinyfont f;
  testdc dc;
  Blank(dc, 1040, 4);
  rect box;
  DrawText(&box, &dc, 1020, 0, 0, L"WW", &f);
  EXPECT_EQ(box, (rect{1020, 0, 10, 2}));
  EXPECT_EQ(dc.GetPixel(1023, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dc.GetPixel(1024, 0), 0xFF000000u);
}

TEST(BmpFontDraw, CopyPenFillsTheWholeBoxAndUncoveredDrawsReplacement) {
  tinyfont f;
  testdc dc;
  Blank(dc, 16, 8);
  dc.SetPenColorMode(0xFF00FF00, 0);
  rect box;
  DrawText(&box, &dc, 1, 1, 0, L"a  a", &f);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(dc.GetPixel(x, y), rect::Contains(box, x, y) ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;

  rect z, fffd;
  DrawText(&z, nullptr, 0, 0, 0, L"z\x4E00", &f);
  DrawText(&fffd, nullptr, 0, 0, 0, L"\xFFFD\xFFFD", &f);
  EXPECT_EQ(z, fffd);
}

// The built-in fonts.

struct builtin {
  const fontdef* font;
  uint8_t L;
  int8_t G;
  int32_t metric[5];
  bool fffe;
};
const builtin kBuiltin[] = {
    {vFont43, 43, 0, {33, 33, 23, 16, 7}, false},  {vFont61, 61, 1, {47, 47, 33, 23, 10}, false},
    {vFont71, 71, 1, {55, 55, 39, 28, 12}, false}, {vFont95, 95, 2, {74, 74, 53, 37, 16}, true},
    {vFont33, 33, 0, {25, 25, 17, 12, 5}, true},
};

std::vector<uint32_t> Repertoire() {
  std::vector<uint32_t> r;
  auto add = [&r](uint32_t a, uint32_t b) {
    for (uint32_t c = a; c <= b; ++c) r.push_back(c);
  };
  add(0x09, 0x0A), add(0x0C, 0x0D), add(0x20, 0x7E), add(0xA0, 0x17F), add(0x400, 0x463), add(0x200B, 0x200B);
  add(0x2018, 0x201F), add(0x2039, 0x2039), add(0x2040, 0x2040), add(0x20A1, 0x20A1), add(0x20A3, 0x20A4);
  add(0x20A6, 0x20AD), add(0x20AF, 0x20B3), add(0x20B5, 0x20B5), add(0xFFFD, 0xFFFD);
  return r;
}

TEST(BmpFontBuiltin, MetricsAndRepertoire) {
  EXPECT_EQ(vFontDefault, vFont43);
  for (const builtin& b : kBuiltin) {
    SCOPED_TRACE(int(b.L));
    const fontdef* f = b.font;
    EXPECT_EQ(f->uLineHeight, b.L);
    EXPECT_EQ(f->iLineGap, b.G);
    EXPECT_EQ(f->uStride, 32);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f->aiMetric[i], b.metric[i]) << i;
    uint16_t x, row;
    uint8_t w;
    int8_t bearing, gap;
    for (uint32_t c : Repertoire()) EXPECT_TRUE(GetGlyph(f, c, &x, &row, &w, &bearing, &gap)) << std::hex << c;
    EXPECT_EQ(GetGlyph(f, 0xFFFE, &x, &row, &w, &bearing, &gap), b.fffe);
    uint32_t glyphs = 0, hangul = 0;
    for (uint32_t i = 0; i < f->uRangeCount; ++i) {
      const fontrange& r = f->pRanges[i];
      glyphs += r.uLast - r.uFirst + 1;
      if (r.uFirst >= 0xAC00 && r.uLast <= 0xD7A3) hangul += r.uLast - r.uFirst + 1;
      // The glyphs of a record lie side by side in one atlas row of cells.
      uint32_t end = r.uAtlasX;
      for (uint32_t c = r.uFirst; c <= r.uLast; ++c) end += f->pWidths[r.uIndex + (c - r.uFirst)];
      EXPECT_LE(end, 1024u) << std::hex << r.uFirst;
      EXPECT_EQ(r.uAtlasRow % b.L, 0) << std::hex << r.uFirst;
    }
    EXPECT_EQ(hangul, 2350u);
    // The syllables are those of KS X 1001: its first three and its last,
    // not the two that Unicode has between its first three nor Unicode's last.
    for (uint32_t c : {0xAC00u, 0xAC01u, 0xAC04u, 0xD79Du})
      EXPECT_TRUE(GetGlyph(f, c, &x, &row, &w, &bearing, &gap)) << std::hex << c;
    for (uint32_t c : {0xAC02u, 0xAC03u, 0xD7A3u})
      EXPECT_FALSE(GetGlyph(f, c, &x, &row, &w, &bearing, &gap)) << std::hex << c;
    EXPECT_EQ(glyphs, 2802u + (b.fffe ? 1 : 0));
    // The controls' records.
    ASSERT_TRUE(GetGlyph(f, L' ', &x, &row, &w, &bearing, &gap));
    EXPECT_EQ(w, 0);
    EXPECT_GT(gap, 0);
    for (uint32_t c : {0x0Au, 0x0Cu, 0x0Du, 0x200Bu}) {
      ASSERT_TRUE(GetGlyph(f, c, &x, &row, &w, &bearing, &gap));
      EXPECT_EQ(w + gap, 0) << std::hex << c;
    }
  }
}

// Rows of a glyph's cell that hold ink.
std::pair<int, int> InkRows(const fontdef* f, uint32_t c) {
  uint16_t x, row;
  uint8_t w;
  int8_t bearing, gap;
  GetGlyph(f, c, &x, &row, &w, &bearing, &gap);
  int top = -1, bottom = -1;
  for (int y = 0; y < f->uLineHeight; ++y)
    for (int k = x; k < x + w; ++k)
      if (f->pAtlas[(row + y) * f->uStride + k / 32] >> (k % 32) & 1) {
        if (top < 0) top = y;
        bottom = y;
      }
  return {top, bottom};
}

TEST(BmpFontBuiltin, GlyphsAreFittedToTheMetrics) {
  for (const builtin& b : kBuiltin) {
    SCOPED_TRACE(int(b.L));
    // Capitals (H, E, Zhe) stand on the baseline and are the cap height tall.
    for (uint32_t c : {0x48u, 0x45u, 0x416u}) {
      auto ink = InkRows(b.font, c);
      EXPECT_EQ(ink.second + 1, b.metric[0]) << std::hex << c;
      EXPECT_NEAR(ink.second + 1 - ink.first, b.metric[2], 1) << std::hex << c;
    }
    // Descenders reach about the descent.
    EXPECT_NEAR(InkRows(b.font, L'p').second + 1 - b.metric[0], b.metric[4], 2);
    // Hangul sits between the cell top and the descent.
    auto han = InkRows(b.font, 0xD55C);
    EXPECT_GE(han.first, 0);
    EXPECT_LE(han.second + 1, b.metric[0] + b.metric[4]);
  }
}

// Quarter-turned text of the built-in fonts draws from their kept glyph
// columns; a copy of the font (not built in) walks the atlas sample by
// sample. Both give the same mask and pixels, for glyphs of every Latin
// code point and beyond, at both sample parities, whole or cut by the clip
// on either side, and again once the columns are kept.
TEST(BmpFontBuiltin, TurnedTextDrawsAsTheSampleWalkDoes) {
  std::wstring text;
  for (uint32_t c = 0x21; c < 0x190; ++c) text += (c % 37 ? wchar_t(c) : L'\n');
  text += L"\x20AC \xD55C\xAE00 \x0416";
  std::unique_ptr<uint32_t[]> kept(NewMask()), walked(NewMask());
  const rect clips[] = {{0, 0, 1024, 768}, {300, 0, 200, 768}, {0, 133, 1024, 201}, {417, 251, 95, 77}};
  for (const builtin& b : kBuiltin) {
    fontdef copy = *b.font;
    for (uint32_t dir : {4u, 12u})
      for (int32_t shift : {0, 1})
        for (rect clip : clips) {
          SCOPED_TRACE(testing::Message() << int(b.L) << " dir " << dir << " shift " << shift << " clip " << clip.x);
          testdc a, w;
          Blank(a, 1024, 768);
          Blank(w, 1024, 768);
          rect ca = clip, cw = clip;  // (SetClipRect may adjust its argument)
          a.SetClipRect(ca);
          w.SetClipRect(cw);
          const int32_t x = dir == 4 ? 1000 - shift : 20 + shift, y = dir == 4 ? 7 + shift : 760 - shift;
          rect box;
          for (int round = 0; round < 2; ++round) {
            DrawTextNInto(&box, kept.get(), &a, x, y, 700, dir | BMPFONT_WRAP | BMPFONT_INBOX, text.c_str(), b.font, 0);
            DrawTextNInto(&box, walked.get(), &w, x, y, 700, dir | BMPFONT_WRAP | BMPFONT_INBOX, text.c_str(), &copy, 0);
          }
          ASSERT_TRUE(std::equal(kept.get(), kept.get() + MASK_WORDS, walked.get()));
          ASSERT_TRUE(std::equal(a.GetPixels(), a.GetPixels() + 1024 * 768, w.GetPixels()));
        }
  }
}

TEST(BmpFontBuiltin, SortedLookupFindsWhatTheScanFinds) {
  for (const builtin& b : kBuiltin) {
    fontdef scan = *b.font;
    scan.uFlags = 0;
    std::vector<uint32_t> probe;
    for (uint32_t i = 0; i < b.font->uRangeCount; ++i)
      for (uint32_t d : {0u, 1u}) probe.push_back(b.font->pRanges[i].uFirst - d), probe.push_back(b.font->pRanges[i].uLast + d);
    for (uint32_t c = 0; c < 0x11000; c += 13) probe.push_back(c);
    for (uint32_t c = 0; c < 0x200; ++c) probe.push_back(c);  // the Latin glyphs, kept in a table
    for (uint32_t c : probe) {
      uint16_t x1, r1, x2, r2;
      uint8_t w1, w2;
      int8_t b1, b2, g1, g2;
      bool f1 = GetGlyph(b.font, c, &x1, &r1, &w1, &b1, &g1);
      bool f2 = GetGlyph(&scan, c, &x2, &r2, &w2, &b2, &g2);
      ASSERT_EQ(f1, f2) << std::hex << c;
      ASSERT_TRUE(x1 == x2 && r1 == r2 && w1 == w2 && b1 == b2 && g1 == g2) << std::hex << c;
    }
  }
}

}  // namespace
