/*
 * Paints a region in one colour by making it the clip of the dc and then filling the dc's whole
 * view.
 */
#include "controls/fillrgn.h"

#include "linux/linuxgfx.h"

fillrgn::fillrgn(control* parent) : control(parent, 1), m_uColour(0xFF000000u), m_uMode(0) {}

void fillrgn::SetColour(uint32_t argb, uint32_t mode) {
  m_uColour = argb;
  m_uMode = static_cast<uint16_t>(mode);
  Invalidate();
}

void fillrgn::SetRegion(const rgn& region) {
  m_rgnRegion.Assign(region);
  Invalidate();
}

void fillrgn::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  // Intersected in a copy, so that a partial repaint leaves the stored region whole.
  m_rgnScratch.Assign(m_rgnRegion);
  m_rgnScratch.IntersectRgn(dc.GetClip());
  dc.SetClipRgn(m_rgnScratch);
  const rect& view = dc.GetView();
  rect all = {view.x - dc.GetOriginX(), view.y - dc.GetOriginY(), view.w, view.h};
  dc.SetFillColorMode(m_uColour, m_uMode);
  dc.FillRect(all);
}
