// The application's image control: one image, looked up by image set and id
// or given as a surface, drawn 1:1 or stretched to the control's rectangle
// with a constant alpha. Place keeps the control at an anchor point at a
// scale while its image changes; explicit geometry (SetRect, Move) ends that.
//
// The image is never owned: a library image stays valid until its category
// reloads (the control then looks it up again on MSG_IMAGES_RELOADED); a
// surface given with SetCanvas must outlive its showing.
#pragma once

#include <cstdint>

#include "winman/control.h"

class scaleimg : public control {
 public:
  // Alpha 255, not anchored, no image, set and id 0.
  scaleimg(control* parent, uint8_t visual);
  ~scaleimg() override;
  void DeleteThis() override { delete this; }

  // images::GetImage (set, id); invalidates and re-applies an anchored placement.
  void SetImage(uint32_t set, uint32_t id);
  // Shows the caller's surface (set 0: never reloaded); as SetImage otherwise.
  void SetCanvas(gfxdc* canvas);
  // Invalidates when the value changes.
  void SetAlpha(uint8_t alpha);
  // Anchor 0..8 (row x 3 + column) on (x, y) in the parent, size = scale x
  // the image's size; without an image only stored until one arrives. An
  // anchor above 8 sets the size only. Geometry changes need no Invalidate.
  void Place(uint32_t anchor, int32_t x, int32_t y, float scale);
  // Re-applies the stored placement (nothing when not anchored or no image).
  void Replace();
  // Explicit geometry clears the anchoring first.
  void SetRect(const rect& r) override;
  void Move(int32_t x, int32_t y) override;
  // The image's whole view into (0, 0, w, h), source-over with the alpha,
  // stretched when the sizes differ.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // MSG_IMAGES_RELOADED: a mask sharing a bit with the image set looks the
  // image up again; answers 1. Every other code: 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  gfxdc* GetImage() const { return m_pImage; }
  uint8_t GetAlpha() const { return m_uAlpha; }
  uint8_t IsAnchored() const { return m_uAnchored; }
  uint32_t GetImageSet() const { return m_uImageSet; }
  uint32_t GetImageId() const { return m_uImageId; }

 private:
  void ApplyPlacement();

  uint8_t m_uAnchored;
  uint8_t m_uAlpha;
  uint32_t m_uAnchor;
  int32_t m_iAnchorX;
  int32_t m_iAnchorY;
  float m_fScale;
  gfxdc* m_pImage;
  uint32_t m_uImageId;
  uint32_t m_uImageSet;
};
