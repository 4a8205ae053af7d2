// A long text shown broken into lines at the control's width: the licence
// texts and other documents too long for a label. The text belongs to the
// caller and is not copied; the control keeps only a table of line starts,
// rebuilt when the text, the reading direction, the horizontal margin or the
// extent along the reading direction changes. A repaint draws only the lines
// that meet the area being repainted, in one text call, so a scrolled view
// of a long document costs a screenful of glyphs per frame.
//
// A caller that changes its buffer must call SetText again to have it broken
// anew. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/bmpfont.h"
#include "winman/control.h"

namespace cmnctl {

class screenman;

class txtlong : public control {
 public:
  // The font of text style 0, black text, background 0xFFB0B0B0 (off),
  // wrapping, no margins, the empty text.
  txtlong(screenman* sm, uint32_t orientindex, control* parent);
  ~txtlong() override;
  void DeleteThis() override { delete this; }

  // Not copied; null shows the empty text. Rebuilds the line table later.
  void SetText(const wchar_t* text);
  // A reading direction 0, 4, 8 or 12.
  void SetTextDirection(uint32_t dir);
  // Space above and below the block: redraws, no rebuild.
  void SetMarginY(int32_t pixels);
  // Space at both ends of each line: rebuilds when it changes.
  void SetMarginX(int32_t pixels);
  void SetFont(const bmpfont::fontdef* font);
  void SetTextColour(uint32_t argb);
  void SetBackground(uint32_t argb);
  void ClearBackground();
  // 1: lines break at the width and at line feeds; 0: at line feeds only.
  void SetWrapMode(uint8_t wrap);

  // Rebuilds when the extent along the reading direction changes.
  void SetRect(const rect& r) override;
  // The height of the whole text block in pixels, margins included.
  int32_t GetTextHeight();

  // The line table: every line start and then the end of the text (so
  // GetEntryCount() - 1 lines). Rebuilt first when pending.
  uint32_t GetEntryCount();
  uint32_t GetEntry(uint32_t index);

  // Which part of the text a repaint of area (control coordinates) draws:
  // the table entry of its first line and the character just past its last.
  // False when it draws nothing.
  bool GetDrawRange(const rect& area, uint32_t* firstEntry, uint32_t* endChar);

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;

  uint32_t GetOrientation() const { return m_uOrientation; }
  const wchar_t* GetText() const { return m_pText; }
  int32_t GetMarginY() const { return m_iMarginY; }
  int32_t GetMarginX() const { return m_iMarginX; }

 private:
  void Rebuild();
  void EnsureBuilt() {
    if (m_uRewrap) Rebuild();
  }
  // The extent along the reading direction for the current orientation.
  int32_t Extent(const rect& r) const;
  // top of the first line relative to the block start (pixels).
  int32_t FirstLineTop() const;

  uint32_t m_uOrientation;
  const wchar_t* m_pText;
  const bmpfont::fontdef* m_pFont;
  uint32_t m_uTextColour;
  uint32_t m_uBackground;
  uint8_t m_uBackgroundOn;
  uint8_t m_uWrap;
  int32_t m_iMarginY;
  int32_t m_iMarginX;
  std::vector<uint32_t> m_auLineStarts;
  uint8_t m_uRewrap;
  int32_t m_iWrapExtent;
};

}  // namespace cmnctl
