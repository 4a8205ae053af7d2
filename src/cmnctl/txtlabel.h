// The plain text label of the common controls: the text control's shown text
// drawn inside the label's rectangle with an orientation, alignments along
// and across the reading direction, a text colour, an optional background,
// paddings and word wrapping or line-feed-only breaking; it can report the
// size its text needs.
//
// Every setter invalidates only when its value changes, so a label is
// repainted only when its text, font, rectangle or one of these changed. The
// label stops its own MSG_TEXT_CHANGED (it redraws instead), so its parent
// never sees it. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/txtctl.h"

namespace cmnctl {

class screenman;

class txtlabel : public txtctl {
 public:
  // The font of text style 0 of the screen manager's metrics; start
  // alignment, cross alignment middle, black text, no background, wrapping,
  // no paddings.
  txtlabel(screenman* sm, uint32_t orientindex, control* parent);
  ~txtlabel() override;
  void DeleteThis() override { delete this; }

  void SetOrientation(uint32_t orientindex);
  // orient::FromTextDirection of a reading direction 0, 4, 8 or 12.
  void SetTextDirection(uint32_t dir);
  // 0 start, 1 centre, 2 end, logical.
  void SetAlign(uint32_t along);
  // Cross alignment (value & 112): 0, 16, 32, 48 or 64; others are fatal when
  // the label is measured or drawn.
  void SetVAlign(uint32_t cross);
  void SetAlignment(uint32_t along, uint32_t cross);
  void SetTextColour(uint32_t argb);
  void SetBackground(uint32_t argb);
  void ClearBackground();
  // 1: lines break at line feeds and at the width; 0: at line feeds only.
  void SetWrapMode(uint8_t wrap);
  void SetPaddingY(int32_t pixels);
  void SetPaddingX(int32_t pixels);

  // The size the current text needs within the label's width (with the
  // paddings, less the font's own margins across the line), at (0, 0).
  rect* GetTextRect(rect* out) const;

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // MSG_TEXT_CHANGED: invalidates and stops it (1). Others as txtctl.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint32_t GetOrientation() const { return m_uOrientation; }
  uint32_t GetTextColour() const { return m_uTextColour; }
  int32_t GetPaddingX() const { return m_iPaddingX; }
  uint8_t GetWrapMode() const { return m_uWrap; }

 private:
  uint32_t Code() const;
  uint32_t Mode() const { return m_uWrap ? DRAW_WRAP : DRAW_LINES; }
  // Stores value into field and invalidates when it differs.
  template <class T>
  void Change(T* field, T value) {
    if (*field == value) return;
    *field = value;
    Invalidate();
  }

  uint32_t m_uOrientation;
  uint32_t m_uAlong;
  uint32_t m_uCross;
  uint32_t m_uTextColour;
  uint32_t m_uBackground;
  uint8_t m_uBackgroundOn;
  uint8_t m_uWrap;
  int32_t m_iPaddingY;
  int32_t m_iPaddingX;
};

}  // namespace cmnctl
