// Builds the five built-in bitmap fonts from outline fonts.
//
//   fontgen <out.cpp> <data dir> <latin.ttf> <hangul.ttf>
//
// Every glyph is rasterised without hinting at twice the screen resolution and
// thresholded to 1 bit, fitted so that capitals are exactly the cap height of
// the font's metrics and the baseline lies at its first metric. Hangul comes
// from the second font, scaled so that the syllables span the cap height plus
// the descent and reach half the descent below the baseline. Glyphs are
// trimmed to their ink horizontally (side bearings go into the range records),
// packed into atlas rows of at most 1024 pixels, and runs of consecutive code
// points with equal bearing and gap in one row share a range record.
//
// Output: per font three binary files (range records, widths, atlas) in the
// data dir, and a C++ file that embeds them (.incbin) and defines the font
// records. All binary data is little-endian.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int ATLAS_WIDTH = 1024;
constexpr int STRIDE_WORDS = ATLAS_WIDTH / 32;

struct fontspec {
  int size;        // the name's number and the line height
  int lineGap;
  int metric[5];   // baseline, baseline, cap height, x-height, descent
  bool hasFFFE;
};

const fontspec kFonts[] = {
    {33, 0, {25, 25, 17, 12, 5}, true},
    {43, 0, {33, 33, 23, 16, 7}, false},
    {61, 1, {47, 47, 33, 23, 10}, false},
    {71, 1, {55, 55, 39, 28, 12}, false},
    {95, 2, {74, 74, 53, 37, 16}, true},
};

struct glyph {
  uint32_t cp = 0;
  int width = 0;
  int bearing = 0;
  int gap = 0;
  std::vector<uint8_t> bits;  // L rows x width, one byte a sample
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "fontgen: %s\n", what.c_str());
  std::exit(1);
}

bool IsHangul(uint32_t cp) { return cp >= 0xAC00 && cp <= 0xD7A3; }

// The 2350 Hangul syllables of KS X 1001: EUC-KR rows 0xB0-0xC8, columns
// 0xA1-0xFE, converted by the C library.
std::vector<uint32_t> KsHangul() {
  iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
  if (cd == reinterpret_cast<iconv_t>(-1)) Die("no EUC-KR conversion in the C library");
  std::vector<uint32_t> out;
  for (int lead = 0xB0; lead <= 0xC8; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      unsigned char u[4] = {};
      char* ip = in;
      char* op = reinterpret_cast<char*>(u);
      size_t il = 2, ol = 4;
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 0)
        Die("EUC-KR conversion failed");
      uint32_t cp = u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24;
      if (!IsHangul(cp)) Die("EUC-KR Hangul row gave a non-syllable");
      out.push_back(cp);
    }
  }
  iconv_close(cd);
  return out;
}

std::vector<uint32_t> Repertoire() {
  std::vector<uint32_t> cps;
  auto add = [&cps](uint32_t a, uint32_t b) {
    for (uint32_t c = a; c <= b; ++c) cps.push_back(c);
  };
  add(0x09, 0x0A);
  add(0x0C, 0x0D);
  add(0x20, 0x7E);
  add(0xA0, 0x17F);
  add(0x400, 0x463);
  add(0x200B, 0x200B);
  add(0x2018, 0x201F);
  add(0x2039, 0x2039);
  add(0x2040, 0x2040);
  add(0x20A1, 0x20A1);
  add(0x20A3, 0x20A4);
  add(0x20A6, 0x20AD);
  add(0x20AF, 0x20B3);
  add(0x20B5, 0x20B5);
  for (uint32_t c : KsHangul()) cps.push_back(c);
  cps.push_back(0xFFFD);
  std::sort(cps.begin(), cps.end());
  return cps;
}

struct face {
  FT_Face ft = nullptr;
  int dy = 0;  // extra upward shift in font units
};

void SetSize(FT_Face f, double ppem) {
  if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64.0)), 72, 72))
    Die("cannot set the size");
}

