/*
 * Paints fills, images and text relative to the control's own top-left, leaving placement and
 * clipping to the drawing context. The setters store a value and invalidate, so the change shows
 * at a later Draw, and none of them resizes the control. Text is measured and painted through the
 * same Layout, which keeps AutoSize in step with Draw.
 */
#include "winman/simplecontrols.h"

#include <climits>

#include "linux/assertion.h"

using bmpfont::BMPFONT_DRAW_C;
using bmpfont::BMPFONT_DRAW_L;
using bmpfont::BMPFONT_DRAW_R;

controlfill::controlfill(control* parent) : control(parent, 1), m_uColor(0xFF000000u), m_uMode(GFXMOV) {
  m_iZ = INT32_MIN;
  m_rRect = {0, 0, 10000, 10000};
}

void controlfill::SetColor(uint32_t argb, uint32_t mode) {
  m_uColor = argb;
  m_uMode = mode;
  Invalidate();
}

// The origin and the clip limit the fill to the repaint area of the control.
void controlfill::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  dc.SetFillColorMode(m_uColor, m_uMode);
  rect r = dc.GetView();
  dc.FillRect(r);
}

uint32_t controlfill::DrawnInside(const rect& screenRect, const rect& area) const {
  rect meet = screenRect;
  // Flat only if the area lies wholly inside: for a rect covering x 0 to 99, an area at x 90 of
  // width 20 is cut to width 10, differs from the original and gives WINMAN_DRAWS_OTHER.
  if (!rect::Intersect(meet, area)) return WINMAN_DRAWS_NOTHING;
  return meet == area ? WINMAN_DRAWS_FLAT : WINMAN_DRAWS_OTHER;
}

controlimg::controlimg(control* parent) : control(parent, 1), m_pImage(nullptr) {}

void controlimg::SetImage(gfxdc* image) {
  m_pImage = image;
  Invalidate();
}

void controlimg::DrawImage(gfxdc& dc, uint32_t mode) {
  if (!m_pImage) return;
  rect src = m_pImage->GetView();
  // The same size as the source, so nothing is scaled; the control's own width and height play no
  // part.
  rect dst{0, 0, src.w, src.h};
  dc.Blit(mode, m_pImage, src, dst, 255);
}

void controlimg::Draw(gfxdc& dc, const rect&, controlrenderer*) { DrawImage(dc, GFXMOV); }

controlsprite::controlsprite(control* parent) : controlimg(parent) {}

void controlsprite::Draw(gfxdc& dc, const rect&, controlrenderer*) { DrawImage(dc, GFXBLEND); }

controltext::controltext(control* parent, const wchar_t* text)
    : control(parent, 1),
      m_pText(text),
      m_uWrap(0),
      m_uJustify(BMPFONT_DRAW_L),
      m_uColor(0xFF000000u),
      m_pFont(vFontDefault) {
  if (text) {
    rect box;
    bmpfont::DrawText(&box, nullptr, 0, 0, BMPFONT_DRAW_L, text, m_pFont);
    SetRect(box);
  }
}

void controltext::SetJustify(uint32_t iJust) {
  UI_ASSERT((iJust==BMPFONT_DRAW_L)||(iJust==BMPFONT_DRAW_C)||(iJust==BMPFONT_DRAW_R), "winman/simplecontrols");
  m_uJustify = iJust;
  Invalidate();
}

// The rect keeps its old size; AutoSize must follow where it should fit the new text.
void controltext::SetText(const wchar_t* text) {
  m_pText = text;
  Invalidate();
}

void controltext::SetColor(uint32_t argb) {
  m_uColor = argb;
  Invalidate();
}

void controltext::SetFont(const bmpfont::fontdef* font) {
  m_pFont = font;
  Invalidate();
}

void controltext::SetWrap(uint8_t wrap) {
  m_uWrap = wrap;
  Invalidate();
}

// Both callers rule out a null text first.
void controltext::Layout(rect* box, gfxdc_sw* dc) const {
  if (m_uWrap) {
    bmpfont::DrawTextBox(box, dc, 0, 0, m_rRect.w, m_uJustify, m_pText, m_pFont);
    return;
  }
  int32_t x = 0;
  // The anchor is a pixel inside the control: at width 101, 50 for centred and 100 for right.
  if (m_uJustify == BMPFONT_DRAW_C) x = (m_rRect.w - 1) / 2;
  if (m_uJustify == BMPFONT_DRAW_R) x = m_rRect.w - 1;
  bmpfont::DrawText(box, dc, x, 0, m_uJustify, m_pText, m_pFont);
}

void controltext::AutoSize() {
  if (!m_pText) {
    SetRect({m_rRect.x, m_rRect.y, 0, 0});
    return;
  }
  rect box;
  Layout(&box, nullptr);
  if (m_uWrap) {
    // The width is kept because the line breaks were computed from it.
    SetRect({m_rRect.x, m_rRect.y, m_rRect.w, box.h});
  } else {
    // The box is relative to the control: at x 200, a box at x 30 and 40 wide makes the rect start
    // at 230 with width 40.
    SetRect({box.x + m_rRect.x, box.y + m_rRect.y, box.w, box.h});
  }
}

void controltext::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  dc.SetPenColor(m_uColor);
  if (!m_pText) return;
  rect box;
  Layout(&box, &dc);
}
