/*
 * Shows one borrowed image and keeps the control's rectangle in step with it. Setting an image or
 * an anchored placement ends in ApplyPlacement, which derives the rectangle from the stored
 * anchor, the scale and the image's view. It does nothing until both a placement and an image are
 * present, so the two can be set in either order. SetRect and Move drop the anchoring, after which
 * a new image leaves the geometry alone.
 */
#include "controls/scaleimg.h"

#include "images.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

scaleimg::scaleimg(control* parent, uint8_t visual)
    : control(parent, visual),
      m_uAnchored(0),
      m_uAlpha(255),
      m_uAnchor(0),
      m_iAnchorX(0),
      m_iAnchorY(0),
      m_fScale(1.0f),
      m_pImage(nullptr),
      m_uImageId(0),
      m_uImageSet(0) {}

scaleimg::~scaleimg() = default;

void scaleimg::SetImage(uint32_t set, uint32_t id) {
  m_uImageSet = set;
  m_uImageId = id;
  m_pImage = &images::GetImage(set, id);
  Invalidate();
  ApplyPlacement();
}

void scaleimg::SetCanvas(gfxdc* canvas) {
  // Set 0 shares no bit with a reload mask, so OnMessage leaves the caller's surface in place.
  m_uImageSet = 0;
  m_pImage = canvas;
  Invalidate();
  ApplyPlacement();
}

void scaleimg::SetAlpha(uint8_t alpha) {
  if (alpha == m_uAlpha) return;
  m_uAlpha = alpha;
  Invalidate();
}

void scaleimg::Place(uint32_t anchor, int32_t x, int32_t y, float scale) {
  m_uAnchor = anchor;
  m_iAnchorX = x;
  m_iAnchorY = y;
  m_fScale = scale;
  m_uAnchored = 1;
  ApplyPlacement();
}

void scaleimg::Replace() { ApplyPlacement(); }

void scaleimg::SetRect(const rect& r) {
  m_uAnchored = 0;
  control::SetRect(r);
}

void scaleimg::Move(int32_t x, int32_t y) {
  m_uAnchored = 0;
  control::Move(x, y);
}

void scaleimg::ApplyPlacement() {
  if (!m_uAnchored || !m_pImage) return;
  const rect& view = m_pImage->GetView();
  const int32_t w = static_cast<int32_t>(m_fScale * static_cast<float>(view.w));
  const int32_t h = static_cast<int32_t>(m_fScale * static_cast<float>(view.h));
  rect r{view.x, view.y, w, h};
  if (m_uAnchor <= 8) {
    const uint32_t column = m_uAnchor % 3, row = m_uAnchor / 3;
    // The anchor names the point of the control that lies on (x, y): anchor 5 is row 1, column 2,
    // so a 40 x 20 image at (100, 50) goes to (60, 40).
    r.x = column == 2 ? m_iAnchorX - w : column == 1 ? m_iAnchorX - w / 2 : m_iAnchorX;
    r.y = row == 2 ? m_iAnchorY - h : row == 1 ? m_iAnchorY - h / 2 : m_iAnchorY;
  }
  // Calls the base class directly, since this class's own SetRect would clear the anchoring.
  control::SetRect(r);
}

void scaleimg::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  if (!m_pImage || m_pImage->GetWidth() == 0 || m_pImage->GetHeight() == 0) return;
  rect src = m_pImage->GetView();
  rect dst{0, 0, m_rRect.w, m_rRect.h};
  const bool same = m_rRect.w == src.w && m_rRect.h == src.h;
  dc.Blit(same ? GFXBLEND : GFXBLEND | GFXSTRETCH, m_pImage, src, dst, m_uAlpha);
}

uint32_t scaleimg::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_IMAGES_RELOADED) return 0;
  if ((a & m_uImageSet) == 0) return 1;
  m_pImage = &images::GetImage(m_uImageSet, m_uImageId);
  Invalidate();
  ApplyPlacement();
  return 1;
}