// Vertical extent of a glyph's outline in font design units.
bool DesignBox(FT_Face f, uint32_t cp, long* yMin, long* yMax) {
  if (FT_Load_Char(f, cp, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) || f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  FT_BBox b;
  FT_Outline_Get_CBox(&f->glyph->outline, &b);
  *yMin = b.yMin;
  *yMax = b.yMax;
  return true;
}

// Renders cp into a cell of the font's line height; false when the face lacks it.
bool Render(const face& fc, const fontspec& fdef, uint32_t cp, glyph* g, int* cut) {
  FT_Face f = fc.ft;
  FT_UInt index = FT_Get_Char_Index(f, cp);
  if (index == 0 && cp != 0xFFFD) return false;
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER)) return false;
  const FT_GlyphSlot s = f->glyph;
  const FT_Bitmap& bm = s->bitmap;
  int advance = static_cast<int>((s->linearHoriAdvance + 0x8000) >> 16);
  const int L = fdef.size;
  int top = fdef.metric[0] - (s->bitmap_top + fc.dy);
  int minCol = static_cast<int>(bm.width), maxCol = -1;
  std::vector<uint8_t> cell(static_cast<size_t>(L) * bm.width, 0);
  bool clipped = false;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) {
      if (row[c] < 128) continue;
      int y = top + static_cast<int>(r);
      if (y < 0 || y >= L) {
        clipped = true;
        continue;
      }
      cell[static_cast<size_t>(y) * bm.width + c] = 1;
      minCol = std::min(minCol, static_cast<int>(c));
      maxCol = std::max(maxCol, static_cast<int>(c));
    }
  }
  if (clipped) ++*cut;
  g->cp = cp;
  if (maxCol < 0) {  // no ink: the advance is all gap
    g->width = 0;
    g->bearing = 0;
    g->gap = advance;
    g->bits.clear();
    return true;
  }
  g->width = maxCol - minCol + 1;
  g->bearing = s->bitmap_left + minCol;
  g->gap = advance - g->bearing - g->width;
  g->bits.assign(static_cast<size_t>(L) * g->width, 0);
  for (int y = 0; y < L; ++y)
    for (int x = 0; x < g->width; ++x)
      g->bits[static_cast<size_t>(y) * g->width + x] = cell[static_cast<size_t>(y) * bm.width + minCol + x];
  return true;
}

int Clamp8(int v) { return std::max(-128, std::min(127, v)); }

struct range {
  uint32_t first, last;
  int atlasX, atlasRow, bearing, gap, index;
};

struct builtfont {
  std::vector<glyph> glyphs;
  std::vector<range> ranges;
  std::vector<uint32_t> atlas;
};

builtfont Build(const fontspec& fdef, FT_Face latin, FT_Face hangul, const std::vector<uint32_t>& cps) {
  // Latin, Cyrillic and symbols: capitals exactly the cap height.
  long hMin, hMax;
  if (!DesignBox(latin, 'H', &hMin, &hMax) || hMax <= 0) Die("the Latin font has no H");
  SetSize(latin, fdef.metric[2] * static_cast<double>(latin->units_per_EM) / hMax);
  face lf{latin, 0};

  // Hangul: the syllables' common extent spans cap height + descent, its
  // bottom half the descent below the baseline.
  long sMin = 0, sMax = 0;
  bool any = false;
  for (uint32_t c : cps) {
    long a, b;
    if (!IsHangul(c) || !DesignBox(hangul, c, &a, &b)) continue;
    sMin = any ? std::min(sMin, a) : a;
    sMax = any ? std::max(sMax, b) : b;
    any = true;
  }
  if (!any || sMax <= sMin) Die("the Hangul font has no syllables");
  double ppem = (fdef.metric[2] + fdef.metric[4]) * static_cast<double>(hangul->units_per_EM) / (sMax - sMin);
  SetSize(hangul, ppem);
  double bottom = sMin * ppem / hangul->units_per_EM;  // font units, up is positive
  face hf{hangul, static_cast<int>(std::lround(-fdef.metric[4] / 2.0 - bottom))};

  int spaceAdvance = 0;
  if (FT_Load_Char(latin, ' ', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
    spaceAdvance = static_cast<int>((latin->glyph->linearHoriAdvance + 0x8000) >> 16);

  builtfont out;
  int cut = 0;
  std::vector<uint32_t> all = cps;
  if (fdef.hasFFFE) all.push_back(0xFFFE);
  for (uint32_t c : all) {
    glyph g;
    g.cp = c;
    if (c == 0x09) {
      g.gap = std::min(127, 4 * spaceAdvance);
    } else if (c == 0x0A || c == 0x0C || c == 0x0D || c == 0x200B) {
      g.width = 1;  // no ink, no advance
      g.gap = -1;
      g.bits.assign(fdef.size, 0);
    } else if (c == 0xFFFE) {
      // an empty glyph
    } else if (!Render(IsHangul(c) ? hf : lf, fdef, c, &g, &cut) &&
               !Render(IsHangul(c) ? lf : hf, fdef, c, &g, &cut)) {
      std::fprintf(stderr, "fontgen: U+%04X is in neither font; drawn as the replacement box\n", c);
      if (!Render(lf, fdef, 0xFFFD, &g, &cut)) Die("no replacement glyph");
      g.cp = c;
    }
    if (g.width > 255) Die("glyph wider than 255");
    g.bearing = Clamp8(g.bearing);
    g.gap = Clamp8(g.gap);
    out.glyphs.push_back(std::move(g));
  }
  if (cut) std::printf("fontgen: %d: %d glyphs cut to the cell\n", fdef.size, cut);

  // Pack into rows of cells; a range continues while the code points run on
  // in the same row with the same bearing and gap.
  int rowCount = 1, x = 0;
  std::vector<std::pair<int, int>> place;  // (x, row) per glyph
  for (const glyph& g : out.glyphs) {
    if (x + g.width > ATLAS_WIDTH) {
      ++rowCount;
      x = 0;
    }
    place.emplace_back(x, rowCount - 1);
    x += g.width;
  }
  out.atlas.assign(static_cast<size_t>(rowCount) * fdef.size * STRIDE_WORDS, 0);
  for (size_t i = 0; i < out.glyphs.size(); ++i) {
    const glyph& g = out.glyphs[i];
    int gx = place[i].first, line0 = place[i].second * fdef.size;
    if (line0 > 0xFFFF) Die("atlas taller than a range record can address");
    for (int y = 0; y < fdef.size && g.width; ++y)
      for (int k = 0; k < g.width; ++k)
        if (g.bits[static_cast<size_t>(y) * g.width + k]) {
          int px = gx + k;
          out.atlas[static_cast<size_t>(line0 + y) * STRIDE_WORDS + px / 32] |= 1u << (px % 32);
        }
    range* last = out.ranges.empty() ? nullptr : &out.ranges.back();
    if (last && last->last + 1 == g.cp && last->atlasRow == line0 && last->bearing == g.bearing &&
        last->gap == g.gap) {
      last->last = g.cp;
    } else {
      out.ranges.push_back({g.cp, g.cp, gx, line0, g.bearing, g.gap, static_cast<int>(i)});
    }
  }
  return out;
}

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) Die("cannot write " + path);
}

