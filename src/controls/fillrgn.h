// A region filled with one colour: the passcode keypad's background between
// its keys. The region is in screen coordinates; only its part inside the
// area being repainted is painted.
#pragma once

#include <cstdint>

#include "gfx/rectrgn.h"
#include "winman/control.h"

class fillrgn : public control {
 public:
  // Opaque black, copy mode, empty region.
  explicit fillrgn(control* parent);
  ~fillrgn() override = default;
  void DeleteThis() override { delete this; }

  // A drawing mode of gfxdc_sw::SetFillColorMode. Both invalidate.
  void SetColour(uint32_t argb, uint32_t mode);
  void SetRegion(const rgn& region);

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;

  uint32_t GetColour() const { return m_uColour; }
  const rgn& GetRegion() const { return m_rgnRegion; }

 private:
  uint32_t m_uColour;
  uint16_t m_uMode;
  rgn m_rgnRegion;
  rgn m_rgnScratch;
};
