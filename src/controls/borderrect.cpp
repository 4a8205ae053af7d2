/*
 * Paints a bordered swatch in two passes, outline then interior, from two stored colours whose
 * setters request the repaint.
 */
#include "controls/borderrect.h"

#include "linux/linuxgfx.h"

borderrect::borderrect(control* parent) : control(parent, 1), m_uFillColour(0xFF000000u), m_uBorderColour(0xFF000000u) {}

void borderrect::SetFillColour(uint32_t argb) {
  m_uFillColour = argb;
  Invalidate();
}

void borderrect::SetBorderColour(uint32_t argb) {
  m_uBorderColour = argb;
  Invalidate();
}

void borderrect::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const int32_t w = m_rRect.w, h = m_rRect.h;
  if (w <= 0 || h <= 0) return;
  dc.SetPenColorMode(m_uBorderColour, GFXMOV);
  rect outline = {0, 0, w, h};
  dc.DrawRect(outline);
  if (w < 2 || h < 2) return;
  dc.SetFillColorMode(m_uFillColour, GFXMOV);
  // Insetting by one pixel per side keeps the border visible: a 10 x 6 rect fills 8 x 4.
  rect inner = {1, 1, w - 2, h - 2};
  dc.FillRect(inner);
}
