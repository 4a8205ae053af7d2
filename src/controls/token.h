// A text control drawn over an image of four layers: a body silhouette and a
// border silhouette, each tinted with its own colour, and an icon shown
// through a badge shape placed on the body. Used as the draggable brand pucks,
// as colour swatches and as the passcode keypad's dots. The token takes the
// size of its body image.
//
// Layers are image references (images::GetImage (set, id); set 0 is none).
// Setting a layer loads that layer and recomposes; an image reload of a mask
// (MSG_IMAGES_RELOADED or Reload) loads again every layer whose set the mask
// holds. Nothing of the composite reaches outside the body's silhouette.
#pragma once

#include <cstdint>

#include "cmnctl/txtctl.h"
#include "linux/linuxgfx.h"

class token : public cmnctl::txtctl {
 public:
  enum : uint32_t { LAYER_BODY, LAYER_BORDER, LAYER_ICON, LAYER_BADGE, LAYER_COUNT };

  // The 43-px default font; white body, grey (0xFF808080) border, black
  // text, read top to bottom; no layers.
  explicit token(control* parent);
  ~token() override = default;
  void DeleteThis() override { delete this; }

  void SetBodyImage(uint32_t set, uint32_t id);
  void SetBorderImage(uint32_t set, uint32_t id);
  void SetIconImage(uint32_t set, uint32_t id);
  // The badge at (x, y) on the body.
  void SetBadgeImage(uint32_t set, uint32_t id, int32_t x, int32_t y);
  // Tint both silhouettes again and recompose.
  void SetBodyColour(uint32_t argb);
  void SetBorderColour(uint32_t argb);
  // Used from the next repaint on; does not repaint by itself.
  void SetTextColour(uint32_t argb) { m_uTextColour = argb; }
  // The body layer's view: the token's natural size.
  rect GetBodyRect() const { return m_aLayers[LAYER_BODY].GetView(); }
  // Loads the layers whose set shares a bit with mask again.
  void Reload(uint32_t mask) { Refresh(mask); }

  // The composite centred in the rect, the text wrapped and centred over it.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // MSG_IMAGES_RELOADED reloads (1); MSG_TEXT_CHANGED repaints (1); others
  // as txtctl.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  const gfxdc& GetComposite() const { return m_dcComposite; }
  uint32_t GetTextColour() const { return m_uTextColour; }

 private:
  void Refresh(uint32_t mask);
  void Recolour();
  void Recompose();

  gfxdc m_aLayers[LAYER_COUNT];
  gfxdc m_dcComposite;
  uint32_t m_auSets[LAYER_COUNT];
  uint32_t m_auIds[LAYER_COUNT];
  uint32_t m_uBodyColour;
  uint32_t m_uBorderColour;
  uint32_t m_uTextColour;
  int32_t m_iBadgeX;
  int32_t m_iBadgeY;
  uint32_t m_uTextFlags;
};
