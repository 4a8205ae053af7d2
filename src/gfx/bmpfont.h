// Built-in bitmap fonts and text drawing.
//
// A font is a 1-bit glyph atlas at twice the screen resolution ("font units",
// half pixels). Text is laid out and rasterised at that resolution into a
// coverage mask; each 2 x 2 block of samples becomes a coverage of 0 to 4 and
// the mask is drawn once with gfxdc_sw::DrawAlphaMask in the context's pen
// colour and pen operation. The same layout without a context measures.
//
// Coordinates and widths handed in are pixels relative to the context's
// origin; the box handed back is in the same pixels and is never clipped.
// Drawing uses one process-wide mask (vTextMask) and a process-wide store of
// the built-in fonts' glyphs turned a quarter, and is main-thread only;
// measuring (dc null) touches no shared state and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/rectrgn.h"

class gfxdc_sw;

namespace bmpfont {

// Code points first..last share one atlas row and lie side by side in it.
// The built-in fonts' records are embedded in exactly this layout (16 bytes,
// little-endian), written by tools/fontgen.
struct fontrange {
  uint32_t uFirst;
  uint32_t uLast;
  uint16_t uAtlasX;    // atlas x of the first glyph
  uint16_t uAtlasRow;  // atlas line of the cell's top
  int8_t iBearing;     // added before the glyph when another precedes it
  int8_t iGap;         // added after the glyph when another follows it
  uint16_t uIndex;     // width-table index of the first glyph
};

// fontdef::uFlags: the range records are sorted by first code point and do not
// overlap, so a binary search finds the same record as a scan in order.
constexpr uint32_t FONT_SORTED = 1;

struct fontdef {
  uint8_t uLineHeight;  // L: height of every glyph cell
  int8_t iLineGap;      // G: line pitch is L + G
  uint16_t uStride;     // atlas row stride in 32-bit words
  uint32_t uRangeCount;
  const fontrange* pRanges;   // scanned in order; need not be sorted
  const uint8_t* pWidths;     // one width per glyph
  const uint32_t* pAtlas;     // 1 bit a pixel, least significant bit first
  int32_t aiMetric[5];  // 0 cell top to baseline, 1 the same, 2 cap height,
                        // 3 x-height, 4 descent
  uint32_t uFlags;      // FONT_SORTED or 0
};

// Text alignment flags (textalign).
constexpr uint32_t BMPFONT_DRAW_L = 0;  // justification along the line
constexpr uint32_t BMPFONT_DRAW_C = 1;
constexpr uint32_t BMPFONT_DRAW_R = 2;
constexpr uint32_t BMPFONT_JUSTIFY_MASK = 3;
constexpr uint32_t BMPFONT_DIR_MASK = 12;  // 0, 4 (quarter turn cw), 8, 12
constexpr uint32_t BMPFONT_VALIGN_MASK = 0x70;  // 0, 16, 32, 48, 64
constexpr uint32_t BMPFONT_INBOX = 0x80;   // justify within x .. x + width
constexpr uint32_t BMPFONT_WRAP = 0x100;   // break lines to fit the width

// Line finder state for NextLine. The caller fills width .. length; NextLine
// fills the outputs and leaves the inputs alone, so the caller moves text to
// next (and shortens a length limit) to find the following line.
struct linestate {
  int32_t iWidth;       // pixels
  uint32_t uFlags;      // only BMPFONT_WRAP affects line finding
  const fontdef* pFont;
  const wchar_t* pText;  // start of the line to find
  uint32_t uLength;      // characters from pText to consider, 0 = up to NUL
  const wchar_t* pLineEnd;  // out: where the line's text ends
  const wchar_t* pNext;     // out: where the following line starts; null if none
  int32_t iLineWidth;       // out: font units
};

// The mask: 768 rows of 128 words, 4 bits a pixel, 1024 pixels a row.
constexpr uint32_t MASK_WORDS_PER_ROW = 128;
constexpr uint32_t MASK_ROWS = 768;
constexpr size_t MASK_WORDS = static_cast<size_t>(MASK_WORDS_PER_ROW) * MASK_ROWS;

// Lays out and draws text at x, y with BMPFONT_INBOX and BMPFONT_WRAP cleared;
// dc null only measures. *box gets the text's box; returns box.
rect* DrawText(rect* box, gfxdc_sw* dc, int32_t x, int32_t y, uint32_t flags, const wchar_t* text,
               const fontdef* font);
// A width below 1 gives (x, y, 0, 0) and draws nothing; else as DrawText with
// BMPFONT_INBOX | BMPFONT_WRAP and the width.
rect* DrawTextBox(rect* box, gfxdc_sw* dc, int32_t x, int32_t y, int32_t width, uint32_t flags,
                  const wchar_t* text, const fontdef* font);
// Flags as given; only the first length characters count (0 = all). With
// BMPFONT_INBOX and a width below 1, (x, y, 0, 0) without drawing.
rect* DrawTextN(rect* box, gfxdc_sw* dc, int32_t x, int32_t y, int32_t width, uint32_t flags,
                const wchar_t* text, const fontdef* font, uint32_t length);
// DrawTextN into a caller's mask (MASK_WORDS words) instead of vTextMask.
rect* DrawTextNInto(rect* box, uint32_t* mask, gfxdc_sw* dc, int32_t x, int32_t y, int32_t width,
                    uint32_t flags, const wchar_t* text, const fontdef* font, uint32_t length);
// A new zero-filled mask (free with delete[]); null when memory runs out.
uint32_t* NewMask();

// Finds the line that starts at s->pText; false, with pNext null, when the
// text ends there.
bool NextLine(linestate* s);

// True when the font covers c. Otherwise the values of U+FFFD and false; when
// U+FFFD is missing too, all 0 except gap 2, and false.
bool GetGlyph(const fontdef* font, uint32_t c, uint16_t* atlasX, uint16_t* atlasRow, uint8_t* width,
              int8_t* bearing, int8_t* gap);

// The end of the line that starts at p, by the rules of NextLine. W is the
// width in font units; end is the length limit (null: up to the NUL).
struct lineend {
  const wchar_t* pEnd;   // where the line's text ends
  const wchar_t* pNext;  // where the following line starts (p at the end)
  int32_t iWidth;        // font units
};
lineend FindLineEnd(const fontdef* font, const wchar_t* p, const wchar_t* end, int32_t W, uint32_t flags);

// The built-in font records (embedded data).
extern const fontdef vFontData33;
extern const fontdef vFontData43;
extern const fontdef vFontData61;
extern const fontdef vFontData71;
extern const fontdef vFontData95;

}  // namespace bmpfont

// The five built-in fonts; vFontDefault is vFont43.
extern const bmpfont::fontdef* const vFontDefault;
extern const bmpfont::fontdef* const vFont33;
extern const bmpfont::fontdef* const vFont43;
extern const bmpfont::fontdef* const vFont61;
extern const bmpfont::fontdef* const vFont71;
extern const bmpfont::fontdef* const vFont95;

// The shared coverage mask and its extent in pixels and in font units.
extern uint32_t vTextMask[bmpfont::MASK_WORDS];
extern const rect vTextMaskRect;    // (0, 0, 1024, 768)
extern const rect vTextMaskRect2x;  // (0, 0, 2048, 1536)
