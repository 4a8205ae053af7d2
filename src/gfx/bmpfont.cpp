#include "gfx/bmpfont.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <limits>
#include <new>

#include "gfx/gfxdc.h"
#include "linux/assertion.h"

uint32_t vTextMask[bmpfont::MASK_WORDS];
const rect vTextMaskRect = {0, 0, 1024, 768};
const rect vTextMaskRect2x = {0, 0, 2048, 1536};

const bmpfont::fontdef* const vFontDefault = &bmpfont::vFontData43;
const bmpfont::fontdef* const vFont33 = &bmpfont::vFontData33;
const bmpfont::fontdef* const vFont43 = &bmpfont::vFontData43;
const bmpfont::fontdef* const vFont61 = &bmpfont::vFontData61;
const bmpfont::fontdef* const vFont71 = &bmpfont::vFontData71;
const bmpfont::fontdef* const vFont95 = &bmpfont::vFontData95;

namespace bmpfont {
namespace {

constexpr char kFile[] = "gfx/bmpfont";
constexpr uint32_t REPLACEMENT = 0xFFFD;
constexpr uint32_t ZERO_WIDTH_SPACE = 0x200B;

struct glyphinfo {
  uint16_t uX;
  uint16_t uRow;
  uint8_t uWidth;
  int8_t iBearing;
  int8_t iGap;
};

const fontrange* FindRange(const fontdef* f, uint32_t c) {
  const fontrange* r = f->pRanges;
  const uint32_t n = f->uRangeCount;
  if (f->uFlags & FONT_SORTED) {
    // Sorted, disjoint records: the first whose last code point is >= c is the
    // only one that can hold c, as a scan in order would find.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (r[mid].uLast < c)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < n && r[lo].uFirst <= c ? &r[lo] : nullptr;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (r[i].uFirst <= c && c <= r[i].uLast) return &r[i];
  return nullptr;
}

void FromRange(const fontdef* f, const fontrange* r, uint32_t c, glyphinfo* g) {
  const uint8_t* w = f->pWidths + r->uIndex;
  uint32_t k = c - r->uFirst;
  uint32_t x = r->uAtlasX;
  for (uint32_t i = 0; i < k; ++i) x += w[i];
  g->uX = static_cast<uint16_t>(x);
  g->uRow = r->uAtlasRow;
  g->uWidth = w[k];
  g->iBearing = r->iBearing;
  g->iGap = r->iGap;
}

bool Search(const fontdef* f, uint32_t c, glyphinfo* g) {
  if (const fontrange* r = FindRange(f, c)) {
    FromRange(f, r, c, g);
    return true;
  }
  const fontrange* r = c != REPLACEMENT ? FindRange(f, REPLACEMENT) : nullptr;
  if (r)
    FromRange(f, r, REPLACEMENT, g);
  else
    *g = {0, 0, 0, 0, 2};
  return false;
}

// The glyphs of the built-in fonts' first code points (most text is Latin),
// searched once: their records never change.
constexpr uint32_t QUICK_CODES = 0x180;
struct quickglyph {
  glyphinfo g;
  bool found;
};

constexpr int BUILTIN_FONTS = 5;
const fontdef* const kBuiltinFonts[BUILTIN_FONTS] = {&vFontData33, &vFontData43, &vFontData61, &vFontData71,
                                                     &vFontData95};

// 0 to 4 for the built-in fonts, -1 for any other.
int BuiltinIndex(const fontdef* f) {
  for (int i = 0; i < BUILTIN_FONTS; ++i)
    if (kBuiltinFonts[i] == f) return i;
  return -1;
}

const quickglyph* QuickGlyphs(const fontdef* f) {
  static const struct quicktables {
    quickglyph glyphs[BUILTIN_FONTS][QUICK_CODES];
    quicktables() : glyphs() {
      for (int i = 0; i < BUILTIN_FONTS; ++i)
        for (uint32_t c = 0; c < QUICK_CODES; ++c) glyphs[i][c].found = Search(kBuiltinFonts[i], c, &glyphs[i][c].g);
    }
  } tables;
  const int i = BuiltinIndex(f);
  return i < 0 ? nullptr : tables.glyphs[i];
}

bool Lookup(const fontdef* f, uint32_t c, glyphinfo* g) {
  if (c < QUICK_CODES)
    if (const quickglyph* q = QuickGlyphs(f)) {
      *g = q[c].g;
      return q[c].found;
    }
  return Search(f, c, g);
}

bool IsBreak(wchar_t c) {
  return static_cast<uint32_t>(c) == ZERO_WIDTH_SPACE || std::iswspace(static_cast<wint_t>(c));
}

bool AtEnd(const wchar_t* p, const wchar_t* end) { return p == end || *p == 0; }

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::max<int64_t>(std::numeric_limits<int32_t>::min(),
                                                std::min<int64_t>(std::numeric_limits<int32_t>::max(), v)));
}

int64_t FloorHalf(int64_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The text block of a call: lines counted and measured, offsets and the box.
struct block {
  int64_t X, Y, W;  // anchor and width, font units
  uint32_t uFlags;
  uint32_t uLines;
  int64_t iWidest;
  int64_t xo, yo;  // offsets of the block from the anchor in direction 0
  int64_t bx, by, bw, bh;  // the block, font units, turned into its direction
  // The first lines' ends as Measure found them, for the drawing pass.
  static constexpr uint32_t KEPT_LINES = 64;
  lineend aKept[KEPT_LINES];
};

// The turn of each direction: a point at (dx, dy) from the anchor in
// direction 0 lies at (m[0] dx + m[1] dy, m[2] dx + m[3] dy) from it.
constexpr int kTurn[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};

uint32_t DirIndex(uint32_t flags) { return (flags & BMPFONT_DIR_MASK) >> 2; }

void Measure(block* b, const fontdef* font, const wchar_t* text, const wchar_t* end) {
  b->uLines = 0;
  b->iWidest = 0;
  for (const wchar_t* p = text; !AtEnd(p, end);) {
    lineend le = FindLineEnd(font, p, end, Clamp32(b->W), b->uFlags);
    if (b->uLines < block::KEPT_LINES) b->aKept[b->uLines] = le;
    ++b->uLines;
    b->iWidest = std::max<int64_t>(b->iWidest, le.iWidth);
    p = le.pNext;
  }

  const uint32_t just = b->uFlags & BMPFONT_JUSTIFY_MASK;
  const int64_t w = b->iWidest;
  if (just == BMPFONT_JUSTIFY_MASK) assertion::Fail("0", kFile, __LINE__);
  if (b->uFlags & BMPFONT_INBOX)
    b->xo = just == BMPFONT_DRAW_C ? (b->W - w) / 2 : just == BMPFONT_DRAW_R ? b->W - w : 0;
  else
    b->xo = just == BMPFONT_DRAW_C ? -(w / 2) : just == BMPFONT_DRAW_R ? -w : 0;

  const int64_t L = font->uLineHeight, G = font->iLineGap, n = b->uLines;
  const int64_t m0 = font->aiMetric[0], m2 = font->aiMetric[2], m4 = font->aiMetric[4];
  b->yo = 0;
  if (n > 0) {
    switch (b->uFlags & BMPFONT_VALIGN_MASK) {
      case 0: b->yo = 0; break;
      case 16: b->yo = m2 - m0; break;
      case 32: b->yo = (m2 - m0) - ((L + G) * (n - 1) + m2) / 2; break;
      case 48: b->yo = m4 + (L + G) * (1 - n) - L; break;
      case 64: b->yo = (L + G) * (1 - n) - L; break;
      default: assertion::Fail("0", kFile, __LINE__);
    }
  }
  // No lines make no height (the gap sits only between lines).
  const int64_t H = n > 0 ? L * n + G * (n - 1) : 0;
  switch (DirIndex(b->uFlags)) {
    case 0: b->bx = b->X + b->xo, b->by = b->Y + b->yo, b->bw = w, b->bh = H; break;
    case 1: b->bx = b->X + 1 - (H + b->yo), b->by = b->Y + b->xo, b->bw = H, b->bh = w; break;
    case 2: b->bx = b->X + 1 - (w + b->xo), b->by = b->Y + 1 - (H + b->yo), b->bw = w, b->bh = H; break;
    default: b->bx = b->X + b->yo, b->by = b->Y + 1 - (w + b->xo), b->bw = H, b->bh = w; break;
  }
}

// The pixels that the samples [v, v + extent) touch; no samples, no pixels.
void ToPixels(int64_t v, int64_t extent, int32_t* pos, int32_t* size) {
  int64_t first = FloorHalf(v);
  *pos = Clamp32(first);
  *size = extent > 0 ? Clamp32(FloorHalf(v + extent + 1) - first) : 0;
}

// n (1..32) bits of an atlas row from bit `start`, least significant first.
uint32_t Bits(const uint32_t* row, uint32_t start, uint32_t n) {
  const uint32_t shift = start % 32;
  uint64_t v = row[start / 32] >> shift;
  if (shift + n > 32) v |= static_cast<uint64_t>(row[start / 32 + 1]) << (32 - shift);
  return static_cast<uint32_t>(n < 32 ? v & ((uint64_t{1} << n) - 1) : v);
}

// Bit i of the low 16 bits goes to bit 2i.
struct spreadtable {
  uint16_t a[256];
  constexpr spreadtable() : a() {
    for (uint32_t v = 0; v < 256; ++v)
      for (uint32_t i = 0; i < 8; ++i)
        if (v >> i & 1) a[v] = static_cast<uint16_t>(a[v] | 1u << (2 * i));
  }
};
constexpr spreadtable kSpread;

uint32_t Spread16(uint32_t x) { return kSpread.a[x & 0xFF] | static_cast<uint32_t>(kSpread.a[(x >> 8) & 0xFF]) << 16; }

// Narrows [*lo, *hi) to the steps k for which base + step k lies in [a, b).
void ClipSteps(int64_t base, int step, int64_t a, int64_t b, int64_t* lo, int64_t* hi) {
  if (step > 0) {
    *lo = std::max(*lo, a - base);
    *hi = std::min(*hi, b - base);
  } else {
    *lo = std::max(*lo, base - b + 1);
    *hi = std::min(*hi, base - a + 1);
  }
}

// Quarter-turned text of the built-in fonts' first code points: a glyph
// column lands along a mask row, so each column is kept as the samples it
// gives there, from the one nearest the row's start, sample i at bit 2i (the
// odd bits are the other sample row's, a neighbouring column's). Built when
// first drawn, in a store that drawing alone uses (main thread); when the
// store is full, glyphs are drawn sample by sample.
constexpr int64_t TURN_MAX_L = 128;  // longest column kept, in samples
constexpr uint32_t TURN_POOL_WORDS = 1u << 18;  // the Latin glyphs of all five fonts take 160K in one turn
struct turnstore {
  // Per font, turn (cw, ccw) and code point: 1 + the column words' offset,
  // 0 when not built yet, UINT32_MAX when not kept.
  uint32_t slot[BUILTIN_FONTS][2][QUICK_CODES];
  uint32_t pool[TURN_POOL_WORDS];
  uint32_t used;
};
turnstore g_turned;

// The columns of glyph g (code point c of built-in font fi) in turn t (m[1]
// of the turn: +1, the glyph's rows run along the mask row; -1, against it),
// (2L + 31) / 32 words a column; null when the glyph is not kept.
const uint32_t* TurnedColumns(const fontdef* font, int fi, uint32_t c, const glyphinfo& g, int t) {
  uint32_t& slot = g_turned.slot[fi][t > 0][c];
  if (slot == UINT32_MAX) return nullptr;
  const uint32_t L = font->uLineHeight, words = (2 * L + 31) / 32;
  if (slot == 0) {
    const uint32_t need = words * g.uWidth;
    if (need > TURN_POOL_WORDS - g_turned.used) {
      slot = UINT32_MAX;
      return nullptr;
    }
    uint32_t* cols = g_turned.pool + g_turned.used;
    for (uint32_t r = 0; r < L; ++r) {
      const uint32_t* row = font->pAtlas + static_cast<size_t>(g.uRow + r) * font->uStride;
      const uint32_t i = t > 0 ? r : L - 1 - r;
      for (uint32_t k = 0; k < g.uWidth; ++k) {
        const uint32_t bit = g.uX + k;
        if (row[bit / 32] >> (bit % 32) & 1) cols[k * words + (2 * i) / 32] |= 1u << ((2 * i) % 32);
      }
    }
    slot = 1 + g_turned.used;
    g_turned.used += need;
  }
  return g_turned.pool + (slot - 1);
}

// ORs `touched` words into out: the words of src (n of them, then zeros)
// moved up by sh bits (0 to 31) across words, each ANDed with keep's word
// when keep is given.
inline void OrShifted(uint32_t* out, const uint32_t* src, uint32_t n, uint32_t sh, uint32_t touched,
                      const uint32_t* keep) {
  uint32_t carry = 0;
  for (uint32_t j = 0; j < touched; ++j) {
    const uint32_t w = j < n ? src[j] : 0;
    const uint32_t v = sh ? w << sh | carry : w;
    carry = sh ? w >> (32 - sh) : 0;
    out[j] |= keep ? v & keep[j] : v;
  }
}

// The same glyphs with their columns paired as they land on mask rows: for
// turn t and the parity q of the first column's sample row, mask row r
// (counted from the first column's, down or up the mask with the turn)
// holds the columns k whose sample row falls on it, column k's samples at
// its parity bit. (w + 2) / 2 rows of the columns' words each, so one OR per
// row word draws two columns. A second store of the same bound; when it is
// full, glyphs are drawn column by column.
constexpr uint32_t PAIR_POOL_WORDS = 1u << 18;
struct pairstore {
  // Per font, turn, parity and code point: as turnstore::slot.
  uint32_t slot[BUILTIN_FONTS][2][2][QUICK_CODES];
  uint32_t pool[PAIR_POOL_WORDS];
  uint32_t used;
};
pairstore g_paired;

// Mask row of column k from the first column's, and its sample parity, for
// turn step m2 and first-column parity q.
uint32_t PairRow(int m2, uint32_t q, uint32_t k) { return m2 > 0 ? (q + k) >> 1 : (k + 1 - q) >> 1; }

const uint32_t* PairedRows(const uint32_t* cols, int fi, uint32_t c, const glyphinfo& g, int t, uint32_t q,
                           uint32_t words) {
  uint32_t& slot = g_paired.slot[fi][t > 0][q][c];
  if (slot == UINT32_MAX) return nullptr;
  if (slot == 0) {
    const uint32_t rows = (g.uWidth + 2u) / 2u, need = rows * words;
    if (need > PAIR_POOL_WORDS - g_paired.used) {
      slot = UINT32_MAX;
      return nullptr;
    }
    uint32_t* out = g_paired.pool + g_paired.used;
    for (uint32_t k = 0; k < g.uWidth; ++k) {
      const uint32_t r = PairRow(t, q, k), bit = (q + k) & 1;
      for (uint32_t j = 0; j < words; ++j) out[r * words + j] |= cols[k * words + j] << bit;
    }
    slot = 1 + g_paired.used;
    g_paired.used += need;
  }
  return g_paired.pool + (slot - 1);
}

// ORs column `col` (words words) into mask row `mrow` with its first sample
// at u and the parity bit odd; the samples from u on must lie in the row.
void PutColumn(uint32_t* mrow, const uint32_t* col, uint32_t words, int64_t u, uint32_t odd, int64_t samples) {
  const uint32_t shift = 2 * static_cast<uint32_t>(u & 15) + odd;
  uint32_t* out = mrow + (u >> 4);
  const int64_t last = (u + samples - 1) / 16 - u / 16;  // the last word touched, from the first
  uint32_t carry = 0;
  for (int64_t j = 0; j <= last; ++j) {
    const uint64_t v = static_cast<uint64_t>(j < words ? col[j] : 0) << shift;
    out[j] |= static_cast<uint32_t>(v) | carry;
    carry = static_cast<uint32_t>(v >> 32);
  }
}

// Rasterises the lines of a measured block into the mask. (ox, oy) is the
// mask's top-left sample (the clip bounds' corner, font units); only samples
// inside `area` (mask samples) are set.
void Rasterise(const block& b, const fontdef* font, const wchar_t* text, const wchar_t* end, uint32_t* mask,
               int64_t ox, int64_t oy, const rect& area) {
  const int* m = kTurn[DirIndex(b.uFlags)];
  const int64_t L = font->uLineHeight, pitch = L + font->iLineGap;
  const uint32_t just = b.uFlags & BMPFONT_JUSTIFY_MASK;
  const int64_t ax = b.X - ox, ay = b.Y - oy;  // the anchor in mask samples
  const int64_t aL = area.x, aT = area.y, aR = area.x + static_cast<int64_t>(area.w),
                aB = area.y + static_cast<int64_t>(area.h);
  // Does the direction-0 rectangle (dx, dy, w, h) from the anchor meet the area?
  auto meets = [&](int64_t dx, int64_t dy, int64_t w, int64_t h) {
    int64_t x0 = ax + m[0] * dx + m[1] * dy, y0 = ay + m[2] * dx + m[3] * dy;
    int64_t x1 = ax + m[0] * (dx + w - 1) + m[1] * (dy + h - 1), y1 = ay + m[2] * (dx + w - 1) + m[3] * (dy + h - 1);
    return std::max(x0, x1) >= aL && std::min(x0, x1) < aR && std::max(y0, y1) >= aT && std::min(y0, y1) < aB;
  };

  // The built-in font's index when the text is quarter-turned, else -1.
  const int turnedFont = m[0] == 0 ? BuiltinIndex(font) : -1;
  uint32_t line = 0;
  for (const wchar_t* p = text; !AtEnd(p, end); ++line) {
    const lineend le = line < block::KEPT_LINES ? b.aKept[line] : FindLineEnd(font, p, end, Clamp32(b.W), b.uFlags);
    const wchar_t* start = p;
    p = le.pNext;
    int64_t lo = b.xo + (just == BMPFONT_DRAW_C ? (b.iWidest - le.iWidth) / 2
                         : just == BMPFONT_DRAW_R ? b.iWidest - le.iWidth
                                                  : 0);
    if ((b.uFlags & (BMPFONT_INBOX | BMPFONT_WRAP)) == BMPFONT_INBOX && le.iWidth > b.W) lo = 0;
    const int64_t top = b.yo + line * pitch;
    // Lines wholly above or below the area are skipped; bearings may reach
    // a little outside a line's width, so its length is not tested here.
    constexpr int64_t SLACK = 1 << 12;
    if (!meets(lo - SLACK, top, le.iWidth + 2 * SLACK, L)) continue;

    int64_t pen = 0;
    int prevGap = 0;
    for (const wchar_t* q = start; q != le.pEnd; ++q) {
      glyphinfo g;
      Lookup(font, static_cast<uint32_t>(*q), &g);
      if (q != start) pen += g.iBearing + prevGap;
      prevGap = g.iGap;
      const int64_t dx0 = lo + pen;
      pen += g.uWidth;
      if (g.uWidth == 0 || !meets(dx0, top, g.uWidth, L)) continue;
      if (turnedFont >= 0 && static_cast<uint32_t>(*q) < QUICK_CODES && L <= TURN_MAX_L) {
        // A quarter turn: the glyph's rows run along the mask rows from
        // uFirst, its columns down (or up) the mask from v0.
        const int64_t u0 = ax + m[1] * top, uFirst = m[1] > 0 ? u0 : u0 - (L - 1);
        const int64_t v0 = ay + m[2] * dx0;
        // Inside the area across the line, or (rows paired) inside the mask
        // with the samples outside the area cut off.
        const bool inside = uFirst >= aL && uFirst + L <= aR;
        const bool inMask = uFirst >= 0 && uFirst + L <= 16 * int64_t{MASK_WORDS_PER_ROW};
        const uint32_t* cols =
            inMask ? TurnedColumns(font, turnedFont, static_cast<uint32_t>(*q), g, m[1]) : nullptr;
        if (cols) {
          const uint32_t words = static_cast<uint32_t>((2 * L + 31) / 32);
          const uint32_t parity = static_cast<uint32_t>(v0 & 1);
          if (const uint32_t* pairs =
                  PairedRows(cols, turnedFont, static_cast<uint32_t>(*q), g, m[2], parity, words)) {
            // Mask rows, whole: the area's sample rows start and end even.
            const int64_t base = v0 >> 1;
            int64_t rLo = 0, rHi = PairRow(m[2], parity, g.uWidth - 1u) + 1;
            ClipSteps(base, m[2], aT >> 1, aB >> 1, &rLo, &rHi);
            // The same words of every row: from uFirst's word to the last
            // sample's (as PutColumn).
            uint32_t* at = mask + (uFirst >> 4);
            const uint32_t sh = 2 * static_cast<uint32_t>(uFirst & 15);
            const uint32_t touched = static_cast<uint32_t>((uFirst + L - 1) / 16 - uFirst / 16 + 1);
            // The sample pairs of each touched word that lie in [aL, aR).
            uint32_t keep[(2 * TURN_MAX_L + 31) / 32 + 2];
            if (!inside) {
              for (uint32_t j = 0; j < touched; ++j) {
                const int64_t first = ((uFirst >> 4) + j) * 16;
                const int64_t lo = std::max<int64_t>(aL - first, 0), hi = std::min<int64_t>(aR - first, 16);
                keep[j] = hi <= lo ? 0
                                   : static_cast<uint32_t>(((uint64_t{1} << (2 * hi)) - 1) & ~((uint64_t{1} << (2 * lo)) - 1));
              }
            }
            for (int64_t r = rLo; r < rHi; ++r)
              OrShifted(at + static_cast<size_t>(base + m[2] * r) * MASK_WORDS_PER_ROW, pairs + r * words, words, sh,
                        touched, inside ? nullptr : keep);
            continue;
          }
        }
        if (cols && inside) {
          const uint32_t words = static_cast<uint32_t>((2 * L + 31) / 32);
          int64_t kLo = 0, kHi = g.uWidth;
          ClipSteps(v0, m[2], aT, aB, &kLo, &kHi);
          for (int64_t k = kLo; k < kHi; ++k) {
            const int64_t v = v0 + m[2] * k;
            PutColumn(mask + static_cast<size_t>(v >> 1) * MASK_WORDS_PER_ROW, cols + k * words, words, uFirst,
                      static_cast<uint32_t>(v & 1), L);
          }
          continue;
        }
      }
      for (int64_t r = 0; r < L; ++r) {
        const uint32_t* row = font->pAtlas + static_cast<size_t>(g.uRow + r) * font->uStride;
        const int64_t ur = ax + m[0] * dx0 + m[1] * (top + r), vr = ay + m[2] * dx0 + m[3] * (top + r);
        // Glyph column k lands on (ur + m[0] k, vr + m[2] k); one of the two
        // is fixed. Keep the columns that land inside the area.
        int64_t kLo = 0, kHi = g.uWidth;
        if (m[0] != 0) {
          if (vr < aT || vr >= aB) continue;
          ClipSteps(ur, m[0], aL, aR, &kLo, &kHi);
        } else {
          if (ur < aL || ur >= aR) continue;
          ClipSteps(vr, m[2], aT, aB, &kLo, &kHi);
        }
        if (kLo >= kHi) continue;
        if (m[0] == 1) {
          // Along a mask row: up to 16 samples fill alternate bits of a word.
          uint32_t* mrow = mask + static_cast<size_t>(vr >> 1) * MASK_WORDS_PER_ROW;
          const uint32_t odd = static_cast<uint32_t>(vr & 1);
          for (int64_t u = ur + kLo, uEnd = ur + kHi; u < uEnd;) {
            const uint32_t off = static_cast<uint32_t>(u & 15);
            const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(16 - off, uEnd - u));
            if (const uint32_t bits = Bits(row, g.uX + static_cast<uint32_t>(u - ur), n))
              mrow[u >> 4] |= Spread16(bits) << (2 * off + odd);
            u += n;
          }
          continue;
        }
        for (uint32_t bit = g.uX + static_cast<uint32_t>(kLo), stop = g.uX + static_cast<uint32_t>(kHi); bit < stop;) {
          const uint32_t take = std::min<uint32_t>(32 - bit % 32, stop - bit);
          uint32_t word = Bits(row, bit, take);
          while (word) {
            const int64_t k = bit - g.uX + __builtin_ctz(word);
            word &= word - 1;
            const int64_t u = ur + m[0] * k, v = vr + m[2] * k;
            mask[static_cast<size_t>(v >> 1) * MASK_WORDS_PER_ROW + static_cast<size_t>(u >> 4)] |=
                1u << (((u & 15) << 1) | (v & 1));
          }
          bit += take;
        }
      }
    }
  }
}

// Applies fn to every mask word under the pixel rectangle r.
template <typename F>
void ForWords(uint32_t* mask, const rect& r, F fn) {
  const int32_t w0 = r.x / 8, w1 = (r.x + r.w - 1) / 8;
  for (int32_t y = r.y; y < r.y + r.h; ++y) {
    uint32_t* row = mask + static_cast<size_t>(y) * MASK_WORDS_PER_ROW;
    for (int32_t i = w0; i <= w1; ++i) row[i] = fn(row[i]);
  }
}

// Zeroes every mask word under the pixel rectangle r.
void ClearWords(uint32_t* mask, const rect& r) {
  const int32_t w0 = r.x / 8, w1 = (r.x + r.w - 1) / 8;
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    memset(mask + static_cast<size_t>(y) * MASK_WORDS_PER_ROW + w0, 0, sizeof(uint32_t) * size_t(w1 - w0 + 1));
}

// Each nibble's four samples become their count, 0 to 4 (text leaves many
// words empty).
uint32_t Coverage(uint32_t x) {
  if (x == 0) return 0;
  x = (x & 0x55555555u) + ((x >> 1) & 0x55555555u);
  return (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
}

}  // namespace

bool GetGlyph(const fontdef* font, uint32_t c, uint16_t* atlasX, uint16_t* atlasRow, uint8_t* width,
              int8_t* bearing, int8_t* gap) {
  glyphinfo g;
  bool found = Lookup(font, c, &g);
  *atlasX = g.uX;
  *atlasRow = g.uRow;
  *width = g.uWidth;
  *bearing = g.iBearing;
  *gap = g.iGap;
  return found;
}

lineend FindLineEnd(const fontdef* font, const wchar_t* p, const wchar_t* end, int32_t W, uint32_t flags) {
  const bool wrap = (flags & BMPFONT_WRAP) != 0;
  int64_t width = 0, inkWidth = 0;  // inkWidth: up to the last non-space character
  const wchar_t* brk = p;
  int64_t brkWidth = 0;
  int prevGap = 0;
  for (const wchar_t* q = p;; ++q) {
    if (AtEnd(q, end)) return {q, q, Clamp32(width)};
    if (*q == L'\n') return {q, q + 1, Clamp32(width)};
    glyphinfo g;
    Lookup(font, static_cast<uint32_t>(*q), &g);
    const int64_t nw = q == p ? g.uWidth : width + prevGap + g.iBearing + g.uWidth;
    const bool isBreak = IsBreak(*q);
    if (!wrap || nw <= W) {
      if (isBreak) {
        brk = q;
        brkWidth = inkWidth;
      }
      width = nw;
      if (!isBreak) inkWidth = width;
      prevGap = g.iGap;
      continue;
    }
    const wchar_t* lineEnd = q;
    int64_t lw = width;
    if (isBreak) {
      lw = inkWidth;
    } else if (brk != p) {
      lineEnd = brk;
      lw = brkWidth;
    } else if (q == p) {  // a single glyph wider than W stands alone
      lineEnd = q + 1;
      lw = nw;
    }
    const wchar_t* next = lineEnd;
    while (!AtEnd(next, end) && IsBreak(*next)) ++next;
    return {lineEnd, next, Clamp32(lw)};
  }
}

bool NextLine(linestate* s) {
  const wchar_t* end = s->uLength ? s->pText + s->uLength : nullptr;
  if (!s->pText || AtEnd(s->pText, end)) {
    s->pLineEnd = s->pText;
    s->pNext = nullptr;
    s->iLineWidth = 0;
    return false;
  }
  lineend le = FindLineEnd(s->pFont, s->pText, end, Clamp32(2 * static_cast<int64_t>(s->iWidth)),
                           s->uFlags & (BMPFONT_INBOX | BMPFONT_WRAP));
  s->pLineEnd = le.pEnd;
  s->pNext = le.pNext;
  s->iLineWidth = le.iWidth;
  return true;
}

rect* DrawTextNInto(rect* box, uint32_t* mask, gfxdc_sw* dc, int32_t x, int32_t y, int32_t width, uint32_t flags,
                    const wchar_t* text, const fontdef* font, uint32_t length) {
  if ((flags & BMPFONT_INBOX) && width < 1) {
    *box = {x, y, 0, 0};
    return box;
  }
  if (!text) text = L"";
  const wchar_t* end = length ? text + length : nullptr;
  block b;
  b.X = 2 * static_cast<int64_t>(x);
  b.Y = 2 * static_cast<int64_t>(y);
  b.W = 2 * static_cast<int64_t>(width);
  b.uFlags = flags;
  Measure(&b, font, text, end);
  ToPixels(b.bx, b.bw, &box->x, &box->w);
  ToPixels(b.by, b.bh, &box->y, &box->h);
  if (!dc || !mask || box->w == 0 || box->h == 0) return box;

  const rgn& clip = dc->GetClip();
  if (clip.IsEmpty()) return box;
  rect cb;
  clip.GetBounds(&cb);
  cb.x -= dc->GetOriginX();
  cb.y -= dc->GetOriginY();
  // The part of the box that can be drawn, relative to the clip bounds and
  // inside the mask.
  rect mb = *box;
  if (!rect::Intersect(mb, cb)) return box;
  mb.x -= cb.x;
  mb.y -= cb.y;
  if (!rect::Intersect(mb, vTextMaskRect)) return box;

  ClearWords(mask, mb);
  const rect area{2 * mb.x, 2 * mb.y, 2 * mb.w, 2 * mb.h};
  Rasterise(b, font, text, end, mask, 2 * static_cast<int64_t>(cb.x), 2 * static_cast<int64_t>(cb.y), area);
  ForWords(mask, mb, Coverage);
  dc->DrawAlphaMask(mask, MASK_WORDS_PER_ROW, mb, mb.x + cb.x, mb.y + cb.y);
  return box;
}

rect* DrawTextN(rect* box, gfxdc_sw* dc, int32_t x, int32_t y, int32_t width, uint32_t flags, const wchar_t* text,
                const fontdef* font, uint32_t length) {
  return DrawTextNInto(box, vTextMask, dc, x, y, width, flags, text, font, length);
}

rect* DrawText(rect* box, gfxdc_sw* dc, int32_t x, int32_t y, uint32_t flags, const wchar_t* text,
               const fontdef* font) {
  return DrawTextNInto(box, vTextMask, dc, x, y, 0, flags & ~(BMPFONT_INBOX | BMPFONT_WRAP), text, font, 0);
}

rect* DrawTextBox(rect* box, gfxdc_sw* dc, int32_t x, int32_t y, int32_t width, uint32_t flags, const wchar_t* text,
                  const fontdef* font) {
  if (width < 1) {
    *box = {x, y, 0, 0};
    return box;
  }
  return DrawTextNInto(box, vTextMask, dc, x, y, width, flags | BMPFONT_INBOX | BMPFONT_WRAP, text, font, 0);
}

uint32_t* NewMask() { return new (std::nothrow) uint32_t[MASK_WORDS](); }

}  // namespace bmpfont