std::string AsmString(const std::string& path) {
  std::string s;
  for (char c : path) {
    if (c == '\\' || c == '"') s += "\\\\\\";
    s += c;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fontgen <out.cpp> <data dir> <latin.ttf> <hangul.ttf>\n");
    return 2;
  }
  std::string outCpp = argv[1], dir = argv[2];
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) Die("FreeType did not start");
  FT_Face latin, hangul;
  if (FT_New_Face(lib, argv[3], 0, &latin)) Die(std::string("cannot open ") + argv[3]);
  if (FT_New_Face(lib, argv[4], 0, &hangul)) Die(std::string("cannot open ") + argv[4]);
  const std::vector<uint32_t> cps = Repertoire();

  std::string asmText, decls, defs;
  for (const fontspec& fdef : kFonts) {
    builtfont bf = Build(fdef, latin, hangul, cps);
    std::string n = std::to_string(fdef.size);
    std::string ranges, widths, atlas;
    for (const range& r : bf.ranges) {
      Put32(ranges, r.first);
      Put32(ranges, r.last);
      Put16(ranges, static_cast<uint32_t>(r.atlasX));
      Put16(ranges, static_cast<uint32_t>(r.atlasRow));
      ranges.push_back(static_cast<char>(static_cast<int8_t>(r.bearing)));
      ranges.push_back(static_cast<char>(static_cast<int8_t>(r.gap)));
      Put16(ranges, static_cast<uint32_t>(r.index));
    }
    for (const glyph& g : bf.glyphs) widths.push_back(static_cast<char>(g.width));
    for (uint32_t w : bf.atlas) Put32(atlas, w);
    const std::pair<const char*, const std::string*> parts[] = {
        {"Ranges", &ranges}, {"Widths", &widths}, {"Atlas", &atlas}};
    for (const auto& p : parts) {
      std::string sym = std::string("uiFont") + p.first + n;
      std::string file = dir + "/font" + n + "." + p.first;
      WriteFile(file, *p.second);
      asmText += "  \".balign 4\\n.globl " + sym + "\\n.type " + sym + ", %object\\n" + sym +
                 ":\\n.incbin \\\"" + AsmString(file) + "\\\"\\n.size " + sym + ", . - " + sym + "\\n\"\n";
    }
    decls += "extern const bmpfont::fontrange uiFontRanges" + n + "[];\n";
    decls += "extern const uint8_t uiFontWidths" + n + "[];\n";
    decls += "extern const uint32_t uiFontAtlas" + n + "[];\n";
    char line[512];
    std::snprintf(line, sizeof line,
                  "const fontdef vFontData%s = {%d, %d, %d, %zu, uiFontRanges%s, uiFontWidths%s, uiFontAtlas%s,\n"
                  "                            {%d, %d, %d, %d, %d}, FONT_SORTED};\n",
                  n.c_str(), fdef.size, fdef.lineGap, STRIDE_WORDS, bf.ranges.size(), n.c_str(), n.c_str(),
                  n.c_str(), fdef.metric[0], fdef.metric[1], fdef.metric[2], fdef.metric[3], fdef.metric[4]);
    defs += line;
    std::printf("fontgen: %d: %zu glyphs, %zu ranges, %zu atlas rows\n", fdef.size, bf.glyphs.size(),
                bf.ranges.size(), bf.atlas.size() / STRIDE_WORDS);
  }
  std::string cpp =
      "// Generated by tools/fontgen: the built-in fonts, embedded from the binary\n"
      "// files beside this one. Do not edit.\n"
      "#include \"gfx/bmpfont.h\"\n\n"
      "__asm__(\n  \".pushsection .rodata\\n\"\n" +
      asmText + "  \".popsection\\n\");\n\n" + "extern \"C\" {\n" + decls + "}\n\n" + "namespace bmpfont {\n" + defs +
      "}  // namespace bmpfont\n";
  WriteFile(outCpp, cpp);
  FT_Done_Face(latin);
  FT_Done_Face(hangul);
  FT_Done_FreeType(lib);
  return 0;
}
