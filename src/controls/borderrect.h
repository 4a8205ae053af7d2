// A filled rectangle with a 1-pixel border (colour swatches). Both colours
// replace the pixels, alpha included.
#pragma once

#include <cstdint>

#include "winman/control.h"

class borderrect : public control {
 public:
  // Both colours opaque black.
  explicit borderrect(control* parent);
  ~borderrect() override = default;
  void DeleteThis() override { delete this; }

  // Store and invalidate.
  void SetFillColour(uint32_t argb);
  void SetBorderColour(uint32_t argb);

  // Nothing for an empty rect; the border, and inside it the fill when the
  // rect is at least 2 x 2.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;

 private:
  uint32_t m_uFillColour;
  uint32_t m_uBorderColour;
};
