/*
 * Builds a picture from four image layers and draws it with optional text on top. The image
 * setters go through Refresh, which copies the chosen images into private layers and tints body
 * and border; Recompose then merges the layers into m_dcComposite, which Draw blends to the
 * screen. Colour changes retint the existing layers without fetching images again. Body and border
 * take only their shape from the image, through its alpha.
 */
#include "controls/token.h"

#include "gfx/bmpfont.h"
#include "images.h"
#include "msgcodes.h"

namespace {

bool SameView(const rect& a, const rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// The surface made the size of view (when it is not) for a new picture.
void Fit(gfxdc& dc, const rect& view) {
  if (!SameView(dc.GetView(), view)) dc.Create(view.w, view.h);
}

// Every pixel takes the colour and keeps its alpha: the image becomes a
// silhouette.
void Tint(gfxdc& dc, uint32_t argb) {
  rect all = dc.GetView();
  dc.SetFillColorMode(argb, GFXCOLOR);
  dc.FillRect(all);
}

}  // namespace

// Layer sets start at 0, which matches no mask, so Refresh skips a layer until an image is chosen
// for it.
token::token(control* parent)
    : txtctl(parent, vFontDefault),
      m_auSets{},
      m_auIds{},
      m_uBodyColour(0xFFFFFFFFu),
      m_uBorderColour(0xFF808080u),
      m_uTextColour(0xFF000000u),
      m_iBadgeX(0),
      m_iBadgeY(0),
      m_uTextFlags(4) {}

void token::SetBodyImage(uint32_t set, uint32_t id) {
  m_auSets[LAYER_BODY] = set;
  m_auIds[LAYER_BODY] = id;
  Refresh(set);
}

void token::SetBorderImage(uint32_t set, uint32_t id) {
  m_auSets[LAYER_BORDER] = set;
  m_auIds[LAYER_BORDER] = id;
  Refresh(set);
}

void token::SetIconImage(uint32_t set, uint32_t id) {
  m_auSets[LAYER_ICON] = set;
  m_auIds[LAYER_ICON] = id;
  Refresh(set);
}

// The position is stored before Refresh because Recompose places the badge with it.
void token::SetBadgeImage(uint32_t set, uint32_t id, int32_t x, int32_t y) {
  m_auSets[LAYER_BADGE] = set;
  m_auIds[LAYER_BADGE] = id;
  m_iBadgeX = x;
  m_iBadgeY = y;
  Refresh(set);
}

void token::SetBodyColour(uint32_t argb) {
  m_uBodyColour = argb;
  Recolour();
  Recompose();
}

void token::SetBorderColour(uint32_t argb) {
  m_uBorderColour = argb;
  Recolour();
  Recompose();
}

void token::Recolour() {
  Tint(m_aLayers[LAYER_BODY], m_uBodyColour);
  Tint(m_aLayers[LAYER_BORDER], m_uBorderColour);
}

// The mask selects layers by shared set bits, so setting one image also reloads other layers of
// the same set. Recompose runs once, after all of them are up to date.
void token::Refresh(uint32_t mask) {
  bool refreshed = false;
  for (uint32_t i = 0; i < LAYER_COUNT; ++i) {
    if (!(m_auSets[i] & mask)) continue;
    const gfxdc& image = images::GetImage(m_auSets[i], m_auIds[i]);
    gfxdc& layer = m_aLayers[i];
    Fit(layer, image.GetView());
    rect src = image.GetView(), dst = layer.GetView();
    // A private copy is needed because tinting and merging overwrite the pixels, while the source
    // image is const.
    layer.Blit(GFXMOV, &image, src, dst, 255);
    if (i == LAYER_BODY) Tint(layer, m_uBodyColour);
    if (i == LAYER_BORDER) Tint(layer, m_uBorderColour);
    refreshed = true;
  }
  if (refreshed) Recompose();
}

void token::Recompose() {
  const gfxdc& body = m_aLayers[LAYER_BODY];
  Fit(m_dcComposite, body.GetView());

  // The icon shows only where the badge is.
  gfxdc& badge = m_aLayers[LAYER_BADGE];
  const gfxdc& icon = m_aLayers[LAYER_ICON];
  // Repainting the badge also wipes the icon left in it by the previous pass, so this can run
  // repeatedly. Its alpha survives and shapes the new icon.
  Tint(badge, m_uBodyColour);
  rect src = icon.GetView(), dst = badge.GetView();
  badge.Blit(GFXKEEPA | GFXSTRETCH, &icon, src, dst, 255);

  // Badge and border keep the composite's alpha: nothing reaches outside
  // the body.
  src = body.GetView();
  dst = src;
  m_dcComposite.Blit(GFXMOV, &body, src, dst, 255);
  src = badge.GetView();
  dst = {m_iBadgeX, m_iBadgeY, src.w, src.h};
  m_dcComposite.Blit(GFXKEEPA, &badge, src, dst, 255);
  const gfxdc& border = m_aLayers[LAYER_BORDER];
  src = border.GetView();
  dst = src;
  m_dcComposite.Blit(GFXKEEPA, &border, src, dst, 255);

  // The control keeps its position but takes the body's size, replacing a size set earlier.
  SetRect({m_rRect.x, m_rRect.y, body.GetWidth(), body.GetHeight()});
  Invalidate();
}

void token::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const int32_t w = m_rRect.w, h = m_rRect.h;
  rect src = m_dcComposite.GetView();
  // Centres the composite if the control has since been resized: width 100 with a picture of 60
  // starts at 20.
  rect dst = {(w - src.w) / 2, (h - src.h) / 2, src.w, src.h};
  dc.Blit(GFXBLEND, &m_dcComposite, src, dst, 255);
  if (GetText().IsEmpty()) return;
  dc.SetPenColor(m_uTextColour);
  rect box;
  DrawText(&box, &dc, rect{0, 0, w, h}, DRAW_WRAP, m_uTextFlags | 33);
}

uint32_t token::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code == MSG_IMAGES_RELOADED) {
    Refresh(a);
    return 1;
  }
  // The text is not part of the composite, so a repaint is enough.
  if (code == MSG_TEXT_CHANGED) {
    Invalidate();
    return 1;
  }
  return txtctl::OnMessage(source, code, a, b);
}
